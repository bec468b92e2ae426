// Every message that leaves the module is in the module's language: one
// failure of each kind, in each language, through korva-report and through
// the C-safe face (loaded with dlopen). What the user reads has no English
// word in Portuguese or Spanish and names nothing internal. The error
// dialog's side of the same table is in tests/forms/tst_error_dialog.cpp.
#include "CFace.h"
#include "HandOff.h"
#include "ModuleLoader.h"
#include "PgTest.h"
#include "UserLanguage.h"

#include "korva_module.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace korva;

namespace {

// A failure kind: the connection it needs, the period and the output file.
struct Failure
{
    QString conninfo; // extra libpq settings
    QByteArray from = "01/01/2026";
    QByteArray to = "28/02/2026";
    QString pdf; // empty: a file in a scratch folder
    int status = 1;
    int idleMs = 0; // wait this long after binding (the server ends idle sessions)
};

Failure failure(const QString &kind)
{
    Failure f;
    if (kind == QLatin1String("unwritable file")) {
        f.pdf = QStringLiteral("/proc/relatorio.pdf");
    } else if (kind == QLatin1String("lost connection")) {
        f.conninfo = QStringLiteral("options='-c idle_session_timeout=300'");
        f.idleMs = 900;
    } else if (kind == QLatin1String("database error")) {
        // The server refuses the report's statements (their routines are not found).
        f.conninfo = QStringLiteral("options='-c search_path=nowhere'");
    } else if (kind == QLatin1String("no data")) {
        f.from = "01/01/2020";
        f.to = "02/01/2020";
        f.status = 3;
    } else if (kind == QLatin1String("bad period")) {
        f.from = "02/03/2026";
        f.to = "01/03/2026";
        f.status = 2;
    }
    return f;
}

} // namespace

class TestMessagesLanguage : public QObject
{
    Q_OBJECT

    host::ModuleLoader m_module;
    test::CFace m_c;

private slots:
    void initTestCase()
    {
        m_module.load();
        m_c.resolve(m_module);
    }
    void cleanupTestCase() { m_module.unload(); }

    void failuresReadInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("path");
        for (const char *kind :
             { "unwritable file", "lost connection", "database error", "no data", "bad period" })
            for (int language = 1; language <= 3; ++language)
                for (const char *path : { "batch", "C face" })
                    QTest::addRow("%s, language %d, %s", kind, language, path)
                        << QString::fromLatin1(kind) << language << QString::fromLatin1(path);
    }
    void failuresReadInTheUsersLanguage()
    {
        QFETCH(QString, kind);
        QFETCH(int, language);
        QFETCH(QString, path);
        const Failure f = failure(kind);
        QTemporaryDir dir;
        const QString pdf = f.pdf.isEmpty() ? dir.filePath(QStringLiteral("out.pdf")) : f.pdf;

        int status = -1;
        QString shown;
        if (path == QLatin1String("batch")) {
            QStringList args { QStringLiteral("received-products"),
                               QStringLiteral("--company"),
                               QStringLiteral("1"),
                               QStringLiteral("--from"),
                               QString::fromLatin1(f.from),
                               QStringLiteral("--to"),
                               QString::fromLatin1(f.to),
                               QStringLiteral("--language"),
                               QString::number(language),
                               QStringLiteral("--pdf"),
                               pdf };
            // korva-report never waits between its statements long enough
            // for the C face's timeout: the server ends it after any pause.
            if (kind == QLatin1String("lost connection"))
                args << QStringLiteral("--db")
                     << QStringLiteral("options='-c idle_session_timeout=1'");
            else if (!f.conninfo.isEmpty())
                args << QStringLiteral("--db") << f.conninfo;
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
            env.remove(QStringLiteral("LC_ALL"));
            env.remove(QStringLiteral("LC_MESSAGES"));
            p.setProcessEnvironment(env);
            p.start(qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/bin/korva-report"),
                    args);
            QVERIFY(p.waitForFinished(120000));
            status = p.exitCode();
            // What korva-report says; Qt's own start-up notes are not ours.
            for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split('\n'))
                if (line.startsWith(QLatin1String("korva-report: ")))
                    shown += line.mid(14) + QLatin1Char('\n');
        } else {
            QStringList params;
            if (!f.conninfo.isEmpty())
                params << QStringLiteral("SERVER NAME=") + f.conninfo;
            const db::Handle h = db::openHandle(QStringLiteral("POSTGRES"), params);
            host::writeHandOff(h, { { QStringLiteral("LANGUAGE"), QString::number(language) } });
            const int32_t bound = m_c.dbSync(0, h, 0);
            if (bound != KORVA_OK) {
                status = bound;
                shown = QString::fromUtf8(m_c.lastError());
            } else {
                if (f.idleMs)
                    QThread::msleep(f.idleMs);
                const QByteArray file = QFile::encodeName(pdf);
                status = m_c.batch(1, f.from.constData(), f.to.constData(), "T", 0,
                                   file.constData(), nullptr);
                shown = QString::fromUtf8(m_c.lastError());
            }
            db::closeHandle(h);
        }
        QVERIFY2(status == f.status,
                 qPrintable(QStringLiteral("status %1: %2").arg(status).arg(shown)));
        const QString faults = test::languageFaults(shown, language);
        QVERIFY2(faults.isEmpty(), qPrintable(shown + QStringLiteral(" -- ") + faults));
        QVERIFY(dir.isValid() && QDir(dir.path()).isEmpty());
    }
};

QTEST_MAIN(TestMessagesLanguage)
#include "tst_messages_language.moc"
