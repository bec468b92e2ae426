#pragma once

#include "LookupForm.h"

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
class TF_PesquisaGlobal : public korva::lookup::LookupForm
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal() override;

    int ResultField = 1;
    bool WordSearch = false;

    // On OK the value of field ResultField (1-based) of the current row, and
    // every field of that row kept for GetResults; otherwise null.
    QVariant Open();
    // A field (1-based) of the row confirmed last. Throws std::out_of_range
    // outside 1 to the number of fields of that row (or before any confirmed
    // call).
    QVariant GetResults(int index) const;

    korva::ui::DBGrid *DBGrid1 = nullptr;
    korva::ui::RadioButton *RadioButton1 = nullptr;
    korva::ui::RadioButton *RadioButton2 = nullptr;
    korva::ui::RadioButton *RadioButton3 = nullptr;
    korva::ui::SpeedButton *B_Pesquisa = nullptr;

public slots:
    void Pesquisar2Click(QObject *Sender);
    void FormShow(QObject *Sender);

protected:
    // Binds the pattern of the word to the parameter WordSearch and reopens
    // the caller's statement, which stays as it is.
    void search() override;
    // OrdenarGrade.
    void sortByColumn(int column) override;

private:
    QString pattern(const QString &word) const;
    QVariantList Results;
};

extern TF_PesquisaGlobal *F_PesquisaGlobal;
