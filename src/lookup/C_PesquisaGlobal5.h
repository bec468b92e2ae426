#pragma once

#include "LookupForm.h"

#include <QVariant>

// The single-select lookup dialog: wraps the caller's SELECT, lets the user
// filter it by one column and sort it by a column title, and returns one
// column's value of the confirmed row. One instance, F_PesquisaGlobal5,
// serves every call. A ROWID column is hidden and left out of the column
// chooser, and a search that finds exactly one row confirms it.
class TF_PesquisaGlobal5 : public korva::lookup::LookupForm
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

    korva::ui::DBGrid *DBGrid1 = nullptr;
    korva::ui::SpeedButton *B_Localiza = nullptr;
    korva::ui::SpeedButton *B_Tabela = nullptr;

public slots:
    void QueryAfterOpen(QObject *DataSet);

protected:
    void search() override;
};

extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
