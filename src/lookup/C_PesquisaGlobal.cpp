/*
 * Runs a lookup dialog over a statement the caller supplies, and re-sorts a grid by rewriting the
 * SQL of its query. Open shows the dialog, FormShow opens the query, and search binds a new
 * pattern and reopens it. On OK, Open copies the current row into Results before the query closes,
 * which is why GetResults still works afterwards. OrdenarGrade needs only a grid with an open
 * query, not this form.
 */
#include "C_PesquisaGlobal.h"

#include "LookupStatement.h"

#include "db/Query.h"
#include "db/SqlText.h"
#include "ui/Application.h"
#include "ui/Messages.h"

#include <QScopeGuard>
#include <stdexcept>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;

namespace {

// A copy of a 1-based part of s, as far as s reaches.
QString part(const QString &s, qsizetype from, qsizetype count)
{
    // The test on count matters because mid takes -1 as everything up to the end, not as nothing.
    if (count <= 0 || from > s.size())
        return {};
    return s.mid(from - 1, count);
}

// From a 1-based position to the end, less the final line break.
QString tail(const QString &s, qsizetype from)
{
    // The 2 taken off is the CR LF pair that OrdenarGrade puts after every line, the last one
    // included.
    return part(s, from, s.size() - from + 1 - 2);
}

} // namespace

void OrdenarGrade(ui::DBGrid *grid, int column)
{
    ui::WaitCursor wait;
    db::Query *query = grid ? grid->query() : nullptr;
    if (!query || !query->isActive() || column < 0 || column >= query->fieldCount())
        return;

    const QStringList oldLines = query->sql();
    QString s;
    for (const QString &line : oldLines)
        s += line + QStringLiteral("\r\n");
    const QList<db::Param> params = query->params();

    // Only the search uses the lower-case copy; the parts are cut from s, so names and literals
    // keep their case. Adding 1 makes the positions 1-based and turns "not found" (-1) into 0.
    const QString lower = s.toLower();
    const qsizetype w = lower.indexOf(QLatin1String("where")) + 1;
    const qsizetype o = lower.indexOf(QLatin1String("order by")) + 1;
    QString head = s;
    QString wherePart;
    QString orderPart;
    if (w > 0 && o == 0) {
        wherePart = tail(s, w + 6);
        head = s.left(w - 1);
    } else if (o > 0 && w == 0) {
        orderPart = tail(s, o + 9);
        head = s.left(o - 1);
    } else if (w > 0 && o > 0) {
        // For "select a from t where x=1 order by a", w is 17 and o is 27: the part starts at 23,
        // just past "where ", and takes 4 characters, "x=1 ". The head is the 16 characters before
        // "where".
        wherePart = part(s, w + 6, o - 1 - (w + 6) + 1);
        orderPart = tail(s, o + 9);
        head = s.left(w - 1);
    }

    QString statement = head;
    if (!wherePart.isEmpty())
        statement += QStringLiteral(" where ") + trimBlanks(wherePart);
    const QString field = db::sqlIdentifier(query->field(column).fieldName());
    // The trailing SQL comment marks an ordering written here. The first click on a column does
    // not find the ASC text and sorts ascending, the second finds it and sorts descending, the
    // third sorts ascending again. The text searched for must stay identical to the text appended,
    // spaces and case included.
    const QString direction
        = s.contains(QStringLiteral(" order by ") + field + QStringLiteral(" ASC /* ORDER ASC */"))
        ? QStringLiteral(" DESC /* ORDER DESC */")
        : QStringLiteral(" ASC /* ORDER ASC */");
    // A caller's own ORDER BY on this very column sorts too (ascending first).
    statement += QStringLiteral(" order by ") + field + direction;

    auto restoreParams = [&] {
        for (const db::Param &p : params)
            if (db::Param *now = query->findParam(p.name()))
                *now = p;
    };
    query->close();
    query->setSql({ statement });
    restoreParams();
    try {
        query->open();
        grid->setSortField(query->field(column).fieldName(),
                           direction.startsWith(QLatin1String(" DESC")) ? Qt::DescendingOrder
                                                                        : Qt::AscendingOrder);
    } catch (const std::exception &) {
        ui::messageBox(QStringLiteral("Erro no filtro!"), ui::MessageKind::Error,
                       ui::MessageButtons::Ok);
        query->close();
        query->setSql(oldLines);
        restoreParams();
        // No handler surrounds this second open: if the old statement fails too, its exception
        // leaves the function and abort is not reached.
        query->open();
        ui::abort();
    }
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent)
    : LookupForm(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal"));
    lookUpComponents({ QStringLiteral("DBGrid1"), QStringLiteral("B_Pesquisa"), false });
    DBGrid1 = grid();
    B_Pesquisa = searchButton();
    RadioButton1 = component<ui::RadioButton>(QStringLiteral("RadioButton1"));
    RadioButton2 = component<ui::RadioButton>(QStringLiteral("RadioButton2"));
    RadioButton3 = component<ui::RadioButton>(QStringLiteral("RadioButton3"));
}

TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    if (F_PesquisaGlobal == this)
        F_PesquisaGlobal = nullptr;
}

QVariant TF_PesquisaGlobal::Open()
{
    // Closes the query on each way out, exceptions included; the return value is computed before
    // the guard runs.
    auto closeQuery = qScopeGuard([this] { Query->close(); });
    DBGrid1->setSortField(QString());
    if (showModal() != mrOk)
        return {};
    if (!Query->isActive()) {
        Results.clear();
        return {};
    }
    const db::Field field = Query->field(ResultField - 1); // throws beyond the last field
    // With no rows, Results still gets one null per field, so GetResults accepts the same indexes
    // and returns null.
    const bool empty = Query->isEmpty();
    QVariantList values;
    for (int i = 0; i < Query->fieldCount(); ++i)
        values << (empty ? QVariant() : Query->field(i).value());
    Results = values;
    return empty ? QVariant() : field.value();
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > Results.size())
        throw std::out_of_range(QStringLiteral("GetResults: field %1 is outside 1 to %2.")
                                    .arg(index)
                                    .arg(Results.size())
                                    .toStdString());
    return Results.at(index - 1);
}

QString TF_PesquisaGlobal::pattern(const QString &word) const
{
    // The word "silva" gives "SILVA%" with RadioButton2, "%SILVA" with RadioButton3 and "%SILVA%"
    // otherwise.
    const QString text = trimBlanks(convertCase(word, CaseOption::Upper));
    if (RadioButton2->isChecked())
        return text + QLatin1Char('%');
    if (RadioButton3->isChecked())
        return QLatin1Char('%') + text;
    return QLatin1Char('%') + text + QLatin1Char('%');
}

void TF_PesquisaGlobal::Pesquisar2Click(QObject *)
{
    searchThenGrid();
}

void TF_PesquisaGlobal::search()
{
    // The statement stays as the caller wrote it; only the pattern changes.
    ui::WaitCursor wait;
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(pattern(Word_Search->text()));
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::sortByColumn(int column)
{
    OrdenarGrade(DBGrid1, column);
}

void TF_PesquisaGlobal::FormShow(QObject *)
{
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->setVisible(true);
        setActiveControl(Word_Search);
        // Without a word the pattern is percent signs only, so the first rows are not narrowed by
        // a word. When WordSearch is off the parameter is not touched, and the caller's statement
        // need not have it.
        Query->paramByName(QStringLiteral("WordSearch")).setAsString(pattern(QString()));
    } else {
        Panel1->setVisible(false);
        setActiveControl(DBGrid1);
    }
    ui::WaitCursor wait;
    Query->close();
    Query->open();
}
