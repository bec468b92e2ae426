/*
 * Runs the report-filter lookup: the caller fills parametrosPesquisa and calls Open(), which opens
 * the wrapped statement to learn its columns, sets up grid and choosers from them, shows the
 * dialog and turns the chosen rows into text. Once shown, FormShow() and the user's searches go
 * through runSearch(), which rebuilds the statement and reopens Query. Query and
 * parametrosPesquisa are the shared state: a failed search leaves Query inactive, so the row
 * methods test isActive() first. Open() resets the parameters and closes Query on its way out, so
 * the chosen values must be collected before that.
 */
#include "C_PesquisaGlobal5Report.h"

#include "LookupStatement.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Messages.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <stdexcept>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;

namespace {

// The view: the check-box column, nine data columns and the hidden
// active-flag column.
constexpr int ViewColumns = 11;
constexpr int LastDataColumn = 9;

const QString SelName = QStringLiteral("SEL");

int toInt(const QVariant &v)
{
    return v.toInt();
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent)
    : LookupForm(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal5Report"));
    lookUpComponents({ QStringLiteral("cxGrid1"), QStringLiteral("B_Localiza"), true });
    cxGrid1 = grid();
    B_Localiza = searchButton();
    pnlAtivo = component<ui::Panel>(QStringLiteral("pnlAtivo"));
    pnlMultiplasSelecao = component<ui::Panel>(QStringLiteral("pnlMultiplasSelecao"));
    chkAtivos = component<ui::CheckBox>(QStringLiteral("chkAtivos"));
    chkInativos = component<ui::CheckBox>(QStringLiteral("chkInativos"));
    b_SelecionarTodos = component<ui::SpeedButton>(QStringLiteral("b_SelecionarTodos"));
    b_DesmarcarTodos = component<ui::SpeedButton>(QStringLiteral("b_DesmarcarTodos"));
    b_InverterSelecao = component<ui::SpeedButton>(QStringLiteral("b_InverterSelecao"));
    // Ticks are kept in the query's memory only.
    cxGrid1->addCheckColumn(SelName, 1.0, 0.0);
    cxGrid1->setCellStyle([this](int row, int column, ui::QueryModel::CellStyle &style) {
        cxGrid1DBTableView1CustomDrawCell(row, column, style);
    });
    // The row highlight follows Query's current row, so a row change repaints the whole viewport;
    // otherwise the old row could keep its highlight colours.
    connect(Query, &db::Query::currentRowChanged, cxGrid1->viewport(),
            qOverload<>(&QWidget::update));
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    if (F_PesquisaGlobal5Report == this)
        F_PesquisaGlobal5Report = nullptr;
}

void TF_PesquisaGlobal5Report::LimparParametros()
{
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal5Report::FormCreate(QObject *)
{
    LimparParametros();
}

QStringList TF_PesquisaGlobal5Report::baseStatement() const
{
    return { QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "),
             WhereMarker, OrderByMarker };
}

// Opens the statement unfiltered to get its field names. The sort field is cleared because the
// base lines hold no ORDER BY line.
void TF_PesquisaGlobal5Report::AbrirConsulta()
{
    Query->close();
    grid()->setSortField(QString());
    Query->setSql(baseStatement());
    Query->open();
}

// Asks isHidden() and not isVisible(): a child panel counts as not visible until its dialog is
// shown, while isHidden() already reflects the setVisible() call made in Open().
bool TF_PesquisaGlobal5Report::activeFilterShown() const
{
    return !pnlAtivo->isHidden();
}

// Index of the SEL field, or -1 outside multiple selection, with Query closed or without such a
// field. The scan runs from the end, so with two SEL columns the later one is used.
int TF_PesquisaGlobal5Report::selField() const
{
    if (!parametrosPesquisa.utilizaMultiplasSelecao || !Query->isActive())
        return -1;
    const QStringList names = Query->fieldNames();
    for (int i = int(names.size()) - 1; i >= 0; --i)
        if (names.at(i).compare(SelName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    auto closeQuery = qScopeGuard([this] { Query->close(); });
    try {
        TParametrosPesquisa &p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);

        // A caller that names no flag column gets ATIVO when that text occurs in the statement.
        // The name must be upper case, because it is compared with upper-cased field names below.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());

        AbrirConsulta();

        showSearchBar(true);

        const QStringList names = Query->fieldNames();
        // Without ticks, view column 0 stays unused and the fields start at column 1, so 10 fields
        // fit; with ticks, SEL takes column 0 and 11 fit.
        const int firstBound = multi ? 0 : 1;
        if (names.size() > ViewColumns - firstBound)
            throw std::runtime_error(
                QStringLiteral("The lookup statement has %1 columns; the list has room for %2.")
                    .arg(names.size())
                    .arg(ViewColumns - firstBound)
                    .toStdString());
        ComboBox1->clear();
        ComboBox1->addItems(names);
        int activeIndex = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).toUpper() == p.nomeCampoAtivo)
                activeIndex = i;
        if (activeIndex >= 0)
            ComboBox1->removeItem(activeIndex);

        // Field i sits in view column i (i + 1 without the check-box column);
        // view columns 1 to n - 1 are shown, which hides the flag column
        // that the caller puts last.
        const int n = ComboBox1->count() + (multi ? 0 : 1);
        // Example without ticks: ID, NOME, ATIVO leave two chooser entries, so n is 3; ID and NOME
        // sit in columns 1 and 2 and are shown, ATIVO in column 3 is hidden. With SEL in front the
        // chooser has three entries, n is again 3 and ATIVO is again in column 3.
        for (int i = 0; i < names.size(); ++i) {
            const int column = i + firstBound;
            const bool shown = (column == 0 && multi)
                || (column >= 1 && column <= n - 1 && column <= LastDataColumn);
            cxGrid1->setFieldVisible(names.at(i), shown);
        }
        QHeaderView *header = cxGrid1->horizontalHeader();
        if (ComboBox1->count() > 3) {
            header->setSectionResizeMode(QHeaderView::Interactive);
            cxGrid1->sizeColumnsToContent();
        } else {
            header->setSectionResizeMode(QHeaderView::Stretch);
        }

        if (multi) {
            // SEL leaves the chooser only now, because n above had to count it. It must be gone
            // before the defaults are selected: DefaultField 2 becomes index 1, which is NOME in
            // the list ID, NOME.
            for (int i = ComboBox1->count() - 1; i >= 0; --i) {
                if (ComboBox1->itemText(i).compare(SelName, Qt::CaseInsensitive) == 0) {
                    ComboBox1->removeItem(i);
                    break;
                }
            }
        }
        selectDefaults(toInt(p.DefaultField) - 1, toInt(p.DefaultOperator) - 1);
        setTag(1);

        if (showModal() != mrOk) {
            LimparParametros();
            return std::nullopt;
        }
        QStringList list = chosenValues();
        LimparParametros();
        return list;
    } catch (const ui::Abort &) {
        LimparParametros();
        return std::nullopt;
    } catch (const std::exception &e) {
        // The caller sees a cancel; the user sees why.
        LimparParametros();
        if (auto *app = ui::Application::instance())
            app->handleException(this, e);
        return std::nullopt;
    }
}

// Single selection gives one entry, an empty string when there is no row or no open query.
// Multiple selection gives the ticked rows, or a sole row without looking at its tick.
QStringList TF_PesquisaGlobal5Report::chosenValues()
{
    QStringList list;
    const TParametrosPesquisa &p = parametrosPesquisa;
    try {
        if (!Query->isActive()) {
            if (!p.utilizaMultiplasSelecao)
                list << QString();
            return list;
        }
        if (p.utilizaMultiplasSelecao) {
            // The same number means the same data column in both modes: ResultField 1 is field 1
            // here, the one after SEL, and field 0 in the single-selection branch.
            const int result = toInt(p.ResultField); // 0-based, "SEL" first
            const int sel = selField();
            const int rows = countUpToTwo(*Query);
            if (rows == 1) {
                list << Query->field(result).asString();
            } else if (rows > 1) {
                if (sel < 0)
                    throw db::DbError(QStringLiteral("Field 'SEL' not found."));
                // countUpToTwo() has read two rows at most, so the loop starts again at the first
                // row and walks to the end. A null tick converts to 0 and is not chosen.
                for (Query->first(); !Query->eof(); Query->next()) {
                    if (Query->value(Query->recNo(), sel).toDouble() == 1.0)
                        list << Query->field(result).asString();
                }
            }
        } else {
            const db::Field field = Query->field(toInt(p.ResultField) - 1);
            list << (Query->isEmpty() ? QString() : field.asString());
        }
    } catch (const std::exception &e) {
        // The entries collected so far are returned; the user sees the error.
        if (auto *app = ui::Application::instance())
            app->handleException(this, e);
    }
    return list;
}

void TF_PesquisaGlobal5Report::search()
{
    runSearch(true);
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject *)
{
    search();
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject *)
{
    search();
}

void TF_PesquisaGlobal5Report::runSearch(bool confirmSingleRow)
{
    const bool filter = activeFilterShown();
    // Returns before Query is touched, so the rows on show stay.
    if (filter && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::messageBox(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                       ui::MessageKind::Information, ui::MessageButtons::Ok);
        return;
    }
    QStringList lines = withWhereLine(baseStatement(), currentWhereLine());
    if (filter) {
        const QString name = parametrosPesquisa.nomeCampoAtivo;
        // The AND line continues the WHERE line, as only a marker comment stands between them. A
        // null flag satisfies neither = 1 nor = 0, so such rows appear only with both boxes
        // ticked.
        if (chkAtivos->isChecked() && !chkInativos->isChecked())
            lines << QStringLiteral(" AND ") + name + QStringLiteral(" = 1 ");
        else if (chkInativos->isChecked() && !chkAtivos->isChecked())
            lines << QStringLiteral(" AND ") + name + QStringLiteral(" = 0 ");
        else
            lines << QString();
    }
    {
        ui::WaitCursor wait;
        Query->close();
        Query->setSql(lines);
        Query->open();
    }
    if (confirmSingleRow)
        closeOnSingleRow();
}

// Ticks the row before confirming, since with several rows chosenValues() returns only ticked
// ones; rows ticked earlier are returned along with it.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject *Sender)
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    if (const int sel = selField(); sel >= 0 && Query->recNo() >= 0)
        Query->setCachedValue(Query->recNo(), sel, 1.0);
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5Report::tickRows(Tick how)
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    const int sel = selField();
    if (sel < 0)
        return;
    const int current = Query->recNo();
    ui::WaitCursor wait;
    // Rows are fetched in blocks, so without this step the loop could miss rows not yet read.
    Query->last(); // reads every row
    for (int row = 0; row < Query->recordCount(); ++row) {
        double v = how == Tick::All ? 1.0 : 0.0;
        if (how == Tick::Invert)
            v = Query->value(row, sel).toDouble() == 0.0 ? 1.0 : 0.0;
        Query->setCachedValue(row, sel, v);
    }
    Query->setRecNo(current);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject *)
{
    tickRows(Tick::All);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject *)
{
    tickRows(Tick::None);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject *)
{
    tickRows(Tick::Invert);
}

// Starts with active rows only. The boxes are set before the search because runSearch() refuses to
// run with neither ticked while the active filter is shown.
void TF_PesquisaGlobal5Report::FormShow(QObject *Sender)
{
    LookupForm::FormShow(Sender);
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    runSearch(false); // never closes the dialog, even on a single row
}

void TF_PesquisaGlobal5Report::QueryAfterOpen(QObject *)
{
    // The check-box column has no title.
    if (const int sel = selField(); sel >= 0)
        Query->setDisplayLabel(sel, QStringLiteral(" "));
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int row, int,
                                                                 ui::QueryModel::CellStyle &style)
{
    if (row == Query->recNo()) {
        style.foreground = Qt::white;
        style.background = QColor(10, 36, 106);
        return;
    }
    style.foreground = Qt::black;
    if (!activeFilterShown() || !Query->isActive())
        return;
    // A flag name with no matching field leaves the row black; otherwise a text other than 1 turns
    // it red. The current row has returned above and keeps its highlight colours.
    const std::optional<int> active = Query->findField(parametrosPesquisa.nomeCampoAtivo);
    if (active && Query->textValue(row, *active) != QLatin1String("1"))
        style.foreground = Qt::red;
}
