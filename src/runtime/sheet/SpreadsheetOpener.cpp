/*
 * Opens a finished spreadsheet in a desktop program. openSpreadsheet() tries known programs in
 * turn through the current DesktopLauncher and falls back on the desktop's handler for the file's
 * URL. The launcher is a set of replaceable functions shared by the process, which
 * setDesktopLauncher() exchanges.
 */
#include "SpreadsheetOpener.h"

#include "SheetError.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace korva::sheet {

namespace {

DesktopLauncher &currentLauncher()
{
    // Created on first use, with the system functions until they are replaced.
    static DesktopLauncher launcher = DesktopLauncher::system();
    return launcher;
}

} // namespace

DesktopLauncher DesktopLauncher::system()
{
    DesktopLauncher l;
    l.findProgram = [](const QString &program) { return QStandardPaths::findExecutable(program); };
    l.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    l.openUrl = [](const QUrl &url) {
        // QDesktopServices needs a GUI application object.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr
            && QDesktopServices::openUrl(url);
    };
    return l;
}

DesktopLauncher setDesktopLauncher(const DesktopLauncher &launcher)
{
    // A copy, since cur below refers to the same object and overwrites it. Passing the result back
    // in restores the earlier launcher.
    DesktopLauncher previous = currentLauncher();
    const DesktopLauncher system = DesktopLauncher::system();
    DesktopLauncher &cur = currentLauncher();
    // Empty functions take the system version, so openSpreadsheet() can call all three without
    // testing them.
    cur.findProgram = launcher.findProgram ? launcher.findProgram : system.findProgram;
    cur.startDetached = launcher.startDetached ? launcher.startDetached : system.startDetached;
    cur.openUrl = launcher.openUrl ? launcher.openUrl : system.openUrl;
    return previous;
}

bool openSpreadsheet(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        throw SheetError(QStringLiteral("The spreadsheet '%1' does not exist.").arg(fileName));
    // An absolute path never reads as an option of the program it is given to.
    const QString path = info.absoluteFilePath();
    const DesktopLauncher &l = currentLauncher();

    struct Candidate
    {
        QString program;
        QStringList arguments;
    };
    // Order is preference. The general office launchers need --calc to choose the spreadsheet
    // module; xdg-open leaves the choice to the desktop.
    const Candidate candidates[] = {
        { QStringLiteral("localc"), { path } },
        { QStringLiteral("libreoffice"), { QStringLiteral("--calc"), path } },
        { QStringLiteral("soffice"), { QStringLiteral("--calc"), path } },
        { QStringLiteral("xdg-open"), { path } },
    };
    for (const Candidate &c : candidates) {
        const QString program = l.findProgram(c.program);
        // A program that is not found or does not start passes the turn to the next. Success means
        // only that the process started, not that it could read the file.
        if (!program.isEmpty() && l.startDetached(program, c.arguments))
            return true;
    }
    return l.openUrl(QUrl::fromLocalFile(path));
}

} // namespace korva::sheet
