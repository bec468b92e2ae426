#pragma once

#include "LookupForm.h"

#include <QStringList>
#include <QVariant>
#include <optional>

// Parameters of one multi-select lookup call; back at these defaults after
// every call.
struct TParametrosPesquisa
{
    QString Sql;
    QVariant ResultField = 1;
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3; // "Contendo"
    QString nomeCampoAtivo; // active-flag column, upper case; empty for none
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

// The multi-select lookup dialog for report filters: like the single-select
// one, plus ticking rows (a "SEL" column edited in memory only) and an
// active/inactive filter over a flag column. Returns the chosen rows' key
// values as text.
class TF_PesquisaGlobal5Report : public korva::lookup::LookupForm
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog for parametrosPesquisa. On OK: one entry per chosen
    // row (an empty list when several rows and none ticked). On cancel or
    // failure: no list; a failure also goes to the application's exception
    // handler. The parameters are reset in every case.
    std::optional<QStringList> Open();

    // Sets every field of parametrosPesquisa to its default.
    void LimparParametros();

    korva::ui::DBGrid *cxGrid1 = nullptr;
    korva::ui::Panel *pnlAtivo = nullptr;
    korva::ui::Panel *pnlMultiplasSelecao = nullptr;
    korva::ui::CheckBox *chkAtivos = nullptr;
    korva::ui::CheckBox *chkInativos = nullptr;
    korva::ui::SpeedButton *B_Localiza = nullptr;
    korva::ui::SpeedButton *b_SelecionarTodos = nullptr;
    korva::ui::SpeedButton *b_DesmarcarTodos = nullptr;
    korva::ui::SpeedButton *b_InverterSelecao = nullptr;

public slots:
    void chkAtivosClick(QObject *Sender);
    void chkInativosClick(QObject *Sender);
    void cxGrid1DBTableView1DblClick(QObject *Sender);
    void b_SelecionarTodosClick(QObject *Sender);
    void b_DesmarcarTodosClick(QObject *Sender);
    void b_InverterSelecaoClick(QObject *Sender);
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void QueryAfterOpen(QObject *DataSet);

protected:
    // A search the user starts: one row found confirms it.
    void search() override;

private:
    enum class Tick { All, None, Invert };
    QStringList baseStatement() const;
    void AbrirConsulta();
    void runSearch(bool confirmSingleRow);
    void tickRows(Tick how);
    bool activeFilterShown() const;
    int selField() const;
    QStringList chosenValues();
    void cxGrid1DBTableView1CustomDrawCell(int row, int column,
                                           korva::ui::QueryModel::CellStyle &style);
};

extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
