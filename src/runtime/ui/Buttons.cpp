/*
 * Implements the buttons as thin Qt subclasses whose clicked signal runs the definition's handler
 * through fireEvent, and a group box that manages its own radio buttons. RadioGroup builds its
 * child buttons from the captions and the chosen index. Clicks, arrow keys and code all change the
 * choice through setItemIndex, which keeps checks, Tab stop and OnChange in step. The registration
 * function at the end ties definition names to factories and setters.
 */
#include "Buttons.h"

#include "ComponentSupport.h"
#include "Events.h"
#include "Form.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace korva::ui {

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

void SpeedButton::setGlyph(const QString &path)
{
    // The style is set on both branches because a glyph can be set, replaced or cleared at any
    // time.
    setIcon(path.isEmpty() ? QIcon() : QIcon(path));
    if (icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void SpeedButton::performClick()
{
    if (isEnabled())
        click();
}

Button::Button(QWidget *parent)
    : QPushButton(parent)
{
    // QPushButton turns autoDefault on by itself inside a QDialog, where Enter could then press
    // the button.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // When fireEvent returns false the form gets no modal result from this click.
        if (!fireEvent(this, "OnClick"))
            return;
        // Zero means the button has no result of its own, so the form's is left alone.
        if (m_modalResult != 0)
            if (Form *f = formOf(this))
                f->setModalResult(m_modalResult);
    });
}

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    // Uses clicked rather than toggled, so setChecked from a definition or from code does not run
    // OnClick.
    connect(this, &QCheckBox::clicked, this, [this] { fireEvent(this, "OnClick"); });
}

RadioButton::RadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    connect(this, &QRadioButton::clicked, this, [this] { fireEvent(this, "OnClick"); });
}

RadioGroup::RadioGroup(QWidget *parent)
    : QGroupBox(parent)
{ }

// Values belong to items by position, so surplus ones are cut from the end: five values with three
// new captions lose the last two. Fewer values than captions are fine, as itemValue falls back to
// the caption.
void RadioGroup::setItems(const QStringList &captions)
{
    m_captions = captions;
    while (m_values.size() > m_captions.size())
        m_values.removeLast();
    rebuild();
}

void RadioGroup::setItemValues(const QVariantList &values)
{
    m_values = values;
}

QVariant RadioGroup::itemValue(int index) const
{
    if (index < 0 || index >= m_captions.size())
        return {};
    // Without a value of its own an item's value is its caption.
    const QVariant v = m_values.value(index);
    return v.isValid() ? v : QVariant(m_captions.at(index));
}

// Any index outside the items means none: with three items, 3 becomes -1. This fires OnChange but
// not OnClick, which the click and key paths add themselves.
void RadioGroup::setItemIndex(int index)
{
    if (index < -1 || index >= m_captions.size())
        index = -1;
    // Stops here when nothing changes, so a listener that sets the same index again does not start
    // a loop.
    if (index == m_index)
        return;
    m_index = index;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Keeps setChecked from emitting toggled while the buttons are only half updated.
        const QSignalBlocker b(m_buttons[i]);
        m_buttons[i]->setChecked(i == index);
    }
    updateTabStop();
    emit itemIndexChanged(index);
    fireEvent(this, "OnChange");
}

void RadioGroup::setColumns(int c)
{
    // At least one column, because placeItems divides by this number.
    m_columns = qMax(1, c);
    rebuild();
}

QRadioButton *RadioGroup::button(int index) const
{
    return m_buttons.value(index);
}

// Matches part of the name, ignoring case, so "taCenter" and "Center" both centre; a name with
// neither word aligns left.
void RadioGroup::setAlignmentName(const QString &a)
{
    m_itemAlign = a.contains(QLatin1String("Center"), Qt::CaseInsensitive) ? Qt::AlignHCenter
        : a.contains(QLatin1String("Right"), Qt::CaseInsensitive)          ? Qt::AlignRight
                                                                           : Qt::AlignLeft;
    placeItems();
}

// Replaces all the buttons, so each index captured by a click handler matches its button's
// position. A choice past the new end is dropped to -1 without itemIndexChanged or OnChange.
void RadioGroup::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    if (m_index >= m_captions.size())
        m_index = -1;
    for (int i = 0; i < m_captions.size(); ++i) {
        auto *b = new QRadioButton(m_captions.at(i), this);
        b->setAutoExclusive(false); // the group keeps the one choice itself
        b->setChecked(i == m_index);
        b->installEventFilter(this);
        b->show();
        connect(b, &QRadioButton::clicked, this, [this, i] {
            // Without auto-exclusive, clicking the chosen button unchecks it, and setItemIndex
            // returns early for an unchanged index, so the check is put back here.
            m_buttons[i]->setChecked(true);
            // Compared before setItemIndex overwrites m_index. OnChange therefore runs before
            // OnClick, and a click on the chosen item runs neither.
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
    // ClickFocus keeps the other items out of the Tab order while a mouse click can still focus
    // them.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void RadioGroup::chooseByKey(int index)
{
    if (m_buttons.isEmpty())
        return;
    const int n = int(m_buttons.size());
    // Wraps at both ends, adding n because % keeps the sign in C++: with three items, -1 gives (-1
    // + 3) % 3 = 2 and 3 gives 0.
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
        // The cast pointer is only compared, not used, so an object that is not one of the buttons
        // just gives -1.
        const int at = int(m_buttons.indexOf(static_cast<QRadioButton *>(o)));
        const auto *k = static_cast<QKeyEvent *>(e);
        if (at >= 0 && !(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            switch (k->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left:
                chooseByKey(at - 1);
                // Returning true keeps the key from QAbstractButton, which has its own arrow key
                // handling.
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

// Fills column by column, top to bottom. Buttons in a column share one width and one left edge, so
// alignment shifts the column as a whole.
void RadioGroup::placeItems()
{
    if (m_buttons.isEmpty())
        return;
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    QRect area
        = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, this);
    area.adjust(6, 0, -4, -2);
    const int n = int(m_buttons.size());
    // Rounds up: five items in two columns give (5 + 2 - 1) / 2 = 3 rows, items 0 to 2 in the
    // first column and 3 and 4 in the second.
    const int rows = (n + m_columns - 1) / m_columns;
    const int colWidth = area.width() / m_columns;
    for (int c = 0; c < m_columns; ++c) {
        int widest = 0;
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
            // Taking the difference of two scaled edges spreads the rounding: a height of 50 over
            // three rows gives 16, 17 and 17, with no pixels left over.
            const int rowHeight = area.height() * (r + 1) / rows - area.height() * r / rows;
            const int least
                = qMax(b->fontMetrics().height() + 2,
                       b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b));
            // With a size hint of 20 and a least height of 16, a row of 30 gives 20, placed 5
            // below the row's top. A row of 12 gives 16, placed 2 above it, so crowded items may
            // overlap slightly.
            const int h = qMin(b->sizeHint().height(), qMax(rowHeight, least));
            b->setGeometry(x, top + (rowHeight - h) / 2, widest, h);
        }
    }
}

// Registers only what needs its own setter. Names such as Caption, ItemIndex and Columns can be
// reached as Qt properties through setComponentProperty.
void registerButtonClasses(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    const QString SB = QStringLiteral("SpeedButton");
    r.registerClass(SB, widgetFactory<SpeedButton>(), C);
    r.registerProperty(SB, QStringLiteral("Glyph"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<SpeedButton>(o, ctx)->setGlyph(v.toString());
                       });
    r.registerProperty(SB, QStringLiteral("Down"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *b = as<SpeedButton>(o, ctx);
                           // setChecked has no effect on a button that is not checkable.
                           b->setCheckable(true);
                           b->setChecked(toBool(v, ctx));
                       });
    ignoreProperties(r, SB,
                     { "Flat", "Layout", "NumGlyphs", "Spacing", "Margin", "Transparent",
                       "GroupIndex", "AllowAllUp" });

    r.registerClass(QStringLiteral("Button"), widgetFactory<Button>(), C);
    ignoreProperties(r, QStringLiteral("Button"),
                     { "Default", "Cancel", "Glyph", "Kind", "Layout", "NumGlyphs" });

    r.registerClass(QStringLiteral("CheckBox"), widgetFactory<CheckBox>(), C);
    r.registerClass(QStringLiteral("RadioButton"), widgetFactory<RadioButton>(), C);
    for (const QString &cls : { QStringLiteral("CheckBox"), QStringLiteral("RadioButton") })
        ignoreProperties(r, cls, { "Alignment", "State", "AllowGrayed", "WordWrap" });

    const QString RG = QStringLiteral("RadioGroup");
    r.registerClass(RG, widgetFactory<RadioGroup>(), C, { "OnChange" });
    // Takes precedence over the Qt property Items, which holds plain strings and could not take
    // caption and value objects.
    r.registerProperty(
        RG, QStringLiteral("Items"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<RadioGroup>(o, ctx);
            QStringList captions;
            QVariantList values;
            for (const QJsonValue &x : v.toArray()) {
                if (x.isObject()) {
                    captions << x.toObject().value(QLatin1String("Caption")).toString();
                    // A missing Value is undefined in JSON and becomes an invalid QVariant, so
                    // itemValue returns the caption.
                    values << x.toObject().value(QLatin1String("Value")).toVariant();
                } else {
                    captions << x.toString();
                    values << QVariant();
                }
            }
            g->setItems(captions);
            g->setItemValues(values);
        });
    // Items replaces the whole value list, so Values counts only when it is applied after Items.
    r.registerProperty(RG, QStringLiteral("Values"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<RadioGroup>(o, ctx)->setItemValues(v.toArray().toVariantList());
                       });
    r.registerProperty(RG, QStringLiteral("Alignment"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<RadioGroup>(o, ctx)->setAlignmentName(v.toString());
                       });
}

} // namespace korva::ui
