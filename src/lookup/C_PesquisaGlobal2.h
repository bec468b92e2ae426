#pragma once

#include "C_PesquisaGlobal5.h"

// An earlier single-select lookup: like TF_PesquisaGlobal5 without the
// initial sort, the ROWID handling and the closing on a single row; the
// search button sits in the search bar.
class TF_PesquisaGlobal2 : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    // As TF_PesquisaGlobal5::Open without OrderField; DefaultOperator counts
    // in this dialog's operator list (1 = "Contendo").
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    static QString Predicado(const QString &operador, const QString &valor);

    korva::db::Query *Query = nullptr;
    korva::ui::DBGrid *DBGrid1 = nullptr;
    korva::ui::Panel *Panel1 = nullptr;
    korva::ui::ComboBox *ComboBox1 = nullptr;
    korva::ui::ComboBox *ComboBox2 = nullptr;
    korva::ui::Edit *Word_Search = nullptr;
    korva::ui::RadioButton *RadioMaiuscula = nullptr;
    korva::ui::RadioButton *RadioMinuscula = nullptr;
    korva::ui::RadioButton *RadioIdentico = nullptr;
    korva::ui::SpeedButton *B_OK = nullptr;
    korva::ui::SpeedButton *B_Cancela = nullptr;
    korva::ui::SpeedButton *B_Pesquisa = nullptr;
    korva::ui::MenuItem *Pesquisar1 = nullptr;

public slots:
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    void B_PesquisaClick(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void FormShow(QObject *Sender);
};

extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
