// Query component and handles on the real PostgreSQL server.
#include "PgTest.h"
#include "db/DateTime.h"
#include "db/DbError.h"

#include <QtTest>

using namespace korva;
using namespace korva::db;

// Exercises the query component, its parameters, connection handles and day counts against a live
// PostgreSQL server. A small table is filled before the first test and dropped after the last, and
// the tests that read it change nothing in it. Queries find their connection by database name, so
// an AttachedDatabase or Database has to exist before open() is called. The handle and login tests
// build their own Database objects to check who owns a connection. Statement observers reveal the
// text and parameter order that were really run.
class TestQuery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Dropping first clears a table left by a run that stopped early. Row 1 fills each column,
        // row 2 is null except for its id, and row 3 holds a quote and a single backslash. The
        // photo literal is hexadecimal bytea input: 42 4d 00 becomes the letters B and M and a
        // zero byte.
        test::psql(QStringLiteral(
            "drop table if exists public.t_query; "
            "create table public.t_query (id numeric, nome varchar(50), quando timestamp, "
            "dia date, qtd integer, foto bytea);"
            "insert into public.t_query values "
            "(1, 'Água', '2026-03-01 10:20:30', '2026-03-01', 7, '\\x424d00'),"
            "(2, null, null, null, null, null),"
            "(3, 'O''Brien \\ 50%', '2026-03-02', '2026-03-02', -1, null)"));
    }
    void cleanupTestCase() { test::psql(QStringLiteral("drop table if exists public.t_query")); }

    void fieldsByNameIgnoringCase()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("data_base")); // another spelling reaches the same object
        q.setSql({ QStringLiteral("select id, nome, quando, dia, qtd, foto"),
                   QStringLiteral("  from public.t_query order by id") });
        q.open();
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(q.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Água"));
        QCOMPARE(q.fieldByName(QStringLiteral("Id")).asFloat(), 1.0);
        // A numeric column is reported as Float even when it holds a whole number, while an
        // integer column keeps its own type.
        QCOMPARE(q.fieldByName(QStringLiteral("id")).dataType(), FieldType::Float);
        QCOMPARE(q.fieldByName(QStringLiteral("qtd")).dataType(), FieldType::Integer);
        QCOMPARE(q.fieldByName(QStringLiteral("quando")).asDateTime(),
                 QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30)));
        QCOMPARE(q.fieldByName(QStringLiteral("dia")).displayText(), QStringLiteral("01/03/2026"));
        // The length 3 is needed because the value ends in a zero byte, which a plain C string
        // would lose.
        QCOMPARE(q.fieldByName(QStringLiteral("foto")).asBytes(), QByteArray("BM\0", 3));
        q.next();
        // Row 2 shows how nulls read: isNull() tells them apart, while asString() gives an empty
        // text and asFloat() gives 0 instead of throwing.
        QVERIFY(q.fieldByName(QStringLiteral("nome")).isNull());
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).asString(), QString());
        QCOMPARE(q.fieldByName(QStringLiteral("qtd")).asFloat(), 0.0);
        q.next();
        // There are three rows, at positions 0 to 2. This third next() steps past the last one, so
        // eof() turns true, but recNo() stays at 2 and does not become 3.
        q.next();
        QVERIFY(q.eof());
        QCOMPARE(q.recNo(), 2);
        q.first();
        QVERIFY(q.bof());
        QCOMPARE(q.recNo(), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("missing")));
    }

    void repeatedParameterBoundOnce()
    {
        test::AttachedDatabase adb;
        QStringList built;
        QList<RunStatement> ran;
        // The observer adds one text per event and overwrites ran with the latest event, so the
        // size check on built at the end shows that open() raised exactly one event.
        const int obs = addStatementObserver([&](const StatementEvent &e) {
            built << e.builtText;
            ran = e.runStatements;
        });
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // Eight placeholders use one name in two letter cases. The ':x' in single quotes, the
        // \":x\" in double quotes and the names inside both kinds of comment must not count as
        // parameters, which leaves one parameter and ten columns: eight values, the literal and
        // the quoted name.
        q.setSqlText(QStringLiteral(
            "select :x a, :x b, :X c, :x d, :x e, :x f, :x g, :x h, ':x' lit, \":x\" from "
            "(select 1 \":x\") s -- :y\n/* :z */"));
        QCOMPARE(q.params().size(), 1);
        q.paramByName(QStringLiteral("x")).setAsFloat(2.5);
        q.open();
        removeStatementObserver(obs);
        QCOMPARE(q.fieldCount(), 10);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(q.field(i).asFloat(), 2.5);
        QCOMPARE(q.fieldByName(QStringLiteral("lit")).asString(), QStringLiteral(":x"));
        QCOMPARE(ran.size(), 1);
        QCOMPARE(ran[0].paramOrder, QStringList { QStringLiteral("x") });
        // Repeated names share one server placeholder, so $1 appears again and again and $2 must
        // not appear at all.
        QVERIFY(ran[0].text.contains(QStringLiteral("$1 a, $1 b, $1 c")));
        QVERIFY(!ran[0].text.contains(QStringLiteral("$2")));
        QCOMPARE(built.size(), 1);
    }

    void digitNamesAndTypedValues()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // Parameter names may consist of digits, as :1 does here. The four parameters cover text,
        // date, typed null and a text with both kinds of quote and a backslash.
        q.setSqlText(QStringLiteral("select :1 || '' t, :d d, :n n, :s s"));
        q.paramByName(QStringLiteral("1")).setAsString(QStringLiteral("um"));
        q.paramByName(QStringLiteral("d")).setAsDate(QDate(2026, 2, 28));
        // A null with a type counts as a set value. A parameter that was never given one makes
        // open() fail, as unsetParameterIsAnError checks.
        q.paramByName(QStringLiteral("n")).setNull(FieldType::Float);
        q.paramByName(QStringLiteral("s")).setAsString(QStringLiteral("a'b\\c\"d"));
        q.open();
        QCOMPARE(q.field(0).asString(), QStringLiteral("um"));
        // A date without a time reads back as midnight of that day, and its day count equals that
        // of the plain date.
        QCOMPARE(q.field(1).asDateTime(), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
        QCOMPARE(q.field(1).asDayCount(), toDayCount(QDate(2026, 2, 28)));
        QVERIFY(q.field(2).isNull());
        QCOMPARE(q.field(3).asString(), QStringLiteral("a'b\\c\"d"));
    }

    void quotesAndBackslashesSearchedLiterally()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select id from public.t_query where nome = :n"));
        // The value is given as plain text, without doubled quotes, and must find row 3, whose
        // name was written with SQL escaping.
        q.paramByName(QStringLiteral("n")).setAsString(QStringLiteral("O'Brien \\ 50%"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field(0).asFloat(), 3.0);
        q.close();
        // Pasted into the text, this value would turn the condition into nome = '' or '1'='1' and
        // return all three rows. Bound as a value it matches no name, so the count is 0.
        q.paramByName(QStringLiteral("n")).setAsString(QStringLiteral("' or '1'='1"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
    }

    void unsetParameterIsAnError()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select :a"));
        try {
            q.open();
            QFAIL("expected an error");
        } catch (const DbError &e) {
            // The message has to name the parameter in quotes, so that a user can tell which one
            // was left unset.
            QVERIFY(e.message().contains(QStringLiteral("'a'")));
        }
    }

    void cachedValuesStayInMemory()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select 'N' sel, id from public.t_query order by id"));
        q.open();
        // The arguments are row, column and value, both counted from 0, so this changes sel in the
        // second row only. The row must be current before fieldByName() shows the change.
        q.setCachedValue(1, 0, QStringLiteral("S"));
        q.setRecNo(1);
        QCOMPARE(q.fieldByName(QStringLiteral("SEL")).asString(), QStringLiteral("S"));
        q.first();
        QCOMPARE(q.fieldByName(QStringLiteral("SEL")).asString(), QStringLiteral("N"));
        q.close();
        // Opening again reads the rows from the server, where sel is still 'N', so the cached
        // change is gone.
        q.open();
        q.setRecNo(1);
        QCOMPARE(q.fieldByName(QStringLiteral("SEL")).asString(), QStringLiteral("N"));
    }

    void handlesRefusedWhenUnknownClosedOrForeign()
    {
        Database d;
        d.setDatabaseName(QStringLiteral("H_Test"));
        QVERIFY_THROWS_EXCEPTION(DbError, d.attachHandle(12345));
        // This handle is opened under the name Other, and a database of a different name must
        // refuse it and say whose it is. A handle opened without a name can be attached under a
        // free choice of name, as the next test does.
        const Handle foreign = test::openPgHandle(QStringLiteral("Other"));
        try {
            d.attachHandle(foreign);
            QFAIL("foreign handle accepted");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains(QStringLiteral("Other")));
        }
        closeHandle(foreign);
        const Handle h = test::openPgHandle();
        closeHandle(h);
        QVERIFY_THROWS_EXCEPTION(DbError, d.attachHandle(h));
        // None of the three refused attempts may leave the database half connected.
        QVERIFY(!d.isConnected());
    }

    void attachedHandleIsNeverClosed()
    {
        const Handle h = test::openPgHandle();
        {
            // The inner block destroys the Database before the handle is checked, so neither
            // close() nor the destructor may close a borrowed handle. It stays with the caller,
            // who closes it below.
            Database d;
            d.setDatabaseName(QStringLiteral("Borrow"));
            int afterConnect = 0;
            d.setAfterConnect([&](Database &) { ++afterConnect; });
            d.attachHandle(h);
            QVERIFY(d.isConnected());
            Query q;
            q.setDatabaseName(QStringLiteral("BORROW"));
            q.setSqlText(QStringLiteral("select 1 x"));
            q.open();
            d.close();
            QVERIFY(!q.isActive()); // data sets close with the database
            // Attaching a ready handle does not run the after-connect hook. Only a login made by
            // open() does, as the next test checks.
            QCOMPARE(afterConnect, 0);
        }
        QVERIFY(isHandleOpen(h));
        closeHandle(h);
        QVERIFY(!isHandleOpen(h));
    }

    void loginRunsAfterConnectAndHidesPassword()
    {
        Database d;
        d.setDatabaseName(QStringLiteral("Login"));
        d.setDriverName(QStringLiteral("POSTGRES"));
        int afterConnect = 0;
        d.setAfterConnect([&](Database &) { ++afterConnect; });
        d.open();
        QCOMPARE(afterConnect, 1);
        d.close();

        const QString secret = QStringLiteral("Sup3rS3cret-pw");
        // The settings are replaced while the database is closed, so the next open() logs in with
        // them.
        d.setParams(
            { QStringLiteral("USER NAME=no_such_user_x"), QStringLiteral("PASSWORD=") + secret });
        try {
            d.open();
            QFAIL("login with a wrong user succeeded");
        } catch (const DbError &e) {
            QVERIFY(!e.message().isEmpty());
            // Both message() and what() are checked, since either text can end up in a log or on
            // the screen.
            QVERIFY(!e.message().contains(secret));
            QVERIFY(!QString::fromUtf8(e.what()).contains(secret));
        }
        QCOMPARE(redactSecrets(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + secret),
                 QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ***"));
    }

    void terminatedConnectionGivesClearError()
    {
        test::AttachedDatabase adb;
        Query pid;
        pid.setDatabaseName(QStringLiteral("Data_Base"));
        pid.setSqlText(QStringLiteral("select pg_backend_pid() p"));
        pid.open();
        // The backend's process number is read through the attached connection and the query is
        // closed. The server is then told to end that process, which leaves the client holding a
        // dead connection it has not noticed yet.
        const QString backend = pid.field(0).asString();
        pid.close();
        test::psql(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select 1"));
        try {
            q.open();
            QFAIL("query on a terminated connection succeeded");
        } catch (const DbError &e) {
            // Either wording is accepted, because the text may speak of a lost connection or of a
            // terminated one.
            QVERIFY2(e.message().contains(QStringLiteral("lost"), Qt::CaseInsensitive)
                         || e.message().contains(QStringLiteral("terminat"), Qt::CaseInsensitive),
                     qPrintable(e.message()));
        }
        // A second try fails cleanly too.
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    }

    void dayCounts()
    {
        // Day counts start at 30 December 1899 and carry the time as a fraction of a day: 3:00 is
        // 3/24, or 0.125, and .5 is noon. These fractions are exact in binary, so comparing for
        // equality is sound.
        QCOMPARE(toDayCount(QDateTime(QDate(1899, 12, 30), QTime(3, 0))), 0.125);
        QCOMPARE(fromDayCount(46000.5),
                 QDateTime(QDate(1899, 12, 30).addDays(46000), QTime(12, 0)));
        QCOMPARE(toDayCount(QDate(2026, 12, 15)), 46371.0);
    }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
