/*
 * Runs a lookup like the other dialogs, with an optional initial order, a ROWID column kept out of
 * the user's sight, and a check for a single remaining row after each search. Open builds and
 * opens the statement, fills the search bar and waits in showForValue; search then swaps the where
 * line in that same statement.
 */
#include "C_PesquisaGlobal5.h"

#include "LookupStatement.h"

#include "db/Query.h"
#include "db/SqlText.h"
#include "ui/Application.h"

#include <QScopeGuard>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : LookupForm(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal5"));
    lookUpComponents({ QStringLiteral("DBGrid1"), QStringLiteral("B_Localiza"), true });
    DBGrid1 = grid();
    B_Localiza = searchButton();
    B_Tabela = component<ui::SpeedButton>(QStringLiteral("B_Tabela"));
    setBoldTitles();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    if (F_PesquisaGlobal5 == this)
        F_PesquisaGlobal5 = nullptr;
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    Query->close();
    QStringList lines = wrappedStatement(SQL);
    const QString order = trimBlanks(OrderField);
    // A blank OrderField adds no line; otherwise the ORDER BY goes last, after the whole wrapped
    // statement.
    if (!order.isEmpty())
        lines << QStringLiteral("ORDER BY ") + db::sqlIdentifier(order);
    DBGrid1->setSortField(order);
    Query->setSql(lines);
    Query->open();
    auto closeQuery = qScopeGuard([this] { Query->close(); });

    if (Style == pgWordSearch) {
        showSearchBar(true);
        const QStringList names = Query->fieldNames();
        ComboBox1->clear();
        ComboBox1->addItems(names);
        int rowId = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
                rowId = i;
        // DefaultField counts the query's fields from 1, ROWID included. With ROWID, NOME, CIDADE
        // and DefaultField 3, chosen is 2; removing entry 0 moves it to 1, which is still CIDADE.
        // A number outside the list becomes -1, no choice.
        int chosen = DefaultField - 1;
        if (chosen < 0 || chosen >= names.size())
            chosen = -1;
        if (rowId >= 0) {
            // The ROWID entry goes; the choice stays on the same name (none
            // when it was the ROWID entry itself).
            ComboBox1->removeItem(rowId);
            if (chosen == rowId)
                chosen = -1;
            else if (chosen > rowId)
                --chosen;
        }
        selectDefaults(chosen, DefaultOperator - 1);
        setTag(1);
    } else {
        showSearchBar(false);
        setTag(0);
    }
    return showForValue(ResultField);
}

void TF_PesquisaGlobal5::search()
{
    {
        // The inner block ends the wait cursor before closeOnSingleRow runs.
        ui::WaitCursor wait;
        Query->setSql(withWhereLine(Query->sql(), currentWhereLine()));
        Query->open();
    }
    closeOnSingleRow();
}

void TF_PesquisaGlobal5::QueryAfterOpen(QObject *)
{
    const QStringList names = Query->fieldNames();
    // Only the grid column is hidden; the field stays in the query, so field numbers such as
    // ResultField still count it.
    for (const QString &name : names)
        if (name.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
            DBGrid1->setFieldVisible(name, false);
}
