#include "HostThread.h"

#include "Lifecycle.h"

#include "ui/Messages.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <pthread.h>

namespace korva::module {

namespace {

// The thread of the application object, when the module was loaded on it
// (the usual case, and always when the module makes the application object).
pthread_t g_moduleThread {};
std::atomic<bool> g_moduleThreadKnown { false };

} // namespace

bool onModuleThread()
{
    // A plain comparison of thread ids: a foreign thread gets no Qt thread
    // data from asking.
    if (g_moduleThreadKnown.load(std::memory_order_acquire))
        return pthread_equal(g_moduleThread, pthread_self()) != 0;
    // A host that loaded the module outside its application's thread.
    QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

QString wrongThreadText()
{
    return korva::ui::userMessage(QStringLiteral(
        "The report module was called from another thread; call it only from the thread that "
        "loaded it."));
}

void requireModuleThread()
{
    if (!onModuleThread())
        throw ModuleError(wrongThreadText().toStdString());
}

void noteModuleLoaded()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() != QThread::currentThread())
        return;
    g_moduleThread = pthread_self();
    g_moduleThreadKnown.store(true, std::memory_order_release);
}

namespace {

// Registered with the C++ runtime as a static of this library: __cxa_atexit
// with the library's handle, so dlclose runs it as well as exit, in reverse
// order of creation.
struct UnloadAtExit
{
    void (*unload)();
    ~UnloadAtExit()
    {
        if (unload)
            unload();
    }
};

} // namespace

void armUnload(void (*unload)())
{
    static UnloadAtExit armed { unload };
}

void libExitIfHostDidNot()
{
    if (!isModuleInitialized() || !onModuleThread())
        return;
    try {
        LibExit();
    } catch (...) {
        // Unloading goes on.
    }
}

} // namespace korva::module
