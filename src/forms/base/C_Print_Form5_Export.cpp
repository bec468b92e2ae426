// The export operations of the print form: the export dialog, the typed
// spreadsheet, the PDF of the report, the converted spreadsheet and opening a
// spreadsheet for the user.

#include "forms/base/C_Print_Form5.h"
#include "forms/dialogs/U_RelatorioExportar.h"

#include "db/Query.h"
#include "engine/Report.h"
#include "sheet/QueryExport.h"
#include "sheet/SheetError.h"
#include "sheet/SheetWriter.h"
#include "sheet/SpreadsheetOpener.h"
#include "ui/Application.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {

using korva::ui::MessageButtons;
using korva::ui::MessageKind;
using korva::ui::MessageResult;

const QString kOverwrite
    = QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kNoDataSet = QStringLiteral("There is no data set to export.");

// A message box with a caption of its own (the standard boxes take theirs
// from the kind); recorded like any other box while a test sink exists.
MessageResult captionedBox(const QString &text, const QString &caption, MessageKind kind,
                           MessageButtons buttons)
{
    if (korva::ui::MessageSink *sink = korva::ui::MessageSink::active())
        return sink->record({ text, kind, buttons, caption });

    const int language = korva::ui::LanguageDispatcher::main()->activeLanguage();
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(kind == MessageKind::Question      ? QMessageBox::Question
                    : kind == MessageKind::Warning ? QMessageBox::Warning
                    : kind == MessageKind::Error   ? QMessageBox::Critical
                                                   : QMessageBox::Information);
    if (buttons == MessageButtons::Ok) {
        QPushButton *ok = box.addButton(korva::ui::buttonCaption(MessageResult::Ok, language),
                                        QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return MessageResult::Ok;
    }
    QPushButton *yes = box.addButton(korva::ui::buttonCaption(MessageResult::Yes, language),
                                     QMessageBox::YesRole);
    QPushButton *no
        = box.addButton(korva::ui::buttonCaption(MessageResult::No, language), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageResult::Yes : MessageResult::No;
}

// False when the file exists and the user does not want it replaced.
bool mayWrite(const QString &caminho)
{
    if (!QFile::exists(caminho))
        return true;
    return korva::ui::messageBox(kOverwrite, MessageKind::Warning, MessageButtons::YesNo)
        == MessageResult::Yes;
}

} // namespace

void TF_Print_Form5::exportar_relatorio(korva::db::Query *Q_Registro,
                                        korva::report::Report *ppRelatorio, int NumeroTotalColunas)
{
    if (!Q_Registro && !ppRelatorio)
        throw korva::sheet::SheetError(kNoDataSet);
    F_RelatorioExportar = CreateForm<TF_RelatorioExportar>();
    TF_RelatorioExportar *dialog = F_RelatorioExportar;
    dialog->Q_Registro = Q_Registro;
    dialog->ppRelatorio = ppRelatorio;
    dialog->NumeroTotalColunas = NumeroTotalColunas;
    std::exception_ptr failure;
    try {
        dialog->showModal();
    } catch (...) {
        failure = std::current_exception();
    }
    F_RelatorioExportar = nullptr;
    dialog->release();
    if (failure)
        std::rethrow_exception(failure);
}

// Number formats of the report's data-bound fields, by field, for the
// spreadsheet columns of the same fields (the header keeps its display names).
static QList<korva::sheet::SheetColumn> reportNumberFormats(const korva::report::Report *report,
                                                            const korva::db::Query &query)
{
    QList<korva::sheet::SheetColumn> columns;
    if (!report)
        return columns;
    QHash<QString, QString> formats;
    for (const auto &band : report->bands()) {
        for (const auto &e : band->elements()) {
            if (e->type != korva::report::ElementType::DBText || e->field.isEmpty())
                continue;
            const QString format = korva::sheet::spreadsheetNumberFormat(e->displayFormat);
            if (!format.isEmpty() && !formats.contains(e->field.toLower()))
                formats.insert(e->field.toLower(), format);
        }
    }
    const QStringList names = query.fieldNames();
    for (int c = 0; c < query.fieldCount(); ++c) {
        korva::sheet::SheetColumn column;
        column.numberFormat = formats.value(names.value(c).toLower());
        columns << column;
    }
    return columns;
}

void TF_Print_Form5::exportar_excel2(korva::db::Query *Q_Registro, const QString &caminho,
                                     const korva::report::Report *formatos)
{
    // A missing data set is the caller's fault, not a missing spreadsheet program.
    if (!Q_Registro)
        throw korva::sheet::SheetError(kNoDataSet);
    try {
        korva::ui::WaitCursor wait;
        if (!Q_Registro->isActive())
            throw korva::sheet::SheetError(QStringLiteral("The data set to export is not open."));
        XLS = std::make_unique<korva::sheet::SheetWriter>();
        XLS->open(caminho);
        // Header of display names, typed cells (a null number or date is 0),
        // widths, frozen header and filter; rows by index, so the caller's
        // current row (and grids over it) stay put.
        korva::sheet::TypedSheetOptions options;
        options.sheetName = QStringLiteral("Relatório");
        options.nullDatesAsZero = true;
        options.columns = reportNumberFormats(formatos, *Q_Registro);
        korva::sheet::writeQueryTyped(*XLS, *Q_Registro, options);
        XLS->close();
    } catch (const std::exception &e) {
        if (XLS)
            XLS->discard();
        // The message as always, and on a line of its own what really failed.
        const auto *sheetError = dynamic_cast<const korva::sheet::SheetError *>(&e);
        const QString cause = sheetError ? sheetError->message() : QString::fromUtf8(e.what());
        korva::ui::messageBox(QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta "
                                             "instalado o programa: Office ou OpenOffice.")
                                  + (cause.isEmpty() ? QString() : QStringLiteral("\n") + cause),
                              MessageKind::Information, MessageButtons::Ok);
        return;
    }
    if (captionedBox(QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"),
                     QStringLiteral(".:: Processo Concluído ::."), MessageKind::Question,
                     MessageButtons::YesNo)
        == MessageResult::Yes)
        abrir_planilha(caminho);
}

void TF_Print_Form5::exportar_pdf(korva::report::Report *ppRelatorio, const QString &caminho)
{
    if (!ppRelatorio)
        throw korva::report::ReportError(QStringLiteral("There is no report to export."));
    if (!mayWrite(caminho))
        return;
    // The report keeps this device and file name; report forms set theirs before each run.
    ppRelatorio->setDevice(korva::report::Device::PdfFile);
    ppRelatorio->outputFileName = caminho;
    ppRelatorio->showPrintDialog = false;
    ppRelatorio->print();
    korva::ui::messageBox(kExported, MessageKind::Information, MessageButtons::Ok);
}

void TF_Print_Form5::exportar_excel(korva::db::Query *Q_Registro, const QString &caminho,
                                    int NumeroTotalColunas)
{
    if (!Q_Registro)
        throw korva::sheet::SheetError(kNoDataSet);
    if (!mayWrite(caminho))
        return;
    {
        korva::ui::WaitCursor wait;
        korva::sheet::writeQueryConverted(*Q_Registro, caminho, NumeroTotalColunas);
    }
    korva::ui::messageBox(kExported, MessageKind::Information, MessageButtons::Ok);
}

void TF_Print_Form5::abrir_planilha(const QString &FileName)
{
    // The spreadsheet program when installed, else the desktop's default opener.
    bool opened = false;
    try {
        opened = korva::sheet::openSpreadsheet(FileName);
    } catch (const korva::sheet::SheetError &) {
        opened = false;
    }
    if (!opened)
        captionedBox(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice."
                                    "\r\nVerifique se algum destes softwares estão instalado!"),
                     QStringLiteral(".:: Advertência ::."), MessageKind::Warning,
                     MessageButtons::Ok);
}
