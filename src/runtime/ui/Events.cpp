/*
 * Binds handlers to component events by name and runs them. A handler is built from a slot or a
 * function, stored by setHandler in one table shared by the whole program, and looked up again at
 * each event. Event names ignore case, since they are lowered on storing and on lookup. callEvent
 * lets exceptions through, while fireEvent runs the handler inside guarded().
 */
#include "Events.h"

#include "Application.h"

#include <QHash>
#include <QMetaMethod>

namespace korva::ui {

namespace {

// Keys must be lower case, because eventKind lowers the name first; a name not listed here is a
// Notify event.
QHash<QByteArray, EventKind> &kinds()
{
    static QHash<QByteArray, EventKind> k {
        { "onkeydown", EventKind::Key },       { "onkeyup", EventKind::Key },
        { "onkeypress", EventKind::KeyPress }, { "ontitleclick", EventKind::Column },
        { "onclose", EventKind::Close },
    };
    return k;
}

// Bound handlers per component; entries go when the component is destroyed.
QHash<const QObject *, QHash<QByteArray, EventHandler>> &tables()
{
    static QHash<const QObject *, QHash<QByteArray, EventHandler>> t;
    return t;
}

} // namespace

EventKind eventKind(const QByteArray &eventName)
{
    return kinds().value(eventName.toLower(), EventKind::Notify);
}

// Order and types must agree with the argument array in EventHandler::call, which nothing checks
// at run time.
QList<QByteArray> slotParameterTypes(EventKind kind)
{
    switch (kind) {
    case EventKind::Notify:
        return { "QObject*" };
    case EventKind::Key:
        return { "QObject*", "int&", "Qt::KeyboardModifiers" };
    case EventKind::KeyPress:
        return { "QObject*", "QChar&" };
    case EventKind::Column:
        return { "QObject*", "int" };
    case EventKind::Close:
        return { "QObject*", "int&" };
    }
    return {};
}

// Looks for the exact signature: "onOk" as Notify becomes "onOk(QObject*)", so a slot onOk()
// without parameters is not found and the result is null.
EventHandler EventHandler::method(QObject *receiver, const QByteArray &name, EventKind kind)
{
    EventHandler h;
    if (!receiver)
        return h;
    const QByteArray sig = QMetaObject::normalizedSignature(
        (name + '(' + slotParameterTypes(kind).join(',') + ')').constData());
    // indexOfMethod looks at the most derived class first, so a derived
    // class's slot of the same name replaces the base one.
    const int index = receiver->metaObject()->indexOfMethod(sig.constData());
    if (index < 0)
        return h;
    h.m_receiver = receiver;
    h.m_name = name;
    h.m_kind = kind;
    h.m_methodIndex = index;
    return h;
}

EventHandler EventHandler::function(Function fn, const QByteArray &name)
{
    EventHandler h;
    h.m_fn = std::move(fn);
    h.m_name = name;
    return h;
}

// A slot handler turns null by itself once its receiver is destroyed.
bool EventHandler::isNull() const
{
    if (m_fn)
        return false;
    return m_methodIndex < 0 || m_receiver.isNull();
}

void EventHandler::call(QObject *sender, EventArgs &args) const
{
    if (m_fn) {
        m_fn(sender, args);
        return;
    }
    if (m_methodIndex < 0 || !m_receiver)
        return;
    // Entry 0 is for a return value, unused here; the others hold the addresses of the arguments.
    // As they point into args, a slot that sets its int &key to 0 changes args.key for the caller.
    void *argv[4] = { nullptr, &sender, nullptr, nullptr };
    switch (m_kind) {
    case EventKind::Notify:
        break;
    case EventKind::Key:
        argv[2] = &args.key;
        argv[3] = &args.shift;
        break;
    case EventKind::KeyPress:
        argv[2] = &args.keyChar;
        break;
    case EventKind::Column:
        argv[2] = &args.column;
        break;
    case EventKind::Close:
        argv[2] = &args.closeAction;
        break;
    }
    // A direct call: exceptions from the slot reach our caller.
    QMetaObject::metacall(m_receiver.data(), QMetaObject::InvokeMetaMethod, m_methodIndex, argv);
}

// For callers with no use for the arguments: what the handler changes in them is lost.
void EventHandler::call(QObject *sender) const
{
    EventArgs args;
    call(sender, args);
}

EventHandler handler(QObject *component, const QByteArray &eventName)
{
    const auto &t = tables();
    auto it = t.constFind(component);
    if (it == t.constEnd())
        return {};
    return it->value(eventName.toLower());
}

void setHandler(QObject *component, const QByteArray &eventName, const EventHandler &h)
{
    if (!component)
        return;
    auto &t = tables();
    // Connects the clean-up once per component. Without it a new object at the same address would
    // inherit the old handlers.
    if (!t.contains(component)) {
        QObject::connect(component, &QObject::destroyed,
                         [component] { tables().remove(component); });
    }
    // Unbinding leaves the component's inner table in place, even when empty, so the check above
    // does not connect a second time.
    if (h.isNull())
        t[component].remove(eventName.toLower());
    else
        t[component].insert(eventName.toLower(), h);
}

bool hasHandler(QObject *component, const QByteArray &eventName)
{
    return !handler(component, eventName).isNull();
}

void callEvent(QObject *component, const QByteArray &eventName, EventArgs &args)
{
    // The handler is a copy, so it stays alive even if it rebinds or removes itself during the
    // call.
    const EventHandler h = handler(component, eventName);
    if (!h.isNull())
        h.call(component, args);
}

void callEvent(QObject *component, const QByteArray &eventName)
{
    EventArgs args;
    callEvent(component, eventName, args);
}

bool fireEvent(QObject *component, const QByteArray &eventName, EventArgs &args)
{
    const EventHandler h = handler(component, eventName);
    // No handler counts as success, so callers that chain events go on.
    if (h.isNull())
        return true;
    return guarded(component, [&] { h.call(component, args); });
}

bool fireEvent(QObject *component, const QByteArray &eventName)
{
    EventArgs args;
    return fireEvent(component, eventName, args);
}

} // namespace korva::ui
