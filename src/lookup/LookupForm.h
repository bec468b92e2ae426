#pragma once

#include "LookupStatement.h"

#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Form.h"
#include "ui/Menus.h"

#include <QVariant>

// Mode of a single-select lookup call.
enum pgStyle : quint8 { pgSingle = 0, pgWordSearch = 1 };

namespace korva::lookup {

// What the lookup dialogs share: the components every one of them has,
// looked up once, and the handlers that behave alike in all of them (OK,
// Cancel, the menu entries, Enter in the word box, the title sort, the focus
// on show). Each dialog loads its own stored definition, names its grid and
// search button, and supplies its search.
class LookupForm : public ui::Form
{
    Q_OBJECT
public:
    // The comparison part of the WHERE line of a search.
    static QString Predicado(const QString &operador, const QString &valor);

    korva::db::Query *Query = nullptr;
    korva::ui::Panel *Panel1 = nullptr;
    korva::ui::Edit *Word_Search = nullptr;
    korva::ui::SpeedButton *B_OK = nullptr;
    korva::ui::SpeedButton *B_Cancela = nullptr;
    korva::ui::MenuItem *Pesquisar1 = nullptr;
    // The column search; null in a dialog that searches by a parameter.
    korva::ui::ComboBox *ComboBox1 = nullptr;
    korva::ui::ComboBox *ComboBox2 = nullptr;
    korva::ui::RadioButton *RadioMaiuscula = nullptr;
    korva::ui::RadioButton *RadioMinuscula = nullptr;
    korva::ui::RadioButton *RadioIdentico = nullptr;

    // The case option chosen in the search bar (upper case in a dialog
    // without case options).
    CaseOption caseOption() const;

public slots:
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender);
    // The search button is B_Localiza in the newer dialogs and B_Pesquisa
    // in the earlier ones; F3 and Enter in the word box act as its click.
    void B_LocalizaClick(QObject *Sender);
    void B_PesquisaClick(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    // As searchThenGrid().
    void Localizar1Click(QObject *Sender);
    // The search button is enabled exactly when the word is not empty.
    void Word_SearchChange(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    // In word-search mode (Tag 1) the word box takes the focus with its
    // text selected, otherwise the grid.
    void FormShow(QObject *Sender);

protected:
    explicit LookupForm(QWidget *parent);

    // The names that differ between the stored definitions.
    struct Layout
    {
        QString grid;
        QString searchButton;
        bool columnSearch; // column chooser, operator chooser and case options
    };
    // Looks the components up in the loaded definition (a missing one
    // throws) and sets the grid to read rows in blocks.
    void lookUpComponents(const Layout &layout);

    ui::DBGrid *grid() const { return m_grid; }
    ui::SpeedButton *searchButton() const { return m_searchButton; }

    // Runs the search of the search bar.
    virtual void search() = 0;
    // Sorts by a column title: the ORDER BY line of the wrapped statement;
    // the title shows the sort indicator.
    virtual void sortByColumn(int column);

    // Shows or hides the search bar with its button and the F3 entry.
    void showSearchBar(bool shown);
    // Selects a column-chooser and an operator entry (0-based; outside the
    // lists, none).
    void selectDefaults(int field, int op);
    // The WHERE line for the column, word, case option and operator chosen.
    QString currentWhereLine() const;
    // Searches, then the grid takes the focus if the dialog is still open.
    void searchThenGrid();
    // Confirms at once when the search left exactly one row.
    void closeOnSingleRow();
    // Shows the form modally; on OK the value of field resultField (1-based)
    // of the current row in its own type, otherwise (or for an empty result
    // or a query a failed search closed) null. A field beyond the last
    // throws.
    QVariant showForValue(int resultField);
    void setBoldTitles();

private:
    ui::DBGrid *m_grid = nullptr;
    ui::SpeedButton *m_searchButton = nullptr;
};

} // namespace korva::lookup
