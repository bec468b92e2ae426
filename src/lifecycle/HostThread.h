#pragma once

// Which thread may call the module, and how the module leaves a process.
//
// The module serves one thread: the thread of the Qt application object it
// works in (the host's, or the one the module made in the thread that loaded
// it). A call from any other thread is refused before it touches a Qt object.

#include <QString>

namespace korva::module {

// True on the thread the module serves (any thread while no application
// object exists: nothing of Qt runs then).
bool onModuleThread();
// The reason given to a call from another thread, in the module's language.
QString wrongThreadText();
// Throws ModuleError with wrongThreadText() off the module's thread.
void requireModuleThread();

// At load, first: remembers the loading thread.
void noteModuleLoaded();
// At load, last: arranges for unload to run when the module is unloaded,
// by dlclose or at process exit. A destructor function would run at exit
// only after the shared runtime's and Qt's statics are gone; this runs
// before everything that the load sequence created.
void armUnload(void (*unload)());
// Part of unload: LibExit, when the host has not called it and the calling
// thread is the module's.
void libExitIfHostDidNot();

} // namespace korva::module
