// Sample host: behaves like the system's real host application. It owns the
// database login, writes the hand-off rows for the module, loads the module,
// binds it to its connection and offers the report.
#include "HandOff.h"
#include "HostWindow.h"
#include "ModuleLoader.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

// Qt's entry points for input as the window system delivers it (spontaneous
// events, shortcuts first): what a scripted step sends is what a person's
// keys and clicks would be.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text = QString(), bool autorep = false,
                                    ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

// One key pressed and released in the window of a widget (to its focus widget).
void keyClick(QWidget *target, int key, Qt::KeyboardModifiers mods, const QString &text = {})
{
    // The key press may close and delete the window, for example through Escape or a shortcut. The
    // QPointer then turns null and the release is not sent. A widget whose window has no native
    // handle yet gets no key at all.
    QPointer<QWindow> window = target->window()->windowHandle();
    if (!window)
        return;
    qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text);
    if (window)
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text);
    // Lets the effects of this key, such as a focus move, happen before the next key chooses its
    // target.
    QCoreApplication::processEvents();
}

// The text a keyboard sends with a key, as the window system delivers it:
// Return carries "\r", Tab "\t" and a letter its character; Qt's widgets and
// our forms read that text as well as the key code.
QString keyText(int key, Qt::KeyboardModifiers mods)
{
    // A key held with Ctrl, Alt or Meta carries no text, so Alt+V acts as a shortcut and does not
    // type a "v".
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    default:
        break;
    }
    // In this range Qt's key codes equal the ASCII codes, with letters in upper case. Key_A is
    // 0x41, so it gives "a" alone and "A" with Shift.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        const QChar c(key);
        return (mods & Qt::ShiftModifier) ? QString(c) : QString(c).toLower();
    }
    return {};
}

// A left click in the middle of a widget.
void mouseClick(QWidget *w)
{
    QPointer<QWindow> window = w->window()->windowHandle();
    if (!window)
        return;
    // Clicks a second apart: never a double click.
    static int timestamp = 0;
    // The counter is shared by all clicks: the first is pressed at 1000 and released at 1001, the
    // second is pressed at 2000.
    timestamp += 1000;
    const QPointF local = w->mapTo(w->window(), QRectF(w->rect()).center());
    const QPointF global = w->window()->mapToGlobal(local);
    // The buttons argument is the state after the event: left held on the press, none held on the
    // release. The window is checked again in between because the press may have destroyed it.
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, timestamp);
    if (window)
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, timestamp + 1);
    QCoreApplication::processEvents();
}

// Runs the company call on the host's own session, with the same attach, execute and detach order
// as writeHandOff. Both name their local Database Host_Base, so they run one after the other, each
// detaching once its statements are done.
void setCompany(korva::db::Handle handle, int company)
{
    korva::db::Database db;
    db.setDatabaseName(QStringLiteral("Host_Base"));
    db.attachHandle(handle);
    korva::db::Query q;
    q.setDatabaseName(QStringLiteral("Host_Base"));
    q.setSql({ QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;") });
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
    db.detachHandle();
}

// The widget that real keys would reach now.
QWidget *keyTarget()
{
    // An open popup takes the keyboard before the focus widget does, so it is asked first. The
    // modal and active windows serve when nothing has the focus. With no active window either, the
    // result is null and callers skip the key.
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget *w = QApplication::focusWidget())
        return w;
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

QWidget *findVisible(const QString &name)
{
    // The active window first, then every other shown one.
    QList<QWidget *> windows;
    if (QWidget *w = QApplication::activePopupWidget())
        windows << w;
    if (QWidget *w = QApplication::activeModalWidget())
        windows << w;
    if (QWidget *w = QApplication::activeWindow())
        windows << w;
    windows << QApplication::topLevelWidgets();
    for (QWidget *top : windows) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        // Hidden matches are passed over, so a widget on a tab page that is not showing does not
        // hide a visible one of the same name.
        for (QWidget *w : top->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}

// One scripted step of a screenshot run: key:<keys>, type:<text>,
// click:<object name>, focus, menus or shot:<file>. Keys and clicks travel
// as real input events (shortcuts included).
void runStep(const QString &step)
{
    // Only the first colon separates kind from argument, so "type:a:b" types "a:b".
    const QString kind = step.section(QLatin1Char(':'), 0, 0);
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("key")) {
        // "Tab,Tab" parses into two combinations. A QKeySequence holds at most four, so a longer
        // run of keys needs several steps.
        const QKeySequence seq = QKeySequence::fromString(arg, QKeySequence::PortableText);
        for (int i = 0; i < seq.count(); ++i)
            if (QWidget *t = keyTarget())
                keyClick(t, seq[i].key(), seq[i].keyboardModifiers(),
                         keyText(seq[i].key(), seq[i].keyboardModifiers()));
    } else if (kind == QLatin1String("type")) {
        // The key code is the upper-case character, as Qt numbers its letter keys, while the text
        // keeps the case asked for. "type:Ab" sends Key_A with "A" and Key_B with "b", both
        // without modifiers.
        for (const QChar c : arg)
            if (QWidget *t = keyTarget())
                keyClick(t, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    } else if (kind == QLatin1String("click")) {
        if (QWidget *w = findVisible(arg))
            mouseClick(w);
        else
            std::fprintf(stderr, "korva-host: no visible widget \"%s\"\n", qPrintable(arg));
    } else if (kind == QLatin1String("focus")) {
        // What earlier steps set off (a focus move a handler posts) is done
        // first: on a loaded machine this step's timer may fire right after
        // theirs.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QWidget *w = QApplication::focusWidget();
        // Without a focus widget the line reads "focus: none ()".
        std::printf("focus: %s (%s)\n", w ? qPrintable(w->objectName()) : "none",
                    w ? w->metaObject()->className() : "");
        // Output to a pipe is buffered in blocks, so without the flush a reading script would get
        // the line late.
        std::fflush(stdout);
    } else if (kind == QLatin1String("menus")) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QMainWindow *>(top);
            if (!window || !window->menuBar())
                continue;
            QStringList titles;
            for (const QAction *a : window->menuBar()->actions())
                titles << a->text();
            // The titles keep their ampersands: the host window prints "&Arquivo|&Relatórios"
            // after the prefix.
            std::printf("menus: %s\n", qPrintable(titles.join(QLatin1Char('|'))));
        }
        std::fflush(stdout);
    } else if (kind == QLatin1String("shot")) {
        // Window 0 stands for the whole screen, so open menus and dialogs are in the picture too.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(arg);
    } else {
        // An unknown step is only reported; later steps still run.
        std::fprintf(stderr, "korva-host: unknown step \"%s\"\n", qPrintable(step));
    }
}

} // namespace

// Setup and teardown mirror each other. The connection opens before the module loads, and the
// module is unloaded before the connection closes, because dbSync has given it that handle. The
// window has its own block so that it is gone before the unload.
int main(int argc, char **argv)
{
    // This must precede QApplication, which picks its platform plugin when constructed and ends
    // the program if it finds no display. A platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korva-host"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Sample host of the Korva report module: opens a database connection, hands it to "
        "the module and offers the received-products report."));
    cli.addHelpOption();
    QCommandLineOption driver(QStringLiteral("driver"),
                              QStringLiteral("Database driver: POSTGRES (default) or ORACLE."),
                              QStringLiteral("name"), QStringLiteral("POSTGRES"));
    QCommandLineOption dbOpt(
        QStringLiteral("db"),
        QStringLiteral("Connection: a libpq connection string or URI, or an Oracle service "
                       "name. Default: libpq's environment (scripts/pg env)."),
        QStringLiteral("conninfo"));
    QCommandLineOption user(QStringLiteral("user"),
                            QStringLiteral("Database user (password from KORVA_HOST_PASSWORD)."),
                            QStringLiteral("name"));
    QCommandLineOption language(
        QStringLiteral("language"),
        QStringLiteral("Language handed to the module: 1 Portuguese, 2 Spanish, 3 English."),
        QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption company(QStringLiteral("company"),
                               QStringLiteral("Current company of the session."),
                               QStringLiteral("code"));
    QCommandLineOption module(QStringLiteral("module"),
                              QStringLiteral("Path of the report module library."),
                              QStringLiteral("file"));
    QCommandLineOption nonModal(QStringLiteral("non-modal"),
                                QStringLiteral("Open the report window non-modally."));
    QCommandLineOption openReport(QStringLiteral("open-report"),
                                  QStringLiteral("Open the report window at start."));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Close the host after this many milliseconds."),
                                 QStringLiteral("ms"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the screen to this PNG file "
                                                 "shortly before --quit-after ends the host."),
                                  QStringLiteral("file"));
    QCommandLineOption step(
        QStringLiteral("step"),
        QStringLiteral("At <ms> after start do <action>: key:<keys> (\"key:F3\", \"key:Alt+V\", "
                       "\"key:Tab,Tab\"), "
                       "type:<text>, click:<object name>, focus (prints the focused widget), "
                       "menus (prints the main window's menu titles), "
                       "shot:<file.png>. May be repeated; "
                       "every time counts from the start, also while a modal window runs."),
        QStringLiteral("ms:action"));
    cli.addOptions({ driver, dbOpt, user, language, company, module, nonModal, openReport,
                     quitAfter, screenshot, step });
    // For --help or an unknown option this call prints its text and exits the program, so it runs
    // before anything is opened.
    cli.process(app);

    QStringList params;
    if (cli.isSet(dbOpt))
        params << QStringLiteral("SERVER NAME=") + cli.value(dbOpt);
    if (cli.isSet(user))
        params << QStringLiteral("USER NAME=") + cli.value(user);
    const QByteArray pw = qgetenv("KORVA_HOST_PASSWORD");
    // An empty password counts as none, and no PASSWORD entry is passed.
    if (!pw.isEmpty())
        params << QStringLiteral("PASSWORD=") + QString::fromLocal8Bit(pw);

    korva::host::ModuleLoader lib;
    // Zero means not opened yet; the failure path tests it before closing the handle.
    korva::db::Handle handle = 0;
    try {
        handle = korva::db::openHandle(cli.value(driver), params);
        // Loaded first: the module hands the runtime the names its own
        // statements and the company call below use.
        lib.load(cli.value(module));
        if (cli.isSet(company))
            setCompany(handle, cli.value(company).toInt());
        // The rows must be in place before dbSync, since that is when the module reads them.
        korva::host::writeHandOff(handle, { { QStringLiteral("LANGUAGE"), cli.value(language) } });
        lib.dbSync(handle);
    } catch (const std::exception &e) {
        const QString msg = QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "korva-host: %s\n", msg.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Korva"), msg);
        // This may be reached before load has succeeded; unload then does nothing.
        lib.unload();
        if (handle)
            korva::db::closeHandle(handle);
        return 1;
    }

    int rc = 0;
    {
        // The report opens modally unless --non-modal is given.
        HostWindow window(lib, !cli.isSet(nonModal));
        window.show();
        window.activateWindow();
        // The picture is taken half a second before the end: with --quit-after 3000 it comes at
        // 2500 ms, and with 300 at once. Without --quit-after no timer is set, so --screenshot
        // alone saves nothing.
        if (cli.isSet(screenshot) && cli.isSet(quitAfter)) {
            const QString file = cli.value(screenshot);
            QTimer::singleShot(qMax(0, cli.value(quitAfter).toInt() - 500), &app, [file] {
                if (QScreen *screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(file);
            });
        }
        if (cli.isSet(quitAfter))
            QTimer::singleShot(cli.value(quitAfter).toInt(), &app, [] {
                // Sends open windows, a modal report included, their close events before the event
                // loop is told to end.
                QApplication::closeAllWindows();
                QApplication::quit();
            });
        for (const QString &s : cli.values(step)) {
            // For "1500:key:Alt+V" the time is 1500 and the action "key:Alt+V", which runStep
            // splits again. A time that is not a number reads as 0, so that step fires as soon as
            // events are processed.
            const int at = s.section(QLatin1Char(':'), 0, 0).toInt();
            const QString action = s.section(QLatin1Char(':'), 1);
            // The action is captured by value because the timer fires after this loop has ended.
            QTimer::singleShot(qMax(0, at), &app, [action] { runStep(action); });
        }
        if (cli.isSet(openReport))
            QTimer::singleShot(0, &window, &HostWindow::openReport);
        rc = app.exec();
    }
    // A std::exception from LibExit changes the exit status to 1, and the connection is still
    // closed below.
    try {
        lib.unload();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-host: %s\n", e.what());
        rc = 1;
    }
    korva::db::closeHandle(handle);
    return rc;
}
