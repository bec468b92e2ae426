// Batch runs never wait for a person: korva-report whose DBSync or report
// query fails (its login lacks one right) ends with exit status 1 and the
// database's message for the user on stderr, within seconds, without a window
// and with the module released.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kRole = QStringLiteral("korva_batch_limitado");
const QString kSchemas
    = QStringLiteral("korva, korva_fis, korva_ven, korva_mat, compat, pkg_korva, "
                     "pkg_erro, pkg_inconsistencia_contabil");

// psql as the cluster's superuser (roles and grants).
void adminSql(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("psql"),
            { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
              QStringLiteral("-c"), sql });
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

} // namespace

class TestBatchErrors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        adminSql(QStringLiteral(
                     "do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') "
                     "then create role %1 login; end if; end $$")
                     .arg(kRole));
    }

    void failureEndsTheRun_data()
    {
        QTest::addColumn<QString>("revoke");
        QTest::newRow("hand-off fails") << QStringLiteral("delete on korva.korva_session");
        QTest::newRow("report query fails")
            << QStringLiteral("select on korva_ven.item_recepcao_produto");
    }
    void failureEndsTheRun()
    {
        QFETCH(QString, revoke);
        // Everything the batch touches but one right.
        adminSql(QStringLiteral("grant usage on schema %1 to %2; "
                                "grant select, insert, delete on all tables in schema %1 to %2; "
                                "revoke %3 from %2")
                     .arg(kSchemas, kRole, revoke));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        QProcess p;
        p.setProgram(qEnvironmentVariable("KORVA_BINARY_DIR")
                     + QStringLiteral("/bin/korva-report"));
        p.setArguments({ QStringLiteral("received-products"), QStringLiteral("--company"),
                         QStringLiteral("1"), QStringLiteral("--from"),
                         QStringLiteral("01/01/2026"), QStringLiteral("--to"),
                         QStringLiteral("28/02/2026"), QStringLiteral("--db"),
                         QStringLiteral("user=%1").arg(kRole), QStringLiteral("--pdf"), pdf });
        QElapsedTimer clock;
        clock.start();
        p.start();
        const bool finished = p.waitForFinished(60000);
        if (!finished)
            p.kill();
        QVERIFY2(finished, "korva-report waits for something");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // The database's own message for a missing right, in Portuguese (the
        // default language); the server's English text stays out.
        QVERIFY2(err.contains(QStringLiteral("Usuário sem permissão")), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("permission denied")), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    void cleanupTestCase()
    {
        const QString schemas = kSchemas;
        adminSql(QStringLiteral("revoke all on all tables in schema %1 from %2; "
                                "revoke usage on schema %1 from %2; drop role if exists %2")
                     .arg(schemas, kRole));
    }
};

QTEST_GUILESS_MAIN(TestBatchErrors)
#include "tst_batch_errors.moc"
