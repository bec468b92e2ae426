#pragma once

#include "forms/base/C_Consult_Form5.h"

namespace korva::db {
class Query;
}
namespace korva::report {
class Report;
}
class TF_Print_Form5;

// The export dialog: the user picks a format (a spreadsheet or a PDF of the
// report) and a path; "&Salvar" writes the file and the dialog stays open.
// The writing is done by a hidden print form of its own.
class TF_RelatorioExportar : public TF_Consult_Form5
{
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget *owner = nullptr);
    ~TF_RelatorioExportar() override;

    // Data set exported as a spreadsheet, report exported as PDF, and the
    // caller's column count (the spreadsheet export writes every field).
    korva::db::Query *Q_Registro = nullptr;
    korva::report::Report *ppRelatorio = nullptr;
    int NumeroTotalColunas = 0;

    // The hidden print form the exports run on (exists between create and destroy).
    TF_Print_Form5 *F_Print_Form5 = nullptr;

public slots:
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);
    void b_arquivoClick(QObject *Sender);

private:
    void liberarPrintForm();
};

// The dialog while exportar_relatorio shows it.
extern TF_RelatorioExportar *F_RelatorioExportar;
