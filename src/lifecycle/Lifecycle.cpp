#include "Lifecycle.h"

#include "controls/NumEdit.h"
#include "datamodule/ModuleLocaleChoice.h"
#include "datamodule/RuntimeNames.h"
#include "datamodule/SharedQueries.h"
#include "datamodule/U_Datamodule_Library.h"
#include "datamodule/UserErrors.h"
#include "forms/dialogs/U_Erro.h"
#include "forms/dialogs/U_Preview.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "db/Database.h"
#include "db/DateTime.h"
#include "db/DbError.h"
#include "ui/Application.h"
#include "ui/ComponentRegistry.h"
#include "ui/Form.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDateTime>

#include <array>
#include <type_traits>

namespace korva::module {

namespace {

template<typename T> QObject *make()
{
    return new T;
}

QObject *makeReportForm()
{
    return TF_RRelacaoProdutosRecepcionados::Create();
}

// Puts obj into the module-wide reference Ref and returns what was there. A
// plain function, so the table below is filled before any code of the module
// runs (constinit), whatever order the linker gives the load-time functions.
template<auto &Ref> QObject *exchange(QObject *obj)
{
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(Ref)>>;
    QObject *old = Ref;
    Ref = static_cast<T *>(obj);
    return old;
}

constinit const ComponentClassRegistration kReportClasses[] = {
    &TNumEdit::registerComponent,
    &TF_Preview::RegisterViewerClass,
};

// What the module is made of. The six module-wide objects come first, in
// creation order; the report window of the export comes last.
constinit const ModuleObject kModuleObjects[] = {
    { "F_PesquisaGlobal", &make<TF_PesquisaGlobal>, &exchange<F_PesquisaGlobal>, {} },
    { "F_PesquisaGlobal2", &make<TF_PesquisaGlobal2>, &exchange<F_PesquisaGlobal2>, {} },
    { "F_PesquisaGlobal5", &make<TF_PesquisaGlobal5>, &exchange<F_PesquisaGlobal5>, {} },
    { "F_PesquisaGlobal5Report",
      &make<TF_PesquisaGlobal5Report>,
      &exchange<F_PesquisaGlobal5Report>,
      {} },
    { "F_Erro", &make<TF_Erro>, &exchange<F_Erro>, {} },
    { "DataModule_Library", &make<TDataModule_Library>, &exchange<DataModule_Library>, {} },
    { "F_RRelacaoProdutosRecepcionados", &makeReportForm, nullptr, kReportClasses },
};

// The table row of the export's report window.
const ModuleObject &reportFormRow()
{
    return kModuleObjects[std::size(kModuleObjects) - 1];
}

LocalClock &localClock()
{
    static LocalClock clock;
    return clock;
}

bool g_ownApplication = false;
bool g_initialized = false;
QString g_loadFailure;

double localNow()
{
    if (localClock())
        return localClock()();
    return korva::toDayCount(QDateTime::currentDateTime());
}

// The module's windows need a widget application: a host that runs a plain
// QCoreApplication cannot have them (Qt would end the process).
void requireWidgetApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && !qobject_cast<QApplication *>(app))
        throw ModuleError(moduleText(ModuleText::NoWidgetApplication).toStdString());
}

void createApplicationObject()
{
    if (korva::ui::Application::instance()) {
        ModuleApplication = korva::ui::Application::instance();
        g_ownApplication = false;
    } else {
        ModuleApplication = new korva::ui::Application;
        g_ownApplication = true;
    }
}

// The class names each row registered, by row.
std::array<QStringList, std::size(kModuleObjects)> &registeredClasses()
{
    static std::array<QStringList, std::size(kModuleObjects)> names;
    return names;
}

void registerComponentClasses()
{
    for (std::size_t i = 0; i < std::size(kModuleObjects); ++i) {
        for (ComponentClassRegistration registerClasses : kModuleObjects[i].classes)
            registeredClasses()[i] << registerClasses();
    }
}

// In reverse: a row forgets what it registered, and nothing else.
void forgetComponentClasses()
{
    auto &registry = korva::ui::ComponentRegistry::instance();
    for (std::size_t i = std::size(kModuleObjects); i-- > 0;) {
        QStringList &names = registeredClasses()[i];
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            registry.unregisterClass(*it);
        names.clear();
    }
}

// Each module-wide object carries its place in the creation order.
void createModuleObjects()
{
    int place = 0;
    for (const ModuleObject &row : kModuleObjects) {
        if (!row.exchange)
            continue;
        QObject *obj = row.create();
        obj->setObjectName(QString::fromLatin1(row.name));
        obj->setProperty("modulePlace", ++place);
        ModuleApplication->adopt(obj);
        row.exchange(obj);
    }
}

void destroyModuleObjects()
{
    for (auto it = std::rbegin(kModuleObjects); it != std::rend(kModuleObjects); ++it) {
        if (!it->exchange)
            continue;
        delete it->exchange(nullptr);
    }
}

void releaseApplicationObject()
{
    if (ModuleApplication)
        ModuleApplication->setExceptionHandler({});
    if (g_ownApplication)
        delete ModuleApplication;
    ModuleApplication = nullptr;
    g_ownApplication = false;
}

} // namespace

korva::ui::Application *ModuleApplication = nullptr;

std::span<const ModuleObject> moduleObjects()
{
    return kModuleObjects;
}

void setLocalClock(LocalClock clock)
{
    localClock() = std::move(clock);
}
bool isModuleInitialized()
{
    return g_initialized;
}
QString loadFailure()
{
    return g_loadFailure;
}
void recordLoadFailure(const QString &cause)
{
    g_loadFailure = cause;
}

void requireInitialized()
{
    if (g_initialized)
        return;
    if (!g_loadFailure.isEmpty())
        throw ModuleError(moduleText(ModuleText::LoadFailed).arg(g_loadFailure).toStdString());
    throw ModuleError(moduleText(ModuleText::NotInitialized).toStdString());
}

void LibInit()
{
    if (g_initialized)
        return;
    g_loadFailure.clear();
    // The system's names, before anything of the module runs a statement.
    handNamesToRuntime();

    try {
        requireWidgetApplication();
        createApplicationObject();
        registerComponentClasses();
        createModuleObjects();
    } catch (const std::exception &e) {
        g_loadFailure = QString::fromUtf8(e.what());
    } catch (...) {
        g_loadFailure = QStringLiteral("unknown error");
    }
    if (!g_loadFailure.isEmpty()) {
        destroyModuleObjects();
        forgetComponentClasses();
        releaseApplicationObject();
        requireInitialized(); // throws with the cause
    }
    startModuleLocale(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    g_initialized = true;
}

void LibExit()
{
    g_loadFailure.clear();
    if (!g_initialized)
        return;
    stopModuleLocale();
    destroyModuleObjects();
    forgetComponentClasses();
    releaseApplicationObject();
    g_initialized = false;
}

void DBSync(korva::db::Handle handle)
{
    requireInitialized();
    // Exceptions of the module's windows go to the error dialog from now on
    // (a plain message box until the error dialog is there).
    ModuleApplication->setExceptionHandler(errorDialogHandler());

    // A bind that fails leaves the previous one working and says why.
    korva::db::Database *db = DataModule_Library->Database1;
    const korva::db::Handle previous
        = db->isAttached() && korva::db::isHandleOpen(db->handle()) ? db->handle() : 0;
    const QStringList previousParams = db->params();
    try {
        // Refused before anything is closed: not an open connection of ours.
        korva::db::connectionForHandle(handle, db->sessionName());
        db->closeDataSets();
        db->close();
        db->attachHandle(handle);
        const QString params = ImportSessionParams();
        db->detachHandle();
        db->setParamsText(params);
        db->attachHandle(handle);
    } catch (const std::exception &e) {
        QString state;
        if (const auto *dbError = dynamic_cast<const korva::db::DbError *>(&e))
            state = dbError->sqlState();
        // Asked while the new connection is still there: the database may
        // know the failure (a missing right).
        const QString why = userError(e, ErrorPath::Batch).text;
        bool kept = false;
        if (db->handle() != previous) {
            db->close();
            db->setParams(previousParams);
            if (previous) {
                try {
                    db->attachHandle(previous);
                    kept = true;
                } catch (...) { }
            }
        } else {
            kept = previous != 0;
        }
        throw UserDbError(
            moduleText(kept ? ModuleText::BindFailedKept : ModuleText::BindFailed).arg(why), state);
    }

    // A LANGUAGE that is missing, empty, not a number or not one of the
    // languages selects the first one.
    bool ok = false;
    int language = db->paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    if (!ok || language < 1
        || language > DataModule_Library->siLangDispatcher_Main->languageCount())
        language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void Ex_F_RRelacaoProdutosRecepcionados(bool modal)
{
    requireInitialized();
    const ModuleObject &row = reportFormRow();
    auto *form = qobject_cast<korva::ui::Form *>(row.create());
    if (!form)
        throw ModuleError(moduleText(ModuleText::FormNotCreated).toStdString());
    // Owned by the application object: a non-modal window lives until unload.
    ModuleApplication->adopt(form);
    ShowReportForm(form, modal);
}

void ShowReportForm(korva::ui::Form *form, bool modal)
{
    double server = 0;
    double local = 0;
    try {
        server = ServerDateTime();
        local = localNow();
    } catch (...) {
        // No window is shown, so none is kept either (also when non-modal).
        delete form;
        throw;
    }
    if (!modal) {
        // A non-modal report window must not end the host's message loop.
        form->setAttribute(Qt::WA_QuitOnClose, false);
        try {
            form->showNonModal();
        } catch (...) {
            delete form;
            throw;
        }
        return;
    }
    try {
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
