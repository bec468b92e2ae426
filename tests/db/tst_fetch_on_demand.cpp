// Reading a large result in blocks on PostgreSQL (Query::setFetchBlockRows).
#include "PgTest.h"
#include "datamodule/RuntimeNames.h"
#include "db/DbError.h"

#include <QtTest>
#include <memory>

using namespace korva;
using namespace korva::db;

namespace {
std::unique_ptr<Query> query(const QString &sql, int block)
{
    auto q = std::make_unique<Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->setSqlText(sql);
    q->setFetchBlockRows(block);
    return q;
}

int openCursors()
{
    auto q = query(QStringLiteral("select count(*) n from pg_cursors "
                                  "where name like 'korva_fetch%'"),
                   0);
    q->open();
    return q->field(0).asInt32();
}

const QString kMillion = QStringLiteral(
    "select g, 'linha ' || g texto, timestamp '2026-01-01' + g * interval '1 second' quando "
    "from generate_series(1, :n) g order by g");
} // namespace

class TestFetchOnDemand : public QObject
{
    Q_OBJECT
private slots:
    // The system's packages and routines, as the module hands them over at load.
    void initTestCase() { korva::module::handNamesToRuntime(); }

    // A million rows: open reads one block; navigation reads the others while
    // the connection keeps serving other statements.
    void millionRowsReadInBlocks()
    {
        test::AttachedDatabase adb;
        auto q = query(kMillion, 1000);
        q->paramByName(QStringLiteral("n")).setAsFloat(1000000);
        q->open();
        QCOMPARE(q->recordCount(), 1000);
        QVERIFY(q->canFetchMore());
        QCOMPARE(openCursors(), 1);

        q->setRecNo(999);
        QCOMPARE(q->field(0).asFloat(), 1000.0);
        q->next(); // crosses into the second block
        QCOMPARE(q->recordCount(), 2000);
        QCOMPARE(q->field(0).asFloat(), 1001.0);
        QCOMPARE(q->fieldByName(QStringLiteral("texto")).asString(), QStringLiteral("linha 1001"));

        // Other statements, a block included, run in between.
        auto other = query(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"), 0);
        other->paramByName(QStringLiteral("empresa")).setAsFloat(2);
        other->execSql();
        auto current = query(QStringLiteral("select KORVA.PKG_KORVA.GET_EMPRESA e from dual"), 0);
        current->open();
        QCOMPARE(current->field(0).asInt32(), 2);

        q->setRecNo(54321);
        QCOMPARE(q->field(0).asFloat(), 54322.0);
        QCOMPARE(q->fieldByName(QStringLiteral("quando")).asDateTime(),
                 QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(54322));
        QCOMPARE(q->recordCount(), 55000);
        q->first();
        QCOMPARE(q->field(0).asFloat(), 1.0); // earlier blocks stay readable

        q->close(); // releases the server's cursor
        QCOMPARE(openCursors(), 0);
    }

    // The end of the result: exact multiples, short results, last().
    void endOfResult_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("block");
        QTest::newRow("shorter than a block") << 10 << 100;
        QTest::newRow("exactly one block") << 100 << 100;
        QTest::newRow("several blocks and a rest") << 2345 << 500;
        QTest::newRow("empty") << 0 << 100;
    }

    void endOfResult()
    {
        QFETCH(int, rows);
        QFETCH(int, block);
        test::AttachedDatabase adb;
        auto q = query(kMillion, block);
        q->paramByName(QStringLiteral("n")).setAsFloat(rows);
        q->open();
        QCOMPARE(q->isEmpty(), rows == 0);
        int seen = 0;
        for (; !q->eof(); q->next()) {
            ++seen;
            QCOMPARE(q->field(0).asInt32(), seen);
        }
        QCOMPARE(seen, rows);
        QVERIFY(!q->canFetchMore());
        QCOMPARE(q->recordCount(), rows);
        QCOMPARE(openCursors(), 0); // closed as soon as the last row was read
        q->last();
        QCOMPARE(q->recNo(), rows - 1);
    }

    // Statements that return no rows and errors go the usual way.
    void errorsAndNonQueries()
    {
        test::AttachedDatabase adb;
        auto bad = query(QStringLiteral("select 1/0 x from dual"), 100);
        QVERIFY_THROWS_EXCEPTION(DbError, bad->open());
        QCOMPARE(openCursors(), 0);
        auto ok = query(QStringLiteral("select 1 x from dual"), 100);
        ok->open(); // the connection is usable after the failure
        QCOMPARE(ok->recordCount(), 1);
    }

    // The connection dies between blocks: a clear error, no crash.
    void connectionLostBetweenBlocks()
    {
        test::AttachedDatabase adb;
        auto pid = query(QStringLiteral("select pg_backend_pid() p"), 0);
        pid->open();
        const QString backend = pid->field(0).asString();
        auto q = query(kMillion, 100);
        q->paramByName(QStringLiteral("n")).setAsFloat(1000);
        q->open();
        q->setRecNo(99);
        test::psql(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
        QVERIFY_THROWS_EXCEPTION(DbError, q->setRecNo(500));
        QCOMPARE(q->field(0).asFloat(), 100.0); // what was read stays
        q->close();
    }
};

QTEST_GUILESS_MAIN(TestFetchOnDemand)
#include "tst_fetch_on_demand.moc"
