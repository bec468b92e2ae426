// Opening a written spreadsheet on the desktop, with a recording launcher in
// place of the real programs.
#include "sheet/SheetError.h"
#include "sheet/SpreadsheetOpener.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace korva::sheet;

// Runs openSpreadsheet against a fake DesktopLauncher whose callbacks record what would be started
// instead of starting it. A table of rows says which programs are found, which refuse to start and
// whether opening a URL works, and the recorded text is compared with the row's expectation. A
// second test checks that a missing file or an empty name throws SheetError before anything is
// launched. The launcher is shared state behind setDesktopLauncher, so both tests keep the one it
// returns and put it back after their calls.
class TestSheetOpener : public QObject
{
    Q_OBJECT
private slots:
    void picksTheFirstProgramThatStarts_data()
    {
        QTest::addColumn<QStringList>("installed"); // programs found in PATH
        QTest::addColumn<QStringList>("failing"); // found but refusing to start
        QTest::addColumn<bool>("urlOpens");
        QTest::addColumn<QString>("expected"); // "program args..." or "url" or ""
        QTest::addColumn<bool>("result");

        const QStringList none;
        QTest::newRow("calc") << QStringList { "localc", "soffice", "xdg-open" } << none << true
                              << "/bin/localc FILE" << true;
        // xdg-open is installed here too, so this row also pins that an office program is
        // preferred to it.
        QTest::newRow("libreoffice") << QStringList { "libreoffice", "xdg-open" } << none << true
                                     << "/bin/libreoffice --calc FILE" << true;
        QTest::newRow("soffice") << QStringList { "soffice" } << none << false
                                 << "/bin/soffice --calc FILE" << true;
        // localc is found but its start returns false, so the opener has to move on to xdg-open,
        // which takes the file without --calc.
        QTest::newRow("calc fails to start")
            << QStringList { "localc", "xdg-open" } << QStringList { "localc" } << true
            << "/bin/xdg-open FILE" << true;
        QTest::newRow("desktop services") << none << none << true << "url" << true;
        // The expected text is still "url" although the result is false, because the fake openUrl
        // records the attempt before it reports failure.
        QTest::newRow("nothing at all")
            << QStringList { "xdg-open" } << QStringList { "xdg-open" } << false << "url" << false;
    }
    void picksTheFirstProgramThatStarts()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, failing);
        QFETCH(bool, urlOpens);
        QFETCH(QString, expected);
        QFETCH(bool, result);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("-relatório.xlsx"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A relative name that starts with a dash must still reach the program as a path.
        QVERIFY(QDir::setCurrent(dir.path()));

        QString started;
        DesktopLauncher fake;
        fake.findProgram = [&](const QString &p) {
            return installed.contains(p) ? QStringLiteral("/bin/") + p : QString();
        };
        fake.startDetached = [&](const QString &program, const QStringList &args) {
            // The failing list holds bare names while program is a path such as "/bin/localc", so
            // only the file name is looked up. A refused start leaves started untouched.
            if (failing.contains(QFileInfo(program).fileName()))
                return false;
            started = (QStringList { program } + args).join(QLatin1Char(' '));
            return true;
        };
        QUrl opened;
        fake.openUrl = [&](const QUrl &url) {
            opened = url;
            started = QStringLiteral("url");
            return urlOpens;
        };
        // The fake's lambdas hold references to locals of this function, so it must be uninstalled
        // before they go away. The comparisons come after the restore because a failed QCOMPARE
        // returns at once.
        const DesktopLauncher previous = setDesktopLauncher(fake);
        const bool ok = openSpreadsheet(QStringLiteral("-relatório.xlsx"));
        setDesktopLauncher(previous);

        QCOMPARE(ok, result);
        if (expected == QLatin1String("url"))
            QCOMPARE(opened, QUrl::fromLocalFile(file));
        // FILE stands for the absolute path: the call passes a bare relative name, yet the program
        // must receive the full path in the temporary directory.
        QCOMPARE(started, QString(expected).replace(QStringLiteral("FILE"), file));
    }

    void missingFileIsAnError()
    {
        bool launched = false;
        DesktopLauncher fake;
        // Every program is found and every start would succeed, so only the check of the file can
        // keep launched false.
        fake.findProgram = [](const QString &p) { return QStringLiteral("/bin/") + p; };
        fake.startDetached = [&](const QString &, const QStringList &) { return launched = true; };
        fake.openUrl = [&](const QUrl &) { return launched = true; };
        const DesktopLauncher previous = setDesktopLauncher(fake);
        QVERIFY_THROWS_EXCEPTION(SheetError,
                                 openSpreadsheet(QStringLiteral("/nonexistent/x.xlsx")));
        QVERIFY_THROWS_EXCEPTION(SheetError, openSpreadsheet(QString()));
        setDesktopLauncher(previous);
        QVERIFY(!launched);
    }
};

QTEST_GUILESS_MAIN(TestSheetOpener)
#include "tst_sheet_opener.moc"
