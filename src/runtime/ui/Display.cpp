/*
 * Shows captions and pictures, and registers both controls for definitions. A label with auto-size
 * on fits its box to the caption: changes of text, font, style, parent or parent size all lead to
 * adjustBounds(), which measures the free space among the siblings, wraps the caption into it and,
 * as a last resort, cuts it with an ellipsis and puts the whole caption in the tool tip. The text
 * shown can therefore differ from the stored caption, which stays the source for each new fit. An
 * image likewise keeps its original picture and derives the shown pixmap from it.
 */
#include "Display.h"

#include "ComponentSupport.h"
#include "Control.h"

#include <QEvent>
#include <QTextLayout>
#include <climits>

namespace korva::ui {

Label::Label(QWidget *parent)
    : QLabel(parent)
{
    // A caption that contains tags is shown literally, and its width can be measured with plain
    // font metrics.
    setTextFormat(Qt::PlainText);
    setAlignment(m_horizontal | m_vertical);
    adjustBounds();
}

namespace {

// Free pixels kept between a label and the neighbour it stops at.
constexpr int kNeighbourGap = 4;

} // namespace

// The whole caption goes in first because adjustBounds() returns at once when auto-size is off,
// and the new text must show in that case too.
void Label::setCaption(const QString &c)
{
    m_caption = c;
    setShownText(shownCaption(), false);
    adjustBounds();
}

QString Label::shownCaption() const
{
    return m_showAccelChar ? stripAccelerator(m_caption) : m_caption;
}

void Label::setShowAccelChar(bool on)
{
    m_showAccelChar = on;
    setShownText(shownCaption(), false);
    adjustBounds();
}

// Sets the text and swaps the tool tip when the label goes between whole and cut. The label's own
// tip is put aside while the caption takes its place, and comes back when the text is whole again.
// A call that keeps the cut state leaves the tip alone, so a new caption must pass through here
// whole before it is cut; otherwise the tip would still show the old one.
void Label::setShownText(const QString &shown, bool elided)
{
    if (text() != shown)
        setText(shown);
    if (elided == m_elided)
        return;
    m_elided = elided;
    // setToolTip() sends ToolTipChange straight to event(), which would otherwise take the caption
    // for a tip set by code and store it as the label's own.
    m_settingTip = true;
    if (elided) {
        m_ownToolTip = toolTip();
        setToolTip(shownCaption());
    } else {
        setToolTip(m_ownToolTip);
        m_ownToolTip.clear();
    }
    m_settingTip = false;
}

void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    // Fitting stops from here on, so a caption that was cut must be made whole now; the box keeps
    // its present size.
    if (!on)
        setShownText(shownCaption(), false);
    adjustBounds();
}

void Label::setAlignmentName(const QString &a)
{
    // Looks for a part of the name, ignoring case; a name with neither word means left.
    m_horizontal = a.contains(QLatin1String("Right"), Qt::CaseInsensitive) ? Qt::AlignRight
        : a.contains(QLatin1String("Center"), Qt::CaseInsensitive)         ? Qt::AlignHCenter
                                                                           : Qt::AlignLeft;
    setAlignment(m_horizontal | m_vertical);
}

void Label::setLayoutName(const QString &l)
{
    m_vertical = l.contains(QLatin1String("Center"), Qt::CaseInsensitive) ? Qt::AlignVCenter
        : l.contains(QLatin1String("Bottom"), Qt::CaseInsensitive)        ? Qt::AlignBottom
                                                                          : Qt::AlignTop;
    setAlignment(m_horizontal | m_vertical);
}

void Label::setWordWrapping(bool on)
{
    setWordWrap(on);
    adjustBounds();
}

void Label::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        adjustBounds();
}

bool Label::event(QEvent *e)
{
    const bool r = QLabel::event(e);
    // Polishing can change the font, and a new parent brings other edges and neighbours, so both
    // need a new fit. The filter moves first, so that later resizes of the right container are
    // seen.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) {
        watchParent();
        adjustBounds();
    } else if (e->type() == QEvent::ToolTipChange && !m_settingTip && m_elided) {
        // A hint set by code while the caption is cut: it is the label's own.
        m_ownToolTip = toolTip();
    }
    return r;
}

// Keeps the event filter on the present parent alone: it leaves the old parent before it goes to
// the new one, and a label without a parent watches nothing.
void Label::watchParent()
{
    QWidget *p = parentWidget();
    if (p == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = p;
    if (p)
        p->installEventFilter(this);
}

bool Label::eventFilter(QObject *watched, QEvent *e)
{
    // The container's size bounds the label.
    if (watched == m_watched && e->type() == QEvent::Resize)
        adjustBounds();
    return QLabel::eventFilter(watched, e);
}

// Gives the width from the label's fixed edge to the nearest obstacle on the side it grows to:
// leftwards when right-aligned, otherwise rightwards. A label at x 10 with a neighbour at x 110
// stops at 106 and has 96 pixels. The result can be zero or negative when an obstacle is very
// close, so the caller must clamp it. Without a parent there is no bound.
int Label::availableWidth() const
{
    const QWidget *p = parentWidget();
    if (!p)
        return INT_MAX;
    const QRect g = geometry();
    const bool right = m_horizontal == Qt::AlignRight;
    // The container's edge, then every shown neighbour on the growing side
    // whose rows meet the label's.
    int limit = right ? p->contentsRect().left() : p->contentsRect().right() + 1;
    for (QObject *o : p->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // isHidden() is used and not isVisible(), because children of a form not yet shown are not
        // visible but must still count as neighbours.
        if (!w || w == this || w->isWindow() || w->isHidden())
            continue;
        const QRect n = w->geometry();
        // Compares with the label's present height, so the caller has to bring the box back to its
        // unwrapped height before asking.
        if (n.bottom() < g.top() || n.top() > g.bottom())
            continue;
        if (right && n.right() < g.right())
            limit = qMax(limit, n.right() + 1 + kNeighbourGap);
        else if (!right && n.left() > g.left())
            limit = qMin(limit, n.left() - kNeighbourGap);
    }
    return right ? g.right() + 1 - limit : limit - g.left();
}

// Gives the height from the label's top to the nearest obstacle below. With the top at 20 and a
// control at 60, the limit is 56 and the result 36. The columns are passed in because the wrapped
// text may be wider than the present box.
int Label::availableHeight(int from, int to) const
{
    const QWidget *p = parentWidget();
    if (!p)
        return INT_MAX;
    const QRect g = geometry();
    // The container's bottom, then every shown control below the label's
    // first line that meets the columns [from, to] it may write in. A control
    // already under the label by design (a frame behind it) is no obstacle.
    const QRect firstLine(from, g.top(), to - from + 1, g.height());
    int limit = p->contentsRect().bottom() + 1;
    for (QObject *o : p->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w == this || w->isWindow() || w->isHidden())
            continue;
        const QRect n = w->geometry();
        if (n.intersects(firstLine) || n.top() <= g.top() || n.right() < from || n.left() > to)
            continue;
        limit = qMin(limit, n.top() - kNeighbourGap);
    }
    return limit - g.top();
}

// Returns the caption broken by newlines to fit the width and height; cut becomes true when words
// were left out. The first line is returned even if the height is too small for it. If three lines
// are needed and two fit, the first is kept as it is, and at the second the check for a further
// line fails, so all the remaining text is elided into it.
QString Label::fitCaption(const QString &whole, int width, int height, bool *cut) const
{
    *cut = false;
    const QFontMetrics fm = fontMetrics();
    if (fm.horizontalAdvance(whole) <= width)
        return whole;
    // The caption's words on as many lines of the given width as it takes (a
    // word wider than a line is broken inside), then as many of those as the
    // height holds.
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine(), which starts where this line ended.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    // An end mark, so that the last line is taken like the others. "Order number" broken after the
    // space gives starts 0, 6 and 12, hence "Order" and "number".
    starts.append(whole.size());
    const auto lineText
        = [&](qsizetype i) { return whole.mid(starts[i], starts[i + 1] - starts[i]).trimmed(); };
    // The rectangle is too large to limit the text, so the newlines alone decide the height, line
    // spacing included.
    const auto tall = [&](const QString &t) {
        return fm
            .boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), Qt::AlignLeft | Qt::AlignTop, t)
            .height();
    };
    const qsizetype count = starts.size() - 1;
    QStringList lines;
    for (qsizetype i = 0; i < count; ++i) {
        const QString rest = whole.mid(starts[i]).trimmed();
        const bool last = i + 1 == count;
        // Does a further line fit under this one? If not, this line is the
        // last shown and ends cut.
        QStringList probe = lines;
        probe << lineText(i) << QStringLiteral("X");
        if (!last && tall(probe.join(QLatin1Char('\n'))) > height) {
            // Elides everything from this line on, not just the line's own words, so the ellipsis
            // comes after as much text as the width can hold.
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            *cut = true;
            break;
        }
        lines << lineText(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// Fits the box to the caption. With word wrap on, the width stays and the height follows.
// Otherwise the caption gets its natural size if there is room, or is wrapped and perhaps cut. The
// flag stops changes made here from starting another fit inside this one.
void Label::adjustBounds()
{
    if (!m_autoSize || m_adjusting)
        return;
    m_adjusting = true;
    QRect g = geometry();
    if (wordWrap()) {
        setShownText(shownCaption(), false);
        g.setHeight(qMax(heightForWidth(g.width()), fontMetrics().height()));
    } else {
        const QString whole = shownCaption();
        // sizeHint() measures the text shown, so the whole caption must be back first; a label
        // measured while cut would not grow again when space becomes free.
        setShownText(whole, false);
        QSize hint = sizeHint();
        // Measured from the caption's first line: a box left tall by an
        // earlier, wrapped caption would hold the neighbours of lines gone.
        if (g.height() != hint.height()) {
            g.setHeight(hint.height());
            setGeometry(g);
        }
        const int room = availableWidth();
        if (hint.width() > room) {
            // What the frame and margins take besides the text itself.
            const QFontMetrics fm = fontMetrics();
            // With a hint of 84 for a text of 80, 4 pixels are extra, and a room of 60 leaves 56
            // for the text.
            const int extra = qMax(0, hint.width() - fm.horizontalAdvance(whole));
            const int extraHeight = qMax(0, hint.height() - fm.height());
            const int ellipsis = fm.horizontalAdvance(QStringLiteral("…"));
            // Keeps the line width positive even when the room is zero or negative.
            const int textRoom = qMax(ellipsis, room - extra);
            // The caption wraps under itself, in the same columns, as far
            // down as the space below is free.
            const int left = m_horizontal == Qt::AlignRight ? g.right() + 1 - room : g.left();
            const int below = availableHeight(left, left + room - 1);
            bool cut = false;
            // At least one line of height is offered, even when a control sits close below.
            const QString shown
                = fitCaption(whole, textRoom, qMax(fm.height(), below - extraHeight), &cut);
            setShownText(shown, cut);
            hint = sizeHint();
            hint.setWidth(qMax(0, qMin(room, hint.width())));
        }
        // Taken before the resize, because setSize() keeps the left edge and would move the right
        // one.
        const int right = g.right();
        g.setSize(hint);
        if (m_horizontal == Qt::AlignRight)
            g.moveRight(right);
    }
    setGeometry(g);
    m_adjusting = false;
}

Image::Image(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Image::setPicture(const QPixmap &p)
{
    m_picture = p;
    refresh();
}

void Image::setPicturePath(const QString &path)
{
    // A file that cannot be loaded gives a null pixmap, which clears the image.
    setPicture(QPixmap(path));
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    refresh();
}

void Image::setProportional(bool on)
{
    m_proportional = on;
    refresh();
}

void Image::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    refresh();
}

// Scales from the stored original each time, so repeated resizes do not add up losses. Either flag
// alone turns scaling on, and Proportional decides the shape: a 200 by 100 picture in a 100 by 100
// image becomes 100 by 50, or fills it when only Stretch is set.
void Image::refresh()
{
    if (m_picture.isNull() || !(m_stretch || m_proportional)) {
        setPixmap(m_picture);
        return;
    }
    setPixmap(m_picture.scaled(size(), m_proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation));
}

void registerDisplayClasses(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    r.registerClass(QStringLiteral("Label"), widgetFactory<Label>(), C);
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("Alignment"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setAlignmentName(v.toString());
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("Layout"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setLayoutName(v.toString());
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("WordWrap"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setWordWrapping(toBool(v, ctx));
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("FocusControl"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<QWidget>(o, v, ctx, [](QObject *l, QWidget *w) {
                               // The cast is unchecked and relies on this property being
                               // registered for Label.
                               static_cast<Label *>(l)->setBuddy(w);
                           });
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("AutoSize"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setAutoSize(toBool(v, ctx));
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("ShowAccelChar"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setShowAccelChar(toBool(v, ctx));
                       });
    ignoreProperties(r, QStringLiteral("Label"), { "Transparent" });

    const QString IM = QStringLiteral("Image");
    r.registerClass(IM, widgetFactory<Image>(), C);
    r.registerProperty(IM, QStringLiteral("Picture"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setPicturePath(v.toString());
                       });
    r.registerProperty(IM, QStringLiteral("Stretch"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setStretch(toBool(v, ctx));
                       });
    r.registerProperty(IM, QStringLiteral("Proportional"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setProportional(toBool(v, ctx));
                       });
    r.registerProperty(IM, QStringLiteral("Center"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           // False needs no action on a new image, which starts at the top left.
                           if (toBool(v, ctx))
                               as<Image>(o, ctx)->setAlignment(Qt::AlignCenter);
                       });
    // Accepted in definitions, without effect.
    r.registerProperty(IM, QStringLiteral("Transparent"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
}

} // namespace korva::ui
