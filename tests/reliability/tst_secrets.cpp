// The module's login password and role password never show: not in an error
// text, a message box, the error dialog (its copied technical text
// included), a log line of ours or of the process's stderr, what a statement
// observer sees, or the statements the server logs. Runs the module's own
// login against a cluster of the test's own that checks passwords.
#include "ErrorDialogs.h"
#include "ScratchCluster.h"

#include "datamodule/SharedQueries.h"
#include "datamodule/U_Datamodule_Library.h"
#include "forms/dialogs/U_Erro.h"
#include "lifecycle/Lifecycle.h"

#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace korva;

namespace {

const QString kLoginPassword = QStringLiteral("Login-Right-3141");

// Everything the process says while a capture lives.
QStringList *g_logLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_logLines)
        *g_logLines << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Log lines (qDebug, qWarning, ...), stderr and statement-observer events.
class Capture
{
public:
    QStringList lines;

    Capture()
    {
        g_logLines = &lines;
        g_previousHandler = qInstallMessageHandler(captureMessage);
        m_observer = db::addStatementObserver([this](const db::StatementEvent &e) {
            lines << e.builtText << e.error;
            for (const db::RunStatement &s : e.runStatements)
                lines << s.text;
            for (const auto &p : e.params)
                lines << p.first + QLatin1Char('=') + p.second;
        });
        m_stderrFile.open();
        std::fflush(stderr);
        m_savedStderr = dup(STDERR_FILENO);
        dup2(m_stderrFile.handle(), STDERR_FILENO);
    }

    ~Capture() { finish(); }

    // Stops capturing; stderr's text joins the lines (and is shown again).
    void finish()
    {
        if (m_savedStderr < 0)
            return;
        std::fflush(stderr);
        dup2(m_savedStderr, STDERR_FILENO);
        close(m_savedStderr);
        m_savedStderr = -1;
        db::removeStatementObserver(m_observer);
        qInstallMessageHandler(g_previousHandler);
        g_logLines = nullptr;
        QFile f(m_stderrFile.fileName());
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray err = f.readAll();
            std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
            lines << QString::fromLocal8Bit(err);
        }
    }

private:
    QTemporaryFile m_stderrFile;
    int m_savedStderr = -1;
    int m_observer = 0;
};

} // namespace

class TestSecrets : public QObject
{
    Q_OBJECT
    test::ScratchCluster m_pg;

    QString fileText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        if (!test::ScratchCluster::serverInstalled())
            QSKIP("PostgreSQL 15 server programs are not installed");
        QString error;
        QVERIFY2(m_pg.init(&error), qPrintable(error));
        QVERIFY2(m_pg.loadSchema(&error), qPrintable(error));
        // Passwords checked for every login but the superuser's; every
        // statement the server receives is logged.
        QVERIFY2(
            m_pg.psql(QStringLiteral("alter role \"%1\" password '%2'")
                          .arg(QString::fromLatin1(test::ScratchCluster::kUser), kLoginPassword),
                      &error),
            qPrintable(error));
        QVERIFY2(m_pg.psql(QStringLiteral("alter system set log_statement = 'all'"), &error),
                 qPrintable(error));
        QVERIFY2(m_pg.setHba({ QStringLiteral("local all postgres trust"),
                               QStringLiteral("local all all scram-sha-256") },
                             &error),
                 qPrintable(error));
        // The reload has taken effect once a login without password fails.
        QVERIFY(QTest::qWaitFor(
            [&] {
                try {
                    db::closeHandle(db::openHandle(QStringLiteral("POSTGRES"), m_pg.params()));
                    return false;
                } catch (const std::exception &) {
                    return true;
                }
            },
            10000));
    }

    void cleanupTestCase() { m_pg.stop(); }

    void cleanup()
    {
        if (module::isModuleInitialized())
            module::LibExit();
        for (const char *v :
             { "KORVA_SETTINGS", "KORVA_DB_DRIVER", "KORVA_DB_SERVER", "KORVA_DB_USER",
               "KORVA_DB_PASSWORD", "KORVA_ROLE_NAME", "KORVA_ROLE_PASSWORD" })
            qunsetenv(v);
    }

    // The module logs in by itself (the host has handed it no connection)
    // when the report window opens and when one of its handlers queries.
    void secretsStayHidden_data()
    {
        QTest::addColumn<QString>("loginPassword");
        QTest::addColumn<QString>("rolePassword");
        QTest::addColumn<QString>("failure"); // part of the error; empty: none
        QTest::newRow("wrong login password")
            << QStringLiteral("Wrong Login-2718") << QStringLiteral("Role-Secret-1618")
            << QStringLiteral("password authentication failed");
        QTest::newRow("role password refused")
            << kLoginPassword << QStringLiteral("Role\"Secret-1618")
            << QStringLiteral("role password is not valid");
        QTest::newRow("role statement run")
            << kLoginPassword << QStringLiteral("Role Secret 1618") << QString();
    }
    void secretsStayHidden()
    {
        QFETCH(QString, loginPassword);
        QFETCH(QString, rolePassword);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        qputenv("KORVA_SETTINGS", dir.filePath(QStringLiteral("none.ini")).toLocal8Bit());
        qputenv("KORVA_DB_DRIVER", "POSTGRES");
        qputenv("KORVA_DB_SERVER",
                QStringLiteral("host=%1 port=%2 dbname=%3")
                    .arg(m_pg.socketDir(), m_pg.port(),
                         QString::fromLatin1(test::ScratchCluster::kDatabase))
                    .toLocal8Bit());
        qputenv("KORVA_DB_USER", test::ScratchCluster::kUser);
        qputenv("KORVA_DB_PASSWORD", loginPassword.toLocal8Bit());
        qputenv("KORVA_ROLE_NAME", "KORVA_USER");
        qputenv("KORVA_ROLE_PASSWORD", rolePassword.toLocal8Bit());
        const qint64 logStart = QFileInfo(m_pg.logFile()).size();

        QStringList seen; // every text a user, a log or an observer got
        ui::MessageSink sink;
        test::ErrorDialogs dialogs(test::ErrorDialogs::CopyTechnical);
        Capture capture;
        module::LibInit();
        // What DBSync would do: the module's windows report to the error dialog.
        module::ModuleApplication->setExceptionHandler(module::errorDialogHandler());
        try {
            module::Ex_F_RRelacaoProdutosRecepcionados(false);
        } catch (const std::exception &e) {
            seen << QString::fromUtf8(e.what());
        }
        const bool handled = ui::guarded(nullptr, [] { ServerDateTime(); });
        module::LibExit();
        capture.finish();

        seen << capture.lines << dialogs.shown << dialogs.technical;
        for (const ui::MessageSink::Entry &e : sink.entries())
            seen << e.title << e.text;
        const QString all = seen.join(QLatin1Char('\n'));
        if (failure.isEmpty()) {
            QVERIFY2(handled, qPrintable(all));
            QVERIFY2(all.contains(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY")),
                     qPrintable(all)); // the observer saw the role statement
        } else {
            QVERIFY(!handled);
            QVERIFY2(all.contains(failure), qPrintable(all));
            QVERIFY2(!dialogs.shown.isEmpty() && dialogs.technical.size() >= 2,
                     qPrintable(all)); // the error dialog showed it
        }
        QVERIFY(QFileInfo::exists(m_pg.logFile()));
        const QString serverLog = fileText(m_pg.logFile()).mid(int(logStart));
        for (const QString &secret : { loginPassword, loginPassword.section(QLatin1Char(' '), 1),
                                       rolePassword, rolePassword.section(QLatin1Char('"'), 1),
                                       rolePassword.section(QLatin1Char(' '), 1) }) {
            if (secret.isEmpty())
                continue;
            QVERIFY2(!all.contains(secret), qPrintable(secret + QStringLiteral(" in:\n") + all));
            QVERIFY2(!serverLog.contains(secret),
                     qPrintable(secret + QStringLiteral(" in the server log:\n") + serverLog));
        }
    }
};

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
