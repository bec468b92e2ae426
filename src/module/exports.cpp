// The module's C entry points and its load/unload sequence.
//
// Hosts call the exports with the C calling convention of the platform
// (x86-64: the first three integer arguments in registers). Failures leave
// the exports as C++ exceptions derived from std::exception; a host built
// with another toolchain must catch them in an adapter of its own.
#include "Module.h"

#include "db/Handles.h"
#include "mapping/Catalogues.h"
#include "reports/received_products/BatchReport.h"
#include "services/Services.h"
#include "ui/Application.h"

#include <QDate>
#include <cstring>

#include <cstdint>

#define KORVA_C_EXPORT extern "C" __attribute__((visibility("default")))

KORVA_C_EXPORT void DBSync(int32_t /*ignored*/, korva::db::Handle handle, int32_t /*ignored*/)
{
    korva::module::DBSync(handle);
}

// Only the low byte of the modal flag counts: 0 non-modal, anything else modal.
KORVA_C_EXPORT void Ex_F_RRelacaoProdutosRecepcionados(int32_t /*ignored*/, int32_t modal)
{
    korva::module::Ex_F_RRelacaoProdutosRecepcionados((modal & 0xFF) != 0);
}

KORVA_C_EXPORT void LibExit()
{
    korva::module::LibExit();
}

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
    int32_t rc = BatchFailed;
    // Nothing of a batch run may wait for a person: errors that reach the
    // module's exception handler are collected for the caller instead of
    // going to the error dialog.
    QStringList handled;
    korva::ui::Application::ExceptionHandler previous;
    try {
        korva::module::requireInitialized();
        previous = korva::module::ModuleApplication->exceptionHandler();
        korva::module::ModuleApplication->setExceptionHandler(
            [&handled](QObject *, const std::exception &e) {
                handled << QString::fromUtf8(e.what());
            });
        BatchRequest r;
        r.company = company;
        r.from
            = QDate::fromString(QString::fromUtf8(from ? from : ""), QStringLiteral("dd/MM/yyyy"));
        r.to = QDate::fromString(QString::fromUtf8(to ? to : ""), QStringLiteral("dd/MM/yyyy"));
        r.kind = QString::fromUtf8(kind ? kind : "T");
        r.reception = reception;
        r.pdfFile = QString::fromUtf8(pdfFile ? pdfFile : "");
        r.xlsxFile = QString::fromUtf8(xlsxFile ? xlsxFile : "");
        rc = RunReceivedProductsBatch(r, text);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
        rc = BatchFailed;
    }
    if (korva::module::ModuleApplication && korva::module::isModuleInitialized())
        korva::module::ModuleApplication->setExceptionHandler(previous);
    if (!handled.isEmpty()) {
        if (rc == BatchOk || rc == BatchNoData)
            rc = BatchFailed;
        if (text.isEmpty() || text == QLatin1String("Cancelled."))
            text = handled.first();
    }
    if (message && messageSize > 0) {
        const QByteArray utf8 = text.toUtf8();
        const int n = qMin(int(utf8.size()), int(messageSize) - 1);
        std::memcpy(message, utf8.constData(), size_t(n));
        message[n] = 0;
    }
    return rc;
}

namespace {

// Load: the service registrations, the catalogues, then LibInit. A failure
// must not take the host down: it is recorded, and every export reports it.
__attribute__((constructor)) void moduleLoad()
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

// Unload: LibExit must have run; the catalogues are released here.
__attribute__((destructor)) void moduleUnload()
{
    korva_release_catalogues();
    korva_unregister_services();
}

} // namespace
