/*
 * Gives a module its application object, running on the host's QApplication or on one it creates,
 * and turns exceptions from event handlers into messages. guarded() catches at the handler
 * boundary and passes the error to the live Application, found through one static pointer. Without
 * an Application or a handler, the error ends in the plain box.
 */
#include "Application.h"

#include "Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

namespace korva::ui {

namespace {
Application *s_instance = nullptr;
// QApplication keeps references to argc and argv for its whole life.
int s_argc = 1;
// A writable array, because argv holds char * and a string literal is const.
char s_arg0[] = "korva";
char *s_argv[] = { s_arg0, nullptr };

bool envEmpty(const char *name)
{
    return qEnvironmentVariableIsEmpty(name);
}
} // namespace

const char *Abort::what() const noexcept
{
    return "Operation aborted";
}

void abort()
{
    throw Abort();
}

Application::Application()
{
    if (!QCoreApplication::instance()) {
        // Without a display and without a chosen platform, Qt would abort the
        // host process; fall back to the offscreen platform.
        if (envEmpty("DISPLAY") && envEmpty("WAYLAND_DISPLAY") && envEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_ownApp = new QApplication(s_argc, s_argv);
    }
    // The latest object takes over the pointer, which is why the destructor clears it only if it
    // still points to itself.
    s_instance = this;
}

Application::~Application()
{
    if (s_instance == this)
        s_instance = nullptr;
    // Owned widgets and objects go first, newest first, then our QApplication.
    for (qsizetype i = m_owned.size() - 1; i >= 0; --i)
        delete m_owned[i].data();
    m_owned.clear();
    // Deleted here because ~QObject would reach the children only after m_ownApp is gone. The list
    // is a copy, since each delete changes children().
    const QList<QObject *> kids = children();
    for (QObject *c : kids)
        delete c;
    delete m_ownApp;
}

Application *Application::instance()
{
    return s_instance;
}

void Application::adopt(QObject *object)
{
    if (!object)
        return;
    if (object->isWidgetType()) {
        // Windows deleted meanwhile (a closed report form) leave no entry.
        m_owned.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
        m_owned.append(object);
    } else
        object->setParent(this);
}

void Application::handleException(QObject *sender, const std::exception &error)
{
    if (!m_handler) {
        showPlainError(error);
        return;
    }
    // Abort derives from std::exception, so its empty catch must come first or the silent abort
    // would show a box.
    try {
        m_handler(sender, error);
    } catch (const Abort &) {
    } catch (const std::exception &e) {
        showPlainError(e);
    } catch (...) {
        showPlainError(std::runtime_error("Unknown error"));
    }
}

void showPlainError(const std::exception &error)
{
    // Swallows everything, since guarded() is noexcept and an exception escaping from here would
    // end the process.
    try {
        messageBox(userMessage(QString::fromUtf8(error.what())), MessageKind::Error,
                   MessageButtons::Ok);
    } catch (...) { }
}

bool guarded(QObject *sender, const std::function<void()> &fn) noexcept
{
    auto route = [sender](const std::exception &e) {
        if (Application *app = Application::instance())
            app->handleException(sender, e);
        else
            showPlainError(e);
    };
    try {
        fn();
        return true;
    } catch (const Abort &) {
    } catch (const std::exception &e) {
        route(e);
    } catch (...) {
        route(std::runtime_error("An unknown error occurred."));
    }
    return false;
}

WaitCursor::WaitCursor()
{
    // The cast fails without a GUI application, where there is no cursor to override.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

} // namespace korva::ui
