// Session settings the statement texts rely on. Search words go into SQL as
// quoted literals with inner quotes doubled, which is safe only while
// standard_conforming_strings is on: the driver keeps it on for every
// session, whatever the server's default or an earlier statement set.
#include "PgTest.h"

#include "lookup/LookupStatement.h"

#include <QtTest>

using namespace korva;

namespace {

QString scalar(db::Query &q, const QString &sql)
{
    q.setSql({ sql });
    q.open();
    const QString v = q.field(0).asString();
    q.close();
    return v;
}

} // namespace

class TestSessionSettings : public QObject
{
    Q_OBJECT
private slots:
    void searchWordStaysAValue_data()
    {
        QTest::addColumn<QString>("serverName"); // extra connection settings
        QTest::addColumn<bool>("turnOffInSession");
        QTest::newRow("turned off by a statement") << QString() << true;
        QTest::newRow("off for the connection")
            << QStringLiteral("options='-c standard_conforming_strings=off'") << false;
    }
    void searchWordStaysAValue()
    {
        QFETCH(QString, serverName);
        QFETCH(bool, turnOffInSession);
        const db::Handle h = db::openHandle(
            QStringLiteral("POSTGRES"),
            serverName.isEmpty() ? QStringList()
                                 : QStringList { QStringLiteral("SERVER NAME=") + serverName });
        db::Database base;
        base.setDatabaseName(QStringLiteral("Data_Base"));
        base.attachHandle(h);
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSql({ QStringLiteral("create temp table palavra (nome text)") });
        q.execSql();
        q.setSql({ QStringLiteral("insert into palavra values ('ana'), ('bia'), ('x')") });
        q.execSql();
        if (turnOffInSession) {
            q.setSql({ QStringLiteral("set standard_conforming_strings = off") });
            q.execSql();
        }

        // The word of a lookup search, as the lookups put it into the text.
        const QString word = QStringLiteral("x\\' or 1=1 --");
        const QString where = lookup::whereLine(QStringLiteral("nome"), word,
                                                lookup::CaseOption::Identical, QStringLiteral("="));
        q.setSql({ QStringLiteral("select count(*) from palavra"), where });
        q.open();
        QCOMPARE(q.field(0).asFloat(), 0.0);
        q.close();
        q.setSql({ QStringLiteral("delete from palavra"), where });
        q.execSql();
        QCOMPARE(scalar(q, QStringLiteral("select count(*) from palavra")), QStringLiteral("3"));
        QCOMPARE(scalar(q, QStringLiteral("show standard_conforming_strings")),
                 QStringLiteral("on"));

        base.close();
        db::closeHandle(h);
    }

    // The database itself has it on, for sessions that never pass the driver.
    void databaseSetting()
    {
        QCOMPARE(
            test::psql(QStringLiteral("select setconfig::text from pg_db_role_setting s "
                                      "join pg_database d on d.oid = s.setdatabase "
                                      "where d.datname = current_database() and s.setrole = 0"))
                .contains(QLatin1String("standard_conforming_strings=on")),
            true);
    }
};

QTEST_MAIN(TestSessionSettings)
#include "tst_session_settings.moc"
