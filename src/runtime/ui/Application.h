#pragma once

#include "korva_export.h"

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

class QApplication;

namespace korva::ui {

// The silent abort: ends an event handler without any message. The handler
// wrapper swallows it; it never reaches the exception handler.
class KORVA_EXPORT Abort : public std::exception
{
public:
    const char *what() const noexcept override;
};

// Throws Abort.
[[noreturn]] KORVA_EXPORT void abort();

// The module's application object. One per module: it uses the host's
// QApplication when there is one and otherwise creates (and later destroys)
// its own. It owns the module-wide objects and routes every exception that
// leaves an event handler to one replaceable exception handler.
class KORVA_EXPORT Application : public QObject
{
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(QObject *sender, const std::exception &error)>;

    Application();
    ~Application() override;

    // The live application object, or null.
    static Application *instance();

    // True when this object created the QApplication (and will destroy it).
    bool ownsQApplication() const { return m_ownApp != nullptr; }

    // Takes ownership: a widget is deleted by ~Application (top-level windows
    // cannot have a non-widget parent); any other object is re-parented.
    void adopt(QObject *object);
    // Entries kept for adopted windows (a deleted window's is dropped on the
    // next adopt, so repeated report calls do not grow the list).
    qsizetype adoptedEntryCount() const { return m_owned.size(); }

    // The exception handler; empty means "show the message in a plain box".
    void setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }
    const ExceptionHandler &exceptionHandler() const { return m_handler; }

    // Hands an exception to the handler (or the plain box). Never throws:
    // an exception thrown by the handler itself ends in the plain box.
    void handleException(QObject *sender, const std::exception &error);

private:
    QApplication *m_ownApp = nullptr;
    ExceptionHandler m_handler;
    QList<QPointer<QObject>> m_owned;
};

// The one wrapper through which the framework calls event handlers: Abort
// ends quietly, any other exception goes to the application's exception
// handler (or a plain message box when there is no application object or no
// handler). Nothing propagates. Returns true when fn ended normally.
KORVA_EXPORT bool guarded(QObject *sender, const std::function<void()> &fn) noexcept;

// Shows an exception as the framework does when no handler is set.
KORVA_EXPORT void showPlainError(const std::exception &error);

class KORVA_EXPORT WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace korva::ui
