#pragma once

#include "forms/base/C_Form5.h"

#include <QString>
#include <memory>

namespace korva::db {
class Query;
}
namespace korva::report {
class DataPipeline;
class Report;
} // namespace korva::report
namespace korva::ui {
class DBGrid;
}

// The accounting inconsistencies recorded by a failed accounting operation,
// in a grid with a row count in its footer, printable as a report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    // Create it with CreateForm, which loads the definition and runs FormCreate.
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    korva::db::Query *Q_Inconsistencia() const;
    korva::ui::DBGrid *cxGrid1() const;
    korva::report::Report *Relatorio() const { return m_relatorio.get(); }
    // The footer's text ("Total:" and the number of rows).
    QString rodape() const;

    // Company and period printed in the report heading.
    QString sEmpresaContabil;
    QString sPeriodoContabil;

public slots:
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void RelatorioBeforePrint();

private:
    void aplicarColunas();
    void atualizarRodape();

    std::unique_ptr<korva::report::DataPipeline> Q_Relatorio;
    std::unique_ptr<korva::report::Report> m_relatorio;
};
