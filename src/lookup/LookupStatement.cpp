/*
 * Edits a SELECT held as a list of lines, so that a search or a sort swaps whole lines without
 * parsing the caller's SQL. wrappedStatement() lays out the lines, whereLine() and Predicado()
 * build the condition, and withWhereLine() and withOrderBy() find their place through
 * markerLine(). The remaining functions limit how many rows are read and handle the case
 * shortcuts.
 */
#include "LookupStatement.h"

#include "db/Query.h"
#include "db/SqlText.h"
#include "ui/DataControls.h"
#include "ui/Form.h"

#include <QAbstractButton>
#include <QEvent>

namespace korva::lookup {

QStringList wrappedStatement(const QString &sql)
{
    return { QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"), WhereMarker,
             OrderByMarker };
}

// The last match counts because the wrapper's markers follow the caller's statement, which could
// hold the same text. Since 0 also stands for no match, the lists passed in should contain both
// markers.
int markerLine(const QStringList &lines, const QString &marker)
{
    int found = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(marker))
            found = i;
    return found;
}

QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

QString convertCase(const QString &word, CaseOption option)
{
    switch (option) {
    case CaseOption::Upper:
        return word.toUpper();
    case CaseOption::Lower:
        return word.toLower();
    case CaseOption::Identical:
        break;
    }
    return word;
}

// Contendo with the word ana, blanks around it or not, gives LIKE '%ana%'; an empty word gives
// LIKE '%%', which matches the non-null values.
QString Predicado(const QString &operador, const QString &valor)
{
    const QString value = trimBlanks(valor);
    const QChar any = QLatin1Char('%');
    if (operador == QLatin1String("Contendo"))
        return QStringLiteral("LIKE ") + db::sqlLiteral(any + value + any) + QLatin1Char(' ');
    if (operador == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE ") + db::sqlLiteral(value + any) + QLatin1Char(' ');
    if (operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE ") + db::sqlLiteral(any + value) + QLatin1Char(' ');
    return operador + QLatin1Char(' ') + db::sqlLiteral(value) + QLatin1Char(' ');
}

QString whereLine(const QString &column, const QString &word, CaseOption option,
                  const QString &operador)
{
    QString expression = db::sqlIdentifier(column);
    if (option == CaseOption::Upper)
        expression = QStringLiteral("Upper(") + expression + QLatin1Char(')');
    else if (option == CaseOption::Lower)
        expression = QStringLiteral("Lower(") + expression + QLatin1Char(')');
    return QStringLiteral("WHERE ") + expression + QLatin1Char(' ')
        + Predicado(operador, convertCase(word, option));
}

QStringList withWhereLine(const QStringList &lines, const QString &line)
{
    QStringList result = lines;
    const int where = markerLine(result, WhereMarker);
    const int orderBy = markerLine(result, OrderByMarker);
    if (orderBy > where)
        result.remove(where, orderBy - where);
    result.insert(where, WhereMarker);
    result.insert(where + 1, line);
    return result;
}

QStringList withOrderBy(const QStringList &lines, const QString &fieldName)
{
    QStringList result = lines;
    const int orderBy = markerLine(result, OrderByMarker);
    result.remove(orderBy, result.size() - orderBy);
    result << OrderByMarker << QStringLiteral("ORDER BY ") + db::sqlIdentifier(fieldName);
    return result;
}

int countUpToTwo(db::Query &query)
{
    if (query.isEmpty())
        return 0;
    // Only an attempt to step past the first row shows whether a second one exists, so next()
    // comes before the eof() test.
    query.first();
    query.next();
    if (query.eof())
        return 1;
    query.first();
    return 2;
}

void fetchInBlocks(db::Query &query, ui::DBGrid &grid)
{
    constexpr int block = 256;
    query.setFetchBlockRows(block);
    grid.queryModel()->setFetchBlock(block);
}

namespace {

class CaseShortcut : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only shortcut events are taken over. The radio button's own handling would also give it
        // the focus; returning true keeps that from running, even for a disabled or hidden button,
        // which is not clicked.
        if (e->type() != QEvent::Shortcut)
            return false;
        auto *button = static_cast<QAbstractButton *>(o);
        if (button->isEnabled() && button->isVisible())
            button->click();
        return true;
    }
};

} // namespace

void keepFocusOnCaseShortcuts(ui::Form &form)
{
    // The filter is a child of its button and is deleted with it. It is installed on buttons only,
    // which the cast in eventFilter() relies on; a name without a button is skipped.
    for (const char *name : { "RadioMaiuscula", "RadioMinuscula", "RadioIdentico" })
        if (auto *b = qobject_cast<QAbstractButton *>(form.findComponent(QLatin1String(name))))
            b->installEventFilter(new CaseShortcut(b));
}

} // namespace korva::lookup
