// korva-report's output files under faults, as a user or a scheduler runs it:
// killed (SIGKILL, SIGTERM) during the query, while the file is written and
// just before it replaces the old one; on a full disk; and aimed at a
// symbolic link that another user planted in a sticky folder. The old file
// keeps its checksum, no partial file bears its name, and the next run cleans
// what a killed one left.
//
// Kill points: the query is held on a table lock taken through psql; the
// others come from the KORVA_OUTPUT_STALL hook of the output files.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray checksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool isLeftover(const QString &name)
{
    static const QRegularExpression re(QStringLiteral(R"(^\..+\.korva-[0-9A-Za-z]{6}\.tmp$)"));
    return re.match(name).hasMatch();
}

// pdf, pdf-qt (Qt's PDF engine) or xlsx.
QString extension(const QString &format)
{
    return format.left(format.indexOf(QLatin1Char('-')));
}

QString psqlOut(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("psql"), { QStringLiteral("-XqtA"), QStringLiteral("-c"), sql });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The batch report in a child process; language 1 unless told.
class Batch
{
public:
    Batch(const QString &format, const QString &target,
          const QString &language = QStringLiteral("1"), const QString &stall = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        if (!stall.isEmpty())
            env.insert(QStringLiteral("KORVA_OUTPUT_STALL"), stall);
        if (format == QLatin1String("pdf-qt")) // Qt's PDF engine
            env.insert(QStringLiteral("KORVA_PDF_QT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(
            qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/bin/korva-report"),
            { QStringLiteral("received-products"), QStringLiteral("--company"), QStringLiteral("1"),
              QStringLiteral("--from"), QStringLiteral("01/01/2026"), QStringLiteral("--to"),
              QStringLiteral("31/12/2026"), QStringLiteral("--language"), language,
              QStringLiteral("--") + extension(format), target });
    }
    ~Batch()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    int finish()
    {
        if (!process.waitForFinished(180000))
            return -1;
        err += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    bool said(const QByteArray &text)
    {
        err += process.readAllStandardError();
        return err.contains(text);
    }
    QProcess process;
    QByteArray err;
};

// A transaction that holds a table of the report's query.
class TableLock
{
public:
    TableLock()
    {
        holder.start(QStringLiteral("psql"), { QStringLiteral("-Xq") });
        holder.write("BEGIN; LOCK TABLE korva_ven.recepcao_produto IN ACCESS EXCLUSIVE MODE;\n");
        holder.waitForStarted();
    }
    ~TableLock()
    {
        holder.kill();
        holder.waitForFinished();
    }
    static bool held()
    {
        return psqlOut(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON "
                                      "c.oid = l.relation WHERE c.relname = 'recepcao_produto' "
                                      "AND l.mode = 'AccessExclusiveLock' AND l.granted"))
                   .toInt()
            > 0;
    }
    QProcess holder;
};

bool waitingOnLock()
{
    return psqlOut(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")).toInt() > 0;
}

} // namespace

class TestOutputFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QHash<QString, QString> m_old; // format -> a good file of an earlier run (in English)

    // The old file in a folder of its own.
    QString placeOld(const QString &folder, const QString &format)
    {
        const QString target = folder + QStringLiteral("/out.") + extension(format);
        QFile::remove(target);
        if (!QFile::copy(m_old.value(extension(format)), target))
            return {};
        return target;
    }

    // The file is whole: the PDF's text reads, the workbook opens.
    static bool readable(const QString &format, const QString &path)
    {
        QProcess p;
        const bool pdf = format.startsWith(QLatin1String("pdf"));
        if (pdf)
            p.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
        else
            p.start(QStringLiteral("python3"),
                    { QStringLiteral("-c"),
                      QStringLiteral("import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                     "sys.exit(1 if z.testzip() else 0)"),
                      path });
        return p.waitForFinished(60000) && p.exitCode() == 0
            && (!pdf || p.readAllStandardOutput().contains("Peso"));
    }

private slots:
    void initTestCase()
    {
        for (const QString &format : { QStringLiteral("pdf"), QStringLiteral("xlsx") }) {
            const QString path = m_dir.filePath(QStringLiteral("old.") + format);
            Batch batch(format, path, QStringLiteral("3"));
            QVERIFY2(batch.finish() == 0, batch.err.constData());
            QVERIFY(readable(format, path));
            m_old.insert(format, path);
        }
    }

    void killPoints_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("signal");
        for (const char *format : { "pdf", "pdf-qt", "xlsx" })
            for (const char *point : { "query", "write", "rename" })
                for (int sig : { SIGKILL, SIGTERM })
                    if (std::strcmp(format, "pdf-qt") || std::strcmp(point, "write"))
                        QTest::addRow("%s, %s, %s", format, point, sig == SIGKILL ? "KILL" : "TERM")
                            << QString::fromLatin1(format) << QString::fromLatin1(point) << sig;
    }
    void killPoints()
    {
        QFETCH(QString, format);
        QFETCH(QString, point);
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString target = placeOld(dir.path(), format);
        QVERIFY(!target.isEmpty());
        const QByteArray before = checksum(target);
        {
            std::unique_ptr<TableLock> lock;
            if (point == QLatin1String("query")) {
                lock = std::make_unique<TableLock>();
                QTRY_VERIFY_WITH_TIMEOUT(lock->held(), 30000);
            }
            Batch batch(format, target, QStringLiteral("1"),
                        point == QLatin1String("query") ? QString() : point);
            QVERIFY(batch.process.waitForStarted());
            if (lock)
                QTRY_VERIFY_WITH_TIMEOUT(waitingOnLock(), 60000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(batch.said("output stalled at " + point.toLatin1()),
                                         120000);
            ::kill(pid_t(batch.process.processId()), signal);
            QVERIFY(batch.process.waitForFinished(30000));
            QCOMPARE(batch.process.exitStatus(), QProcess::CrashExit);
        }
        QCOMPARE(checksum(target), before);
        QStringList left = entries(dir.path());
        const QString name = QStringLiteral("out.") + extension(format);
        left.removeOne(name);
        for (const QString &entry : left)
            QVERIFY2(isLeftover(entry), qPrintable(entry));
        // The hidden file was there when the run was killed after opening it.
        QCOMPARE(left.size(), point == QLatin1String("query") ? 0 : 1);

        Batch next(format, target);
        QVERIFY2(next.finish() == 0, next.err.constData());
        QCOMPARE(entries(dir.path()), QStringList { name });
        QVERIFY(checksum(target) != before);
        QVERIFY(readable(format, target));
    }

    // A disk too full for the new file: the run fails, the old file stays.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : { "pdf", "pdf-qt", "xlsx" })
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void fullDisk()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                      QStringLiteral("size=2m"), QStringLiteral("tmpfs"), dir.path() });
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (needs root and "
                                            "the right to mount): %1")
                                 .arg(QString::fromLocal8Bit(mount.readAllStandardError()))));
        struct Unmount
        {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), { path }); }
        } unmount { dir.path() };

        const QString target = placeOld(dir.path(), format);
        QVERIFY(!target.isEmpty());
        const QByteArray before = checksum(target);
        {
            // Fill what is left of the disk.
            QFile filler(dir.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) { }
        }
        Batch batch(format, target);
        QCOMPARE(batch.finish(), 1);
        QVERIFY2(batch.err.contains(target.toUtf8()), batch.err.constData());
        QCOMPARE(checksum(target), before);
        QCOMPARE(
            entries(dir.path()),
            (QStringList { QStringLiteral("filler"), QStringLiteral("out.") + extension(format) }));

        // With room again the same run writes the file.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("filler"))));
        Batch again(format, target);
        QVERIFY2(again.finish() == 0, again.err.constData());
        QVERIFY(readable(format, target));
    }

    // As root: a link another user planted in a sticky folder (as the target
    // or as a folder on the way) is not written through, and the user is told;
    // the caller's own link is followed and stays a link.
    void symbolicLinks_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("link"); // planted, planted folder, own
        for (const char *format : { "pdf", "xlsx" })
            for (const char *link : { "planted", "planted folder", "own" })
                QTest::addRow("%s, %s", format, link)
                    << QString::fromLatin1(format) << QString::fromLatin1(link);
    }
    void symbolicLinks()
    {
        QFETCH(QString, format);
        QFETCH(QString, link);
        if (::geteuid() != 0)
            QSKIP("giving a link to another user needs root");
        QTemporaryDir dir;
        const QString victimDir = dir.filePath(QStringLiteral("etc"));
        QVERIFY(QDir().mkpath(victimDir));
        const QString victim = victimDir + QStringLiteral("/x");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious\n");
        }
        const QString sticky = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(sticky));
        QVERIFY(::chmod(QFile::encodeName(sticky).constData(), 01777) == 0);
        const passwd *pw = ::getpwnam("nobody");
        const uid_t nobody = pw ? pw->pw_uid : uid_t(65534);

        QString linkPath, target;
        if (link == QLatin1String("planted folder")) {
            linkPath = sticky + QStringLiteral("/reports");
            QVERIFY(QFile::link(victimDir, linkPath));
            target = linkPath + QStringLiteral("/out.") + format;
        } else {
            linkPath = sticky + QStringLiteral("/out.") + format;
            QVERIFY(QFile::link(victim, linkPath));
            target = linkPath;
        }
        if (link != QLatin1String("own"))
            QVERIFY(::lchown(QFile::encodeName(linkPath).constData(), nobody, gid_t(-1)) == 0);

        Batch batch(format, target, QStringLiteral("3"));
        const int exit = batch.finish();
        QVERIFY(QFileInfo(linkPath).isSymLink());
        if (link == QLatin1String("own")) {
            QVERIFY2(exit == 0, batch.err.constData());
            QVERIFY(readable(format, victim));
            return;
        }
        QCOMPARE(exit, 1);
        QVERIFY2(batch.err.contains("is a symbolic link that belongs to another user; it was not "
                                    "written."),
                 batch.err.constData());
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious\n"));
        QCOMPARE(entries(victimDir), QStringList { QStringLiteral("x") });
        QCOMPARE(entries(sticky).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "tst_output_files.moc"
