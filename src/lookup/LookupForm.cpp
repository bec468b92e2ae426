/*
 * Gives the lookup dialogs their common behaviour. A dialog loads its definition and then calls
 * lookUpComponents(), which must happen before the handlers run, since they use most component
 * pointers without a test. OK and Cancel end in setModalResult(), and the search handlers end in
 * the dialog's own search(). A title sort rewrites Query's text and reopens it, and showForValue()
 * reads the result from Query's current row.
 */
#include "LookupForm.h"

#include "db/Query.h"
#include "ui/Application.h"

#include <QHeaderView>

namespace korva::lookup {

LookupForm::LookupForm(QWidget *parent)
    : Form(parent)
{ }

void LookupForm::lookUpComponents(const Layout &layout)
{
    Query = component<db::Query>(QStringLiteral("Query"));
    m_grid = component<ui::DBGrid>(layout.grid);
    Panel1 = component<ui::Panel>(QStringLiteral("Panel1"));
    Word_Search = component<ui::Edit>(QStringLiteral("Word_Search"));
    B_OK = component<ui::SpeedButton>(QStringLiteral("B_OK"));
    B_Cancela = component<ui::SpeedButton>(QStringLiteral("B_Cancela"));
    m_searchButton = component<ui::SpeedButton>(layout.searchButton);
    Pesquisar1 = component<ui::MenuItem>(QStringLiteral("Pesquisar1"));
    // Without a column search these five pointers stay null, so selectDefaults() and
    // currentWhereLine() must not be called in such a dialog; caseOption() copes by testing
    // RadioMaiuscula first.
    if (layout.columnSearch) {
        ComboBox1 = component<ui::ComboBox>(QStringLiteral("ComboBox1"));
        ComboBox2 = component<ui::ComboBox>(QStringLiteral("ComboBox2"));
        RadioMaiuscula = component<ui::RadioButton>(QStringLiteral("RadioMaiuscula"));
        RadioMinuscula = component<ui::RadioButton>(QStringLiteral("RadioMinuscula"));
        RadioIdentico = component<ui::RadioButton>(QStringLiteral("RadioIdentico"));
        keepFocusOnCaseShortcuts(*this);
    }
    fetchInBlocks(*Query, *m_grid);
    // An empty result says so; a failed search leaves the titles to sort by.
    m_grid->setEmptyTextShown(true);
    m_grid->queryModel()->setKeepTitles(true);
}

QString LookupForm::Predicado(const QString &operador, const QString &valor)
{
    return lookup::Predicado(operador, valor);
}

CaseOption LookupForm::caseOption() const
{
    if (!RadioMaiuscula || RadioMaiuscula->isChecked())
        return CaseOption::Upper;
    if (RadioMinuscula->isChecked())
        return CaseOption::Lower;
    return CaseOption::Identical;
}

void LookupForm::B_OKClick(QObject *)
{
    setModalResult(mrOk);
}

void LookupForm::B_CancelaClick(QObject *)
{
    setModalResult(mrCancel);
}

void LookupForm::OK1Click(QObject *Sender)
{
    B_OKClick(Sender);
}

void LookupForm::Cancela1Click(QObject *Sender)
{
    B_CancelaClick(Sender);
}

void LookupForm::DBGrid1DblClick(QObject *Sender)
{
    B_OKClick(Sender);
}

void LookupForm::B_LocalizaClick(QObject *)
{
    search();
}

void LookupForm::B_PesquisaClick(QObject *)
{
    search();
}

void LookupForm::Pesquisar1Click(QObject *)
{
    search();
}

void LookupForm::Localizar1Click(QObject *)
{
    searchThenGrid();
}

// The search may confirm a single row and close the dialog, so the focus moves only while the form
// is visible.
void LookupForm::searchThenGrid()
{
    search();
    if (isVisible())
        setActiveControl(m_grid);
}

void LookupForm::Word_SearchChange(QObject *)
{
    m_searchButton->setEnabled(!Word_Search->text().isEmpty());
}

void LookupForm::Word_SearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    if (Key == ui::vk::Return)
        search();
}

void LookupForm::DBGrid1TitleClick(QObject *, int Column)
{
    sortByColumn(Column);
}

void LookupForm::sortByColumn(int column)
{
    // After a failed search the grid still has the titles of the last open.
    const QString name = m_grid->columnFieldName(column);
    if (name.isEmpty())
        return;
    m_grid->setSortField(name);
    ui::WaitCursor wait;
    // Works on the statement as Query holds it now, so the WHERE line between the markers stays.
    // No direction is given, so the order is ascending, also on a second click on the same title.
    Query->setSql(withOrderBy(Query->sql(), name));
    Query->open();
}

void LookupForm::FormShow(QObject *)
{
    if (tag() == 1) {
        setActiveControl(Word_Search);
        Word_Search->selectAll();
    } else {
        setActiveControl(m_grid);
    }
}

void LookupForm::showSearchBar(bool shown)
{
    m_searchButton->setVisible(shown);
    Panel1->setVisible(shown);
    Pesquisar1->setEnabled(shown);
}

// A 1-based parameter of 2 arrives here as 1 and selects the second entry; 0 arrives as -1 and
// selects none, as does an index past the end.
void LookupForm::selectDefaults(int field, int op)
{
    ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : -1);
    ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
}

QString LookupForm::currentWhereLine() const
{
    return whereLine(ComboBox1->currentText(), Word_Search->text(), caseOption(),
                     ComboBox2->currentText());
}

void LookupForm::closeOnSingleRow()
{
    // A count of 2 stands for two or more rows; then, as with 0, the dialog stays open.
    if (countUpToTwo(*Query) == 1)
        B_OKClick(this);
}

QVariant LookupForm::showForValue(int resultField)
{
    if (showModal() != mrOk || !Query->isActive())
        return {}; // cancelled, or a failed search left no rows
    // Fetched before the empty test, so a number beyond the last field throws even when there are
    // no rows. A resultField of 1 is index 0.
    const db::Field field = Query->field(resultField - 1); // throws beyond the last field
    if (Query->isEmpty())
        return {};
    return field.value();
}

void LookupForm::setBoldTitles()
{
    QFont title = m_grid->horizontalHeader()->font();
    title.setBold(true);
    m_grid->horizontalHeader()->setFont(title);
}

} // namespace korva::lookup
