/*
 * Implements the container widgets and registers them under the class names used in definitions.
 * Panel and GroupBox leave the placing of aligned children to realignChildren(), which they call
 * when resized. ToolBar keeps its own left-to-right layout instead: its setters, its events and
 * its event filter all lead to relayout(), where a flag stops nested runs. Bevel and Panel paint
 * from stored strings, so their setters store the value and ask for a repaint.
 */
#include "Containers.h"

#include "Buttons.h"
#include "ComponentSupport.h"
#include "Control.h"

#include <QChildEvent>
#include <QPainter>

namespace korva::ui {

Panel::Panel(QWidget *parent)
    : QFrame(parent)
{
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void Panel::setCaption(const QString &c)
{
    m_caption = c;
    update();
}

void Panel::setBevel(const QString &bevelOuter)
{
    // Any name other than the two tested here, "bvRaised" included, gives the raised frame that
    // the constructor also sets.
    if (bevelOuter == QLatin1String("bvNone"))
        setFrameStyle(QFrame::NoFrame);
    else if (bevelOuter == QLatin1String("bvLowered"))
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void Panel::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    realignChildren(this);
}

void Panel::childEvent(QChildEvent *e)
{
    QFrame::childEvent(e);
    // Waits for ChildPolished because at ChildAdded the child may still be under construction,
    // without its final type or settings.
    if (e->type() == QEvent::ChildPolished && e->child()->isWidgetType())
        realignChildren(this);
}

void Panel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    // drawText() without Qt::TextShowMnemonic would print the ampersand, so "&Tools" is reduced to
    // "Tools" first.
    p.drawText(contentsRect(), Qt::AlignCenter, stripAccelerator(m_caption));
}

Bevel::Bevel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
}

void Bevel::setShape(const QString &shape)
{
    m_shape = shape;
    update();
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so the right and bottom edges are pulled in to keep the box inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    auto hline = [&](int y) {
        p.setPen(dark);
        p.drawLine(r.left(), y, r.right(), y);
        p.setPen(light);
        p.drawLine(r.left(), y + 1, r.right(), y + 1);
    };
    // The light row lies just below the dark one, so the pair starts one row above r.bottom().
    // With a height of 10, r.bottom() is 8 and the rows drawn are 7 and 8.
    if (m_shape == QLatin1String("bsBottomLine"))
        hline(r.bottom() - 1);
    else if (m_shape == QLatin1String("bsTopLine"))
        hline(r.top());
    else if (m_shape == QLatin1String("bsLeftLine") || m_shape == QLatin1String("bsRightLine")) {
        const int x = m_shape == QLatin1String("bsLeftLine") ? r.left() : r.right() - 1;
        p.setPen(dark);
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(light);
        // "bsSpacer" draws nothing, while "bsBox", "bsFrame" and unknown names get a plain dark
        // rectangle.
        p.drawLine(x + 1, r.top(), x + 1, r.bottom());
    } else if (m_shape != QLatin1String("bsSpacer")) {
        p.setPen(dark);
        p.drawRect(r);
    }
}

ToolBar::ToolBar(QWidget *parent)
    : QFrame(parent)
{
    setAutoFillBackground(true);
    resize(width(), 30);
}

void ToolBar::setButtonWidth(int w)
{
    m_buttonWidth = w;
    relayout();
}

void ToolBar::setButtonHeight(int h)
{
    m_buttonHeight = h;
    relayout();
}

void ToolBar::relayout()
{
    // Placing a child can send events that lead back here; such a nested call returns at once and
    // leaves the running loop to finish.
    if (m_laying)
        return;
    m_laying = true;
    QList<QWidget *> items;
    for (QObject *o : children())
        if (o->isWidgetType() && !static_cast<QWidget *>(o)->isHidden())
            items << static_cast<QWidget *>(o);
    // Sorts by the Left stored from the definition, not by x(), which this method overwrites. A
    // child without the property counts as 0, and equal values keep their order in children().
    std::stable_sort(items.begin(), items.end(), [](QWidget *a, QWidget *b) {
        return a->property("korvaLeft").toInt() < b->property("korvaLeft").toInt();
    });
    int x = 0;
    for (QWidget *w : items) {
        // The common button width is used just for a SpeedButton without a width of its own. With
        // a ButtonWidth of 23, such a button, an 8 wide separator and another such button land at
        // x 0, 23 and 31.
        const int width
            = qobject_cast<SpeedButton *>(w) && w->width() <= 0 ? m_buttonWidth : w->width();
        w->setGeometry(x, 0, width, qobject_cast<SpeedButton *>(w) ? m_buttonHeight : height());
        x += width;
    }
    m_laying = false;
}

bool ToolBar::event(QEvent *e)
{
    const bool r = QFrame::event(e);
    if (e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest)
        relayout();
    return r;
}

void ToolBar::childEvent(QChildEvent *e)
{
    QFrame::childEvent(e);
    if (e->child()->isWidgetType()) {
        // The filter lets eventFilter() see the child being shown or hidden, which brings no child
        // event to the bar.
        if (e->type() == QEvent::ChildAdded)
            e->child()->installEventFilter(this);
        relayout();
    }
}

bool ToolBar::eventFilter(QObject *o, QEvent *e)
{
    // Showing or hiding a button closes or opens its place.
    if (o->parent() == this
        && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        relayout();
    return QFrame::eventFilter(o, e);
}

ToolSeparator::ToolSeparator(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::VLine | QFrame::Sunken);
    // In a ToolBar the width of 8 is kept, but relayout() replaces the height with that of the
    // bar.
    resize(8, 26);
}

GroupBox::GroupBox(QWidget *parent)
    : QGroupBox(parent)
{ }

void GroupBox::resizeEvent(QResizeEvent *e)
{
    QGroupBox::resizeEvent(e);
    realignChildren(this);
}

void registerContainerClasses(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    r.registerClass(QStringLiteral("Panel"), widgetFactory<Panel>(), C);
    r.registerProperty(QStringLiteral("Panel"), QStringLiteral("BevelOuter"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Panel>(o, ctx)->setBevel(v.toString());
                       });
    ignoreProperties(r, QStringLiteral("Panel"),
                     { "BevelInner", "BevelWidth", "BorderWidth", "BorderStyle", "Alignment",
                       "FullRepaint", "ParentBackground" });

    r.registerClass(QStringLiteral("Bevel"), widgetFactory<Bevel>(), C);
    r.registerProperty(QStringLiteral("Bevel"), QStringLiteral("Shape"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Bevel>(o, ctx)->setShape(v.toString());
                       });
    // Accepted without effect: the painting depends on Shape alone.
    r.registerProperty(QStringLiteral("Bevel"), QStringLiteral("Style"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("ToolBar"), widgetFactory<ToolBar>(), C);
    ignoreProperties(r, QStringLiteral("ToolBar"),
                     { "Flat", "Wrapable", "Transparent", "ShowCaptions", "EdgeBorders", "Images",
                       "AutoSize", "List" });

    r.registerClass(QStringLiteral("GroupBox"), widgetFactory<GroupBox>(), C);
    r.registerClass(QStringLiteral("ToolSeparator"), widgetFactory<ToolSeparator>(), C);
    r.registerProperty(QStringLiteral("ToolSeparator"), QStringLiteral("Style"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
}

} // namespace korva::ui
