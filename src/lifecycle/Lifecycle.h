#pragma once

#include "datamodule/ErrorDialogHandler.h"
#include "datamodule/UserErrors.h"
#include "db/Handles.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>

namespace korva::ui {
class Application;
class Form;
} // namespace korva::ui

// The module's life: what exists between load and unload, in which order it
// is created and destroyed, and the entry points' work behind the exports.
namespace korva::module {

// Registers component classes that stored definitions of the module name and
// returns the names it registered; LibExit forgets exactly those, so no
// factory of the module outlives the library.
using ComponentClassRegistration = QStringList (*)();

// One row of the module's composition table. Rows with an exchange function are the
// module-wide objects, created by LibInit in table order and destroyed by
// LibExit in reverse; the row without one is the report window that the
// export creates per call. LibInit registers every row's component classes
// before it creates the first object.
struct ModuleObject
{
    const char *name; // component name
    QObject *(*create)(); // factory
    QObject *(*exchange)(QObject *); // sets the module-wide reference, returns the old one; or null
    std::span<const ComponentClassRegistration> classes;
};

// The composition table, in creation order.
std::span<const ModuleObject> moduleObjects();

// Creates the application object (if the host has none) and the module-wide
// objects, in table order. On a failure everything made so far is released,
// the failure is recorded (loadFailure) and rethrown.
void LibInit();
// Destroys the module-wide objects in reverse creation order, clearing each
// reference first, forgets the component classes and clears the exception
// handler. Never throws; after a failed load it only forgets the failure.
void LibExit();
bool isModuleInitialized();
// Why the last LibInit failed; empty when it did not.
QString loadFailure();
// Records a failure of the load sequence outside LibInit.
void recordLoadFailure(const QString &cause);
// Throws ModuleError unless LibInit has completed.
void requireInitialized();

// Binds the module to the host's open connection (see the export).
void DBSync(korva::db::Handle handle);
// Creates a report window and shows it (modal: waits and destroys it).
void Ex_F_RRelacaoProdutosRecepcionados(bool modal);
// Shows a report window after the server clock check (modal only).
void ShowReportForm(korva::ui::Form *form, bool modal);

// The local clock as a day count; tests may pin it.
using LocalClock = std::function<double()>;
void setLocalClock(LocalClock clock);

extern korva::ui::Application *ModuleApplication;

} // namespace korva::module
