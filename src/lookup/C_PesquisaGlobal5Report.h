#pragma once

#include "C_PesquisaGlobal5.h"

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
class TF_PesquisaGlobal5Report : public korva::ui::Form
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

    korva::db::Query *Query = nullptr;
    korva::ui::DBGrid *cxGrid1 = nullptr;
    korva::ui::Panel *Panel1 = nullptr;
    korva::ui::Panel *pnlAtivo = nullptr;
    korva::ui::Panel *pnlMultiplasSelecao = nullptr;
    korva::ui::ComboBox *ComboBox1 = nullptr;
    korva::ui::ComboBox *ComboBox2 = nullptr;
    korva::ui::Edit *Word_Search = nullptr;
    korva::ui::RadioButton *RadioMaiuscula = nullptr;
    korva::ui::RadioButton *RadioMinuscula = nullptr;
    korva::ui::RadioButton *RadioIdentico = nullptr;
    korva::ui::CheckBox *chkAtivos = nullptr;
    korva::ui::CheckBox *chkInativos = nullptr;
    korva::ui::SpeedButton *B_OK = nullptr;
    korva::ui::SpeedButton *B_Cancela = nullptr;
    korva::ui::SpeedButton *B_Localiza = nullptr;
    korva::ui::SpeedButton *b_SelecionarTodos = nullptr;
    korva::ui::SpeedButton *b_DesmarcarTodos = nullptr;
    korva::ui::SpeedButton *b_InverterSelecao = nullptr;
    korva::ui::MenuItem *Pesquisar1 = nullptr;

public slots:
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);
    void Word_SearchChange(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void chkAtivosClick(QObject *Sender);
    void chkInativosClick(QObject *Sender);
    void cxGrid1DBTableView1DblClick(QObject *Sender);
    void b_SelecionarTodosClick(QObject *Sender);
    void b_DesmarcarTodosClick(QObject *Sender);
    void b_InverterSelecaoClick(QObject *Sender);
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void QueryAfterOpen(QObject *DataSet);

private:
    enum class Tick { All, None, Invert };
    QStringList baseStatement() const;
    void AbrirConsulta();
    void search(bool closeOnSingleRow);
    void tickRows(Tick how);
    bool activeFilterShown() const;
    int selField() const;
    QStringList chosenValues();
    void cxGrid1DBTableView1CustomDrawCell(int row, int column,
                                           korva::ui::QueryModel::CellStyle &style);
};

extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
