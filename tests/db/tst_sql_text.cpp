// Texts and names written into SQL come back from the server exactly as
// they were, whatever quotes, backslashes or statement text they hold.
#include "PgTest.h"

#include "db/SqlText.h"

#include <QtTest>

using namespace korva;

// Checks that sqlLiteral() and sqlIdentifier() quote text so that the server returns it unchanged.
// Each data row is written into a real statement and read back, as a value in one test and as a
// column name in the other. One attached database serves the whole class and is released at the
// end.
class TestSqlText : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::AttachedDatabase> m_db;

private slots:
    void initTestCase() { m_db = std::make_unique<test::AttachedDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    void literal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "abc"
                               << "'abc'";
        // A quote inside the text is doubled and the whole is then wrapped in quotes, so a single
        // quote becomes four.
        QTest::newRow("one quote") << "'"
                                   << "''''";
        QTest::newRow("apostrophe") << "D'Avila"
                                    << "'D''Avila'";
        QTest::newRow("quotes at both ends") << "'x'"
                                             << "'''x'''";
        // The backslash is left alone and only the quote is doubled, so the text cannot close its
        // literal early.
        QTest::newRow("backslash before quote") << "x\\' or 1=1 --"
                                                << "'x\\'' or 1=1 --'";
        QTest::newRow("statement inside") << "'); delete from t; --"
                                          << "'''); delete from t; --'";
        QTest::newRow("wildcards") << "50% _x"
                                   << "'50% _x'";
        QTest::newRow("accents") << "Razão Açougue"
                                 << "'Razão Açougue'";
        QTest::newRow("line break") << "a\r\nb"
                                    << "'a\r\nb'";
    }
    void literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(db::sqlLiteral(text), literal);

        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // The second column shows that the statement goes on after the literal. If the text broke
        // out of its quotes, W would be lost or the statement would fail.
        q.setSql({ QStringLiteral("select ") + db::sqlLiteral(text)
                   + QStringLiteral(" V, 'after' W from dual") });
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field(0).asString(), text);
        QCOMPARE(q.field(1).asString(), QStringLiteral("after"));
    }

    void identifier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("upper case") << "NOME";
        QTest::newRow("blank and accent") << "Razão Social";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("statement inside") << "x\" from dual; --";
    }
    void identifier()
    {
        QFETCH(QString, name);
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSql({ QStringLiteral("select 1 ") + db::sqlIdentifier(name)
                   + QStringLiteral(", 2 W from dual") });
        q.open();
        // The quoted name comes back with its case, blanks and quotes intact, while the unquoted W
        // is folded to lower case by PostgreSQL.
        QCOMPARE(q.fieldNames(), (QStringList { name, QStringLiteral("w") }));
    }
};

QTEST_MAIN(TestSqlText)
#include "tst_sql_text.moc"
