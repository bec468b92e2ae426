#pragma once

#include "ui/Editors.h"
#include "ui/Form.h"

#include <Qt>

class TNumEdit;
namespace korva::report {
class Report;
class Viewer;
} // namespace korva::report
namespace korva::ui {
class ComboBox;
}

// The report preview window: the engine's page viewer with paging, a page
// field, a zoom list, printing and exit. The report is generated into the
// viewer on the first entry into the page field of each showing.
class TF_Preview : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *owner = nullptr);

    // Makes Report the viewer's report and shows the window modally; returns
    // when it closes. The caller has set the report's device to "Screen" and
    // releases the window afterwards.
    void Execute(korva::report::Report *Report);
    // The first half of Execute: attaches the report without showing.
    void SetReport(korva::report::Report *Report);

    bool IsExecuted() const { return Executed; }
    korva::report::Viewer *Viewer() const;
    TNumEdit *PageField() const;
    korva::ui::ComboBox *ZoomList() const;

    // Registers the viewer class "ReportViewer" and the page field's
    // "TNumEdit" with the definition loader and returns their names (the
    // constructor does it when the viewer class is missing; harmless to repeat).
    static QStringList RegisterViewerClass();

public slots:
    void FormShow(QObject *Sender);
    void NumEdit1Enter(QObject *Sender);
    void NumEdit1Exit(QObject *Sender);
    void NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void SpeedButton3Click(QObject *Sender);
    void SpeedButton4Click(QObject *Sender);
    void SpeedButton5Click(QObject *Sender);
    void SpeedButton6Click(QObject *Sender);
    void ppViewer1PageChange(QObject *Sender);
    void ppViewer1StatusChange(QObject *Sender);
    void AdrockComboBox1Change(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);
    void Irparapgina1Click(QObject *Sender);
    void Zoom1Click(QObject *Sender);

private:
    void FitPageField();

    bool Executed = false;
};

// The preview window while one is shown (set by the code that creates it).
extern TF_Preview *F_Preview;
