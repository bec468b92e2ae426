#pragma once

#include "KeyCodes.h"
#include "korva_export.h"

#include <QByteArray>
#include <QChar>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <functional>

namespace korva::ui {

// What an event carries besides its sender. Handlers that change `key`,
// `keyChar` or `closeAction` change what the framework does next.
struct KORVA_EXPORT EventArgs
{
    int key = 0; // OnKeyDown/OnKeyUp: virtual key code; 0 consumes
    Qt::KeyboardModifiers shift = Qt::NoModifier;
    QChar keyChar; // OnKeyPress: the character; QChar() consumes
    int column = -1; // OnTitleClick: the clicked column (model index)
    int closeAction = 2; // OnClose: CloseNone..CloseMinimize
};

enum CloseAction { CloseNone = 0, CloseHide = 1, CloseFree = 2, CloseMinimize = 3 };

// How a handler slot must be declared for an event, by the event's kind:
//   Notify   void X(QObject *sender)                                      (default)
//   Key      void X(QObject *sender, int &key, Qt::KeyboardModifiers shift)  OnKeyDown, OnKeyUp
//   KeyPress void X(QObject *sender, QChar &key)                           OnKeyPress
//   Column   void X(QObject *sender, int column)                          OnTitleClick
//   Close    void X(QObject *sender, int &action)                          OnClose
enum class EventKind { Notify, Key, KeyPress, Column, Close };
KORVA_EXPORT EventKind eventKind(const QByteArray &eventName);
// The parameter types a slot needs for an event, as moc normalises them.
KORVA_EXPORT QList<QByteArray> slotParameterTypes(EventKind kind);

// A bound handler: either a slot of an object (found by name through its
// meta-object, so a derived class's slot of the same name wins) or a plain
// function. A value type: copy it, keep it, call it later.
class KORVA_EXPORT EventHandler
{
public:
    using Function = std::function<void(QObject *sender, EventArgs &args)>;

    EventHandler() = default;
    // The slot `name` of `receiver` with the signature of `kind`; null when
    // the receiver has no such slot.
    static EventHandler method(QObject *receiver, const QByteArray &name,
                               EventKind kind = EventKind::Notify);
    static EventHandler function(Function fn, const QByteArray &name = {});

    bool isNull() const;
    explicit operator bool() const { return !isNull(); }
    QObject *receiver() const { return m_receiver; }
    QByteArray name() const { return m_name; }
    EventKind kind() const { return m_kind; }

    // Calls the handler directly; exceptions propagate.
    void call(QObject *sender, EventArgs &args) const;
    void call(QObject *sender) const;

private:
    QPointer<QObject> m_receiver;
    QByteArray m_name;
    EventKind m_kind = EventKind::Notify;
    int m_methodIndex = -1;
    Function m_fn;
};

// The handler bound to an event of a component (null if none).
KORVA_EXPORT EventHandler handler(QObject *component, const QByteArray &eventName);
KORVA_EXPORT void setHandler(QObject *component, const QByteArray &eventName,
                             const EventHandler &h);
KORVA_EXPORT bool hasHandler(QObject *component, const QByteArray &eventName);

// Runs the bound handler (if any) directly; exceptions propagate to the caller.
KORVA_EXPORT void callEvent(QObject *component, const QByteArray &eventName, EventArgs &args);
KORVA_EXPORT void callEvent(QObject *component, const QByteArray &eventName);
// Runs the bound handler (if any) through the application's wrapper (see
// guarded()). Returns false when the handler ended with an exception or Abort.
KORVA_EXPORT bool fireEvent(QObject *component, const QByteArray &eventName, EventArgs &args);
KORVA_EXPORT bool fireEvent(QObject *component, const QByteArray &eventName);

} // namespace korva::ui
