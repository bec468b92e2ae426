#pragma once

#include "korva_export.h"

#include <QByteArrayList>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

namespace korva::ui {

class LoadContext;

// Creates a component from its definition (the whole JSON object of the
// component) with `owner` as its parent: the containing widget for visual
// components, the form for non-visual ones.
using ComponentFactory = std::function<QObject *(const QJsonObject &definition, QObject *owner)>;
// Sets one property from its JSON value. Throws std::exception on a bad value.
using PropertySetter
    = std::function<void(QObject *component, const QJsonValue &value, LoadContext &context)>;

// A class that definitions may name. Properties are looked up (ignoring
// letter case) in its own setters, then its base class's, then among the
// object's Q_PROPERTYs; events must be listed by the class or a base.
struct KORVA_EXPORT ComponentClass
{
    QString name;
    QString baseName;
    ComponentFactory factory;
    QHash<QString, PropertySetter> setters; // by lower-case property name
    QByteArrayList events;
};

class KORVA_EXPORT ComponentRegistry
{
public:
    // The registry, with the built-in classes registered on first use.
    static ComponentRegistry &instance();

    // Registers (or replaces) a class. A base class gives its setters and
    // events to the new one.
    void registerClass(const QString &name, ComponentFactory factory, const QString &baseName = {},
                       const QByteArrayList &events = {});
    void registerProperty(const QString &className, const QString &property, PropertySetter setter);
    // Forgets a class (a module that registered it is about to unload).
    void unregisterClass(const QString &name) { m_classes.remove(name.toLower()); }

    const ComponentClass *find(const QString &name) const; // case-insensitive; null if unknown
    bool hasClass(const QString &name) const { return find(name) != nullptr; }
    // Looks through the class and its bases.
    const PropertySetter *findSetter(const QString &className, const QString &property) const;
    bool hasEvent(const QString &className, const QByteArray &event) const;

private:
    ComponentRegistry();
    QHash<QString, ComponentClass> m_classes; // by lower-case name
};

// Short forms of registerClass (the report layer registers its report and
// pipeline classes this way; TNumEdit registers itself with base "Edit").
KORVA_EXPORT void registerComponentFactory(const QString &className, ComponentFactory factory,
                                           const QString &baseName = {},
                                           const QByteArrayList &events = {});
KORVA_EXPORT void registerComponentProperty(const QString &className, const QString &property,
                                            PropertySetter setter);

// Sets a property of an existing component as a definition would (used by
// translations and by code that applies definition values).
KORVA_EXPORT void setComponentProperty(QObject *component, const QString &className,
                                       const QString &property, const QJsonValue &value,
                                       LoadContext &context);

// The class name a component was created as (empty if not from a definition).
KORVA_EXPORT QString componentClassName(const QObject *component);

} // namespace korva::ui
