/*
 * Translates key numbers between Qt and the Windows virtual key codes, in both directions. Digits,
 * letters and F-keys are handled first by arithmetic on contiguous ranges; what remains goes
 * through a linear search of one shared table, where the first matching row wins, so the order of
 * rows matters. Keys that share a code do not survive a round trip: Backtab goes out as 9 and
 * comes back as Tab.
 */
#include "KeyCodes.h"

#include <array>

namespace korva::ui {

namespace {

struct KeyCode
{
    int qtKey;
    bool keypad; // only when pressed on the keypad
    int vkey;
};

// One table for both directions; the first entry of a code is the one
// fromVirtualKey gives back. Letters, digits and F-keys are ranges (below).
constexpr std::array kKeyCodes {
    KeyCode { Qt::Key_Asterisk, true, vk::Multiply },
    KeyCode { Qt::Key_Plus, true, vk::Add },
    KeyCode { Qt::Key_Minus, true, vk::Subtract },
    KeyCode { Qt::Key_Period, true, vk::Decimal },
    KeyCode { Qt::Key_Comma, true, vk::Decimal },
    KeyCode { Qt::Key_Slash, true, vk::Divide },
    KeyCode { Qt::Key_Backspace, false, vk::Back },
    KeyCode { Qt::Key_Tab, false, vk::Tab },
    KeyCode { Qt::Key_Backtab, false, vk::Tab },
    KeyCode { Qt::Key_Return, false, vk::Return },
    KeyCode { Qt::Key_Enter, false, vk::Return },
    KeyCode { Qt::Key_Shift, false, vk::Shift },
    KeyCode { Qt::Key_Control, false, vk::Control },
    KeyCode { Qt::Key_Alt, false, vk::Menu },
    KeyCode { Qt::Key_Pause, false, vk::Pause },
    KeyCode { Qt::Key_CapsLock, false, vk::Capital },
    KeyCode { Qt::Key_Escape, false, vk::Escape },
    KeyCode { Qt::Key_Space, false, vk::Space },
    KeyCode { Qt::Key_PageUp, false, vk::Prior },
    KeyCode { Qt::Key_PageDown, false, vk::Next },
    KeyCode { Qt::Key_End, false, vk::End },
    KeyCode { Qt::Key_Home, false, vk::Home },
    KeyCode { Qt::Key_Left, false, vk::Left },
    KeyCode { Qt::Key_Up, false, vk::Up },
    KeyCode { Qt::Key_Right, false, vk::Right },
    KeyCode { Qt::Key_Down, false, vk::Down },
    KeyCode { Qt::Key_Print, false, vk::Snapshot },
    KeyCode { Qt::Key_Insert, false, vk::Insert },
    KeyCode { Qt::Key_Delete, false, vk::Delete },
    KeyCode { Qt::Key_NumLock, false, vk::NumLock },
    KeyCode { Qt::Key_ScrollLock, false, vk::Scroll },
    KeyCode { Qt::Key_Semicolon, false, vk::OemSemicolon },
    KeyCode { Qt::Key_Equal, false, vk::OemPlus },
    KeyCode { Qt::Key_Plus, false, vk::OemPlus },
    KeyCode { Qt::Key_Comma, false, vk::OemComma },
    KeyCode { Qt::Key_Minus, false, vk::OemMinus },
    KeyCode { Qt::Key_Period, false, vk::OemPeriod },
    KeyCode { Qt::Key_Slash, false, vk::OemSlash },
    KeyCode { Qt::Key_QuoteLeft, false, vk::OemTilde },
    KeyCode { Qt::Key_BracketLeft, false, vk::OemOpenBracket },
    KeyCode { Qt::Key_Backslash, false, vk::OemBackslash },
    KeyCode { Qt::Key_BracketRight, false, vk::OemCloseBracket },
    KeyCode { Qt::Key_Apostrophe, false, vk::OemQuote },
};

} // namespace

int toVirtualKey(int k, Qt::KeyboardModifiers mods)
{
    const bool keypad = mods & Qt::KeypadModifier;
    // Qt numbers digits and letters by their ASCII codes, so main-row 5 stays 53, while keypad 5
    // becomes 96 + 5 = 101.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? vk::Numpad0 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k; // 'A'..'Z' share the codes
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return vk::F1 + (k - Qt::Key_F1);
    // A keypad press may match either kind of row, any other press only rows without the keypad
    // flag. The keypad rows must stay first: keypad Minus then gives 109 and the main Minus 189,
    // while keypad Enter finds its plain row and gives 13.
    for (const KeyCode &c : kKeyCodes)
        if (c.qtKey == k && (keypad || !c.keypad))
            return c.vkey;
    return 0;
}

QKeyCombination qtKeyOf(int v)
{
    // Only upper-case letters belong here. A lower-case 'a' is 97, which the next range takes for
    // keypad 1.
    if ((v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9'))
        return Qt::Key(v);
    if (v >= vk::Numpad0 && v <= vk::Numpad0 + 9)
        return QKeyCombination(Qt::KeypadModifier, Qt::Key(Qt::Key_0 + (v - vk::Numpad0)));
    if (v >= vk::F1 && v <= vk::F24)
        return Qt::Key(Qt::Key_F1 + (v - vk::F1));
    // The first row with the code decides: 110 gives the keypad's Period, not its Comma. Keeping
    // the keypad modifier lets toVirtualKey get back to 109 from Subtract instead of 189.
    for (const KeyCode &c : kKeyCodes)
        if (c.vkey == v)
            return c.keypad ? QKeyCombination(Qt::KeypadModifier, Qt::Key(c.qtKey))
                            : QKeyCombination(Qt::Key(c.qtKey));
    return QKeyCombination(Qt::Key(0));
}

// Dropping the modifier merges codes: 109 and 189 both give Key_Minus. Use qtKeyOf where they must
// stay apart.
int fromVirtualKey(int v)
{
    return qtKeyOf(v).key();
}

} // namespace korva::ui
