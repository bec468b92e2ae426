#include "controls/NumEdit.h"

#include "db/ModuleLocale.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// QLineEdit's own spacing inside its contents rectangle; the unfocused
// painting uses the same so the number does not jump when focus changes.
constexpr int kHorizontalMargin = 2;

constexpr char16_t kCtrlC = 3, kBackspace = 8, kReturn = 13, kCtrlV = 22, kCtrlX = 24;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The characters a key press types, as the edit's character filter sees
// them: Backspace, Enter and Ctrl+letter as control characters, printable
// text otherwise. Escape and Alt/Ctrl shortcuts type nothing.
QString typedCharacters(const QKeyEvent *e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & (Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backspace)
        return QString(QChar(kBackspace));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QString(QChar(kReturn));
    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(char16_t(key - Qt::Key_A + 1)));
        return {};
    }
    if (alt && !ctrl) // Alt+key belongs to menus and accelerators
        return {};
    QString out;
    for (QChar c : e->text()) {
        if (c.unicode() >= 32 && c.unicode() != 127)
            out += c;
    }
    return out;
}

QChar firstChar(const QString &s, QChar fallback)
{
    return s.isEmpty() ? fallback : s.front();
}

// Adds one unit in the last place to a string of decimal digits; returns
// false when it overflows (all nines).
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    return false;
}

} // namespace

TNumEdit::TNumEdit(QWidget *owner)
    : QLineEdit(owner)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(this); });
}

TNumEdit::~TNumEdit() = default;

// ---- pure helpers ---------------------------------------------------------

double TNumEdit::ParseNumber(QStringView text, QChar decimalSeparator) noexcept
{
    std::string digits = "0";
    bool hasSeparator = false;
    bool integerNonZero = false;
    digits.reserve(size_t(text.size()) + 1);
    for (QChar c : text) {
        if (c == decimalSeparator && !hasSeparator) {
            digits += '.';
            hasSeparator = true;
        } else if (isDigit(c)) {
            digits += char(c.unicode());
            integerNonZero = integerNonZero || (!hasSeparator && c != u'0');
        }
    }
    double v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                   std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
        v = integerNonZero ? HUGE_VAL : 0.0;
    else if (r.ec != std::errc())
        v = 0;
    if (!text.isEmpty() && text.front() == u'-')
        v = -v;
    return v == 0 ? 0.0 : v; // no negative zero
}

QString TNumEdit::FormatFixed(double x, int decimals, QChar decimalSeparator)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, 255);

    // Shortest digits that read back as x, then decimal rounding half away
    // from zero: 0.125 with 2 decimals is 0.13, as a user reads it.
    char buf[64];
    const auto r
        = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const size_t ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const int pointPos = std::stoi(sci.substr(ePos + 1)) + 1; // digits before the point

    std::string intPart, fracPart;
    if (pointPos <= 0) {
        intPart = "0";
        fracPart = std::string(size_t(-pointPos), '0') + mantissa;
    } else if (size_t(pointPos) >= mantissa.size()) {
        intPart = mantissa + std::string(size_t(pointPos) - mantissa.size(), '0');
    } else {
        intPart = mantissa.substr(0, size_t(pointPos));
        fracPart = mantissa.substr(size_t(pointPos));
    }
    if (fracPart.size() > size_t(decimals)) {
        const bool up = fracPart[size_t(decimals)] >= '5';
        fracPart.resize(size_t(decimals));
        if (up && !incrementDigits(fracPart) && !incrementDigits(intPart))
            intPart.insert(intPart.begin(), '1');
    } else {
        fracPart.append(size_t(decimals) - fracPart.size(), '0');
    }

    const auto isZero = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
    };
    QString out;
    if (std::signbit(x) && !(isZero(intPart) && isZero(fracPart)))
        out += u'-';
    out += QString::fromLatin1(intPart);
    if (decimals > 0) {
        out += decimalSeparator;
        out += QString::fromLatin1(fracPart);
    }
    return out;
}

QString TNumEdit::FormatNumber(double x, int decimals, QChar decimalSeparator, QChar groupSeparator)
{
    QString s = FormatFixed(x, decimals, decimalSeparator);
    if (groupSeparator.isNull() || !std::isfinite(x))
        return s;
    const qsizetype begin = s.startsWith(u'-') ? 1 : 0;
    qsizetype end = decimals > 0 ? s.indexOf(decimalSeparator, begin) : s.size();
    for (qsizetype i = end - 3; i > begin; i -= 3)
        s.insert(i, groupSeparator);
    return s;
}

// ---- properties -----------------------------------------------------------

QLocale TNumEdit::NumberLocale() const
{
    // A locale set on the edit itself wins; otherwise the module's.
    return testAttribute(Qt::WA_SetLocale) ? locale() : korva::moduleLocale();
}

QChar TNumEdit::DecimalSeparator() const
{
    return firstChar(NumberLocale().decimalPoint(), u'.');
}

QChar TNumEdit::ThousandSeparator() const
{
    return firstChar(NumberLocale().groupSeparator(), QChar());
}

double TNumEdit::ParseValue(const QString &text) const
{
    return ParseNumber(text, DecimalSeparator());
}

double TNumEdit::GetValue() const
{
    const QString t = text();
    // A designer names a new edit after itself; that text means no number.
    if (!objectName().isEmpty() && t == objectName())
        return 0;
    return ParseValue(t);
}

void TNumEdit::SetValue(double x)
{
    setText(FormatFixed(x, FDecimals, DecimalSeparator()));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::RewriteText()
{
    SetValue(GetValue());
}

void TNumEdit::SetDecimals(int d)
{
    FDecimals = quint8(std::clamp(d, 0, 255));
    RewriteText();
}

void TNumEdit::SetAlignment(TAlignment a)
{
    if (a == FAlignment)
        return;
    FAlignment = a;
    Qt::Alignment h = Qt::AlignRight;
    if (a == taLeftJustify)
        h = Qt::AlignLeft;
    else if (a == taCenter)
        h = Qt::AlignHCenter;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::SetShowSeparator(bool b)
{
    if (b == FShowSeparator)
        return;
    FShowSeparator = b;
    update();
}

QString TNumEdit::FormattedText() const
{
    const double v = GetValue();
    if (FShowSeparator)
        return FormatNumber(v, FDecimals, DecimalSeparator(), ThousandSeparator());
    return FormatFixed(v, FDecimals, DecimalSeparator());
}

// ---- key filtering --------------------------------------------------------

int TNumEdit::SelStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

int TNumEdit::SelLength() const
{
    return hasSelectedText() ? selectionLength() : 0;
}

bool TNumEdit::WholeTextSelected() const
{
    return SelLength() == text().size();
}

void TNumEdit::Beep()
{
    QApplication::beep();
}

void TNumEdit::Reject()
{
    Beep();
    FPendingKey = QChar();
}

QChar TNumEdit::KeyPress(QChar key)
{
    if (isReadOnly()) {
        if (key == QChar(kCtrlC))
            return key;
        Beep();
        return {};
    }
    FPendingKey = key;
    if (!FPendingKey.isNull())
        CheckKey();
    if (FPendingKey == u'-')
        ToggleSign();
    if (!FPendingKey.isNull() && FPendingKey == DecimalSeparator())
        HandleDecimalSeparator();
    if (!FPendingKey.isNull())
        LimitDecimals();
    const QChar result = FPendingKey;
    FPendingKey = QChar();
    return result;
}

void TNumEdit::CheckKey()
{
    const QChar sep = DecimalSeparator();
    if (FPendingKey == u'.' || FPendingKey == u',')
        FPendingKey = sep;
    const char16_t k = FPendingKey.unicode();
    const bool accepted = k == kCtrlC || k == kBackspace || k == kCtrlV || k == kCtrlX || k == u','
        || k == u'-' || k == u'.' || FPendingKey == sep || isDigit(FPendingKey);
    if (!accepted) {
        Reject();
        return;
    }
    // Nothing may be typed in front of the sign, also when the number
    // after it is still 0 ("-", "-0,").
    if (k != u'-' && text().startsWith(u'-') && SelStart() == 0 && SelLength() == 0) {
        Reject();
        return;
    }
    if (FPendingKey == sep && FDecimals == 0)
        Reject();
}

void TNumEdit::ToggleSign()
{
    // A minus over the whole text (or an empty one) is typed as it is.
    if (WholeTextSelected())
        return;
    const int caret = SelStart();
    const QString before = text();
    QString after = before;
    const double v = GetValue();
    if (v > 0)
        after.prepend(u'-');
    else if (v < 0)
        after.remove(0, 1);
    if (after != before)
        setText(after);
    setCursorPosition(std::max(0, caret + int(after.size() - before.size())));
    FPendingKey = QChar();
}

void TNumEdit::HandleDecimalSeparator()
{
    const QString t = text();
    const qsizetype existing = t.indexOf(DecimalSeparator());
    if (WholeTextSelected())
        return; // the separator replaces everything
    if (existing >= 0) {
        setCursorPosition(int(existing) + 1);
        FPendingKey = QChar();
        return;
    }
    // The separator replaces the selection, as any typed character does;
    // then only `Decimals` characters may follow it.
    const int caret = SelStart();
    const QString rest = QString(t).remove(caret, SelLength());
    if (caret + FDecimals < rest.size()) {
        setText(rest.left(caret + FDecimals));
        setCursorPosition(caret);
    }
}

void TNumEdit::LimitDecimals()
{
    const QString t = text();
    const qsizetype sep = t.indexOf(DecimalSeparator());
    if (sep < 0 || SelLength() != 0)
        return;
    const int caret = cursorPosition();
    if (caret <= sep || t.size() - sep - 1 < FDecimals)
        return;
    if (caret < t.size()) {
        // The decimal part is full: a digit typed inside it pushes out the
        // last one. Backspace and the clipboard keys act as they are.
        if (isDigit(FPendingKey)) {
            setText(t.left(t.size() - 1));
            setCursorPosition(caret);
        }
    } else if (FPendingKey != QChar(kBackspace)) {
        Reject();
    }
}

bool TNumEdit::FitsWidth(const QString &newText) const
{
    // The field takes characters only while they fit in its width.
    if (!isVisible())
        return true;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()
                        ->subElementRect(QStyle::SE_LineEditContents, &opt, this)
                        .marginsRemoved(textMargins());
    return fontMetrics().horizontalAdvance(newText) + 1 <= r.width() - 2 * kHorizontalMargin;
}

void TNumEdit::ApplyKey(QChar key, QKeyEvent *original)
{
    switch (key.unicode()) {
    case kBackspace:
        backspace();
        return;
    case kCtrlC:
        copy();
        return;
    case kCtrlV:
        paste();
        return;
    case kCtrlX:
        cut();
        return;
    default:
        break;
    }
    QString next = text();
    next.replace(SelStart(), SelLength(), key);
    if (!FitsWidth(next)) {
        Beep();
        return;
    }
    insert(QString(key));
}

bool TNumEdit::EmitKeyEvent(QKeyEvent *e, bool down)
{
    int key = korva::ui::toVirtualKey(e->key(), e->modifiers());
    if (key == 0)
        return true;
    const Qt::KeyboardModifiers shift = e->modifiers() & ~Qt::KeypadModifier;
    if (down)
        emit OnKeyDown(this, key, shift);
    else
        emit OnKeyUp(this, key, shift);
    return key != 0;
}

bool TNumEdit::event(QEvent *e)
{
    // Tab moves the focus before keyPressEvent would see it; the key-down
    // handler still gets it first.
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab)
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QPointer<TNumEdit> self(this);
            if (!EmitKeyEvent(ke, true)) {
                ke->accept();
                return true;
            }
            if (!self)
                return true;
            if (focusNextPrevChild(ke->key() == Qt::Key_Tab
                                   && !(ke->modifiers() & Qt::ShiftModifier)))
                return true;
            ke->ignore();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TNumEdit::keyPressEvent(QKeyEvent *e)
{
    QPointer<TNumEdit> self(this);
    if (!EmitKeyEvent(e, true)) {
        e->accept();
        return;
    }
    if (!self)
        return;
    const QString chars = typedCharacters(e);
    if (chars.isEmpty()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept(); // Enter included: a rejected key goes no further
    for (QChar c : chars) {
        QChar key = c;
        emit OnKeyPress(this, key);
        if (!self)
            return;
        if (key.isNull())
            continue;
        key = KeyPress(key);
        if (!key.isNull())
            ApplyKey(key, e);
    }
}

void TNumEdit::keyReleaseEvent(QKeyEvent *e)
{
    QPointer<TNumEdit> self(this);
    if (!EmitKeyEvent(e, false)) {
        e->accept();
        return;
    }
    if (self)
        QLineEdit::keyReleaseEvent(e);
}

// ---- focus and mouse ------------------------------------------------------

void TNumEdit::focusInEvent(QFocusEvent *e)
{
    FMouseEntered = e->reason() == Qt::MouseFocusReason;
    if (FEntered) { // back from another window or a pop-up
        QLineEdit::focusInEvent(e);
        return;
    }
    FEntered = true;
    // A number beyond a double keeps its digits: its fixed form ("INF") would
    // read back as 0.
    if (const double v = GetValue(); std::isfinite(v))
        setText(FormatFixed(v, FDecimals, DecimalSeparator()));
    QPointer<TNumEdit> self(this);
    QLineEdit::focusInEvent(e);
    emit OnEnter(this);
    if (self)
        selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent *e)
{
    FMouseEntered = false;
    const Qt::FocusReason reason = e->reason();
    // Another window or a pop-up taking the focus is no exit from the field.
    if (!FEntered || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || !isVisible()) {
        QLineEdit::focusOutEvent(e);
        update();
        return;
    }
    if (!CheckRange())
        return; // the focus stays; no exit
    FEntered = false;
    QLineEdit::focusOutEvent(e);
    update();
    emit OnExit(this);
}

bool TNumEdit::CheckRange()
{
    if (FMaxValue == 0 && FMinValue == 0)
        return true;
    const double v = GetValue();
    if (v <= FMaxValue && v >= FMinValue)
        return true;
    QPointer<TNumEdit> self(this);
    if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::OnOutOfRange)))
        emit OnOutOfRange(this);
    else
        Beep();
    if (self) {
        selectAll();
        setFocus();
    }
    return false;
}

void TNumEdit::hideEvent(QHideEvent *e)
{
    // A closed form is left without an exit; showing it again enters anew.
    FEntered = false;
    FMouseEntered = false;
    QLineEdit::hideEvent(e);
}

void TNumEdit::mousePressEvent(QMouseEvent *e)
{
    const bool entering = FMouseEntered;
    FMouseEntered = false;
    QLineEdit::mousePressEvent(e);
    // The click that enters the field selects its whole content.
    if (entering && e->button() == Qt::LeftButton)
        selectAll();
}

void TNumEdit::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit OnClick(this);
}

void TNumEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        emit OnDblClick(this);
}

// ---- painting -------------------------------------------------------------

void TNumEdit::paintEvent(QPaintEvent *e)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // Unfocused: the formatted value, placed where the edit itself would put
    // that text, on the edit's own panel.
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);

    const QRect r = style()
                        ->subElementRect(QStyle::SE_LineEditContents, &opt, this)
                        .marginsRemoved(textMargins());
    p.setClipRect(r);
    const QFontMetrics fm = fontMetrics();
    const QString s = FormattedText();
    const QRect line(r.x() + kHorizontalMargin, r.y() + (r.height() - fm.height() + 1) / 2,
                     r.width() - 2 * kHorizontalMargin, fm.height());
    const int widthUsed = fm.horizontalAdvance(s) + 1;
    int hscroll = 0;
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    if (va & Qt::AlignRight)
        hscroll = widthUsed - line.width() + 1;
    else if (va & Qt::AlignHCenter)
        hscroll = (widthUsed - line.width()) / 2;

    p.setFont(font());
    p.setPen(
        opt.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(QPoint(line.x() - hscroll, line.y() + fm.ascent()), s);
}
