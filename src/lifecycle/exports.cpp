// The module's C entry points and its load/unload sequence.
//
// Hosts call the exports with the C calling convention of the platform
// (x86-64: the first three integer arguments in registers). Failures leave
// DBSync, Ex_F_RRelacaoProdutosRecepcionados and LibExit as C++ exceptions
// derived from std::exception; a host built with another toolchain calls the
// C-safe variants of korva_module.h instead, which return status codes.
#include "HostThread.h"
#include "Lifecycle.h"
#include "datamodule/BatchArguments.h"
#include "datamodule/UserErrors.h"
#include "korva_module.h"

#include "db/DbError.h"
#include "db/Handles.h"
#include "mapping/Catalogues.h"
#include "reports/received_products/BatchReport.h"
#include "services/Services.h"
#include "ui/Application.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>

#define KORVA_C_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Copies text as UTF-8 into a buffer of size bytes (> 0), cut on a character
// boundary, always terminated.
void copyUtf8(const QString &text, char *buffer, std::size_t size)
{
    const QByteArray utf8 = text.toUtf8();
    std::size_t n = std::min(std::size_t(utf8.size()), size - 1);
    if (n < std::size_t(utf8.size())) {
        while (n > 0 && (uchar(utf8[qsizetype(n)]) & 0xC0) == 0x80)
            --n; // do not split a character
    }
    std::memcpy(buffer, utf8.constData(), n);
    buffer[n] = 0;
}

// Runs the work of a throwing export: what leaves it reads in the module's
// language, with the type it had (a database error stays one).
template<typename Fn> void inModuleLanguage(Fn &&fn)
{
    using korva::module::ErrorPath;
    try {
        fn();
    } catch (const korva::module::ModuleError &) {
        throw;
    } catch (const korva::db::DbError &e) {
        throw korva::module::UserDbError(korva::module::userError(e, ErrorPath::Batch).text,
                                         e.sqlState());
    } catch (const std::exception &e) {
        throw std::runtime_error(korva::module::userError(e, ErrorPath::Batch).text.toStdString());
    }
}

} // namespace

KORVA_C_EXPORT void DBSync(int32_t /*ignored*/, korva::db::Handle handle, int32_t /*ignored*/)
{
    korva::module::requireModuleThread();
    inModuleLanguage([&] { korva::module::DBSync(handle); });
}

// Only the low byte of the modal flag counts: 0 non-modal, anything else modal.
KORVA_C_EXPORT void Ex_F_RRelacaoProdutosRecepcionados(int32_t /*ignored*/, int32_t modal)
{
    korva::module::requireModuleThread();
    inModuleLanguage(
        [&] { korva::module::Ex_F_RRelacaoProdutosRecepcionados((modal & 0xFF) != 0); });
}

KORVA_C_EXPORT void LibExit()
{
    korva::module::requireModuleThread();
    korva::module::LibExit();
}

namespace {

// The batch report behind both batch exports; never throws. The arguments
// are checked first, by the same rule as korva-report's: a refusal writes
// nothing.
int32_t runBatch(int32_t company, const char *from, const char *to, const char *kind,
                 double reception, const char *pdfFile, const char *xlsxFile, QString &text)
{
    using korva::module::ErrorPath;
    int32_t rc = BatchFailed;
    // Nothing of a batch run may wait for a person: errors that reach the
    // module's exception handler are collected for the caller instead of
    // going to the error dialog.
    QStringList handled;
    korva::ui::Application::ExceptionHandler previous;
    bool handlerSet = false;
    try {
        korva::module::requireInitialized();
        korva::module::BatchArguments args;
        text = korva::module::checkBatchArguments(
            { company, from, to, kind, reception, pdfFile, xlsxFile },
            korva::module::moduleLanguage(), args);
        if (!text.isEmpty())
            return BatchUsage;
        previous = korva::module::ModuleApplication->exceptionHandler();
        handlerSet = true;
        korva::module::ModuleApplication->setExceptionHandler(
            [&handled](QObject *, const std::exception &e) {
                handled << korva::module::userError(e, ErrorPath::Batch).text;
            });
        BatchRequest r;
        r.company = args.company;
        r.from = args.from;
        r.to = args.to;
        r.kind = args.kind;
        r.reception = args.reception;
        r.pdfFile = args.pdfFile;
        r.xlsxFile = args.xlsxFile;
        rc = RunReceivedProductsBatch(r, text);
    } catch (const std::exception &e) {
        text = korva::module::userError(e, ErrorPath::Batch).text;
        rc = BatchFailed;
    } catch (...) {
        text = korva::module::moduleText(korva::module::ModuleText::UnknownFailure);
        rc = BatchFailed;
    }
    if (handlerSet && korva::module::ModuleApplication && korva::module::isModuleInitialized())
        korva::module::ModuleApplication->setExceptionHandler(previous);
    if (!handled.isEmpty()) {
        if (rc == BatchOk || rc == BatchNoData)
            rc = BatchFailed;
        if (text.isEmpty()
            || text == korva::module::moduleText(korva::module::ModuleText::Cancelled))
            text = handled.first();
    }
    return rc;
}

} // namespace

// Batch output of the received-products report (no window): the same form,
// query, report definition and print events as Ex_F_RRelacaoProdutosRecepcionados.
// Call after DBSync. Dates are "dd/mm/yyyy"; kind is one of E X R N C A I M D T;
// pdfFile and xlsxFile may be null. Returns 0 on success, 1 on a failure,
// 2 for bad arguments, 3 when there is no data; message (UTF-8, always
// terminated when messageSize > 0) receives the reason.
KORVA_C_EXPORT int32_t KorvaReceivedProductsBatch(int32_t company, const char *from, const char *to,
                                                  const char *kind, double reception,
                                                  const char *pdfFile, const char *xlsxFile,
                                                  char *message, int32_t messageSize)
{
    QString text;
    const int32_t rc = korva::module::onModuleThread()
        ? runBatch(company, from, to, kind, reception, pdfFile, xlsxFile, text)
        : (text = korva::module::wrongThreadText(), KORVA_WRONG_THREAD);
    if (message && messageSize > 0)
        copyUtf8(text, message, std::size_t(messageSize));
    return rc;
}

// The C-safe face (korva_module.h): nothing leaves these functions but a
// status code; the reason of a failure waits in a per-thread buffer. The
// buffer is plain memory, so no thread-exit destructor keeps the library
// loaded after dlclose.
namespace {

static_assert(sizeof(KorvaHandle) == sizeof(korva::db::Handle));

constexpr std::size_t kLastErrorSize = 4096;
thread_local char t_lastError[kLastErrorSize] = { 0 };

int32_t fail(int32_t status, const QString &why)
{
    copyUtf8(why, t_lastError, kLastErrorSize);
    return status;
}

// Runs one call of the C-safe face: its exceptions become status codes, and
// their reasons read in the module's language.
template<typename Fn> int32_t guarded(Fn &&fn)
{
    using korva::module::ErrorPath;
    try {
        fn();
        return KORVA_OK;
    } catch (const korva::module::ModuleError &e) {
        return fail(korva::module::isModuleInitialized() ? KORVA_FAILED : KORVA_NOT_LOADED,
                    QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        return fail(KORVA_FAILED, korva::module::userError(e, ErrorPath::Batch).text);
    } catch (...) {
        return fail(KORVA_FAILED,
                    korva::module::moduleText(korva::module::ModuleText::UnknownFailure));
    }
}

// A call of the C-safe face from a thread the module does not serve.
int32_t wrongThread()
{
    return fail(KORVA_WRONG_THREAD, korva::module::wrongThreadText());
}

} // namespace

KORVA_C_EXPORT const char *KorvaLastError(void)
{
    return t_lastError;
}

KORVA_C_EXPORT int32_t KorvaOpenHandle(const char *driver, const char *conninfo,
                                       KorvaHandle *handle)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    if (!handle)
        return fail(KORVA_BAD_ARGUMENTS,
                    korva::module::moduleText(korva::module::ModuleText::NullHandlePointer));
    *handle = 0;
    return guarded([&] {
        QStringList params;
        if (conninfo && *conninfo)
            params << QStringLiteral("SERVER NAME=") + QString::fromUtf8(conninfo);
        *handle = korva::db::openHandle(
            driver && *driver ? QString::fromUtf8(driver) : QStringLiteral("POSTGRES"), params);
    });
}

KORVA_C_EXPORT int32_t KorvaCloseHandle(KorvaHandle handle)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    return guarded([&] { korva::db::closeHandle(handle); });
}

KORVA_C_EXPORT int32_t DBSyncSafe(int32_t /*ignored*/, KorvaHandle handle, int32_t /*ignored*/)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    return guarded([&] { korva::module::DBSync(handle); });
}

KORVA_C_EXPORT int32_t Ex_F_RRelacaoProdutosRecepcionadosSafe(int32_t /*ignored*/, int32_t modal)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    return guarded([&] { korva::module::Ex_F_RRelacaoProdutosRecepcionados((modal & 0xFF) != 0); });
}

KORVA_C_EXPORT int32_t LibExitSafe(void)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    return guarded([] { korva::module::LibExit(); });
}

KORVA_C_EXPORT int32_t KorvaReceivedProductsBatchSafe(int32_t company, const char *from,
                                                      const char *to, const char *kind,
                                                      double reception, const char *pdfFile,
                                                      const char *xlsxFile)
{
    if (!korva::module::onModuleThread())
        return wrongThread();
    QString text;
    const int32_t rc = runBatch(company, from, to, kind, reception, pdfFile, xlsxFile, text);
    if (rc == KORVA_OK)
        return rc;
    return fail(korva::module::isModuleInitialized() ? rc : KORVA_NOT_LOADED, text);
}

namespace {

// Load: the service registrations, the catalogues, then LibInit. A failure
// must not take the host down: it is recorded, and every export reports it.
void loadSequence()
{
    try {
        korva_register_services();
        korva_build_catalogues();
    } catch (const std::exception &e) {
        korva::module::recordLoadFailure(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        korva::module::recordLoadFailure(QStringLiteral("unknown error"));
        return;
    }
    try {
        korva::module::LibInit();
    } catch (...) {
        // Recorded by LibInit.
    }
}

// Unload (dlclose, or process exit with the module still loaded): LibExit if
// the host has not called it, then the catalogues and registrations.
void moduleUnload()
{
    korva::module::libExitIfHostDidNot();
    korva_release_catalogues();
    korva_unregister_services();
}

__attribute__((constructor)) void moduleLoad()
{
    korva::module::noteModuleLoaded();
    loadSequence();
    korva::module::armUnload(&moduleUnload);
}

} // namespace
