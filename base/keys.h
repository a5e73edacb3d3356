// Windows virtual-key codes, the key codes every backend delivers.
#pragma once

namespace runtime::vk {

// Names the key numbers as plain integer constants, with four small functions that compute a code
// inside the letter, digit, numpad and function-key runs from its first constant, so the rest of
// each run needs no name. The functions check no range, so an argument outside a run gives the
// code of some other key or of none.
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18;  // Alt
inline constexpr int Pause = 19;
inline constexpr int Capital = 20;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33;
inline constexpr int Next = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Digit0 = 48;  // '0' … '9' are 48 … 57
inline constexpr int KeyA = 65;    // 'A' … 'Z' are 65 … 90
inline constexpr int LWin = 91;
inline constexpr int RWin = 92;
inline constexpr int Apps = 93;
inline constexpr int Numpad0 = 96;  // … Numpad9 = 105
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112;  // … F24 = 135
inline constexpr int F5 = 116;
inline constexpr int F6 = 117;
inline constexpr int F7 = 118;
inline constexpr int F8 = 119;
inline constexpr int NumLock = 144;
inline constexpr int Scroll = 145;
inline constexpr int OemSemicolon = 186;
inline constexpr int OemPlus = 187;
inline constexpr int OemComma = 188;
inline constexpr int OemMinus = 189;
inline constexpr int OemPeriod = 190;
inline constexpr int OemSlash = 191;
inline constexpr int OemTilde = 192;
inline constexpr int OemOpenBracket = 219;
inline constexpr int OemBackslash = 220;
inline constexpr int OemCloseBracket = 221;
inline constexpr int OemQuote = 222;
inline constexpr int Oem102 = 226;

// Takes capitals only: letter('C') is 65 + 2 = 67, while letter('a') would give 97, which is
// numpad(1).
constexpr int letter(char c) { return KeyA + (c - 'A'); }
// Takes the number, not the character: digit(7) is 55.
constexpr int digit(int d) { return Digit0 + d; }
// Holds for 0 to 9; numpad(10) would be 106, which is Multiply.
constexpr int numpad(int d) { return Numpad0 + d; }
// Counts from 1, hence the minus one: function(5) is 112 + 5 - 1 = 116, the same as F5, and
// function(0) would be 111, Divide.
constexpr int function(int n) { return F1 + n - 1; }

}  // namespace runtime::vk
