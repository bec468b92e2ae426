#pragma once

// Helpers for tests that run on the private PostgreSQL cluster of scripts/pg.
// Connection settings come from libpq's environment (scripts/pg env).

#include "db/Database.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korva::test {

inline QStringList pgParams()
{
    return {};
} // libpq's PGHOST, PGPORT, PGDATABASE, PGUSER

inline db::Handle openPgHandle(const QString &session = QStringLiteral("Default"))
{
    return db::openHandle(QStringLiteral("POSTGRES"), pgParams(), session);
}

// Runs SQL through psql as the test database's owner (set-up and checks that
// must not go through the layer under test).
inline QString psql(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("psql"),
            { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-tA"),
              QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql });
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        qFatal("psql failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A database object named Data_Base attached to a fresh handle, as the module
// has it after DBSync.
struct AttachedDatabase
{
    db::Database database;
    db::Handle handle = 0;
    explicit AttachedDatabase(const QString &name = QStringLiteral("Data_Base"))
    {
        database.setDatabaseName(name);
        handle = openPgHandle();
        database.attachHandle(handle);
    }
    ~AttachedDatabase()
    {
        database.close();
        db::closeHandle(handle);
    }
};

} // namespace korva::test
