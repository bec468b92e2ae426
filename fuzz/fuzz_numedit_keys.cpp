// The number edit's key filtering under real key events (QTest, offscreen).
// A shown TNumEdit gets its properties from the first bytes and then a
// sequence of keys, clipboard keys, selections, focus moves and property
// changes from the rest. Checked after every step:
//   - a text in number form (an optional leading minus, digits, at most one
//     decimal separator followed by at most Decimals digits) stays in number
//     form under any key; only pasting may break it (pasted text is taken
//     as it is, and the value then ignores what is not a number);
//   - setting the value or the decimals, or entering the field, gives the
//     number form whenever the value is finite;
//   - the value never reads as NaN, and a number-form text reads as the C
//     library reads the same digits;
//   - leaving the field with a value out of [MinValue, MaxValue] keeps the
//     focus there.
//
// Input: decimals, flags (locale, separators shown, alignment, read-only,
// narrow, range), minimum, maximum, 4 bytes of the starting value in
// hundredths, then one byte per step (some steps take the next bytes).

#include "controls/NumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

class QuietNumEdit : public TNumEdit
{
public:
    using TNumEdit::TNumEdit;

protected:
    void Beep() override { }
};

QWidget *g_window = nullptr;
QLineEdit *g_other = nullptr;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Optional leading minus, digits, optionally the separator and at most
// `decimals` digits (no separator at all when decimals is 0).
bool numberForm(const QString &t, QChar sep, int decimals)
{
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    while (i < t.size() && isDigit(t.at(i)))
        ++i;
    if (i == t.size())
        return true;
    if (t.at(i) != sep || decimals == 0)
        return false;
    const qsizetype fracStart = ++i;
    while (i < t.size() && isDigit(t.at(i)))
        ++i;
    return i == t.size() && i - fracStart <= decimals;
}

struct KeyStep
{
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

// Keys sent as they are (QTest types the character a key stands for).
const KeyStep keySteps[] = {
    { Qt::Key_0, {} },
    { Qt::Key_1, {} },
    { Qt::Key_2, {} },
    { Qt::Key_3, {} },
    { Qt::Key_4, {} },
    { Qt::Key_5, {} },
    { Qt::Key_6, {} },
    { Qt::Key_7, {} },
    { Qt::Key_8, {} },
    { Qt::Key_9, {} },
    { Qt::Key_Period, {} },
    { Qt::Key_Comma, {} },
    { Qt::Key_Minus, {} },
    { Qt::Key_Backspace, {} },
    { Qt::Key_Delete, {} },
    { Qt::Key_Left, {} },
    { Qt::Key_Right, {} },
    { Qt::Key_Home, {} },
    { Qt::Key_End, {} },
    { Qt::Key_Left, Qt::ShiftModifier },
    { Qt::Key_Right, Qt::ShiftModifier },
    { Qt::Key_Home, Qt::ShiftModifier },
    { Qt::Key_End, Qt::ShiftModifier },
    { Qt::Key_X, Qt::ControlModifier },
    { Qt::Key_C, Qt::ControlModifier },
    { Qt::Key_Delete, Qt::ShiftModifier },
    { Qt::Key_Period, Qt::KeypadModifier },
    { Qt::Key_Minus, Qt::KeypadModifier },
    { Qt::Key_Return, {} },
    { Qt::Key_Z, Qt::ControlModifier },
    { Qt::Key_A, {} },
    { Qt::Key_Space, {} },
    { Qt::Key_Left, Qt::ControlModifier },
    { Qt::Key_Backspace, Qt::ControlModifier },
    { Qt::Key_Delete, Qt::ControlModifier },
};
constexpr int kKeySteps = int(std::size(keySteps));

struct Input
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    bool done() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

[[noreturn]] void fail(const char *what, const QString &before, const QString &after, int step,
                       int op)
{
    std::fprintf(stderr, "%s: step %d (op %d) \"%s\" -> \"%s\"\n", what, step, op,
                 qPrintable(before), qPrintable(after));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_numedit_keys";
    static char *qtArgv[] = { name, nullptr };
    new QApplication(qtArgc, qtArgv);
    g_window = new QWidget;
    g_window->resize(320, 80);
    g_other = new QLineEdit(g_window);
    g_other->setGeometry(10, 45, 100, 24);
    g_window->show();
    g_window->activateWindow();
    if (!QTest::qWaitForWindowActive(g_window))
        std::fprintf(stderr, "fuzz_numedit_keys: the window did not become active\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QLocale locales[]
        = { QLocale(QLocale::Portuguese, QLocale::Brazil),
            QLocale(QLocale::English, QLocale::UnitedStates),
            QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Arabic, QLocale::Egypt) };
    if (size < 8)
        return 0;
    Input in { data, size };
    const uint8_t d = in.next();
    const int decimals = d < 240 ? d % 8 : 8 + (d - 240);
    const uint8_t flags = in.next();
    const double minValue = double(int8_t(in.next()));
    const double maxValue = double(int8_t(in.next()));
    int32_t start;
    std::memcpy(&start, data + 4, sizeof start);
    in.pos = 8;

    std::unique_ptr<QuietNumEdit> edit(new QuietNumEdit(g_window));
    edit->setLocale(locales[flags & 3]);
    edit->SetShowSeparator(flags & 4);
    edit->SetAlignment(TNumEdit::TAlignment(((flags >> 3) & 3) % 3));
    edit->setReadOnly((flags & 0x60) == 0x60);
    edit->setGeometry(10, 10, (flags & 0x40) ? 48 : 300, 24);
    if (flags & 0x80) {
        edit->SetMinValue(minValue);
        edit->SetMaxValue(maxValue);
    }
    edit->SetDecimals(decimals);
    edit->SetValue(start / 100.0);
    edit->show();
    edit->setFocus(Qt::TabFocusReason);
    const QChar sep = edit->DecimalSeparator();

    for (int step = 0; !in.done(); ++step) {
        const QString before = edit->text();
        const bool wasNumber = numberForm(before, sep, edit->Decimals());
        const double valueBefore = edit->GetValue();
        const bool hadFocus = edit->hasFocus();
        bool keyStep = true; // a key (or a selection) that must keep the number form
        bool rewrites = false; // the text becomes the value's fixed form
        const int op = in.next() % (kKeySteps + 12);
        if (op < kKeySteps) {
            QTest::keyClick(edit.get(), keySteps[op].key, keySteps[op].mods);
        } else {
            switch (op - kKeySteps) {
            case 0: // paste: Ctrl+V, or Shift+Insert past the character filter
            case 1: {
                const int n = in.next() % 12;
                QByteArray bytes;
                for (int i = 0; i < n; ++i)
                    bytes += char(in.next());
                QGuiApplication::clipboard()->setText(QString::fromUtf8(bytes));
                if (op == kKeySteps)
                    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
                else
                    QTest::keyClick(edit.get(), Qt::Key_Insert, Qt::ShiftModifier);
                keyStep = false;
                break;
            }
            case 2: // as the click that enters the field does
                edit->selectAll();
                break;
            case 3: {
                const int digit = in.next() % 10;
                QTest::keyClick(edit.get(), Qt::Key(Qt::Key_0 + digit), Qt::KeypadModifier);
                break;
            }
            case 4: { // any character, as a key without a Qt key code
                const int low = in.next();
                const char16_t c = char16_t(low | (in.next() << 8));
                QTest::sendKeyEvent(QTest::KeyAction::Click, edit.get(), Qt::Key_unknown,
                                    QString(QChar(c)), Qt::NoModifier);
                break;
            }
            case 5: { // a click at some place of the field
                const int x = in.next() % std::max(1, edit->width());
                QTest::mouseClick(edit.get(), Qt::LeftButton, {}, QPoint(x, 12));
                break;
            }
            case 6:
                QTest::mouseDClick(edit.get(), Qt::LeftButton, {}, QPoint(20, 12));
                break;
            case 7: // leave the field; the range check may keep the focus
                QTest::keyClick(edit.get(), Qt::Key_Tab);
                if (hadFocus && !(edit->MinValue() == 0 && edit->MaxValue() == 0)
                    && (valueBefore < edit->MinValue() || valueBefore > edit->MaxValue())
                    && !edit->hasFocus())
                    fail("left the field with a value out of range", before, edit->text(), step,
                         op);
                break;
            case 8: // enter the field (rewrites the text when it was left)
                edit->setFocus(Qt::TabFocusReason);
                rewrites = !hadFocus && edit->hasFocus();
                break;
            case 9: {
                int32_t v = in.next();
                v |= in.next() << 8;
                v |= in.next() << 16;
                v -= 1 << 23;
                edit->SetValue(v / std::pow(10.0, in.next() % 6));
                rewrites = true;
                break;
            }
            case 10:
                edit->SetDecimals(in.next() % 8);
                rewrites = true;
                break;
            case 11: // the default locale's separator is typed with the keypad's decimal key
                QTest::keyClick(edit.get(), Qt::Key_Comma, Qt::KeypadModifier);
                break;
            }
        }

        const QString after = edit->text();
        const double value = edit->GetValue();
        if (std::isnan(value))
            fail("the value reads as NaN", before, after, step, op);
        const bool isNumber = numberForm(after, sep, edit->Decimals());
        if (rewrites) {
            if (std::isfinite(op == kKeySteps + 9 ? value : valueBefore) && !isNumber)
                fail("the text set from the value is not in number form", before, after, step, op);
        } else if (keyStep && wasNumber && !isNumber) {
            fail("a key took the text out of number form", before, after, step, op);
        }
        if (isNumber && std::any_of(after.begin(), after.end(), isDigit)) {
            QString c = after;
            c.replace(sep, u'.');
            const double expected = std::strtod(c.toLatin1().constData(), nullptr);
            if (!(value == expected || (value == 0 && expected == 0)))
                fail("the text reads as another number", before, after, step, op);
        }
    }
    return 0;
}
