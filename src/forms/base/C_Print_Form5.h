#pragma once

#include "ui/Events.h"
#include "ui/Form.h"

#include <QChar>
#include <QString>
#include <memory>

namespace korva::db {
class Query;
}
namespace korva::report {
class Report;
}
namespace korva::sheet {
class SheetWriter;
}

// Base of every report-parameter form: the tool-bar frame with "&Visualiza",
// "&Imprime", "E&xportar", "&Envia" and "&Sair", Enter as Tab, the preview
// entry point and the export operations.
//
// How a derived report form uses it:
//  - its definition inherits TF_Print_Form5 and binds B_Visualiza (and, if it
//    prints differently, B_Imprime) to its own B_VisualizaClick /
//    B_ImprimeClick slot; the slot calls the base one first, then validates,
//    opens its query and sends its report to the screen (Device::Screen,
//    then Preview(Sender, report)) or to the printer (Device::Printer, then
//    report->print()). It may tell the two buttons apart by Sender.
//  - FormCreate runs after the bindings are made and puts VisualizaGuard and
//    ImprimeGuard in front of them: the guard takes the focus away (running a
//    pending exit handler, whose exception ends the click), ignores a click
//    while another guarded click runs, and clears its flag however the
//    handler ends. A derived FormCreate must call this one.
//  - a refusal is a message box followed by korva::ui::abort().
//  - export: show B_Exportar and bind it to a handler that calls
//    exportar_relatorio(query, report, column count).
class TF_Print_Form5 : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget *owner = nullptr);
    ~TF_Print_Form5() override;

    // Shows Report in a new preview window (F_Preview), modally, and releases
    // the window afterwards, also when showing fails.
    void Preview(QObject *Sender, korva::report::Report *Report);

    // Export operations (implemented with the export dialog).
    void exportar_relatorio(korva::db::Query *Q_Registro, korva::report::Report *ppRelatorio,
                            int NumeroTotalColunas);
    // `formatos`: a report whose data-bound fields lend their number formats
    // to the columns of the same fields.
    void exportar_excel2(korva::db::Query *Q_Registro, const QString &caminho,
                         const korva::report::Report *formatos = nullptr);
    void exportar_pdf(korva::report::Report *ppRelatorio, const QString &caminho);
    void exportar_excel(korva::db::Query *Q_Registro, const QString &caminho,
                        int NumeroTotalColunas);

    // True while a guarded view/print click runs.
    bool isClickRunning() const { return BotaoClicado; }

public slots:
    void FormCreate(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    void FormShow(QObject *Sender);
    void B_VisualizaClick(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void B_ConfiguraClick(QObject *Sender);
    void VisualizaGuard(QObject *Sender);
    void ImprimeGuard(QObject *Sender);

private:
    void RunGuarded(const korva::ui::EventHandler &saved, QObject *Sender);
    void abrir_planilha(const QString &FileName);

    bool BotaoClicado = false;
    korva::ui::EventHandler EventoVisualizaFilho;
    korva::ui::EventHandler EventoImprimeFilho;
    // Spreadsheet writer of the export.
    std::unique_ptr<korva::sheet::SheetWriter> XLS;
};
