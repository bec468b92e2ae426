/*
 * Runs the module's life cycle and the work behind its entry points. Objects register themselves
 * in a sorted list; LibInit creates them from it and LibExit destroys them. DBSync then binds the
 * data module's database to the host's connection and picks the language, so it needs LibInit
 * first. Report windows come from an installed factory and pass through ShowReportForm, which
 * decides who destroys them.
 */
#include "Module.h"

#include "ModuleLocaleChoice.h"
#include "SharedQueries.h"
#include "controls/NumEdit.h"
#include "U_Datamodule_Library.h"

#include "db/Database.h"
#include "db/DateTime.h"
#include "db/DbError.h"
#include "ui/Application.h"
#include "ui/ComponentRegistry.h"
#include "ui/Components.h"
#include "ui/Form.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

namespace korva::module {

// Set by LibInit and null again after LibExit. It may point to an application object that existed
// before, which the module does not own.
korva::ui::Application *ModuleApplication = nullptr;

namespace {

// Creation order of the module-wide objects.
enum Order { PesquisaGlobal = 1, PesquisaGlobal2, PesquisaGlobal5, PesquisaGlobal5Report, Erro, DataModule };

// The list lives inside the function so that it is constructed on first use. Registrations run
// during static initialization, where the order between source files is not fixed.
std::vector<ModuleObject> &moduleObjects()
{
    // Released with the library at unload.
    static std::vector<ModuleObject> list;
    return list;
}

LocalClock &localClock()
{
    static LocalClock clock;
    return clock;
}

ReportFormFactory &reportFactory()
{
    static ReportFormFactory f;
    return f;
}

ErrorHandler &errorHandlerSlot()
{
    static ErrorHandler h;
    return h;
}

// True only when LibInit created the application object itself; LibExit deletes it only then.
bool g_ownApplication = false;
bool g_initialized = false;

// The constant exists for its initializer, which registers the data module while the library
// loads. The cast relies on QObject being the first base of TDataModule_Library, so that both
// pointer types hold the same address.
const bool dataModuleRegistered = registerModuleObject(
    {DataModule, "DataModule_Library",
     [](QObject *owner) -> QObject * { return new TDataModule_Library(owner); },
     reinterpret_cast<QObject **>(&DataModule_Library)});

double localNow()
{
    if (localClock())
        return localClock()();
    return korva::toDayCount(QDateTime::currentDateTime());
}

} // namespace

bool registerModuleObject(const ModuleObject &object)
{
    auto &list = moduleObjects();
    list.push_back(object);
    // Sorting after each insertion makes the creation order independent of the registration order:
    // registering place 6 and then place 1 leaves 1 before 6. Equal places keep the order in which
    // they were registered.
    std::stable_sort(list.begin(), list.end(),
                     [](const ModuleObject &a, const ModuleObject &b) { return a.order < b.order; });
    return true;
}

void setErrorDialogHandler(ErrorHandler handler) { errorHandlerSlot() = std::move(handler); }
ErrorHandler errorDialogHandler() { return errorHandlerSlot(); }

void setLocalClock(LocalClock clock) { localClock() = std::move(clock); }
void setReportFormFactory(ReportFormFactory factory) { reportFactory() = std::move(factory); }
bool isModuleInitialized() { return g_initialized; }

void LibInit()
{
    if (g_initialized)
        return;
    (void)dataModuleRegistered;
    if (!korva::ui::Application::instance()) {
        ModuleApplication = new korva::ui::Application;
        g_ownApplication = true;
    } else {
        ModuleApplication = korva::ui::Application::instance();
        g_ownApplication = false;
    }
    TNumEdit::registerComponent();
    // A create function must not register further objects, because growing the list would
    // invalidate this loop. The reference is set only after create returns, so a constructor
    // cannot reach its own object through it.
    for (const ModuleObject &o : moduleObjects()) {
        QObject *obj = o.create(ModuleApplication);
        obj->setObjectName(QString::fromLatin1(o.name));
        ModuleApplication->adopt(obj);
        *o.reference = obj;
    }
    // Comes after the loop because the language dispatcher belongs to the data module created
    // there.
    startModuleLocale(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    // Set last, so that DBSync and the report entry point refuse to work after a start that threw.
    g_initialized = true;
}

void LibExit()
{
    if (!g_initialized)
        return;
    // Stopped while the data module and its dispatcher still exist.
    stopModuleLocale();
    for (const ModuleObject &o : moduleObjects()) {
        QObject *obj = *o.reference;
        *o.reference = nullptr;
        delete obj;
    }
    // An application object the module does not own stays behind, and it must not keep a handler
    // whose code is unloaded.
    if (ModuleApplication)
        ModuleApplication->setExceptionHandler({});
    // The shared registry must not keep factories whose code leaves with the
    // library.
    for (const char *cls : {"TNumEdit", "ReportViewer"})
        korva::ui::ComponentRegistry::instance().unregisterClass(QString::fromLatin1(cls));
    if (g_ownApplication)
        delete ModuleApplication;
    ModuleApplication = nullptr;
    g_initialized = false;
}

void DBSync(korva::db::Handle handle)
{
    if (!g_initialized || !DataModule_Library)
        throw korva::db::DbError(QStringLiteral("The report module is not initialized."));
    // Exceptions of the module's windows go to the error dialog from now on
    // (a plain message box until the error dialog is there).
    if (ModuleApplication)
        ModuleApplication->setExceptionHandler(errorDialogHandler());

    korva::db::Database *db = DataModule_Library->Database1;
    db->closeDataSets();
    db->close();
    db->attachHandle(handle);
    // The first attachment lets this call run with the host's handle in place. The handle is then
    // detached while the parameters are written, and attached again with them set.
    const QString params = ImportSessionParams();
    db->detachHandle();
    db->setParamsText(params);
    db->attachHandle(handle);

    // A LANGUAGE that is missing, empty, not a number or not one of the
    // languages selects the first one.
    bool ok = false;
    int language = db->paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    if (!ok || language < 1 || language > DataModule_Library->siLangDispatcher_Main->languageCount())
        language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void Ex_F_RRelacaoProdutosRecepcionados(bool modal)
{
    if (!g_initialized)
        throw korva::db::DbError(QStringLiteral("The report module is not initialized."));
    // Calling an empty std::function would throw std::bad_function_call, so a missing factory gets
    // a readable error instead.
    if (!reportFactory())
        throw korva::db::DbError(QStringLiteral("The received-products report form is not available."));
    korva::ui::Form *form = reportFactory()(ModuleApplication);
    // Owned by the application object: a non-modal window lives until unload.
    ModuleApplication->adopt(form);
    ShowReportForm(form, modal);
}

// A modal form is deleted here on every path, including exceptions, so the caller must not use it
// afterwards. A non-modal form is left to its owner.
void ShowReportForm(korva::ui::Form *form, bool modal)
{
    double server = 0;
    double local = 0;
    try {
        // Both clocks are read before anything is shown, in both modes, so a failing server query
        // stops the window from opening.
        server = ServerDateTime();
        local = localNow();
    } catch (...) {
        if (modal)
            delete form;
        throw;
    }
    if (!modal) {
        // A non-modal report window must not end the host's message loop.
        form->setAttribute(Qt::WA_QuitOnClose, false);
        form->showNonModal();
        return;
    }
    try {
        // Day counts are compared, so 0.125 is three hours. With the server at 100.5, a local
        // 100.625 is still accepted, while 100.63 brings the warning, and the report form is then
        // deleted without being shown.
        if (server - 0.125 > local || server + 0.125 < local) {
            korva::ui::messageBox(
                QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                korva::ui::MessageKind::Warning, korva::ui::MessageButtons::Ok);
        } else {
            form->showModal();
        }
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
}

} // namespace korva::module
