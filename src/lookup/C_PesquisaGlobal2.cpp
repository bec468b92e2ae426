/*
 * Runs a single-choice lookup whose search bar filters by a field and operator the user picks.
 * Open wraps the caller's SQL, opens it, prepares the bar and hands over to showForValue for the
 * result. While the dialog is up, search replaces the where line of the same statement and reopens
 * it.
 */
#include "C_PesquisaGlobal2.h"

#include "LookupStatement.h"

#include "db/Query.h"
#include "ui/Application.h"

#include <QScopeGuard>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : LookupForm(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal2"));
    lookUpComponents({ QStringLiteral("DBGrid1"), QStringLiteral("B_Pesquisa"), true });
    DBGrid1 = grid();
    B_Pesquisa = searchButton();
    setBoldTitles();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
    if (F_PesquisaGlobal2 == this)
        F_PesquisaGlobal2 = nullptr;
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    Query->close();
    DBGrid1->setSortField(QString());
    Query->setSql(wrappedStatement(SQL));
    Query->open();
    auto closeQuery = qScopeGuard([this] { Query->close(); });

    if (Style == pgWordSearch) {
        showSearchBar(true);
        ComboBox1->clear();
        // The field names come from the open query, so this has to follow Query->open().
        ComboBox1->addItems(Query->fieldNames()); // a ROWID column included
        selectDefaults(DefaultField - 1, DefaultOperator - 1);
    } else {
        showSearchBar(false);
    }
    return showForValue(ResultField);
}

void TF_PesquisaGlobal2::search()
{
    const QString line = currentWhereLine();
    // Never counts the rows: a single match leaves the dialog open.
    ui::WaitCursor wait;
    // Starts from the statement already in Query, so the wrapping done in Open is kept and not
    // applied a second time.
    Query->setSql(withWhereLine(Query->sql(), line));
    Query->open();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    if (Key == ui::vk::Return)
        B_OKClick(Sender);
}

void TF_PesquisaGlobal2::FormShow(QObject *)
{
    // isHidden tells only whether a widget itself was hidden, not whether its parent was, so the
    // panel is tested as well as the edit field.
    if (!Word_Search->isHidden() && !Panel1->isHidden() && Word_Search->isEnabled())
        setActiveControl(Word_Search);
    else
        setActiveControl(DBGrid1);
}
