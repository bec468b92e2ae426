// A database server that goes away under an open connection: clear errors,
// no crash. Runs a throwaway PostgreSQL cluster of its own, never the shared one.
#include "ScratchCluster.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QtTest>

using namespace korva::db;

// Checks that a server which stops under an open connection yields readable errors and leaves
// queries closed. A private cluster is started once, one query proves that the connection works,
// and then the cluster is stopped for good. After that the attached connection and a fresh login
// must both fail.
class TestServerStopped : public QObject
{
    Q_OBJECT
    korva::test::ScratchCluster m_pg;

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, so machines without the server programs do not report
        // a failure.
        if (!korva::test::ScratchCluster::serverInstalled())
            QSKIP("PostgreSQL 15 server programs are not installed");
        QString error;
        QVERIFY2(m_pg.init(&error), qPrintable(error));
    }

    void queriesFailCleanlyAfterTheServerStops()
    {
        const QStringList params
            = { QStringLiteral("HOST=") + m_pg.socketDir(), QStringLiteral("PORT=") + m_pg.port(),
                QStringLiteral("DATABASE NAME=postgres"), QStringLiteral("USER NAME=postgres") };
        const Handle handle
            = openHandle(QStringLiteral("POSTGRES"), params, QStringLiteral("Default"));
        Database db;
        db.setDatabaseName(QStringLiteral("Stopped_Base"));
        db.attachHandle(handle);
        Query q;
        q.setDatabaseName(QStringLiteral("Stopped_Base"));
        q.setSqlText(QStringLiteral("select 1 x"));
        q.open();
        QCOMPARE(q.field(0).asInt32(), 1);
        // The query is closed before the stop, so the attempts below have to run the statement
        // again.
        q.close();

        m_pg.stop();

        // The first attempt meets the broken connection, and the second checks that the failure
        // left the query in a state where open() can be tried again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                q.open();
                QFAIL("a query on a stopped server succeeded");
            } catch (const DbError &e) {
                QVERIFY2(!e.message().isEmpty(), "empty error message");
                QVERIFY2(e.message().contains(QStringLiteral("connection"), Qt::CaseInsensitive),
                         qPrintable(e.message()));
            }
            QVERIFY(!q.isActive());
        }

        // A login of its own fails with a clear message too.
        Database own;
        own.setDatabaseName(QStringLiteral("Stopped_Login"));
        own.setDriverName(QStringLiteral("POSTGRES"));
        own.setParams(params);
        try {
            own.open();
            QFAIL("login to a stopped server succeeded");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot connect")),
                     qPrintable(e.message()));
        }
        // The database lets go of the borrowed handle first. Closing the handle remains the
        // caller's job.
        db.close();
        closeHandle(handle);
    }
};

QTEST_GUILESS_MAIN(TestServerStopped)
#include "tst_server_stopped.moc"
