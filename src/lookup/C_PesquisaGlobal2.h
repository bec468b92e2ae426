#pragma once

#include "LookupForm.h"

#include <QVariant>

// An earlier single-select lookup: like TF_PesquisaGlobal5 without the
// initial sort, the ROWID handling and the closing on a single row; the
// search button sits in the search bar.
class TF_PesquisaGlobal2 : public korva::lookup::LookupForm
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    // As TF_PesquisaGlobal5::Open without OrderField; DefaultOperator counts
    // in this dialog's operator list (1 = "Contendo").
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    korva::ui::DBGrid *DBGrid1 = nullptr;
    korva::ui::SpeedButton *B_Pesquisa = nullptr;

public slots:
    void DBGrid1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject *Sender);

protected:
    void search() override;
};

extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
