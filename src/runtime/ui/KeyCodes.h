#pragma once

#include "korva_export.h"

#include <QKeyCombination>
#include <Qt>

namespace korva::ui {

// Windows virtual key numbers, as key handlers see them.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19,
              Capital = 20, Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36,
              Left = 37, Up = 38, Right = 39, Down = 40, Snapshot = 44, Insert = 45, Delete = 46,
              Numpad0 = 96, Multiply = 106, Add = 107, Subtract = 109, Decimal = 110, Divide = 111,
              F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119,
              F9 = 120, F10 = 121, F11 = 122, F12 = 123, F24 = 135, NumLock = 144, Scroll = 145,
              OemSemicolon = 186, OemPlus = 187, OemComma = 188, OemMinus = 189, OemPeriod = 190,
              OemSlash = 191, OemTilde = 192, OemOpenBracket = 219, OemBackslash = 220,
              OemCloseBracket = 221, OemQuote = 222;
} // namespace vk

// The virtual key of a Qt key: letters and main-row digits keep their
// upper-case ASCII code; keys pressed on the keypad (Qt::KeypadModifier)
// with a number on them give the keypad's own codes (keypad 5 is 101, the
// main-row 5 is 53), the keypad's Enter and navigation keys give the same
// codes as the main keys. 0 for keys without a code.
KORVA_EXPORT int toVirtualKey(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The Qt key of a virtual key, with Qt::KeypadModifier for the keypad's own
// codes; a key of 0 for codes without one. Where several Qt keys share a
// code, the first of the table comes back (Return, Tab, Equal).
KORVA_EXPORT QKeyCombination qtKeyOf(int vkey);

// The Qt key of a virtual key, without the keypad flag (0 for none).
KORVA_EXPORT int fromVirtualKey(int vkey);

} // namespace korva::ui
