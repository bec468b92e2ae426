// The output-file helper on its own: the target changes only on commit, a
// killed writer's hidden file is cleaned by the next writer (never a live
// one's), permissions follow the umask or the replaced file, and symbolic
// links of other users are never written through.
#include "db/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using korva::db::AtomicFile;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString &path, const QByteArray &data, AtomicFile::Error *error = nullptr)
{
    AtomicFile f(path);
    const bool ok = f.open() && f.write(data.constData(), data.size()) && f.commit();
    if (error)
        *error = f.error();
    return ok;
}

uid_t nobody()
{
    const passwd *pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : uid_t(65534);
}

// A writer in a child process (this program with --write): it opens the
// file, writes, and stalls at the point KORVA_OUTPUT_STALL names.
int childWrite(const char *path)
{
    AtomicFile f(QFile::decodeName(path));
    if (!f.open())
        return 1;
    f.write("new", 3);
    return f.commit() ? 0 : 1;
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private slots:
    void newAndReplacedFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        // A new file under the writer's umask (a child's, this process keeps its own).
        QProcess child;
        child.setChildProcessModifier([] { ::umask(027); });
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--write"), path });
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(contents(path), QByteArray("new"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));

        // The replaced file's permissions stay.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0604) == 0);
        QVERIFY(writeFile(path, "second"));
        QCOMPARE(contents(path), QByteArray("second"));
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0604));

        // Not committed: the old file stays, nothing beside it.
        {
            AtomicFile f(path);
            QVERIFY(f.open());
            QVERIFY(f.write("half", 4));
            QCOMPARE(entries(dir.path()).size(), 2);
        }
        QCOMPARE(contents(path), QByteArray("second"));
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("out.pdf") });

        // A device is written in place and stays a device.
        QVERIFY(writeFile(QStringLiteral("/dev/null"), "x"));
        AtomicFile::Error error;
        QVERIFY(!writeFile(QStringLiteral("/dev/full"), "x", &error));
        QCOMPARE(error, AtomicFile::SystemError);
        QVERIFY(!writeFile(dir.path(), "x", &error));
        QCOMPARE(error, AtomicFile::IsFolder);
        QVERIFY(!writeFile(dir.filePath(QStringLiteral("missing/out.pdf")), "x", &error));
        QCOMPARE(error, AtomicFile::SystemError);
        QVERIFY(!writeFile(QString(), "x", &error));
        QCOMPARE(error, AtomicFile::NoName);
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("out.pdf") });
    }

    void readOnlyTargetRefused()
    {
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        put(path, "kept");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        QVERIFY(!writeFile(path, "new"));
        QCOMPARE(contents(path), QByteArray("kept"));
    }

    // A writer killed before and after its file was complete leaves its
    // hidden file; a live writer's is kept, a dead one's goes with the next run.
    void killedWriterLeftovers_data()
    {
        QTest::addColumn<QString>("point");
        QTest::newRow("while writing") << QStringLiteral("write");
        QTest::newRow("before the rename") << QStringLiteral("rename");
    }
    void killedWriterLeftovers()
    {
        QFETCH(QString, point);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        put(path, "old");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVA_OUTPUT_STALL"), point);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--write"), path });
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardError()).contains("output stalled"),
                                 20000);
        QCOMPARE(entries(dir.path()).size(), 2);

        // Another writer meanwhile: its own file lands, the live one's stays.
        QVERIFY(writeFile(path, "other"));
        const QStringList during = entries(dir.path());
        QCOMPARE(during.size(), 2);
        QVERIFY(during.first().startsWith(QStringLiteral(".out.xlsx.korva-")));
        QVERIFY(during.first().endsWith(QStringLiteral(".tmp")));

        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(contents(path), QByteArray("other"));
        QCOMPARE(entries(dir.path()).size(), 2);
        QVERIFY(writeFile(path, "next"));
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("out.xlsx") });
        QCOMPARE(contents(path), QByteArray("next"));
    }

    // Links: the caller's own (and root's) are followed and stay links;
    // another user's, as the target or as a folder on the way, stop the
    // write before anything is created.
    void symbolicLinks()
    {
        if (::geteuid() != 0)
            QSKIP("giving a link to another user needs root");
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        const QString victimDir = dir.filePath(QStringLiteral("victim-dir"));
        put(victim, "precious");
        QVERIFY(QDir().mkpath(victimDir));
        const QString sticky = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(sticky));
        QVERIFY(::chmod(QFile::encodeName(sticky).constData(), 01777) == 0);

        const QString own = sticky + QStringLiteral("/own.pdf");
        QVERIFY(QFile::link(victim, own));
        QVERIFY(writeFile(own, "mine"));
        QCOMPARE(contents(victim), QByteArray("mine"));
        QVERIFY(QFileInfo(own).isSymLink());

        put(victim, "precious");
        const QString planted = sticky + QStringLiteral("/planted.pdf");
        const QString plantedDir = sticky + QStringLiteral("/planted-dir");
        QVERIFY(QFile::link(victim, planted));
        QVERIFY(QFile::link(victimDir, plantedDir));
        for (const QString &link : { planted, plantedDir })
            QVERIFY(::lchown(QFile::encodeName(link).constData(), nobody(), gid_t(-1)) == 0);
        // A link of the caller's that leads to another user's link.
        const QString chain = sticky + QStringLiteral("/chain.pdf");
        QVERIFY(QFile::link(planted, chain));
        for (const QString &target : { planted, plantedDir + QStringLiteral("/out.pdf"), chain }) {
            AtomicFile::Error error;
            QVERIFY2(!writeFile(target, "evil", &error), qPrintable(target));
            QCOMPARE(error, AtomicFile::ForeignLink);
        }
        QCOMPARE(contents(victim), QByteArray("precious"));
        QVERIFY(entries(victimDir).isEmpty());
        QCOMPARE(entries(sticky).size(), 4); // the links, nothing else
        QVERIFY(QFileInfo(planted).isSymLink());
        QVERIFY(AtomicFile::foreignLinkMessage(planted).contains(planted));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return childWrite(argv[2]);
    QCoreApplication app(argc, argv);
    TestAtomicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atomic_file.moc"
