#pragma once

#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Form.h"
#include "ui/Menus.h"

#include <QPointer>
#include <QVariant>

// Sorts a grid's query by a column title, toggling ascending and descending:
// the statement is split at its first "where" and "order by" and rebuilt with
// a new ORDER BY. When the database refuses the rebuilt statement, "Erro no
// filtro!" is shown, the previous statement and rows come back, and the
// click ends silently.
void OrdenarGrade(korva::ui::DBGrid *grid, int column);

// The oldest lookup: the caller sets the statement of Query (which may
// compare a column with the parameter WordSearch), ResultField and
// WordSearch, then calls Open; further columns of the confirmed row come
// from GetResults.
class TF_PesquisaGlobal : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal() override;

    int ResultField = 1;
    bool WordSearch = false;
    QPointer<QWidget> TableForm; // kept for callers; not used here

    // On OK the value of field ResultField (1-based) of the current row, and
    // every field of that row kept for GetResults; otherwise null.
    QVariant Open();
    // A field (1-based) of the row confirmed last. Throws std::out_of_range
    // outside 1 to the number of fields of that row (or before any confirmed
    // call).
    QVariant GetResults(int index) const;

    korva::db::Query *Query = nullptr;
    korva::ui::DBGrid *DBGrid1 = nullptr;
    korva::ui::Panel *Panel1 = nullptr;
    korva::ui::Edit *Word_Search = nullptr;
    korva::ui::RadioButton *RadioButton1 = nullptr;
    korva::ui::RadioButton *RadioButton2 = nullptr;
    korva::ui::RadioButton *RadioButton3 = nullptr;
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
    void Pesquisar2Click(QObject *Sender);
    void B_PesquisaClick(QObject *Sender);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void FormShow(QObject *Sender);

private:
    QString pattern(const QString &word) const;
    QVariantList Results;
};

extern TF_PesquisaGlobal *F_PesquisaGlobal;
