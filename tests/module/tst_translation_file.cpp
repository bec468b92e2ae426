// The grids' translation file is read at load from the host program's
// folder. The test runs a copy of itself as the host, from a folder of its
// own, with the file present, absent or unreadable.
#include "lifecycle/Lifecycle.h"

#include "ui/Localizer.h"
#include "ui/Messages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

// Runs one executable in two roles: as the test, it lays out a folder and starts a copy of itself
// there; as the host, that copy loads the module and prints what came of the translation file. The
// two sides share only the exit code and standard output: a status line first, then one line per
// message box. A fresh process for each row means that every load starts with no localizer state
// from the row before.
void korvaInitFormResources();

using namespace korva;

namespace {

// The host side: load the module and tell what the localizer and the
// message boxes made of the file.
int runAsHost(int argc, char **argv)
{
    QApplication app(argc, argv);
    korvaInitFormResources();
    // Stands before LibInit so that boxes raised during the load are recorded and counted.
    ui::MessageSink sink;
    module::LibInit();
    const ui::Localizer &loc = ui::Localizer::instance();
    // The test compares this line as a whole, so a change to its format must be made in the
    // expected strings too.
    std::printf("initialized=%d active=%d index=%d languages=%d boxes=%d\n",
                int(module::isModuleInitialized()), int(loc.isActive()), loc.languageIndex(),
                loc.languageCount(), int(sink.entries().size()));
    for (const auto &e : sink.entries())
        std::printf("box: %s\n", e.text.toUtf8().constData());
    module::LibExit();
    return 0;
}

} // namespace

class TestTranslationFile : public QObject
{
    Q_OBJECT
private slots:
    void readAtLoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray two = "[Portuguese]\nGridNoDataText=<Sem dados>\n"
                               "[Spanish]\nGridNoDataText=<Sin datos>\n";
        const QByteArray one = "[Portuguese]\nGridNoDataText=<Sem dados>\n";
        // With two sections the active index is 1, the second language; with one section it is 0.
        QTest::newRow("two languages")
            << "file" << two << "initialized=1 active=1 index=1 languages=2 boxes=0";
        QTest::newRow("one language")
            << "file" << one << "initialized=1 active=1 index=0 languages=1 boxes=0";
        // A missing file is no error: the localizer stays inactive and no box appears, while the
        // unreadable folder below gives one box.
        QTest::newRow("absent") << "none" << QByteArray()
                                << "initialized=1 active=0 index=0 languages=0 boxes=0";
        QTest::newRow("a folder of that name")
            << "folder" << QByteArray() << "initialized=1 active=0 index=0 languages=0 boxes=1";
    }
    void readAtLoad()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString host = dir.filePath(QStringLiteral("host"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), host));
        const QString file = dir.filePath(QStringLiteral("traducaodevexpress.ini"));
        // The kind "none" matches neither branch and leaves the folder without the file. The QFile
        // closes at the end of its block, so the content is flushed before the host starts.
        if (kind == QLatin1String("file")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
        }

        QProcess p;
        p.start(host, { QStringLiteral("--as-host") });
        QVERIFY(p.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(p.exitCode() == 0 && !lines.isEmpty(), p.readAllStandardError().constData());
        QCOMPARE(lines.first(), expected);
        if (kind == QLatin1String("folder"))
            QVERIFY2(lines.value(1).contains(file), qPrintable(lines.value(1)));
    }
};

int main(int argc, char **argv)
{
    // Decided before any QApplication exists, since runAsHost creates its own and a process may
    // hold only one.
    if (argc > 1 && qstrcmp(argv[1], "--as-host") == 0)
        return runAsHost(argc, argv);
    QApplication app(argc, argv);
    TestTranslationFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation_file.moc"
