/*
 * Sorts a consult grid by rewriting its query's text: a title click finds the column's field,
 * replaces the sort part of the statement and opens the query again. The marker lines stay in the
 * text, so the next click can find and replace the sort.
 */
#include "forms/base/C_Consult_Form5.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "ui/Application.h"
#include "ui/DataControls.h"

using namespace korva;

TF_Consult_Form5::TF_Consult_Form5(QWidget *owner)
    : TF_Single_Form5(owner)
{ }

QString TF_Consult_Form5::WhereMarker()
{
    return QStringLiteral("/* Clausula WHERE */");
}

QString TF_Consult_Form5::OrderByMarker()
{
    return QStringLiteral("/* Clausula ORDER BY */");
}

QStringList TF_Consult_Form5::SortedStatement(const QStringList &sql, const QString &FieldName)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < sql.size(); ++i)
        if (sql.at(i).contains(OrderByMarker()))
            last = i;
    QStringList out;
    if (last > 0) {
        // With the lines select, marker, ORDER BY A and the field B, last is 1: the select line
        // stays, then marker and ORDER BY B follow.
        out = sql.mid(0, last);
    } else {
        out = sql;
        out << WhereMarker();
    }
    out << OrderByMarker() << QStringLiteral("ORDER BY ") + db::sqlIdentifier(FieldName);
    return out;
}

void TF_Consult_Form5::B_LocalizaClick(QObject *)
{
    setActiveControl(nullptr);
}

void TF_Consult_Form5::CliqueTitulo(QObject *Sender, int Column)
{
    ui::WaitCursor wait;
    auto *grid = qobject_cast<ui::DBGrid *>(Sender);
    db::Query *query = grid ? grid->query() : nullptr;
    // A sender that is not a DBGrid ends here too.
    if (!query)
        throw db::DbError(QStringLiteral("The grid has no query to sort."));
    const QString field = grid->columnFieldName(Column);
    query->setSql(SortedStatement(query->sql(), field));
    query->open();
}
