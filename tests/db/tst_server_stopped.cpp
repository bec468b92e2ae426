// A database server that goes away under an open connection: clear errors,
// no crash. Runs a throwaway PostgreSQL cluster of its own, never the shared one.
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace korva::db;

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin");

// Runs a server program as the postgres user when we are root (initdb and
// the server refuse to run as root).
bool runAsServerUser(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList { QStringLiteral("-u"), QStringLiteral("postgres"),
                              QStringLiteral("--"), kBin + QLatin1Char('/') + program }
                    + args);
    else
        p.start(kBin + QLatin1Char('/') + program, args);
    const bool ok
        = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}
} // namespace

class TestServerStopped : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kBin + QStringLiteral("/initdb")))
            QSKIP("PostgreSQL 15 server programs are not installed");
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path() + QStringLiteral("/data");
        m_socket = m_dir.path() + QStringLiteral("/run");
        QDir().mkpath(m_socket);
        if (geteuid() == 0) {
            QVERIFY(QProcess::execute(
                        QStringLiteral("chown"),
                        { QStringLiteral("-R"), QStringLiteral("postgres:postgres"), m_dir.path() })
                    == 0);
            QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther);
        }
        QString out;
        QVERIFY2(runAsServerUser(QStringLiteral("initdb"),
                                 { QStringLiteral("-D"), m_data, QStringLiteral("-U"),
                                   QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                                   QStringLiteral("-E"), QStringLiteral("UTF8") },
                                 &out),
                 qPrintable(out));
        m_port = QString::number(45000 + getpid() % 10000);
        const QString options = QStringLiteral("-c listen_addresses='' -c port=%1 "
                                               "-c unix_socket_directories='%2' -c fsync=off")
                                    .arg(m_port, m_socket);
        QVERIFY2(runAsServerUser(QStringLiteral("pg_ctl"),
                                 { QStringLiteral("-D"), m_data, QStringLiteral("-o"), options,
                                   QStringLiteral("-l"), m_dir.path() + QStringLiteral("/log"),
                                   QStringLiteral("-w"), QStringLiteral("start") },
                                 &out),
                 qPrintable(out));
        m_running = true;
    }

    void cleanupTestCase() { stopServer(); }

    void queriesFailCleanlyAfterTheServerStops()
    {
        const QStringList params
            = { QStringLiteral("HOST=") + m_socket, QStringLiteral("PORT=") + m_port,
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
        q.close();

        stopServer();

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
        db.close();
        closeHandle(handle);
    }

private:
    void stopServer()
    {
        if (!m_running)
            return;
        m_running = false;
        runAsServerUser(QStringLiteral("pg_ctl"),
                        { QStringLiteral("-D"), m_data, QStringLiteral("-m"),
                          QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop") });
    }

    QTemporaryDir m_dir;
    QString m_data, m_socket, m_port;
    bool m_running = false;
};

QTEST_GUILESS_MAIN(TestServerStopped)
#include "tst_server_stopped.moc"
