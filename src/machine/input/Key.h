#pragma once
// A key as the BIOS keyboard service hands it to a DOS program: an ordinary character (a code
// page 437 code) or an extended key, which has no character and is told by its scan code.

#include <cstdint>
#include <optional>
#include <string>

namespace machine {

struct Key {
  // Non-zero: an ordinary character. Zero: an extended key, told by `scan`.
  std::uint8_t ch = 0;
  // The scan code of an extended key. Ordinary characters made by the decoder leave it 0.
  std::uint8_t scan = 0;

  static constexpr Key Char(std::uint8_t code) { return Key{code, 0}; }
  static constexpr Key Extended(std::uint8_t scanCode) { return Key{0, scanCode}; }

  bool IsExtended() const { return ch == 0; }
  // What a DOS program reads as the key: the character, or NUL followed by the scan code.
  std::string KeyString() const;
  // The decimal notation people use for key strings: "97", "0;59".
  std::string DecimalForm() const;

  // Two keys are the same when a program reading them gets the same key string, so the scan
  // code of an ordinary character does not take part.
  friend bool operator==(const Key& a, const Key& b) {
    return a.ch == b.ch && (a.ch != 0 || a.scan == b.scan);
  }
};

// Scan codes of the extended keys the program knows.
namespace scan {
inline constexpr std::uint8_t ShiftTab = 15;
inline constexpr std::uint8_t AltEnter = 28;
inline constexpr std::uint8_t F1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PgUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PgDn = 81;
inline constexpr std::uint8_t Ins = 82;
inline constexpr std::uint8_t Del = 83;
inline constexpr std::uint8_t ShiftF1 = 84;  // Shift-F1-F10 are 84-93
inline constexpr std::uint8_t CtrlF1 = 94;   // Ctrl-F1-F10 are 94-103
inline constexpr std::uint8_t AltF1 = 104;   // Alt-F1-F10 are 104-113
inline constexpr std::uint8_t CtrlLeft = 115;
inline constexpr std::uint8_t CtrlRight = 116;
inline constexpr std::uint8_t CtrlEnd = 117;
inline constexpr std::uint8_t CtrlPgDn = 118;
inline constexpr std::uint8_t CtrlHome = 119;
inline constexpr std::uint8_t Alt1 = 120;  // Alt-1 ... Alt-9 are 120-128, Alt-0 is 129
inline constexpr std::uint8_t Alt0 = 129;
inline constexpr std::uint8_t CtrlPgUp = 132;
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
}  // namespace scan

// The scan code of Alt with a letter (either case), by the letter's place on the keyboard:
// Alt-Q 16 ... Alt-P 25, Alt-A 30 ... Alt-L 38, Alt-Z 44 ... Alt-M 50.
std::optional<std::uint8_t> AltLetterScan(char letter);
// The scan code of Alt with a digit: Alt-1 120 ... Alt-9 128, Alt-0 129.
std::optional<std::uint8_t> AltDigitScan(char digit);

}  // namespace machine
