#include "reports/received_products/BatchReport.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "db/Query.h"
#include "report/Report.h"
#include "sheet/QueryExport.h"
#include "ui/Application.h"
#include "ui/Components.h"
#include "ui/Messages.h"

#include <QElapsedTimer>
#include <cstdio>
#include <memory>

using namespace korva;

BatchResult RunReceivedProductsBatch(const BatchRequest &request, QString &message)
{
    if (request.pdfFile.isEmpty() && request.xlsxFile.isEmpty()) {
        message = QStringLiteral("No output file given (--pdf or --xlsx).");
        return BatchUsage;
    }
    ui::MessageSink sink; // the form's messages become the result, nothing is shown
    try {
        std::unique_ptr<TF_RRelacaoProdutosRecepcionados> form(TF_RRelacaoProdutosRecepcionados::Create());
        form->FormShow(form.get());

        form->DBLookupComboBox1()->setKeyValue(double(request.company));
        if (form->DBLookupComboBox1()->keyValue().isNull()) {
            message = QStringLiteral("Company %1 does not exist or is not allowed for this user.")
                          .arg(request.company);
            return BatchFailed;
        }
        form->cxDateEdit1()->setDate(request.from);
        form->cxDateEdit2()->setDate(request.to);
        ui::RadioGroup *kinds = form->cxRadioGroup1();
        int index = -1;
        for (int i = 0; i < kinds->count(); ++i) {
            if (kinds->itemValue(i).toString() == request.kind)
                index = i;
        }
        if (index < 0) {
            message = QStringLiteral("Unknown kind of reception \"%1\".").arg(request.kind);
            return BatchUsage;
        }
        kinds->setItemIndex(index);
        form->EdtRecepcao()->SetValue(request.reception);

        const bool timing = qEnvironmentVariableIsSet("KORVA_BATCH_TIMING");
        QElapsedTimer clock;
        clock.start();
        try {
            form->PrepareReport(nullptr);
        } catch (const ui::Abort &) {
            message = sink.texts().isEmpty() ? QStringLiteral("Cancelled.") : sink.texts().last();
            return message == QStringLiteral("Não há dados para a Impressão do Relatório! ") ? BatchNoData
                                                                                           : BatchFailed;
        }

        if (timing)
            std::fprintf(stderr, "timing: report query %lld ms, %d rows\n", qlonglong(clock.restart()),
                         form->Q_Relatorio()->recordCount());
        if (!request.pdfFile.isEmpty()) {
            report::Report *r = form->ppReport1();
            r->deviceType = QStringLiteral("PDFFile");
            r->showPrintDialog = false;
            r->outputFileName = request.pdfFile;
            r->print();
        }
        if (!request.xlsxFile.isEmpty())
            sheet::writeQueryTyped(*form->Q_Relatorio(), request.xlsxFile);
        if (timing)
            std::fprintf(stderr, "timing: output %lld ms\n", qlonglong(clock.elapsed()));
        return BatchOk;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
        return BatchFailed;
    }
}
