/*
 * Runs the print-setup and file-save dialogs and registers both classes with the component
 * registry. Each execute() first looks for a static hook, which answers in place of a window;
 * without one it runs the Qt dialog over the active window. Saving converts the filter to Qt's
 * form, and stores the chosen path after a choice, so a cancelled run keeps the previous file
 * name.
 */
#include "Dialogs.h"

#include "ComponentSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace korva::ui {

namespace {
// Shared by all dialogs of the class; while a hook is empty, the real dialog runs.
PrintDialog::Hook s_printHook;
SaveDialog::Hook s_saveHook;
} // namespace

PrintDialog::PrintDialog(QObject *parent)
    : QObject(parent)
{ }

// Defined here, where QPrinter is a complete type, since the header merely declares it and
// unique_ptr needs the full type to delete it.
PrintDialog::~PrintDialog() = default;

QPrinter *PrintDialog::printer()
{
    // Made on first use and then kept, so settings confirmed in one run are still there for
    // printing and for the next run. The dialog object owns it; callers must not delete it.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

bool PrintDialog::execute()
{
    if (s_printHook)
        return s_printHook(printer());
    QPrintDialog dlg(printer(), QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions opts = dlg.options();
    // Changes this one flag and leaves Qt's other default options as they are.
    opts.setFlag(QAbstractPrintDialog::PrintPageRange, m_pageNums);
    dlg.setOptions(opts);
    return dlg.exec() == QDialog::Accepted;
}

void PrintDialog::setTestHook(Hook h)
{
    s_printHook = std::move(h);
}

SaveDialog::SaveDialog(QObject *parent)
    : QObject(parent)
{ }

static QString qtFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    // "Text|pattern|Text|pattern" -> "Text;;Text" (patterns are in the texts)
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // "Excel|*.xls;*.xlsx" becomes "Excel (*.xls *.xlsx)", as Qt separates patterns by spaces. A
    // text that already has a parenthesis stays as it is, and a last part without a partner is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        if (!text.contains(QLatin1Char('(')))
            text += QStringLiteral(" (%1)").arg(QString(parts[i + 1]).replace(';', ' '));
        out << text;
    }
    return out.join(QStringLiteral(";;"));
}

bool SaveDialog::execute()
{
    QString chosen;
    if (s_saveHook) {
        chosen = s_saveHook(*this);
    } else {
        const QStringList filters = qtFilter(m_filter).split(QStringLiteral(";;"));
        // FilterIndex counts from 1, the list from 0; value() yields an empty string for an index
        // out of range.
        QString selected = filters.value(m_filterIndex - 1);
        QString start = m_fileName;
        if (!m_initialDir.isEmpty() && QFileInfo(start).isRelative())
            start = QDir(m_initialDir).filePath(start);
        chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), m_title, start,
                                              qtFilter(m_filter), &selected);
    }
    if (chosen.isEmpty())
        return false;
    // With DefaultExt "xlsx" or ".xlsx", "report" becomes "report.xlsx". A path from the hook
    // passes through here too.
    if (!m_defaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + QString(m_defaultExt).remove(QLatin1Char('.'));
    m_fileName = chosen;
    return true;
}

void SaveDialog::setTestHook(Hook h)
{
    s_saveHook = std::move(h);
}

void registerDialogClasses(ComponentRegistry &r)
{
    const QString PD = QStringLiteral("PrintDialog");
    r.registerClass(PD, objectFactory<PrintDialog>());
    // A list without poPageNums turns the page range option off again.
    r.registerProperty(PD, QStringLiteral("Options"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<PrintDialog>(o, ctx)->setPageNumbersOption(
                               stringList(v).contains(QStringLiteral("poPageNums")));
                       });
    ignoreProperties(r, PD, { "MinPage", "MaxPage", "Copies", "Collate", "PrintRange" });
    r.registerClass(QStringLiteral("SaveDialog"), objectFactory<SaveDialog>());
    r.registerProperty(QStringLiteral("SaveDialog"), QStringLiteral("Options"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
}

} // namespace korva::ui
