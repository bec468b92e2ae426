// The compatibility schema on PostgreSQL: Oracle's answers to the functions
// and operators the module's statements use, sent through the layer.
#include "PgTest.h"
#include "datamodule/RuntimeNames.h"
#include "db/DbError.h"

#include <QtTest>

using namespace korva;
using namespace korva::db;

// Checks one SQL expression at a time through Query on PostgreSQL and compares the text that comes
// back with Oracle's answer. Each row of expressions_data supplies an expression and its expected
// text, and expressions() pastes that expression into a fixed query yielding one row. The runtime
// names have to be handed over first, which initTestCase does once before the other slots run. A
// separate slot calls two stored routines through the same layer.
class TestCompat : public QObject
{
    Q_OBJECT
private slots:
    // The system's packages and routines, as the module hands them over at load.
    void initTestCase() { korva::module::handNamesToRuntime(); }

    void expressions_data()
    {
        QTest::addColumn<QString>("expression");
        // A real empty string would not match this marker, so a row can tell NULL from empty text.
        QTest::addColumn<QString>("expected"); // "<null>" for NULL

        // TO_CHAR with Oracle's number format: sign position, overflow to '#'.
        QTest::newRow("to_char 1 '09'") << "to_char(1, '09')"
                                        << " 01";
        // The mask has two digits, but the result has three characters because a position is kept
        // for the sign, blank when positive.
        QTest::newRow("to_char 99 '09'") << "to_char(99::numeric, '09')"
                                         << " 99";
        // 100 needs three digits and the mask has two, so the whole width is filled: two digits
        // plus the sign position give three '#'.
        QTest::newRow("to_char 100 '09'") << "to_char(100, '09')"
                                          << "###";
        QTest::newRow("to_char -5 '09'") << "to_char(-5, '09')"
                                         << "-05";
        // Three mask digits plus the sign position give four '#'; the cast selects the bigint
        // variant.
        QTest::newRow("to_char bigint overflow") << "to_char(12345::bigint, '999')"
                                                 << "####";
        // Without a format the zeros that come from the scale are dropped, so 1.500 reads 1.5.
        QTest::newRow("to_char number") << "to_char(1.500::numeric(14,3))"
                                        << "1.5";
        QTest::newRow("to_char fraction") << "to_char(0.25)"
                                          << ".25";
        QTest::newRow("to_char text") << "to_char('abc')"
                                      << "abc";
        QTest::newRow("to_char date") << "to_char(timestamp '2026-02-03 10:00')"
                                      << "03/02/2026";
        QTest::newRow("to_char date format")
            << "to_char(timestamp '2026-02-03 10:00', 'dd/mm/YYYY')"
            << "03/02/2026";

        // Concatenation ignores NULL; an empty result is NULL.
        QTest::newRow("concat null left") << "null || 'b'"
                                          << "b";
        QTest::newRow("concat null right") << "'a' || null"
                                           << "a";
        QTest::newRow("concat null both") << "null::text || null"
                                          << "<null>";
        QTest::newRow("concat number") << "e.codigo_empresa || ' - ' || e.razao_social"
                                       << "1 - KORVA ALIMENTOS LTDA";
        // logotipo_texto is the NULL column that the subquery in expressions() adds, so only the
        // two brackets remain.
        QTest::newRow("concat null column") << "'<' || e.logotipo_texto || '>'"
                                            << "<>";
        // Counts the rows of the group, which holds the single company row.
        QTest::newRow("concat integer") << "count(*) || ' linhas'"
                                        << "1 linhas";
        QTest::newRow("concat scaled number") << "2.50::numeric(14,3) || ''"
                                              << "2.5";
        QTest::newRow("concat date") << "timestamp '2026-01-05' || ' a '"
                                     << "05/01/2026 a ";

        // DECODE: NULL matches NULL; text, numbers and mixed; default or NULL.
        QTest::newRow("decode text") << "decode('X', 'E', 'um', 'X', 'dois', 'outro')"
                                     << "dois";
        QTest::newRow("decode default") << "decode('Z', 'E', 'um', 'outro')"
                                        << "outro";
        QTest::newRow("decode no default") << "decode('Z', 'E', 'um')"
                                           << "<null>";
        QTest::newRow("decode null matches null") << "decode(null::text, null, 'nulo', 'outro')"
                                                  << "nulo";
        // The first argument matches 0, so the result is the company's code, 1, and not the
        // default 0.
        QTest::newRow("decode number zero") << "decode(0::numeric, 0, e.codigo_empresa, 0::numeric)"
                                            << "1";
        QTest::newRow("decode number other")
            << "decode(7::numeric, 0, e.codigo_empresa, 7::numeric)"
            << "7";
        QTest::newRow("decode number to text") << "decode(2::numeric, 1, 'um', 2, 'dois')"
                                               << "dois";
        // 'X' misses 'T', so the inner decode is evaluated as the default; text and varchar
        // arguments are mixed on purpose.
        QTest::newRow("decode nested")
            << "decode('X'::text, 'T', 'Todos', decode('E'::varchar, 'E', 'Transf', 'C', 'Compra'))"
            << "Transf";
        // Only the last pair matches, so the call depends on all 32 arguments being accepted: the
        // value, fifteen pairs and the default.
        QTest::newRow("decode fifteen pairs")
            << "decode(15, 1,'a',2,'b',3,'c',4,'d',5,'e',6,'f',7,'g',8,'h',9,'i',10,'j',11,'k',"
               "12,'l',13,'m',14,'n',15,'o','z')"
            << "o";

        // UPPER/LOWER and LIKE over numbers and dates (session date format).
        QTest::newRow("upper number") << "upper(12.50::numeric)"
                                      << "12.5";
        QTest::newRow("lower date") << "lower(timestamp '2026-02-01')"
                                    << "01/02/2026";
        QTest::newRow("like number") << "case when 123::numeric like '12%' then 'y' else 'n' end"
                                     << "y";
        QTest::newRow("not like number")
            << "case when 123::numeric not like '9%' then 'y' else 'n' end"
            << "y";
        QTest::newRow("like date")
            << "case when timestamp '2026-02-01' like '%01/02%' then 'y' else 'n' end"
            << "y";
        // C++ turns each double backslash into one. PostgreSQL's LIKE normally takes a backslash
        // as its escape, and the pattern would then match 'ab'; here it has to match itself.
        QTest::newRow("like backslash literal")
            << "case when 'a\\b' like 'a\\b' then 'y' else 'n' end"
            << "y";
        QTest::newRow("empty string equals nothing") << "case when '' = '' then 'y' else 'n' end"
                                                     << "n";
        // Read month first, the same text would give 2026-03-02.
        QTest::newRow("date text in DMY")
            << "to_char(cast('03/02/2026' as timestamp), 'YYYY-MM-DD')"
            << "2026-02-03";
        QTest::newRow("nvl") << "nvl(null::numeric, 3)"
                             << "3";
        QTest::newRow("trunc date") << "to_char(trunc(timestamp '2026-02-03 10:20'), 'HH24:MI')"
                                    << "00:00";
        QTest::newRow("user") << "to_char(trim(user))"
                              << "KORVA_APP";
    }

    void expressions()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // Grouping by all three columns lets an expression use them next to count(*). An
        // expression may only use these columns or aggregates. The filter on company 1 keeps the
        // result to one row.
        q.setSqlText(QStringLiteral("select %1 v from (select e.*, cast(null as varchar(10)) "
                                    "logotipo_texto from korva_fis.empresa e where "
                                    "e.codigo_empresa = 1) e group by e.codigo_empresa, "
                                    "e.razao_social, e.logotipo_texto")
                         .arg(expression));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        const Field f = q.field(0);
        QCOMPARE(f.isNull() ? QStringLiteral("<null>") : f.asString(), expected);
    }

    // Stand-in routines: the current company and error messages.
    void routines()
    {
        test::AttachedDatabase adb;
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select KORVA.PERMISSAO_EMPRESA(100) p, "
                                    "korva.pkg_erro.mensagem_erro('') m from dual"));
        q.open();
        // The company number is compared exactly, while the message only has to contain some text,
        // so its wording can change.
        QCOMPARE(q.field(0).asInt32(), 1);
        QVERIFY(!q.field(1).asString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCompat)
#include "tst_compat_schema.moc"
