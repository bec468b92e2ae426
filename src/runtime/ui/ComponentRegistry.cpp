/*
 * Maps component class names to factories, property setters and event names, and applies
 * definition values to live objects. A class names its base, and lookups walk from the class
 * towards its bases, so a derived setter wins over an inherited one. setComponentProperty tries
 * these setters first and then the object's Qt properties. Names are stored in lower case, so
 * every insert and lookup must fold them the same way.
 */
#include "ComponentRegistry.h"

#include "Builtins.h"
#include "FormLoader.h"

#include <QJsonArray>
#include <QMetaProperty>

namespace korva::ui {

ComponentRegistry::ComponentRegistry() = default;

ComponentRegistry &ComponentRegistry::instance()
{
    // Created on first use and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static ComponentRegistry *r = [] {
        auto *reg = new ComponentRegistry;
        registerBuiltinComponents(*reg);
        return reg;
    }();
    return *r;
}

void ComponentRegistry::registerClass(const QString &name, ComponentFactory factory,
                                      const QString &baseName, const QByteArrayList &events)
{
    // Reuses an existing entry: registering a name again replaces factory and base, keeps the
    // setters and adds new events.
    ComponentClass &c = m_classes[name.toLower()];
    c.name = name;
    c.baseName = baseName;
    c.factory = std::move(factory);
    for (const QByteArray &e : events)
        if (!c.events.contains(e.toLower()))
            c.events.append(e.toLower());
}

void ComponentRegistry::registerProperty(const QString &className, const QString &property,
                                         PropertySetter setter)
{
    ComponentClass &c = m_classes[className.toLower()];
    // A property may be registered before its class; the entry then has a name but no factory
    // until registerClass runs.
    if (c.name.isEmpty())
        c.name = className;
    c.setters.insert(property.toLower(), std::move(setter));
}

// The result points into m_classes, so use it at once and do not keep it across registrations.
const ComponentClass *ComponentRegistry::find(const QString &name) const
{
    auto it = m_classes.constFind(name.toLower());
    return it == m_classes.constEnd() ? nullptr : &it.value();
}

const PropertySetter *ComponentRegistry::findSetter(const QString &className,
                                                    const QString &property) const
{
    const QString key = property.toLower();
    for (const ComponentClass *c = find(className); c; c = find(c->baseName)) {
        auto it = c->setters.constFind(key);
        if (it != c->setters.constEnd())
            return &it.value();
        // Ends the walk at a class without a base or one that names itself, which would otherwise
        // loop forever. An unregistered base ends it too, as find returns null.
        if (c->baseName.isEmpty() || c->baseName.compare(c->name, Qt::CaseInsensitive) == 0)
            break;
    }
    return nullptr;
}

bool ComponentRegistry::hasEvent(const QString &className, const QByteArray &event) const
{
    const QByteArray key = event.toLower();
    for (const ComponentClass *c = find(className); c; c = find(c->baseName)) {
        if (c->events.contains(key))
            return true;
        if (c->baseName.isEmpty() || c->baseName.compare(c->name, Qt::CaseInsensitive) == 0)
            break;
    }
    return false;
}

// instance() registers the built-in set first, so a class added here under a built-in name updates
// that entry.
void registerComponentFactory(const QString &className, ComponentFactory factory,
                              const QString &baseName, const QByteArrayList &events)
{
    ComponentRegistry::instance().registerClass(className, std::move(factory), baseName, events);
}

void registerComponentProperty(const QString &className, const QString &property,
                               PropertySetter setter)
{
    ComponentRegistry::instance().registerProperty(className, property, std::move(setter));
}

// Turns an array of strings into a QStringList, where toVariant would give a QVariantList. An
// empty array also counts as strings.
static QVariant jsonToVariant(const QJsonValue &v)
{
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        bool allStrings = true;
        for (const QJsonValue &x : a)
            allStrings = allStrings && x.isString();
        if (allStrings) {
            QStringList l;
            for (const QJsonValue &x : a)
                l << x.toString();
            return l;
        }
    }
    return v.toVariant();
}

void setComponentProperty(QObject *component, const QString &className, const QString &property,
                          const QJsonValue &value, LoadContext &context)
{
    if (const PropertySetter *s = ComponentRegistry::instance().findSetter(className, property)) {
        (*s)(component, value, context);
        return;
    }
    // Q_PROPERTYs of the object, by name ignoring case.
    const QMetaObject *mo = component->metaObject();
    // Inherited properties have the lower indexes and the first match wins, so "Checked" on a
    // CheckBox finds QAbstractButton's checked first.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        if (QString::fromLatin1(p.name()).compare(property, Qt::CaseInsensitive) != 0)
            continue;
        // A read-only match ends the search and is reported as unknown.
        if (!p.isWritable())
            break;
        QVariant v = jsonToVariant(value);
        // canConvert compares only the types; convert also fails on the value, as for the text
        // "abc" and an int property.
        if (!v.canConvert(p.metaType()) || !v.convert(p.metaType()))
            context.fail(QStringLiteral("bad value for property \"%1\"").arg(property));
        if (!p.write(component, v))
            context.fail(QStringLiteral("cannot set property \"%1\"").arg(property));
        return;
    }
    context.fail(
        QStringLiteral("unknown property \"%1\" of class \"%2\"")
            .arg(property, className.isEmpty() ? QString::fromLatin1(mo->className()) : className));
}

QString componentClassName(const QObject *component)
{
    // An object without this property gives an invalid variant and so an empty name, the same as
    // null.
    return component ? component->property("korvaClass").toString() : QString();
}

} // namespace korva::ui
