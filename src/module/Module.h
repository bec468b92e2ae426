#pragma once

#include "db/Handles.h"

#include <QObject>
#include <exception>
#include <functional>

namespace korva::ui {
class Application;
class Form;
}

// The module's life: what exists between load and unload, in which order it
// is created and destroyed, and the entry points' work behind the exports.
namespace korva::module {

// Creates the application object (if the module has none) and the
// module-wide objects, in their fixed order.
void LibInit();
// Destroys the module-wide objects in the order they were created, clearing
// each reference first, and clears the exception handler.
void LibExit();
bool isModuleInitialized();

// Binds the module to the host's open connection (see the export).
void DBSync(korva::db::Handle handle);
// Creates a report window and shows it (modal: waits and destroys it).
void Ex_F_RRelacaoProdutosRecepcionados(bool modal);
// Shows a report window after the server clock check (modal only).
void ShowReportForm(korva::ui::Form *form, bool modal);

// The local clock as a day count; tests may pin it.
using LocalClock = std::function<double()>;
void setLocalClock(LocalClock clock);
// How report windows are made; the received-products form installs itself.
using ReportFormFactory = std::function<korva::ui::Form *(QObject *owner)>;
void setReportFormFactory(ReportFormFactory factory);

// Module-wide objects register here, in the fixed creation order of the
// module. Each registration names its module-wide reference, which LibInit
// sets and LibExit clears before destroying the object.
struct ModuleObject
{
    int order;                                     // place in the creation order
    const char *name;                              // component name
    std::function<QObject *(QObject *owner)> create;
    QObject **reference;                           // module-wide reference
};
bool registerModuleObject(const ModuleObject &object);

// The handler DBSync installs for the module's windows: the error dialog's
// Translate, which registers itself here when it is created.
using ErrorHandler = std::function<void(QObject *sender, const std::exception &error)>;
void setErrorDialogHandler(ErrorHandler handler);
ErrorHandler errorDialogHandler();

extern korva::ui::Application *ModuleApplication;

} // namespace korva::module
