/*
 * Implements the entry fields of the component set and registers them, with their properties and
 * events, for use in definitions. The one-line fields share an entry step: the focus reason goes
 * through entryReason, and the select-all after a click waits for the mouse release. Changes reach
 * bound handlers through fireEvent; the combo box raises them for the user's actions only, the
 * other editors also for text set by code. The date field keeps its value solely as masked text,
 * parsed afresh whenever a date is asked for, and its calendar and invalid marking both work from
 * that text.
 */
#include "Editors.h"

#include "ComponentSupport.h"
#include "Events.h"
#include "Language.h"
#include "Localizer.h"

#include "db/DateTime.h"
#include "db/ModuleLocale.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace korva::ui {

// The listed reasons pass unchanged; the rest count as Tab. A plain setFocus() carries
// OtherFocusReason, for example, and so arrives as TabFocusReason.
Qt::FocusReason entryReason(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        return reason;
    default:
        return Qt::TabFocusReason;
    }
}

void EntryLineEdit::focusInEvent(QFocusEvent *e)
{
    // Qt prepares the field for typing only for the keyboard's reasons.
    const Qt::FocusReason reason = entryReason(e->reason());
    // The reason of a QFocusEvent cannot be changed, so the base class gets a fresh event with the
    // mapped one.
    QFocusEvent entry(e->type(), reason);
    QLineEdit::focusInEvent(&entry);
    // The click that entered would place the caret: select all once it ends.
    m_selectOnRelease = reason == Qt::MouseFocusReason;
}

void EntryLineEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Focus may go before the button is released; a flag left standing would select everything at
    // a later, unrelated release.
    m_selectOnRelease = false;
}

void EntryLineEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class goes first so that a dragged selection is complete when it is tested; only a
    // click that selected nothing selects the whole text.
    QLineEdit::mouseReleaseEvent(e);
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}

Edit::Edit(QWidget *parent)
    : EntryLineEdit(parent)
{
    // When upper case is set and "aB" is pasted, the first signal raises no event but sets "AB".
    // That emits textChanged again, now with matching text, so OnChange runs once and sees the
    // converted text. The comparison is also what ends the recursion.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_case == 1 && t != t.toUpper())
            setText(t.toUpper());
        else if (m_case == 2 && t != t.toLower())
            setText(t.toLower());
        else
            fireEvent(this, "OnChange");
    });
}

// Unknown names, like "ecNormal", mean no conversion. Text already in the field stays as it is
// until its next change.
void Edit::setCharCase(const QString &charCase)
{
    m_case = charCase == QLatin1String("ecUpperCase") ? 1
        : charCase == QLatin1String("ecLowerCase")    ? 2
                                                      : 0;
}

Memo::Memo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fireEvent(this, "OnChange"); });
}

// An empty memo yields one empty string, not an empty list, because split keeps empty parts.
QStringList Memo::lines() const
{
    return toPlainText().split(QLatin1Char('\n'));
}

// Replaces the whole text, so OnChange can fire here too, unlike in ComboBox::setItems.
void Memo::setLines(const QStringList &l)
{
    setPlainText(l.join(QLatin1Char('\n')));
}

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    followFontHeight(this);
    // OnChange follows the user (choosing or typing), not changes made by code.
    connect(this, &QComboBox::activated, this, [this] {
        // OnSelect follows only if OnChange did not fail; fireEvent also returns true when no
        // handler is bound, so a lone OnSelect still runs.
        if (fireEvent(this, "OnChange"))
            fireEvent(this, "OnSelect");
    });
}

// Any name but "csDropDownList" gives the free-text box.
void ComboBox::setStyleName(const QString &style)
{
    const bool editable = style != QLatin1String("csDropDownList");
    setEditable(editable);
    if (editable) {
        // Typed text stays in the edit field; without this, Enter would add it to the list.
        setInsertPolicy(QComboBox::NoInsert);
        // textEdited reports the user's typing only, so setText() from code raises no OnChange.
        // The line edit exists only while the box is editable, hence the connection here and not
        // in the constructor.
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

void ComboBox::setItems(const QStringList &items)
{
    // Signals stay blocked while the list is rebuilt, so listeners do not see the passing index
    // changes.
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    // Qt selects the first item when an empty box is filled; the new list must start with nothing
    // chosen.
    setCurrentIndex(-1);
}

void ComboBox::focusInEvent(QFocusEvent *e)
{
    // The free-text box hands the event to its line edit.
    QFocusEvent entry(e->type(), entryReason(e->reason()));
    QComboBox::focusInEvent(&entry);
}

// In a list-only box a text that is not in the list gives index -1 and so clears the choice.
void ComboBox::setText(const QString &t)
{
    if (isEditable()) {
        setEditText(t);
        return;
    }
    setCurrentIndex(findText(t));
}

namespace {

// Draws a small downward triangle in the palette's button text colour. The colour is fixed in the
// pixmap, so a later palette change does not reach an icon already made.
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

// The fallback handed to the Localizer follows the active language: 2 is Spanish, 3 English, and
// any other number Portuguese, as is the case without a dispatcher, which counts as 1.
QString invalidDateText()
{
    const LanguageDispatcher *d = LanguageDispatcher::main();
    const int language = d ? d->activeLanguage() : 1;
    const QString fallback = language == 2 ? QStringLiteral("Fecha no válida")
        : language == 3                    ? QStringLiteral("Invalid date")
                                           : QStringLiteral("Data inválida");
    return Localizer::instance().text(QStringLiteral("DateInvalid"), fallback);
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : EntryLineEdit(parent)
{
    // Each 9 demands a digit and the underscore shows an open position. Under a mask text() keeps
    // the slashes, so an untouched field reads "//"; use isEmpty() to test for emptiness.
    setInputMask(QStringLiteral("99/99/9999;_"));
    m_button = addAction(dropDownIcon(palette()), QLineEdit::TrailingPosition);
    connect(m_button, &QAction::triggered, this, &DateEdit::showCalendar);
    // The mark goes as soon as the text is a date or empty, but is set only on leaving the field,
    // so half-typed dates do not turn red. It is cleared before OnChange so that handlers see the
    // current state.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_marked && (isEmpty() || date().isValid()))
            setMarked(false);
        fireEvent(this, "OnChange");
    });
}

DateEdit::~DateEdit()
{
    // The pointer is null if the pop-up has already deleted itself; otherwise the pop-up goes
    // while this object is still whole.
    delete m_popup;
}

QWidget *DateEdit::calendarPopup() const
{
    return m_popup;
}

// Builds a new pop-up at each call, after closing the previous one, so there is at most one.
// Read-only and disabled fields get none.
void DateEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    closeCalendar();
    auto *frame = new QFrame(this, Qt::Popup);
    frame->setObjectName(QStringLiteral("calendarPopup"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A window does not take over its parent's font by itself.
    frame->setFont(font());
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *calendar = new QCalendarWidget(frame);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(moduleLocale());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    const QDate shown = date();
    // With an empty or impossible date the calendar opens on today.
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    layout->addWidget(calendar);
    // Closing only schedules the frame's deletion, so the calendar still exists while its own
    // signal returns here. A double click may run this twice; the second time the date already
    // matches and is not set again. selectAll comes last because setText drops the selection.
    auto pick = [this](QDate d) {
        closeCalendar();
        setFocus(Qt::PopupFocusReason);
        if (d != date())
            setDate(d);
        selectAll();
    };
    connect(calendar, &QCalendarWidget::clicked, this, pick);
    connect(calendar, &QCalendarWidget::activated, this, pick);
    // Esc closes the calendar and leaves the date as it was.
    auto *esc = new QAction(frame);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    // The calendar inside the frame has the focus, so the shortcut must also work for the frame's
    // children.
    esc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QAction::triggered, this, [this] {
        closeCalendar();
        setFocus(Qt::PopupFocusReason);
    });
    frame->addAction(esc);

    // The frame needs its final size before the placement below reads its width and height.
    frame->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // Opens below the field, or above it when the bottom would pass the screen's usable area.
        // With the field's top at 1000, height 24, a pop-up of 200 and the limit at 1079, 1224 is
        // too far, so it goes to 800.
        if (at.y() + frame->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - frame->height());
        // The inner qMax keeps the upper bound from falling below the lower one when the frame is
        // wider than the screen.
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
    // Deletion waits for the event loop; without the reset calendarPopup() would still return the
    // closed frame until then.
    m_popup = nullptr;
}

void DateEdit::keyPressEvent(QKeyEvent *e)
{
    const bool altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
    // The keypad flag is ignored for F4, but any other modifier sends the key on to the base
    // class, so Alt+F4 opens no calendar.
    if (altDown || (e->key() == Qt::Key_F4 && !(e->modifiers() & ~Qt::KeypadModifier))) {
        showCalendar();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Marks a text such as 31/02/2026 when the field is left; an empty field is not marked.
void DateEdit::focusOutEvent(QFocusEvent *e)
{
    EntryLineEdit::focusOutEvent(e);
    // Opening the calendar or another window is no leaving of the field.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (!isEmpty() && !date().isValid())
        setMarked(true);
}

void DateEdit::setMarked(bool on)
{
    m_marked = on;
    QPalette p = palette();
    if (on) {
        // The normal colours are saved only once. Marking an already marked field would otherwise
        // store the red ones as normal, and unmarking could not bring the old look back.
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
        // Setting an invalid QVariant removes the property, so the next marking saves the colours
        // afresh.
        setProperty("korvaBase", QVariant());
        setProperty("korvaText", QVariant());
        setToolTip(QString());
    }
    setPalette(p);
}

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

double DateEdit::dateValue() const
{
    const QDate d = date();
    return d.isValid() ? toDayCount(d) : 0.0;
}

void DateEdit::setDateValue(double dayCount)
{
    setDate(dateOfDayCount(dayCount));
}

// Strips the mask's own characters: "//" becomes empty, while "01//" leaves "01" and counts as
// content.
bool DateEdit::isEmpty() const
{
    QString t = text();
    t.remove(QLatin1Char('/')).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
    return t.isEmpty();
}

// Stricter than the marking: an empty field fails here although it is never shown as invalid.
bool DateEdit::validateEdit() const
{
    return !isEmpty() && date().isValid();
}

void registerEditorClasses(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    const QString E = QStringLiteral("Edit");
    r.registerClass(E, widgetFactory<Edit>(), C, { "OnChange" });
    r.registerProperty(E, QStringLiteral("MaxLength"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           const int n = toInt(v, ctx);
                           // Zero or a negative number means no limit of its own; 32767 is
                           // QLineEdit's default.
                           as<QLineEdit>(o, ctx)->setMaxLength(n > 0 ? n : 32767);
                       });
    r.registerProperty(E, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QLineEdit>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(E, QStringLiteral("CharCase"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Edit>(o, ctx)->setCharCase(v.toString());
                       });
    r.registerProperty(
        E, QStringLiteral("PasswordChar"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            const QString s = v.toString();
            // Only the presence of a character counts: empty or "#0" shows the text, and anything
            // else hides it with the style's own password character, not the given one.
            as<QLineEdit>(o, ctx)->setEchoMode(
                s.isEmpty() || s == QLatin1String("#0") ? QLineEdit::Normal : QLineEdit::Password);
        });
    ignoreProperties(r, E,
                     { "AutoSelect", "AutoSize", "BorderStyle", "HideSelection", "OEMConvert" });

    const QString M = QStringLiteral("Memo");
    r.registerClass(M, widgetFactory<Memo>(), C, { "OnChange" });
    r.registerProperty(M, QStringLiteral("Lines"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Memo>(o, ctx)->setLines(stringList(v));
                       });
    r.registerProperty(M, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Memo>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(
        M, QStringLiteral("WordWrap"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            as<Memo>(o, ctx)->setLineWrapMode(toBool(v, ctx) ? QPlainTextEdit::WidgetWidth
                                                             : QPlainTextEdit::NoWrap);
        });
    ignoreProperties(
        r, M,
        { "ScrollBars", "WantReturns", "WantTabs", "BorderStyle", "MaxLength", "HideSelection" });

    const QString CB = QStringLiteral("ComboBox");
    r.registerClass(CB, widgetFactory<ComboBox>(), C, { "OnChange", "OnSelect" });
    r.registerProperty(CB, QStringLiteral("Style"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setStyleName(v.toString());
                       });
    r.registerProperty(CB, QStringLiteral("Items"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setItems(stringList(v));
                       });
    r.registerProperty(CB, QStringLiteral("DropDownCount"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setMaxVisibleItems(toInt(v, ctx));
                       });
    ignoreProperties(r, CB, { "ItemHeight", "Sorted", "AutoComplete", "CharCase" });

    const QString DE = QStringLiteral("DateEdit");
    r.registerClass(DE, widgetFactory<DateEdit>(), C, { "OnChange" });
    r.registerProperty(DE, QStringLiteral("Date"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *d = as<DateEdit>(o, ctx);
                           // A JSON number is taken as a day count, anything else as text. An
                           // empty text clears the field, while "31/02/2026" is reported as a bad
                           // date.
                           if (v.isDouble()) {
                               d->setDateValue(v.toDouble());
                               return;
                           }
                           const QString s = v.toString();
                           const QDate date = QDate::fromString(s, DateEdit::displayFormat());
                           if (!s.isEmpty() && !date.isValid())
                               ctx.fail(QStringLiteral("bad date \"%1\"").arg(s));
                           d->setDate(date);
                       });
    ignoreProperties(r, DE, { "Properties", "Style", "ShowTime", "Kind" });
}

} // namespace korva::ui
