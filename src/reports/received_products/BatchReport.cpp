/*
 * Produces the received-products report as PDF, spreadsheet or both by driving the report form
 * without showing it. The request's values are put into the form's own controls, PrepareReport
 * runs as it would for a user, and the outputs are then taken from the form's report and query.
 * Messages the form would show are caught in a sink and turned into the result text. Spreadsheet
 * titles and number formats are derived from the positions of labels and fields in the report
 * layout, so moving elements there can change the spreadsheet.
 */
#include "reports/received_products/BatchReport.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "datamodule/BatchArguments.h"
#include "datamodule/UserErrors.h"
#include "db/Query.h"
#include "engine/Report.h"
#include "sheet/QueryExport.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QElapsedTimer>
#include <QHash>
#include <cstdio>
#include <memory>

using namespace korva;

namespace {

// Captions of fields the layout does not print.
const struct
{
    // Matched without regard to case, and used only when the layout gave the column no caption.
    const char *field;
    const char *caption;
} kPlainCaptions[] = {
    { "codigo_familia", "Código Família" },
};

bool within(qint32 x, qint32 left, qint32 right)
{
    // Both ends count as inside, so a title that starts exactly at a field's edge still matches.
    return x >= left && x <= right;
}

QString withoutColon(QString caption)
{
    caption = caption.trimmed();
    // Repeats until no colon is left at the end: "Empresa : :" becomes "Empresa :" and then
    // "Empresa".
    while (caption.endsWith(QLatin1Char(':')))
        caption = caption.chopped(1).trimmed();
    return caption;
}

// The spreadsheet's columns from the report itself: a detail field takes
// the column title printed over it (its box holds the title's left edge, or
// the right edge of a right-aligned title) and the number format of its
// display format; another printed field takes the label before it on its
// line ("Empresa:"); the rest plain captions.
QList<sheet::SheetColumn> sheetColumns(const report::Report &r, const db::Query &q)
{
    // Keys are field names in lower case, because the layout and the query may write the same name
    // differently.
    QHash<QString, sheet::SheetColumn> byField;
    const report::Band *detail = r.firstBand(report::BandType::Detail);
    for (const auto &band : r.bands()) {
        for (const auto &e : band->elements()) {
            if (e->type != report::ElementType::DBText || e->field.isEmpty())
                continue;
            const QString key = e->field.toLower();
            // A field in the detail band replaces what another band recorded for it. Outside the
            // detail band the first occurrence is kept.
            if (byField.contains(key) && band.get() != detail)
                continue;
            sheet::SheetColumn column;
            column.numberFormat = sheet::spreadsheetNumberFormat(e->displayFormat);
            if (band.get() == detail) {
                // Group headers are tried first; the page header is used only if they gave no
                // caption.
                for (report::BandType titles :
                     { report::BandType::GroupHeader, report::BandType::Header }) {
                    for (const auto &b : r.bands()) {
                        if (b->type != titles || !column.caption.isEmpty())
                            continue;
                        // The lowest title over the field: the column titles
                        // stand below a group's own caption line.
                        const report::Element *title = nullptr;
                        for (const auto &l : b->elements()) {
                            if (l->type != report::ElementType::Label)
                                continue;
                            // A right-aligned label is placed by its right edge. With left 100 and
                            // width 50 the edge is 150, which lies in a field spanning 120 to 160,
                            // whereas its left edge at 100 would miss it.
                            const qint32 edge = (l->alignment & Qt::AlignRight) && l->width > 0
                                ? l->left + l->width
                                : l->left;
                            if (within(edge, e->left, e->left + e->width)
                                && (!title || l->top > title->top))
                                title = l.get();
                        }
                        if (title)
                            column.caption = withoutColon(title->caption);
                    }
                }
            } else {
                const report::Element *before = nullptr;
                for (const auto &l : band->elements()) {
                    // Takes the nearest label to the left whose top is exactly the field's. For a
                    // field at 120 with labels at 10 and 80 on its line, the one at 80 wins; a
                    // label even one unit higher is ignored.
                    if (l->type == report::ElementType::Label && l->top == e->top
                        && l->left < e->left && (!before || l->left > before->left))
                        before = l.get();
                }
                if (before)
                    column.caption = withoutColon(before->caption);
            }
            byField.insert(key, column);
        }
    }
    QList<sheet::SheetColumn> columns;
    const QStringList names = q.fieldNames();
    // Yields one column per query field, in query order, so the list lines up with the data. A
    // field the layout does not print starts from a default column.
    for (int c = 0; c < q.fieldCount(); ++c) {
        const QString name = names.value(c);
        sheet::SheetColumn column = byField.value(name.toLower());
        for (const auto &plain : kPlainCaptions) {
            if (column.caption.isEmpty()
                && name.compare(QLatin1String(plain.field), Qt::CaseInsensitive) == 0)
                column.caption = QString::fromUtf8(plain.caption);
        }
        columns << column;
    }
    return columns;
}

} // namespace

BatchResult RunReceivedProductsBatch(const BatchRequest &request, QString &message)
{
    using module::BatchText;
    const int language = module::moduleLanguage();
    if (request.pdfFile.isEmpty() && request.xlsxFile.isEmpty()) {
        // Empty arguments are passed only to obtain the checker's own message for the user's
        // language; the parsed result is not used.
        const module::BatchArgumentsInput none;
        module::BatchArguments unused;
        message = module::checkBatchArguments(none, language, unused);
        return BatchUsage;
    }
    ui::MessageSink sink; // the form's messages become the result, nothing is shown
    try {
        // The form is destroyed on every return and exception below. The sink is declared before
        // it and so outlives it, still catching messages raised while the form is destroyed.
        std::unique_ptr<TF_RRelacaoProdutosRecepcionados> form(
            TF_RRelacaoProdutosRecepcionados::Create());
        // Called by hand because the form is never shown.
        form->FormShow(form.get());

        form->DBLookupComboBox1()->setKeyValue(double(request.company));
        // A key that is null after being set means the lookup did not accept the company number.
        if (form->DBLookupComboBox1()->keyValue().isNull()) {
            message = module::batchText(BatchText::UnknownCompany, language).arg(request.company);
            return BatchFailed;
        }
        form->cxDateEdit1()->setDate(request.from);
        form->cxDateEdit2()->setDate(request.to);
        ui::RadioGroup *kinds = form->cxRadioGroup1();
        // Stays -1 when no choice matches. The comparison uses the item's stored value and not its
        // caption, and the case must match.
        int index = -1;
        for (int i = 0; i < kinds->count(); ++i) {
            if (kinds->itemValue(i).toString() == request.kind)
                index = i;
        }
        if (index < 0) {
            message = module::batchText(BatchText::UnknownKind, language).arg(request.kind);
            return BatchUsage;
        }
        kinds->setItemIndex(index);
        form->EdtRecepcao()->SetValue(request.reception);

        // The variable only has to exist; its value is not looked at.
        const bool timing = qEnvironmentVariableIsSet("KORVA_BATCH_TIMING");
        QElapsedTimer clock;
        clock.start();
        try {
            form->PrepareReport(nullptr);
        } catch (const ui::Abort &) {
            // An abort carries no reason of its own, so the last message the form raised is taken
            // as the reason.
            message = sink.texts().isEmpty() ? module::moduleText(module::ModuleText::Cancelled)
                                             : sink.texts().last();
            // The "no data" case is recognized by the exact text, including the space at its end.
            // If the form's wording changes, this line must change with it, or an empty report is
            // returned as BatchFailed.
            return message == QStringLiteral("Não há dados para a Impressão do Relatório! ")
                ? BatchNoData
                : BatchFailed;
        }

        // restart also sets the clock back to zero, so the second figure covers the output alone.
        if (timing)
            std::fprintf(stderr, "timing: report query %lld ms, %d rows\n",
                         qlonglong(clock.restart()), form->Q_Relatorio()->recordCount());
        if (!request.pdfFile.isEmpty()) {
            report::Report *r = form->ppReport1();
            // The device, the file name and the suppressed dialog must all be set before print,
            // which would otherwise use the report's earlier settings.
            r->setDevice(report::Device::PdfFile);
            r->showPrintDialog = false;
            r->outputFileName = request.pdfFile;
            r->print();
        }
        if (!request.xlsxFile.isEmpty()) {
            // Named after the report, with its column titles and number formats.
            report::Report *r = form->ppReport1();
            sheet::TypedSheetOptions options;
            // If the layout has no ppLabel1, sheetNameFor is given an empty text to make a name
            // from.
            const report::Element *title = r->element(QStringLiteral("ppLabel1"));
            options.sheetName = sheet::sheetNameFor(title ? title->caption : QString());
            options.columns = sheetColumns(*r, *form->Q_Relatorio());
            sheet::writeQueryTyped(*form->Q_Relatorio(), request.xlsxFile, options);
        }
        if (timing)
            std::fprintf(stderr, "timing: output %lld ms\n", qlonglong(clock.elapsed()));
        // Reached only when every requested output was written. An exception from the spreadsheet
        // gives BatchFailed even if the PDF was already printed.
        return BatchOk;
    } catch (const std::exception &e) {
        // Also covers failures while the form is being created or filled, so a standard exception
        // ends as a message and a result code for the caller.
        message = module::userError(e, module::ErrorPath::Batch).text;
        return BatchFailed;
    }
}
