/*
 * Implements the widgets, data-aware controls, menus and dialogs that form definitions create, and
 * turns what the user does into named events through fireEvent. Alignment and pop-up menus are
 * kept in dynamic properties, so any widget can carry them, and containers lay out their aligned
 * children with realignChildren. A db::Query reaches DBGrid and DBLookupComboBox through a
 * DataSource; the grid shows it by way of a QueryModel, and the chosen row goes back to the query
 * through setRecNo. Flags such as m_laying and m_syncing keep these updates from setting
 * themselves off again. Where Qt itself starts a fetch or a row move, errors are caught and handed
 * on through guarded.
 */
#include "Components.h"

#include "Application.h"
#include "Form.h"
#include "Localizer.h"

#include "Language.h"

#include "db/DateTime.h"
#include "db/ModuleLocale.h"
#include "db/Query.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QChildEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace korva::ui {

// ---- alignment, pop-up menus, captions ----------------------------------

void setAlign(QWidget *w, Align a)
{
    // The parent is laid out at once, so the widget should have its own height (top, bottom) or
    // width (left, right) by now; realignChildren keeps that dimension.
    w->setProperty("korvaAlign", int(a));
    if (QWidget *p = w->parentWidget())
        realignChildren(p);
}

Align alignOf(const QWidget *w)
{
    return Align(w->property("korvaAlign").toInt());
}

// Each aligned child takes a strip off the free rectangle and the next one gets what is left.
// Children that are hidden or have no alignment are passed over and take no space.
void realignChildren(QWidget *container)
{
    QRect free = container->contentsRect();
    QList<QWidget *> kids;
    for (QObject *o : container->children())
        if (o->isWidgetType() && alignOf(static_cast<QWidget *>(o)) != Align::None
            && !static_cast<QWidget *>(o)->isHidden())
            kids << static_cast<QWidget *>(o);
    // The order decides who owns the corners: top and bottom strips run the full width, left and
    // right ones fit between them, and Client takes the remainder. Within one pass the order of
    // the children counts.
    for (Align pass : { Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client }) {
        for (QWidget *w : kids) {
            if (alignOf(w) != pass)
                continue;
            switch (pass) {
            case Align::Top:
                w->setGeometry(free.left(), free.top(), free.width(), w->height());
                free.setTop(free.top() + w->height());
                break;
            case Align::Bottom:
                // QRect::bottom() is the last row inside, hence the + 1. In a free area of rows 0
                // to 99 a child 20 high gets top 99 + 1 - 20 = 80, and the free bottom becomes 79.
                w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(),
                               w->height());
                free.setBottom(free.bottom() - w->height());
                break;
            case Align::Left:
                w->setGeometry(free.left(), free.top(), w->width(), free.height());
                free.setLeft(free.left() + w->width());
                break;
            case Align::Right:
                w->setGeometry(free.right() + 1 - w->width(), free.top(), w->width(),
                               free.height());
                free.setRight(free.right() - w->width());
                break;
            case Align::Client:
                // The free rectangle is not reduced here, so several Client children lie on top of
                // each other in the same place.
                w->setGeometry(free);
                break;
            case Align::None:
                break;
            }
        }
    }
}

// Can be called again to change the menu; a null menu gives the control back its default context
// menu handling.
void setPopupMenu(QWidget *control, PopupMenu *menu)
{
    // The QPointer turns null when the menu is deleted, so popupMenuOf then returns null instead
    // of a dangling pointer.
    control->setProperty("korvaPopupMenu", QVariant::fromValue(QPointer<QObject>(menu)));
    // Without this a second call would connect the signal twice and open the menu twice. It drops
    // all connections of this signal on the control, including those made elsewhere.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is looked up at the moment of the click, not captured, so one deleted in the
    // meantime simply does not open.
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control](const QPoint &pos) {
                         if (PopupMenu *m = popupMenuOf(control))
                             m->popup(control->mapToGlobal(pos));
                     });
}

PopupMenu *popupMenuOf(const QWidget *control)
{
    const QVariant v = control->property("korvaPopupMenu");
    if (!v.isValid())
        return nullptr;
    return qobject_cast<PopupMenu *>(v.value<QPointer<QObject>>().data());
}

// Removes the accelerator marks for places that draw plain text: "&Save" becomes "Save" and "A &&
// B" becomes "A & B". A single "&" at the end is dropped.
QString stripAccelerator(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                // Steps over the second "&" of the pair; otherwise the loop would read it as a
                // mark of its own.
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

void setDesignFamily(QFont &font, const QString &family)
{
    static const QStringList screenFaces {
        QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("MS Shell Dlg"),  QStringLiteral("MS Shell Dlg 2"),
        QStringLiteral("Tahoma"),        QStringLiteral("Arial")
    };
    // The listed screen faces are replaced by a list of families, of which Qt takes the first one
    // available. Other families are requested by their own name.
    if (screenFaces.contains(family.trimmed(), Qt::CaseInsensitive))
        font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                           QStringLiteral("Helvetica") });
    else
        font.setFamilies({ family });
}

namespace {

// Combo boxes take the height their font needs, as the design's platform
// did; the height a definition gives them is only the design's guess.
class HeightFromFont : public QObject
{
public:
    using QObject::QObject;
    // Parenting the filter to the widget ties their lifetimes together and lets eventFilter
    // recognise the widget through parent().
    static void install(QWidget *w) { w->installEventFilter(new HeightFromFont(w)); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (o == parent()
            && (t == QEvent::Polish || t == QEvent::FontChange || t == QEvent::StyleChange
                || t == QEvent::Show)) {
            auto *w = static_cast<QWidget *>(o);
            const int h = w->sizeHint().height();
            // Resizes just on a real difference, and a hint of zero or less leaves the height
            // alone. The width stays as the definition set it.
            if (h > 0 && w->height() != h)
                w->resize(w->width(), h);
        }
        // False lets the widget go on to handle the event itself.
        return false;
    }
};

} // namespace

// ---- containers ----------------------------------------------------------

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

// Names other than bvNone and bvLowered give the raised frame, the same as the constructor sets.
void Panel::setBevel(const QString &bevelOuter)
{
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

// Waits for ChildPolished rather than ChildAdded: when a child is added its constructor may still
// be running, so its size and alignment are not yet known.
void Panel::childEvent(QChildEvent *e)
{
    QFrame::childEvent(e);
    if (e->type() == QEvent::ChildPolished && e->child()->isWidgetType())
        realignChildren(this);
}

// The caption is painted by hand over the frame. It belongs to the panel itself, so child widgets
// cover it.
void Panel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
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
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so both are cut by one to keep the right and bottom edges visible.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // A dark line with a light one directly below it looks like an engraved groove. The line takes
    // two rows, y and y + 1.
    auto hline = [&](int y) {
        p.setPen(dark);
        p.drawLine(r.left(), y, r.right(), y);
        p.setPen(light);
        p.drawLine(r.left(), y + 1, r.right(), y + 1);
    };
    if (m_shape == QLatin1String("bsBottomLine"))
        hline(r.bottom() - 1);
    else if (m_shape == QLatin1String("bsTopLine"))
        hline(r.top());
    else if (m_shape == QLatin1String("bsLeftLine") || m_shape == QLatin1String("bsRightLine")) {
        const int x = m_shape == QLatin1String("bsLeftLine") ? r.left() : r.right() - 1;
        p.setPen(dark);
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(light);
        p.drawLine(x + 1, r.top(), x + 1, r.bottom());
    } else if (m_shape != QLatin1String("bsSpacer")) {
        // Shapes that are neither lines nor a spacer are drawn as a plain outline.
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

// Affects just the speed buttons that have no width of their own; see relayout.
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

// Places the visible children in a row from the left without gaps. Widths 65, 8 and 65 give the
// positions 0, 65 and 73. Speed buttons get the button height, other widgets the full height of
// the bar.
void ToolBar::relayout()
{
    // Moving the children can send events that lead back here; the flag ends such a nested call.
    if (m_laying)
        return;
    m_laying = true;
    QList<QWidget *> items;
    for (QObject *o : children())
        if (o->isWidgetType() && !static_cast<QWidget *>(o)->isHidden())
            items << static_cast<QWidget *>(o);
    // The order follows the korvaLeft property. The sort is stable, so children with equal values,
    // or with no property at all (read as 0), keep the order in which they were added.
    std::stable_sort(items.begin(), items.end(), [](QWidget *a, QWidget *b) {
        return a->property("korvaLeft").toInt() < b->property("korvaLeft").toInt();
    });
    int x = 0;
    for (QWidget *w : items) {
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
        // The bar watches each child widget so that eventFilter hears when it is shown or hidden.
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

// ---- buttons ---------------------------------------------------------------

SpeedButton::SpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus); // clicking it leaves the focus where it is
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    resize(65, 26);
    connect(this, &QToolButton::clicked, this, [this] { fireEvent(this, "OnClick"); });
}

void SpeedButton::setCaption(const QString &c)
{
    m_caption = c;
    setText(c); // the "&" marks the Alt accelerator
}

// An empty path, or one that yields no icon, switches to text only, so that no space is kept for a
// missing picture.
void SpeedButton::setGlyph(const QString &path)
{
    setIcon(path.isEmpty() ? QIcon() : QIcon(path));
    if (icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

// Goes through click(), so code that calls this takes the same way to OnClick as the mouse.
void SpeedButton::performClick()
{
    if (isEnabled())
        click();
}

ToolSeparator::ToolSeparator(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::VLine | QFrame::Sunken);
    resize(8, 26);
}

Button::Button(QWidget *parent)
    : QPushButton(parent)
{
    // Keeps the button from becoming the dialog's default button, which would answer the Return
    // key.
    setAutoDefault(false);
    setDefault(false);
    // The handler runs before the modal result is set. When fireEvent returns false the form's
    // result stays untouched, so the form is not told to close.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!fireEvent(this, "OnClick"))
            return;
        // A result of 0 means that the button does not end the form.
        if (m_modalResult != 0)
            if (Form *f = formOf(this))
                f->setModalResult(m_modalResult);
    });
}

void Button::performClick()
{
    if (isEnabled())
        click();
}

// ---- simple controls -------------------------------------------------------

Label::Label(QWidget *parent)
    : QLabel(parent)
{
    // Captions are shown as they are written; text with angle brackets would otherwise be taken
    // for rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(m_horizontal | m_vertical);
    adjustBounds();
}

// The caption is kept with its marks, while the label shows the stripped text. The size follows
// the new text if auto-size is on.
void Label::setCaption(const QString &c)
{
    m_caption = c;
    setText(stripAccelerator(c));
    adjustBounds();
}

void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    adjustBounds();
}

// Searches for a word within the name, so prefixes do not matter. A name with neither "Right" nor
// "Center" means left.
void Label::setAlignmentName(const QString &a)
{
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

// The style and the inherited font are settled once the widget is polished, so sizes measured
// before that may be out of date.
bool Label::event(QEvent *e)
{
    const bool r = QLabel::event(e);
    if (e->type() == QEvent::Polish)
        adjustBounds();
    return r;
}

// Fits the label to its text when auto-size is on. It does nothing otherwise, which is why the
// setters can call it freely.
void Label::adjustBounds()
{
    if (!m_autoSize)
        return;
    QRect g = geometry();
    if (wordWrap()) {
        // With word wrap the width is given and the height follows from it. The font height is the
        // least, so an empty label keeps the height of one line.
        g.setHeight(qMax(heightForWidth(g.width()), fontMetrics().height()));
    } else {
        const QSize hint = sizeHint();
        const int right = g.right();
        g.setSize(hint);
        // Right-aligned text keeps its right edge and grows to the left. At left 10 and width 50
        // the right edge is 59; with a hint width of 30 the left becomes 30.
        if (m_horizontal == Qt::AlignRight)
            g.moveRight(right);
    }
    setGeometry(g);
}

Edit::Edit(QWidget *parent)
    : QLineEdit(parent)
{
    // Correcting the case calls setText, which emits textChanged again. That nested call finds the
    // text already correct and fires OnChange, so one change gives one event, with the corrected
    // text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_case == 1 && t != t.toUpper())
            setText(t.toUpper());
        else if (m_case == 2 && t != t.toLower())
            setText(t.toLower());
        else
            fireEvent(this, "OnChange");
    });
}

void Edit::setCharCase(const QString &charCase)
{
    // 1 stands for upper case, 2 for lower case and 0 for text left as typed; other names count as
    // 0.
    m_case = charCase == QLatin1String("ecUpperCase") ? 1
        : charCase == QLatin1String("ecLowerCase")    ? 2
                                                      : 0;
}

Memo::Memo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fireEvent(this, "OnChange"); });
}

QStringList Memo::lines() const
{
    return toPlainText().split(QLatin1Char('\n'));
}

// Joins with the same line feed that lines() splits at, so what is set here reads back line by
// line.
void Memo::setLines(const QStringList &l)
{
    setPlainText(l.join(QLatin1Char('\n')));
}

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    HeightFromFont::install(this);
    // OnChange follows the user (choosing or typing), not changes made by code.
    connect(this, &QComboBox::activated, this, [this] {
        // OnSelect follows only if fireEvent returned true for OnChange.
        if (fireEvent(this, "OnChange"))
            fireEvent(this, "OnSelect");
    });
}

void ComboBox::setStyleName(const QString &style)
{
    // The drop-down list is the one style without typing; other names make the box editable.
    const bool editable = style != QLatin1String("csDropDownList");
    setEditable(editable);
    if (editable) {
        // Without NoInsert Qt would add typed text to the list when Return is pressed.
        setInsertPolicy(QComboBox::NoInsert);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { fireEvent(this, "OnChange"); });
    }
}

QStringList ComboBox::items() const
{
    QStringList l;
    for (int i = 0; i < count(); ++i)
        l << itemText(i);
    return l;
}

// Replaces the list without firing signals, and leaves nothing chosen.
void ComboBox::setItems(const QStringList &items)
{
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    // Qt chooses the first item when a list that was empty is filled; this takes that choice back.
    setCurrentIndex(-1);
}

void ComboBox::setText(const QString &t)
{
    if (isEditable()) {
        setEditText(t);
        return;
    }
    // Without an edit field the text must be one of the items. If it is not, findText returns -1
    // and the choice is cleared.
    setCurrentIndex(findText(t));
}

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this, [this] { fireEvent(this, "OnClick"); });
}

RadioButton::RadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    connect(this, &QRadioButton::clicked, this, [this] { fireEvent(this, "OnClick"); });
}

GroupBox::GroupBox(QWidget *parent)
    : QGroupBox(parent)
{ }

void GroupBox::resizeEvent(QResizeEvent *e)
{
    QGroupBox::resizeEvent(e);
    realignChildren(this);
}

RadioGroup::RadioGroup(QWidget *parent)
    : QGroupBox(parent)
{ }

void RadioGroup::setItems(const QStringList &captions)
{
    m_captions = captions;
    // Drops the values beyond the new captions, so that an item added later does not inherit the
    // value of an old one.
    while (m_values.size() > m_captions.size())
        m_values.removeLast();
    rebuild();
}

void RadioGroup::setItemValues(const QVariantList &values)
{
    // The values go with the captions by position. The list may be shorter, since itemValue falls
    // back to the caption.
    m_values = values;
}

void RadioGroup::addItem(const QString &caption, const QVariant &value)
{
    // Fills the gaps first so that the new value lands at the new caption's position. With 3
    // captions and 1 value, two invalid values are added and the new one gets index 3.
    while (m_values.size() < m_captions.size())
        m_values.append(QVariant());
    m_captions << caption;
    m_values << value;
    rebuild();
}

QVariant RadioGroup::itemValue(int index) const
{
    if (index < 0 || index >= m_captions.size())
        return {};
    // Without a value of its own an item's value is its caption.
    const QVariant v = m_values.value(index);
    return v.isValid() ? v : QVariant(m_captions.at(index));
}

// An index out of range clears the choice. Setting the same index again does nothing, so OnChange
// marks a real change, whether it came from the user or from code.
void RadioGroup::setItemIndex(int index)
{
    if (index < -1 || index >= m_captions.size())
        index = -1;
    if (index == m_index)
        return;
    m_index = index;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The buttons are brought into line silently; the group reports the change itself, once,
        // after all of them and the Tab stop are up to date.
        const QSignalBlocker b(m_buttons[i]);
        m_buttons[i]->setChecked(i == index);
    }
    updateTabStop();
    emit itemIndexChanged(index);
    fireEvent(this, "OnChange");
}

void RadioGroup::setColumns(int c)
{
    // At least one column is needed, because placeItems divides by this number.
    m_columns = qMax(1, c);
    rebuild();
}

QRadioButton *RadioGroup::button(int index) const
{
    return m_buttons.value(index);
}

void RadioGroup::setAlignmentName(const QString &a)
{
    m_itemAlign = a.contains(QLatin1String("Center"), Qt::CaseInsensitive) ? Qt::AlignHCenter
        : a.contains(QLatin1String("Right"), Qt::CaseInsensitive)          ? Qt::AlignRight
                                                                           : Qt::AlignLeft;
    placeItems();
}

// Makes the buttons anew from the captions, keeping the chosen index if it still exists. Pointers
// obtained earlier from button() are invalid afterwards.
void RadioGroup::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // The choice is dropped quietly here: neither itemIndexChanged nor OnChange is sent.
    if (m_index >= m_captions.size())
        m_index = -1;
    for (int i = 0; i < m_captions.size(); ++i) {
        auto *b = new QRadioButton(m_captions.at(i), this);
        b->setAutoExclusive(false); // the group keeps the one choice itself
        b->setChecked(i == m_index);
        b->installEventFilter(this);
        b->show();
        connect(b, &QRadioButton::clicked, this, [this, i] {
            // With automatic exclusivity off, a click on the chosen button unchecks it. Checking
            // it again means the user cannot empty the choice by clicking.
            m_buttons[i]->setChecked(true);
            // Read before setItemIndex updates m_index. OnChange fires within that call, so it
            // comes before OnClick, and a click on the item already chosen fires neither.
            const bool changed = i != m_index;
            setItemIndex(i);
            if (changed)
                fireEvent(this, "OnClick");
        });
        m_buttons << b;
    }
    updateTabStop();
    placeItems();
}

void RadioGroup::updateTabStop()
{
    // One Tab stop: the chosen item, or the first while none is chosen.
    const int stop = m_index >= 0 ? m_index : 0;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// Chooses an item and moves the focus with it, going round at both ends. As with a mouse click,
// OnClick follows only if the choice changed.
void RadioGroup::chooseByKey(int index)
{
    if (m_buttons.isEmpty())
        return;
    const int n = int(m_buttons.size());
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // With n = 3, index -1 gives 2 and index 3 gives 0.
    index = (index % n + n) % n;
    const bool changed = index != m_index;
    setItemIndex(index);
    m_buttons[index]->setFocus(Qt::OtherFocusReason);
    if (changed)
        fireEvent(this, "OnClick");
}

bool RadioGroup::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        // The step starts from the button that has the focus, which need not be the chosen one. An
        // object that is not one of the buttons gives -1 and is passed on.
        const int at = int(m_buttons.indexOf(static_cast<QRadioButton *>(o)));
        const auto *k = static_cast<QKeyEvent *>(e);
        if (at >= 0 && !(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            switch (k->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left:
                chooseByKey(at - 1);
                // The key is used up here, so that the button does not also move the focus in its
                // own way.
                return true;
            case Qt::Key_Down:
            case Qt::Key_Right:
                chooseByKey(at + 1);
                return true;
            default:
                break;
            }
        }
    }
    return QGroupBox::eventFilter(o, e);
}

void RadioGroup::resizeEvent(QResizeEvent *e)
{
    QGroupBox::resizeEvent(e);
    placeItems();
}

// Fills the columns from top to bottom, one after the other. The items of a column share the width
// of the widest, so their indicators line up when centred or right-aligned.
void RadioGroup::placeItems()
{
    if (m_buttons.isEmpty())
        return;
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    // The style knows how much room the frame and the title take, so the items start below the
    // title.
    QRect area
        = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, this);
    area.adjust(6, 0, -4, -2);
    const int n = int(m_buttons.size());
    // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, with items 0 to 2 in the first
    // column and 3 to 4 in the second.
    const int rows = (n + m_columns - 1) / m_columns;
    const int colWidth = area.width() / m_columns;
    for (int c = 0; c < m_columns; ++c) {
        int widest = 0;
        // The second condition ends the loop in a column that is only partly filled, or empty.
        for (int r = 0; r < rows && c * rows + r < n; ++r)
            widest = qMax(widest, m_buttons[c * rows + r]->sizeHint().width());
        widest = qMin(widest, colWidth);
        int x = area.left() + c * colWidth;
        if (m_itemAlign == Qt::AlignHCenter)
            x += (colWidth - widest) / 2;
        else if (m_itemAlign == Qt::AlignRight)
            x += colWidth - widest;
        for (int r = 0; r < rows && c * rows + r < n; ++r) {
            QRadioButton *b = m_buttons[c * rows + r];
            // Rows share the height; each item sits in the middle of its row.
            // A crowded group trims the items' spare margins, never the text.
            const int top = area.top() + area.height() * r / rows;
            // The difference of two rounded positions spreads the leftover pixels. A height of 50
            // in 3 rows gives tops 0, 16, 33 and heights 16, 17, 17, with nothing lost at the end.
            const int rowHeight = area.height() * (r + 1) / rows - area.height() * r / rows;
            const int least
                = qMax(b->fontMetrics().height() + 2,
                       b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b));
            const int h = qMin(b->sizeHint().height(), qMax(rowHeight, least));
            // In a crowded group h can exceed the row height; the offset then turns negative and
            // the item spreads into both neighbouring rows. A row of 14 and an item of 17 give an
            // offset of -1.
            b->setGeometry(x, top + (rowHeight - h) / 2, widest, h);
        }
    }
}

// ---- date editor -----------------------------------------------------------

namespace {

// Draws a small triangle pointing down on a transparent ground, in the button text colour of the
// given palette.
QIcon dropDownIcon(const QPalette &palette)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::ButtonText));
    p.drawPolygon(QPolygonF({ QPointF(4, 6), QPointF(12, 6), QPointF(8, 11) }));
    return QIcon(pm);
}

QString invalidDateText()
{
    const LanguageDispatcher *d = LanguageDispatcher::main();
    // Without a dispatcher language 1 applies. The fallback is Spanish for 2, English for 3 and
    // Portuguese for other numbers.
    const int language = d ? d->activeLanguage() : 1;
    const QString fallback = language == 2 ? QStringLiteral("Fecha no válida")
        : language == 3                    ? QStringLiteral("Invalid date")
                                           : QStringLiteral("Data inválida");
    return Localizer::instance().text(QStringLiteral("DateInvalid"), fallback);
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // The mask keeps the slashes in place and lets only digits in. Because of it the raw text of a
    // blank field is not empty; isEmpty deals with that.
    setInputMask(QStringLiteral("99/99/9999;_"));
    m_button = addAction(dropDownIcon(palette()), QLineEdit::TrailingPosition);
    connect(m_button, &QAction::triggered, this, &DateEdit::showCalendar);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // The mark goes as soon as the field is blank or holds a valid date. It is set when the
        // field loses the focus, so nobody sees an error while still typing.
        if (m_marked && (isEmpty() || date().isValid()))
            setMarked(false);
        fireEvent(this, "OnChange");
    });
}

DateEdit::~DateEdit()
{
    // The popup is a window of its own but also a child of the editor. Deleting it here removes it
    // while the editor's members still exist.
    delete m_popup;
}

QWidget *DateEdit::calendarPopup() const
{
    return m_popup;
}

void DateEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    closeCalendar();
    auto *frame = new QFrame(this, Qt::Popup);
    frame->setObjectName(QStringLiteral("calendarPopup"));
    // The frame is deleted after it closes, also when a click outside closes it. The deletion is
    // deferred, so a slot called by the calendar may close its own popup.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setFont(font());
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *calendar = new QCalendarWidget(frame);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(moduleLocale());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    const QDate shown = date();
    // A blank or invalid field opens the calendar at today's date; the field itself stays as it is
    // until a day is picked.
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    layout->addWidget(calendar);
    // Both clicked and activated lead here, so it has to bear being called twice for one choice.
    // The second time the date is already equal and is not set again.
    auto pick = [this](QDate d) {
        closeCalendar();
        setFocus(Qt::PopupFocusReason);
        // Picking the date already shown must not fire OnChange.
        if (d != date())
            setDate(d);
        selectAll();
    };
    connect(calendar, &QCalendarWidget::clicked, this, pick);
    connect(calendar, &QCalendarWidget::activated, this, pick);
    // Esc closes the calendar and leaves the date as it was.
    auto *esc = new QAction(frame);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    esc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QAction::triggered, this, [this] {
        closeCalendar();
        setFocus(Qt::PopupFocusReason);
    });
    frame->addAction(esc);

    frame->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // If the popup would pass the lower edge of the screen it opens above the field. At y 900
        // with a height of 200 it would reach 1100, so a screen bottom of 1039 moves it up.
        if (at.y() + frame->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - frame->height());
        // Keeps the popup within the screen. The qMax stops the upper limit from falling below the
        // lower one when the popup is wider than the screen; it then starts at the left edge.
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - frame->width())));
    }
    frame->move(at);
    m_popup = frame;
    frame->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::closeCalendar()
{
    if (m_popup)
        m_popup->close();
    m_popup = nullptr;
}

void DateEdit::keyPressEvent(QKeyEvent *e)
{
    const bool altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
    // Alt+Down and F4 open the calendar. F4 counts just without modifiers other than the keypad
    // flag, so Alt+F4 is still free to close the window.
    if (altDown || (e->key() == Qt::Key_F4 && !(e->modifiers() & ~Qt::KeypadModifier))) {
        showCalendar();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // The click that entered would place the caret: select all once it ends.
    m_selectOnRelease = e->reason() == Qt::MouseFocusReason;
}

void DateEdit::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    // A selection made by dragging is kept; a plain click selects the whole date so that typing
    // replaces it.
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}

void DateEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    m_selectOnRelease = false;
    // Opening the calendar or another window is no leaving of the field.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    // A blank field is acceptable here. Text such as 31/02/2024, or a date half typed, is marked.
    if (!isEmpty() && !date().isValid())
        setMarked(true);
}

void DateEdit::setMarked(bool on)
{
    m_marked = on;
    QPalette p = palette();
    if (on) {
        // The normal colours are saved once. Marking a field that is already marked would
        // otherwise save the warning colours, and they could not be undone.
        if (!property("korvaBase").isValid()) {
            setProperty("korvaBase", p.color(QPalette::Base));
            setProperty("korvaText", p.color(QPalette::Text));
        }
        p.setColor(QPalette::Base, QColor(0xFF, 0xE0, 0xE0));
        p.setColor(QPalette::Text, QColor(0xB0, 0x00, 0x00));
        setToolTip(invalidDateText());
    } else if (property("korvaBase").isValid()) {
        p.setColor(QPalette::Base, property("korvaBase").value<QColor>());
        p.setColor(QPalette::Text, property("korvaText").value<QColor>());
        // Setting an invalid QVariant removes the dynamic property, so the next mark saves fresh
        // colours.
        setProperty("korvaBase", QVariant());
        setProperty("korvaText", QVariant());
        setToolTip(QString());
    }
    setPalette(p);
}

// Invalid for a blank, incomplete or impossible date; callers test isValid().
QDate DateEdit::date() const
{
    return QDate::fromString(text(), displayFormat());
}

void DateEdit::setDate(const QDate &d)
{
    if (!d.isValid())
        clear();
    else
        setText(d.toString(displayFormat()));
}

// 0.0 stands for a blank field as well as an invalid one. Use isEmpty to tell them apart.
double DateEdit::dateValue() const
{
    const QDate d = date();
    return d.isValid() ? toDayCount(d) : 0.0;
}

void DateEdit::setDateValue(double dayCount)
{
    setDate(dateOfDayCount(dayCount));
}

// An untouched field still holds the slashes of the mask, so they, the blanks and the underscores
// are removed before the test.
bool DateEdit::isEmpty() const
{
    QString t = text();
    t.remove(QLatin1Char('/')).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
    return t.isEmpty();
}

// Stricter than the marking on leaving the field: a blank field fails here, though it is not
// marked.
bool DateEdit::validateEdit() const
{
    return !isEmpty() && date().isValid();
}

// ---- data-aware components ------------------------------------------------

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{ }

void DataSource::setDataSet(db::Query *q)
{
    m_dataSet = q;
    emit dataSetChanged();
}

QueryModel::QueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void QueryModel::setQuery(db::Query *q)
{
    // The model is the receiver or the context of all these connections, so one call removes them,
    // the lambda included.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = q;
    if (q) {
        connect(q, &db::Query::opened, this, &QueryModel::reset);
        connect(q, &db::Query::closed, this, &QueryModel::reset);
        connect(q, &db::Query::currentRowChanged, this, &QueryModel::syncRowCount);
        // Changes in rows the view has not been given yet are skipped; those rows are read afresh
        // when they are added.
        connect(q, &db::Query::valueChanged, this, [this](int row, int col) {
            if (row < m_rows)
                emit dataChanged(index(row, col), index(row, col));
        });
    }
    reset();
}

// Runs when the query opens or closes and when it is replaced. It also clears m_fetchFailed, so a
// reopened query may fetch again after an error.
void QueryModel::reset()
{
    beginResetModel();
    m_fetchFailed = false;
    // The view shows a first block; more arrive as it scrolls.
    m_rows = m_query && m_query->isActive() ? qMin(m_query->recordCount(), m_block) : 0;
    endResetModel();
}

// Adds rows up to the wanted number, limited by the records already read. It does not shrink the
// model; reset does that.
void QueryModel::growTo(int rows)
{
    const int now = m_query && m_query->isActive() ? qMin(rows, m_query->recordCount()) : 0;
    if (now > m_rows) {
        // Both bounds are inclusive: growing from 100 to 150 rows announces 100 to 149. The count
        // may change only between the begin and end calls.
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

void QueryModel::syncRowCount()
{
    // The query's current row must be a row of the view.
    if (m_query && m_query->isActive() && m_query->recNo() >= m_rows)
        growTo(m_query->recNo() + 1);
}

void QueryModel::addCheckColumn(const QString &field, const QVariant &checked,
                                const QVariant &unchecked)
{
    // Columns are registered by field name, so this can come before the query is opened and still
    // holds if a reopened query has another column order.
    m_checks.append({ field, checked, unchecked });
    if (m_rows)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

// Gives the position in m_checks, or -1 for an ordinary column. If a field was added twice, the
// first entry counts.
int QueryModel::checkIndex(int column) const
{
    if (!m_query || column < 0 || column >= m_query->fieldCount())
        return -1;
    const QString name = m_query->field(column).fieldName();
    for (int i = 0; i < m_checks.size(); ++i)
        if (m_checks[i].field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool QueryModel::isCheckColumn(int column) const
{
    return checkIndex(column) >= 0;
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return 0;
    return m_query->fieldCount();
}

// Compares database values that may arrive in different types. If both read as numbers they are
// compared as numbers, so "007", 7 and 7.0 are equal; otherwise their texts must match exactly.
static bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals only null. Without this a null would convert to 0 or empty text and match a real
    // value.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query || !m_query->isActive() || index.row() >= m_rows)
        return {};
    const int ci = checkIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A check column shows its box alone, without the stored value beside it.
        if (ci >= 0)
            return {};
        return m_query->textValue(index.row(), index.column());
    case Qt::CheckStateRole:
        if (ci < 0)
            return {};
        return sameValue(m_query->value(index.row(), index.column()), m_checks[ci].checked)
            ? Qt::Checked
            : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        if (ci >= 0)
            return int(Qt::AlignCenter);
        const db::FieldType t = m_query->fieldType(index.column());
        if (t == db::FieldType::Float || t == db::FieldType::Integer)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (!m_style)
            return {};
        CellStyle s;
        // The callback runs anew for each of the three roles, so it should be quick and give the
        // same answer for the same cell.
        m_style(index.row(), index.column(), s);
        if (role == Qt::BackgroundRole)
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        if (role == Qt::ForegroundRole)
            return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        if (s.bold) {
            // A font with just the weight set lets the view fill in family and size from its own
            // font.
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    default:
        return {};
    }
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int ci = checkIndex(index.column());
    if (role != Qt::CheckStateRole || ci < 0 || !m_query)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    // The model stores the field's own checked or unchecked value, not a boolean, so the box reads
    // back through sameValue.
    m_query->setCachedValue(index.row(), index.column(),
                            on ? m_checks[ci].checked : m_checks[ci].unchecked);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (checkIndex(index.column()) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !m_query || !m_query->isActive())
        return {};
    if (o == Qt::Vertical)
        return {};
    if (section < 0 || section >= m_query->fieldCount())
        return {};
    return m_query->displayLabel(section);
}

// There is more if records already read are not shown yet, or if the query can still deliver some.
// After a failed fetch the second part is off until reset, or the view would try again and again.
bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return false;
    return m_rows < m_query->recordCount() || (!m_fetchFailed && m_query->canFetchMore());
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return;
    // The query is asked only when all its records are on show. With 100 rows shown of 250 read,
    // the next block comes without a fetch.
    if (m_rows >= m_query->recordCount() && !m_fetchFailed) {
        // Views call this from inside Qt, which no exception may cross. A
        // failure (a lost connection, say) ends the reading and reaches the
        // exception handler once control is back in the event loop.
        try {
            m_query->fetchMore(m_block);
        } catch (...) {
            m_fetchFailed = true;
            // The exception is captured because the catch block has ended by the time the timer
            // fires. With the model as context, nothing runs if the model is gone by then.
            QTimer::singleShot(0, this, [this, error = std::current_exception()] {
                guarded(QObject::parent(), [&] { std::rethrow_exception(error); });
            });
        }
    }
    // Also runs after a failure: growTo is limited by recordCount, so records that did arrive are
    // still shown.
    growTo(m_rows + m_block);
}

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new QueryModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { clickTitle(section); });
    connect(this, &QTableView::doubleClicked, this, [this] { fireEvent(this, "OnDblClick"); });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (m_model->isCheckColumn(i.column())) {
            const bool on = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_model->setData(i, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        fireEvent(this, "OnCellClick");
    });
    // Connected after setModel, so the view and its headers have handled the reset before this
    // runs, and their new sections exist. The reset has also cleared the current cell.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Hidden columns are set first because the sizing below skips them.
        applyHidden();
        if (m_autoSizeColumns && fieldCount() > 0)
            sizeColumnsToContent();
        if (db::Query *q = query(); q && q->isActive() && q->recNo() >= 0)
            followQueryRow(q->recNo());
    });
}

int DBGrid::maxColumnWidth() const
{
    // The cap is about 50 average characters; with an average width of 7 pixels that makes 350.
    return fontMetrics().averageCharWidth() * 50;
}

void DBGrid::sizeColumnsToContent()
{
    // Qt measures the title and the rows the model holds (the first block).
    const int cap = maxColumnWidth();
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < fieldCount(); ++c) {
        // Columns whose resize mode is not Interactive are sized by the header itself, so they are
        // left alone.
        if (isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        const int w = qMax(sizeHintForColumn(c), header->sectionSizeHint(c));
        setColumnWidth(c, qMin(w, cap));
    }
}

void DBGrid::setDataSource(DataSource *ds)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = ds;
    if (ds)
        connect(ds, &DataSource::dataSetChanged, this, &DBGrid::bind);
    bind();
}

// Joins the grid to the query its source holds now. It runs when the source is set and each time
// the source announces another data set.
void DBGrid::bind()
{
    if (m_c1)
        disconnect(m_c1);
    db::Query *q = query();
    // This resets the model, and the handler in the constructor then selects the query's current
    // row. Later moves arrive through the connection made below.
    m_model->setQuery(q);
    if (q)
        m_c1 = connect(q, &db::Query::currentRowChanged, this, &DBGrid::followQueryRow);
}

db::Query *DBGrid::query() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

int DBGrid::fieldCount() const
{
    return m_model->columnCount();
}

QString DBGrid::columnFieldName(int column) const
{
    db::Query *q = query();
    if (!q || !q->isActive() || column < 0 || column >= q->fieldCount())
        return {};
    return q->field(column).fieldName();
}

// Returns -1 for an unknown field, and also while the query is closed, since there are no columns
// then.
int DBGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < fieldCount(); ++c)
        if (columnFieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DBGrid::setFieldVisible(const QString &field, bool visible)
{
    const QString key = field.toLower();
    // Removing the name first keeps it in the list at most once. The list outlives the query, so
    // applyHidden can use it again after each reset.
    m_hidden.removeAll(key);
    if (!visible)
        m_hidden << key;
    applyHidden();
}

bool DBGrid::isFieldVisible(const QString &field) const
{
    return !m_hidden.contains(field.toLower());
}

void DBGrid::applyHidden()
{
    for (int c = 0; c < fieldCount(); ++c)
        setColumnHidden(c, m_hidden.contains(columnFieldName(c).toLower()));
}

int DBGrid::selectedIndex() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell, as in an empty grid, the column last set through setSelectedIndex is
    // returned.
    return i.isValid() ? i.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= fieldCount())
        return;
    m_selectedColumn = column;
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    // The query's record takes precedence over the cell in the view, so changing the column does
    // not move the query.
    if (db::Query *q = query(); q && q->recNo() >= 0)
        row = q->recNo();
    if (row < m_model->rowCount())
        setCurrentIndex(m_model->index(row, column));
}

void DBGrid::addCheckColumn(const QString &field, const QVariant &checked,
                            const QVariant &unchecked)
{
    m_model->addCheckColumn(field, checked, unchecked);
}

void DBGrid::setCellStyle(QueryModel::CellStyleFn fn)
{
    m_model->setCellStyle(std::move(fn));
    viewport()->update();
}

void DBGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
}

void DBGrid::clickTitle(int column)
{
    EventArgs args;
    args.column = column;
    fireEvent(this, "OnTitleClick", args);
}

// One half of the link between query and grid: it moves the current cell to the query's record and
// keeps the column. currentChanged is the other half.
void DBGrid::followQueryRow(int row)
{
    if (m_syncing || row < 0)
        return;
    // The record may lie beyond the rows shown so far, so the model has to grow before the index
    // is made.
    m_model->syncRowCount();
    if (row >= m_model->rowCount())
        return;
    // Setting the current index calls currentChanged, which would send the row back to the query.
    // The flag breaks the circle in both directions.
    m_syncing = true;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model->index(row, qMax(0, col)));
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    db::Query *q = query();
    if (!q || !q->isActive() || current.row() == q->recNo())
        return;
    m_syncing = true;
    // Qt calls this function during mouse and key handling, and moving the query can fail. The
    // error has to end inside guarded, and m_syncing is then cleared.
    guarded(this, [&] { q->setRecNo(current.row()); });
    m_syncing = false;
}

void DBGrid::keyPressEvent(QKeyEvent *e)
{
    // Return and Esc belong to the form (Enter-as-Tab, shortcuts).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        // An ignored key event goes on to the parent widget.
        e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent)
{
    HeightFromFont::install(this);
    setEditable(false);
    // The activated signal comes from the user alone; changes made by code do not pass here.
    // OnCloseUp is left out if choosing the row failed.
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (guarded(this, [&] { choose(row); }))
            fireEvent(this, "OnCloseUp");
    });
}

void DBLookupComboBox::setListSource(DataSource *ds)
{
    if (m_c1)
        disconnect(m_c1);
    if (m_c2)
        disconnect(m_c2);
    m_source = ds;
    // The query is taken from the source at this moment, so the source should have its data set
    // before it is given to the box.
    if (ds && ds->dataSet()) {
        m_c1 = connect(ds->dataSet(), &db::Query::opened, this, &DBLookupComboBox::refill);
        m_c2 = connect(ds->dataSet(), &db::Query::closed, this, &DBLookupComboBox::refill);
    }
    refill();
}

void DBLookupComboBox::refill()
{
    // Runs from the query's open/close signals: errors go to the handler.
    guarded(this, [this] { fill(); });
}

// Rebuilds the list and m_keys side by side: combo row r, m_keys[r] and record r of the query
// belong together, and choose depends on that.
void DBLookupComboBox::fill()
{
    m_filling = true;
    clear();
    m_keys.clear();
    db::Query *q = m_source ? m_source->dataSet() : nullptr;
    if (q && q->isActive() && !m_keyField.isEmpty()) {
        const auto key = q->findField(m_keyField);
        // Without a list field the key itself is shown.
        const auto shown = q->findField(m_listField.isEmpty() ? m_keyField : m_listField);
        if (key && shown) {
            // The whole query is read, in blocks of 10000, because a combo box needs all its items
            // at once.
            while (q->canFetchMore())
                q->fetchMore(10000);
            for (int r = 0; r < q->recordCount(); ++r) {
                addItem(q->textValue(r, *shown));
                m_keys << q->value(r, *key);
            }
        }
    }
    // Keep the chosen key when the new list still holds it.
    int row = -1;
    for (int i = 0; i < m_keys.size() && !m_key.isNull(); ++i)
        if (sameValue(m_keys[i], m_key))
            row = i;
    setCurrentIndex(row);
    // A key the new list does not hold is forgotten without an OnChange.
    if (row < 0)
        m_key = QVariant();
    m_filling = false;
}

// A null value, or one not in the list, clears the choice; OnChange then fires only if there was a
// key before. A value that is found goes on to choose, as if the user had picked it.
void DBLookupComboBox::setKeyValue(const QVariant &v)
{
    int row = -1;
    for (int i = 0; i < m_keys.size() && !v.isNull(); ++i) {
        if (sameValue(m_keys[i], v)) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        m_filling = true;
        setCurrentIndex(-1);
        m_filling = false;
        const bool changed = !m_key.isNull();
        m_key = QVariant();
        if (changed)
            fireEvent(this, "OnChange");
        return;
    }
    choose(row);
}

void DBLookupComboBox::choose(int row)
{
    if (row < 0 || row >= m_keys.size())
        return;
    m_filling = true;
    setCurrentIndex(row);
    m_filling = false;
    const bool changed = !sameValue(m_key, m_keys[row]);
    m_key = m_keys[row];
    // The query is moved to the chosen record before OnChange fires, so the handler can read its
    // other fields.
    if (db::Query *q = m_source ? m_source->dataSet() : nullptr; q && q->isActive())
        q->setRecNo(row);
    if (changed)
        fireEvent(this, "OnChange");
}

// ---- menus -----------------------------------------------------------------

MenuItem::MenuItem(QObject *parent)
    : QObject(parent)
    , m_action(new QAction(this))
{
    // The shortcut is shown in the menu; the form dispatches it itself.
    m_action->setShortcutContext(Qt::WidgetShortcut);
    // Goes through click() so that menu choices and calls from code share the same m_enabled test.
    connect(m_action, &QAction::triggered, this, [this] { click(); });
}

void MenuItem::setCaption(const QString &c)
{
    m_caption = c;
    m_action->setText(c);
    // A caption of a single "-" makes the item a dividing line.
    m_action->setSeparator(c == QLatin1String("-"));
}

void MenuItem::setShortCut(const QKeySequence &k)
{
    m_shortcut = k;
    m_action->setShortcut(k);
}

// The usual key names are matched by hand in any letter case; "Enter" means the main Return key,
// not the one on the keypad. Other texts are read in Qt's portable form, such as "Ctrl+S".
void MenuItem::setShortCut(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("Return"), Qt::CaseInsensitive) == 0)
        setShortCut(QKeySequence(Qt::Key_Return));
    else if (t.compare(QLatin1String("Esc"), Qt::CaseInsensitive) == 0
             || t.compare(QLatin1String("Escape"), Qt::CaseInsensitive) == 0)
        setShortCut(QKeySequence(Qt::Key_Escape));
    else
        setShortCut(QKeySequence::fromString(t, QKeySequence::PortableText));
}

void MenuItem::setEnabled(bool e)
{
    m_enabled = e;
    m_action->setEnabled(e);
}

void MenuItem::setVisible(bool v)
{
    m_visible = v;
    m_action->setVisible(v);
}

void MenuItem::click()
{
    if (m_enabled)
        fireEvent(this, "OnClick");
}

PopupMenu::PopupMenu(QObject *parent)
    : QObject(parent)
{ }

PopupMenu::~PopupMenu() = default;

QList<MenuItem *> PopupMenu::items() const
{
    return findChildren<MenuItem *>(QString(), Qt::FindDirectChildrenOnly);
}

// Skips disabled and hidden items. If two usable items share a shortcut, the one added first wins.
MenuItem *PopupMenu::itemForShortcut(const QKeySequence &k) const
{
    if (k.isEmpty())
        return nullptr;
    for (MenuItem *i : items())
        if (i->isEnabled() && i->isVisible() && !i->shortCut().isEmpty() && i->shortCut() == k)
            return i;
    return nullptr;
}

// Filled anew on each call, so items added, removed or reordered since the last time are shown
// correctly.
QMenu *PopupMenu::menu()
{
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    // The actions belong to their menu items, not to the QMenu, so clearing the menu does not
    // delete them.
    m_menu->clear();
    for (MenuItem *i : items())
        m_menu->addAction(i->action());
    return m_menu.get();
}

void PopupMenu::popup(const QPoint &globalPos)
{
    // OnPopup comes before the menu is built, so its handler can still enable, hide or rename
    // items. If fireEvent returns false the menu stays closed.
    if (!fireEvent(this, "OnPopup"))
        return;
    menu()->popup(globalPos);
}

// ---- image -----------------------------------------------------------------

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

// Scales from the stored picture and not from the pixmap on show, so repeated resizing does not
// blur it further.
void Image::refresh()
{
    if (m_picture.isNull() || !(m_stretch || m_proportional)) {
        setPixmap(m_picture);
        return;
    }
    // Proportional takes precedence over stretch. A 400 by 200 picture in a 100 by 100 control
    // becomes 100 by 50, or 100 by 100 with stretch alone.
    setPixmap(m_picture.scaled(size(), m_proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation));
}

// ---- dialogs ---------------------------------------------------------------

namespace {
// The hooks are shared by all dialogs of their kind, not set per object.
PrintDialog::Hook s_printHook;
SaveDialog::Hook s_saveHook;
} // namespace

PrintDialog::PrintDialog(QObject *parent)
    : QObject(parent)
{ }

PrintDialog::~PrintDialog() = default;

// Created at first use and then kept, so settings made in one dialog are still there when it is
// opened again.
QPrinter *PrintDialog::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

bool PrintDialog::execute()
{
    // A hook stands in for the dialog: it gets the printer and its answer is returned as the
    // user's.
    if (s_printHook)
        return s_printHook(printer());
    QPrintDialog dlg(printer(), QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions opts = dlg.options();
    opts.setFlag(QAbstractPrintDialog::PrintPageRange, m_pageNums);
    dlg.setOptions(opts);
    return dlg.exec() == QDialog::Accepted;
}

// Passing an empty hook brings the real dialog back.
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
    // Takes the parts in pairs; a text left over without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        // Qt reads the pattern from the brackets, with blanks between several. "Web|*.htm;*.html"
        // becomes "Web (*.htm *.html)"; a text that already has brackets is kept as it is.
        if (!text.contains(QLatin1Char('(')))
            text += QStringLiteral(" (%1)").arg(QString(parts[i + 1]).replace(';', ' '));
        out << text;
    }
    return out.join(QStringLiteral(";;"));
}

// Returns false when no name was chosen, and m_fileName then keeps its old value.
bool SaveDialog::execute()
{
    QString chosen;
    if (s_saveHook) {
        chosen = s_saveHook(*this);
    } else {
        const QStringList filters = qtFilter(m_filter).split(QStringLiteral(";;"));
        // The filter index counts from 1. An index out of range gives an empty text, and no filter
        // is preselected.
        QString selected = filters.value(m_filterIndex - 1);
        QString start = m_fileName;
        // The initial folder applies to relative names only; a full path already says where the
        // file is.
        if (!m_initialDir.isEmpty() && QFileInfo(start).isRelative())
            start = QDir(m_initialDir).filePath(start);
        chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), m_title, start,
                                              qtFilter(m_filter), &selected);
    }
    if (chosen.isEmpty())
        return false;
    // "report" with the extension ".pdf" or "pdf" becomes "report.pdf", because dots in the
    // setting are removed first. A name that already has a suffix is left alone.
    if (!m_defaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + QString(m_defaultExt).remove(QLatin1Char('.'));
    m_fileName = chosen;
    return true;
}

void SaveDialog::setTestHook(Hook h)
{
    s_saveHook = std::move(h);
}

} // namespace korva::ui
