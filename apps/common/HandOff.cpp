/*
 * Inserts one korva_session row per name/value pair over a connection the caller has already
 * opened. The handle is attached to a local Database before the first statement and detached after
 * the last.
 */
#include "HandOff.h"

#include "db/Database.h"
#include "db/Query.h"

namespace korva::host {

void writeHandOff(db::Handle handle, const QList<QPair<QString, QString>> &rows)
{
    db::Database base;
    base.setDatabaseName(QStringLiteral("Host_Base"));
    base.attachHandle(handle);
    db::Query q;
    q.setDatabaseName(QStringLiteral("Host_Base"));
    q.setSql({ QStringLiteral("insert into korva.korva_session (name, c_value, n_value)"),
               QStringLiteral("values (:name, :value, :ord)") });
    int order = 1;
    for (const auto &row : rows) {
        // A pair named LANGUAGE is stored as *BDE*LANGUAGE.
        q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + row.first);
        q.paramByName(QStringLiteral("value")).setAsString(row.second);
        // The number starts at 1, so the second pair gets n_value 2.
        q.paramByName(QStringLiteral("ord")).setAsFloat(order++);
        q.execSql();
    }
    base.detachHandle();
}

} // namespace korva::host
