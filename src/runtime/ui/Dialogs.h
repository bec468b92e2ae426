#pragma once

// Dialogs a definition declares. Class names used in definitions and their
// own properties:
//
//   PrintDialog  Options (["poPageNums", ...]), MinPage, MaxPage
//   SaveDialog   FileName, Filter, DefaultExt, Title, InitialDir, FilterIndex

#include "korva_export.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace korva::ui {

class ComponentRegistry;

// Print-setup dialog. In tests, a hook answers in place of the dialog.
class KORVA_EXPORT PrintDialog : public QObject
{
    Q_OBJECT
public:
    explicit PrintDialog(QObject *parent = nullptr);
    ~PrintDialog() override;
    QPrinter *printer();
    void setPageNumbersOption(bool on) { m_pageNums = on; }
    bool pageNumbersOption() const { return m_pageNums; }
    // Runs the dialog; true when the user confirmed.
    bool execute();
    using Hook = std::function<bool(QPrinter *printer)>;
    static void setTestHook(Hook h);

private:
    std::unique_ptr<QPrinter> m_printer;
    bool m_pageNums = false;
};

// File-save dialog. In tests, a hook returns the chosen path (empty: cancel).
class KORVA_EXPORT SaveDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
    Q_PROPERTY(QString DefaultExt READ defaultExt WRITE setDefaultExt)
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(QString InitialDir READ initialDir WRITE setInitialDir)
    Q_PROPERTY(int FilterIndex READ filterIndex WRITE setFilterIndex)
public:
    explicit SaveDialog(QObject *parent = nullptr);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }
    // VCL-style filter: "Excel (*.xlsx)|*.xlsx|PDF (*.pdf)|*.pdf"; Qt style also accepted.
    QString filter() const { return m_filter; }
    void setFilter(const QString &f) { m_filter = f; }
    QString defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &e) { m_defaultExt = e; }
    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    QString initialDir() const { return m_initialDir; }
    void setInitialDir(const QString &d) { m_initialDir = d; }
    int filterIndex() const { return m_filterIndex; } // 1-based
    void setFilterIndex(int i) { m_filterIndex = i; }

    // Runs the dialog; true with fileName() set when the user chose a file.
    // The default extension is added when the name has none.
    bool execute();
    using Hook = std::function<QString(const SaveDialog &dialog)>;
    static void setTestHook(Hook h);

private:
    QString m_fileName, m_filter, m_defaultExt, m_title, m_initialDir;
    int m_filterIndex = 1;
};

// Registers the classes above (the built-in set does it once).
void registerDialogClasses(ComponentRegistry &r);

} // namespace korva::ui
