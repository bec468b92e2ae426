#pragma once

// What the component family files share when they register their classes:
// reading definition values, making components, resolving references
// between components; and the height rule of combo boxes. Internal to the
// ui layer (not exported).

#include "ComponentRegistry.h"
#include "FormLoader.h"

#include <QColor>
#include <QJsonValue>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>

namespace korva::ui {

// The component as a T; otherwise a load error naming the class expected.
template<typename T> T *as(QObject *o, LoadContext &ctx)
{
    T *t = qobject_cast<T *>(o);
    if (!t)
        ctx.fail(QStringLiteral("the component is not a %1")
                     .arg(QString::fromLatin1(T::staticMetaObject.className())));
    return t;
}

inline QWidget *widgetOf(QObject *owner)
{
    return qobject_cast<QWidget *>(owner);
}

// A text, or an array of lines.
QStringList stringList(const QJsonValue &v);
int toInt(const QJsonValue &v, LoadContext &ctx);
bool toBool(const QJsonValue &v, LoadContext &ctx);
// A colour: a name ("clBtnFace"), a stored number (0x00BBGGRR), "$00BBGGRR",
// or what QColor reads ("#RRGGBB", "red").
QColor toColor(const QJsonValue &v, LoadContext &ctx);
// A definition's Font object (Name, Size, Bold, Italic, Underline, Color).
void setDefinitionFont(QWidget *w, const QJsonValue &v, LoadContext &ctx);

template<typename T> ComponentFactory widgetFactory()
{
    return [](const QJsonObject &, QObject *owner) -> QObject * {
        auto *w = new T(widgetOf(owner));
        return w;
    };
}

template<typename T> ComponentFactory objectFactory()
{
    return [](const QJsonObject &, QObject *owner) -> QObject * { return new T(owner); };
}

// Resolves a component reference after every component exists.
template<typename T>
void reference(QObject *c, const QJsonValue &v, LoadContext &ctx,
               std::function<void(QObject *, T *)> set)
{
    const QString name = v.toString();
    ctx.defer([c, name, &ctx, set] {
        if (name.isEmpty()) {
            set(c, nullptr);
            return;
        }
        T *target = qobject_cast<T *>(ctx.require(name));
        if (!target)
            ctx.fail(QStringLiteral("component \"%1\" is not a %2")
                         .arg(name, QString::fromLatin1(T::staticMetaObject.className())));
        set(c, target);
    });
}

// Properties a definition may carry that have no effect here.
void ignoreProperties(ComponentRegistry &r, const QString &className,
                      std::initializer_list<const char *> names);

// Keeps the widget at the height its font needs (its size hint): the
// height a definition gives it is only the design's guess.
void followFontHeight(QWidget *w);

} // namespace korva::ui
