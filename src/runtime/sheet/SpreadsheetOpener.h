#pragma once

#include "korva_export.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace korva::sheet {

// How the opener reaches the desktop. The defaults look programs up in PATH,
// start them detached (QProcess::startDetached) and ask QDesktopServices;
// tests put recorders in their place so nothing is really launched.
struct KORVA_EXPORT DesktopLauncher
{
    std::function<QString(const QString &program)> findProgram;
    std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    std::function<bool(const QUrl &url)> openUrl;

    static DesktopLauncher system();
};

// Replaces the launcher used by openSpreadsheet (an empty member keeps the
// system's); returns the previous one.
KORVA_EXPORT DesktopLauncher setDesktopLauncher(const DesktopLauncher &launcher);

// Opens a spreadsheet file for the user without waiting for it: in
// LibreOffice Calc when it is installed (localc, libreoffice --calc,
// soffice --calc), else with the desktop's default program (xdg-open, then
// QDesktopServices). Returns false when none of them could be started;
// throws SheetError when the file does not exist.
KORVA_EXPORT bool openSpreadsheet(const QString &fileName);

} // namespace korva::sheet
