#pragma once

#include "forms/base/C_Print_Form5.h"

#include <memory>

class TNumEdit;
namespace korva::db {
class Query;
}
namespace korva::report {
class DataPipeline;
class Report;
} // namespace korva::report
namespace korva::ui {
class DBLookupComboBox;
class DateEdit;
class Label;
class RadioGroup;
class SpeedButton;
} // namespace korva::ui

// "Relação de Produtos Recepcionados": company, period, kind of reception and
// reception number in; the report to the preview or the printer out.
class TF_RRelacaoProdutosRecepcionados : public TF_Print_Form5
{
    Q_OBJECT
public:
    explicit TF_RRelacaoProdutosRecepcionados(QWidget *owner = nullptr);
    ~TF_RRelacaoProdutosRecepcionados() override;

    // A new form with its stored definition loaded (what the export creates).
    static TF_RRelacaoProdutosRecepcionados *Create(QWidget *owner = nullptr);

    korva::ui::DBLookupComboBox *DBLookupComboBox1() const;
    korva::ui::DateEdit *cxDateEdit1() const;
    korva::ui::DateEdit *cxDateEdit2() const;
    TNumEdit *EdtRecepcao() const;
    korva::ui::SpeedButton *B_Recepcao() const;
    korva::ui::Label *LblRecepcao() const;
    korva::ui::RadioGroup *cxRadioGroup1() const;
    korva::db::Query *Q_Empresa() const;
    korva::db::Query *Q_Relatorio() const;
    korva::report::DataPipeline *ppBDEPipeline1() const { return m_pipeline.get(); }
    korva::report::Report *ppReport1() const { return m_report.get(); }

    // Steps of B_VisualizaClick up to the opened, non-empty report query:
    // the filters checked (message and silent abort when refused), the
    // parameters set, the query opened and the reception label refreshed.
    // Batch output uses it as the window does.
    void PrepareReport(QObject *Sender);

public slots:
    void FormShow(QObject *Sender);
    void B_VisualizaClick(QObject *Sender);
    void ppReport1BeforePrint(QObject *Sender);
    void EdtRecepcaoExit(QObject *Sender);
    void EdtRecepcaoKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void B_RecepcaoClick(QObject *Sender);
    void ppHeaderBand1BeforePrint(QObject *Sender);

private:
    std::unique_ptr<korva::report::DataPipeline> m_pipeline;
    std::unique_ptr<korva::report::Report> m_report;
};
