#pragma once

#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Form.h"
#include "ui/Menus.h"

#include <QVariant>

// Mode of a single-select lookup call.
enum pgStyle : quint8 { pgSingle = 0, pgWordSearch = 1 };

// The single-select lookup dialog: wraps the caller's SELECT, lets the user
// filter it by one column and sort it by a column title, and returns one
// column's value of the confirmed row. One instance, F_PesquisaGlobal5,
// serves every call.
class TF_PesquisaGlobal5 : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Shows the dialog modally over SQL. Returns, on OK, the value of field
    // ResultField (1-based over all fields, a ROWID column counted) of the
    // current row in the field's own type; null when that value is null, the
    // result is empty, or the user cancelled. An error opening SQL leaves at
    // once (the dialog is not shown).
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString &OrderField);

    // The comparison part of the WHERE line of a search.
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
    korva::ui::SpeedButton *B_Localiza = nullptr;
    korva::ui::SpeedButton *B_Tabela = nullptr;
    korva::ui::MenuItem *Pesquisar1 = nullptr;

public slots:
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);
    void Word_SearchChange(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void FormShow(QObject *Sender);
    void QueryAfterOpen(QObject *DataSet);
};

extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
