/*
 * Shows a report on screen with page navigation, zoom and printing. The viewer class is registered
 * before the form's definition loads, and its signals are turned into events that the form's
 * handlers can be bound to. Execute hands over the report and runs the window modally; FormShow
 * then moves the focus to the page field, and entering that field is what generates the report.
 * Executed limits this to one successful generation per showing. The viewer holds the current page
 * and status, which the change handlers copy to the field and the label.
 */
#include "forms/dialogs/U_Preview.h"

#include "controls/NumEdit.h"
#include "engine/Report.h"
#include "engine/Viewer.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/ComponentRegistry.h"
#include "ui/Display.h"
#include "ui/Editors.h"
#include "ui/Events.h"
#include "ui/FormLoader.h"

#include "db/ModuleLocale.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <stdexcept>

using namespace korva;

TF_Preview *F_Preview = nullptr;

namespace {

const QString kViewerClass = QStringLiteral("ReportViewer");

report::Viewer *asViewer(QObject *o, ui::LoadContext &ctx)
{
    auto *v = qobject_cast<report::Viewer *>(o);
    if (!v)
        ctx.fail(QStringLiteral("the component is not a report viewer"));
    return v;
}

// The names handled first are not colour names Qt knows, so they are mapped by hand, ignoring
// case. Other text must be something QColor can parse, such as "red" or "#1f4e9c"; the rest is
// reported through the load context.
QColor viewerColor(const QJsonValue &v, ui::LoadContext &ctx)
{
    const QString s = v.toString();
    if (s.compare(QLatin1String("clBtnShadow"), Qt::CaseInsensitive) == 0)
        return QColor(128, 128, 128);
    if (s.compare(QLatin1String("clWindow"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("clWhite"), Qt::CaseInsensitive) == 0)
        return Qt::white;
    const QColor c = QColor::fromString(s);
    if (!c.isValid())
        ctx.fail(QStringLiteral("unknown colour \"%1\"").arg(s));
    return c;
}

// Zoom items and what each selects; a percentage of 0 names a setting.
struct ZoomItem
{
    const char *text;
    report::Viewer::ZoomSetting setting;
    int percent;
};
// AdrockComboBox1Change finds an entry by its text, so these texts must equal the items of the
// zoom list exactly, accents included. A changed caption that is missing here would leave the zoom
// as it was.
const ZoomItem kZoomItems[] = {
    { "Largura da Página", report::Viewer::PageWidth, 0 },
    { "Página Inteira", report::Viewer::WholePage, 0 },
    { "Tamanho Normal", report::Viewer::Percentage, 100 },
    { "10%", report::Viewer::Percentage, 10 },
    { "25%", report::Viewer::Percentage, 25 },
    { "50%", report::Viewer::Percentage, 50 },
    { "75%", report::Viewer::Percentage, 75 },
    { "100%", report::Viewer::Percentage, 100 },
    { "150%", report::Viewer::Percentage, 150 },
};

} // namespace

QStringList TF_Preview::RegisterViewerClass()
{
    // The number field is registered along with the viewer, since the form looks up a TNumEdit as
    // its page field; the returned list holds the names of both registrations.
    QStringList names = TNumEdit::registerComponent();
    auto &registry = ui::ComponentRegistry::instance();
    registry.registerClass(kViewerClass,
                           [](const QJsonObject &, QObject *owner) -> QObject * {
                               auto *v = new report::Viewer(qobject_cast<QWidget *>(owner));
                               // The viewer is also the context object of both connections, so
                               // they end with it and the captured pointer is not used after its
                               // destruction.
                               QObject::connect(v, &report::Viewer::pageChanged, v,
                                                [v] { ui::fireEvent(v, "OnPageChange"); });
                               QObject::connect(v, &report::Viewer::statusChanged, v,
                                                [v] { ui::fireEvent(v, "OnStatusChange"); });
                               return v;
                           },
                           QStringLiteral("Control"), { "OnPageChange", "OnStatusChange" });
    registry.registerProperty(kViewerClass, QStringLiteral("DeadSpace"),
                              [](QObject *o, const QJsonValue &v, ui::LoadContext &ctx) {
                                  asViewer(o, ctx)->setDeadSpace(v.toInt());
                              });
    registry.registerProperty(kViewerClass, QStringLiteral("ZoomPercentage"),
                              [](QObject *o, const QJsonValue &v, ui::LoadContext &ctx) {
                                  // Kept for the percentage setting; the setting stays.
                                  auto *viewer = asViewer(o, ctx);
                                  // Saved and put back so that the order of the two properties
                                  // does not matter: page width followed by a percentage of 100
                                  // still ends as page width.
                                  const auto setting = viewer->zoomSetting();
                                  viewer->setZoomPercentage(v.toInt());
                                  viewer->setZoomSetting(setting);
                              });
    registry.registerProperty(kViewerClass, QStringLiteral("ZoomSetting"),
                              [](QObject *o, const QJsonValue &v, ui::LoadContext &ctx) {
                                  const QString s = v.toString();
                                  auto *viewer = asViewer(o, ctx);
                                  if (s == QLatin1String("zsPageWidth"))
                                      viewer->setZoomSetting(report::Viewer::PageWidth);
                                  else if (s == QLatin1String("zsWholePage"))
                                      viewer->setZoomSetting(report::Viewer::WholePage);
                                  else if (s == QLatin1String("zsPercentage"))
                                      viewer->setZoomSetting(report::Viewer::Percentage);
                                  else
                                      ctx.fail(QStringLiteral("bad zoom setting \"%1\"").arg(s));
                              });
    registry.registerProperty(kViewerClass, QStringLiteral("PageColor"),
                              [](QObject *o, const QJsonValue &v, ui::LoadContext &ctx) {
                                  asViewer(o, ctx)->setPageColor(viewerColor(v, ctx));
                              });
    registry.registerProperty(kViewerClass, QStringLiteral("Color"),
                              [](QObject *o, const QJsonValue &v, ui::LoadContext &ctx) {
                                  // The colour belongs to the viewport, the area around the pages,
                                  // and goes into whichever palette role that widget paints its
                                  // background with; PageColor sets the paper separately.
                                  QWidget *vp = asViewer(o, ctx)->viewport();
                                  QPalette p = vp->palette();
                                  p.setColor(vp->backgroundRole(), viewerColor(v, ctx));
                                  vp->setPalette(p);
                              });
    names << kViewerClass;
    return names;
}

TF_Preview::TF_Preview(QWidget *owner)
    : ui::Form(owner)
{
    // Done in the constructor because CreateForm loads the definition right after it, and the
    // viewer in that definition needs a registered class. The check skips the registration for
    // later windows.
    if (!ui::ComponentRegistry::instance().hasClass(kViewerClass))
        RegisterViewerClass();
}

report::Viewer *TF_Preview::Viewer() const
{
    return component<report::Viewer>(QStringLiteral("ppViewer1"));
}

TNumEdit *TF_Preview::PageField() const
{
    return component<TNumEdit>(QStringLiteral("NumEdit1"));
}

ui::ComboBox *TF_Preview::ZoomList() const
{
    return component<ui::ComboBox>(QStringLiteral("AdrockComboBox1"));
}

void TF_Preview::SetReport(report::Report *Report)
{
    Viewer()->setReport(Report);
}

void TF_Preview::Execute(report::Report *Report)
{
    // The report must be in place before the window is shown: the page field's entry handler runs
    // inside showModal and throws when the viewer has none.
    SetReport(Report);
    setWindowState(windowState() | Qt::WindowMaximized);
    showModal();
}

void TF_Preview::FitPageField()
{
    // Room for every page number of the report, at least six digits, in the
    // field's own font: the field widens and what stands right of it moves.
    TNumEdit *field = PageField();
    const int pages = std::max(999999, Viewer()->pageCount());
    // Each digit becomes an 8, so the width depends on the number of digits and separators and not
    // on which digits occur: 999.999 is measured as 888.888, and 1.234.567 pages as 8.888.888.
    const QString widest = moduleLocale().toString(pages).replace(
        QRegularExpression(QStringLiteral("\\d")), QStringLiteral("8"));
    const QMargins text = field->textMargins();
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    const int needed = field->fontMetrics().horizontalAdvance(widest) + text.left() + text.right()
        + 2 * frame + 8;
    int delta = needed - field->width();
    // A field that is already wide enough is left alone, so calling this again after the report is
    // generated shifts nothing a second time.
    if (delta <= 0)
        return;
    QWidget *grown = field;
    grown->resize(grown->width() + delta, grown->height());
    QWidget *toolBar = component<QWidget>(QStringLiteral("ToolBar1"));
    // Climbs from the field to the tool bar, widening each container on the way by the same delta
    // but not the tool bar itself. The field has already grown, so subtracting delta gives its old
    // right edge: at x 100, widened from 50 to 70, the edge is 150, a neighbour at 150 moves to
    // 170 and one at 90 stays.
    while (grown != toolBar && grown->parentWidget()) {
        QWidget *parent = grown->parentWidget();
        for (QObject *o : parent->children()) {
            auto *sibling = qobject_cast<QWidget *>(o);
            if (sibling && sibling != grown && !sibling->isWindow()
                && sibling->x() >= grown->x() + grown->width() - delta)
                sibling->move(sibling->x() + delta, sibling->y());
        }
        if (parent == toolBar)
            break;
        parent->resize(parent->width() + delta, parent->height());
        grown = parent;
    }
}

void TF_Preview::FormShow(QObject *)
{
    // Cleared at each showing, so a window shown again generates its report anew.
    Executed = false;
    FitPageField();
    ZoomList()->setCurrentIndex(0); // code changes do not run its change handler
    // Once shown, the focus goes to the page field, whose entry generates the
    // report (through the handler wrapper, like any user action).
    QTimer::singleShot(0, this, [this] {
        // By the time the timer fires the window may have been closed, or the field entered and
        // the report generated; in both cases nothing is left to do.
        if (isVisible() && !Executed)
            ui::guarded(this, [this] { setActiveControl(PageField()); });
    });
}

void TF_Preview::NumEdit1Enter(QObject *)
{
    if (Executed)
        return;
    report::Report *r = Viewer()->report();
    if (!r)
        throw report::ReportError(QStringLiteral("The preview has no report."));
    r->printToDevices();
    // Set after printToDevices returns: when generation throws, the flag stays false and the next
    // entry into the field tries again.
    Executed = true;
    FitPageField(); // a report of more than 999.999 pages
}

void TF_Preview::NumEdit1Exit(QObject *)
{
    // The value as decimal text, then as a whole number.
    const QString text = QString::number(PageField()->GetValue(), 'g', 15);
    bool ok = false;
    // A value of 12 becomes "12" and is accepted; 2.5 stays "2.5" and 3000000000 exceeds an int,
    // so both throw and the viewer keeps its page.
    const int page = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    Viewer()->gotoPage(page);
}

void TF_Preview::NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == ui::vk::Return) {
        ui::EventArgs args;
        // Return runs the field's exit handler without moving the focus, so the typed page is
        // shown and another number can be entered straight away. Returning here keeps the key from
        // the scrolling below.
        ui::callEvent(Sender, "OnExit", args);
        return;
    }
    // Paging and scrolling: the same keys work with the focus on the page.
    Viewer()->scrollKey(ui::fromVirtualKey(Key), Shift);
    // The key is not consumed: the field sees it too.
}

void TF_Preview::SpeedButton3Click(QObject *)
{
    Viewer()->firstPage();
}
void TF_Preview::SpeedButton4Click(QObject *)
{
    Viewer()->priorPage();
}
void TF_Preview::SpeedButton5Click(QObject *)
{
    Viewer()->nextPage();
}
void TF_Preview::SpeedButton6Click(QObject *)
{
    Viewer()->lastPage();
}

void TF_Preview::ppViewer1PageChange(QObject *)
{
    // Writes the viewer's own page number back, so the field follows the navigation buttons and
    // scroll keys as well as typed numbers.
    PageField()->SetValue(Viewer()->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject *)
{
    component<ui::Label>(QStringLiteral("L_Status"))->setCaption(Viewer()->status());
}

void TF_Preview::AdrockComboBox1Change(QObject *)
{
    const QString text = ZoomList()->currentText();
    for (const ZoomItem &item : kZoomItems) {
        if (text != QString::fromUtf8(item.text))
            continue;
        // "Tamanho Normal" and "100%" both end here with 100; the two fitting modes have no
        // percentage and pass their setting instead.
        if (item.setting == report::Viewer::Percentage)
            Viewer()->setZoomPercentage(item.percent);
        else
            Viewer()->setZoomSetting(item.setting);
        break;
    }
    // Entering the page field again does not regenerate the report, because NumEdit1Enter returns
    // early once Executed is true. The focus moves even when no item matched.
    setActiveControl(PageField());
}

void TF_Preview::B_ImprimeClick(QObject *)
{
    Viewer()->print();
}

void TF_Preview::B_SairClick(QObject *)
{
    closeForm();
}

void TF_Preview::Imprime1Click(QObject *)
{
    // The menu entry presses the button instead of printing itself, so both run whatever handler
    // is bound to the button.
    component<ui::SpeedButton>(QStringLiteral("B_Imprime"))->performClick();
}

void TF_Preview::Sair1Click(QObject *)
{
    component<ui::SpeedButton>(QStringLiteral("B_Sair"))->performClick();
}

void TF_Preview::Irparapgina1Click(QObject *)
{
    setActiveControl(PageField());
}

void TF_Preview::Zoom1Click(QObject *)
{
    setActiveControl(ZoomList());
}
