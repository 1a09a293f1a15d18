/*
 * Turns a key into the string a program reads or its decimal notation, and finds Alt scan codes by
 * arithmetic on runs of consecutive codes.
 */
#include "machine/input/Key.h"

#include <string_view>

namespace machine {

std::string Key::KeyString() const {
  if (ch != 0) return std::string(1, static_cast<char>(ch));
  // Built by count, because a string made from a "\0" literal would be empty.
  std::string s(1, '\0');
  s += static_cast<char>(scan);
  return s;
}

std::string Key::DecimalForm() const {
  if (ch != 0) return std::to_string(ch);
  return "0;" + std::to_string(scan);
}

std::optional<std::uint8_t> AltLetterScan(char letter) {
  // The letter rows of the PC keyboard and the scan code of each row's first key.
  struct Row {
    std::string_view letters;
    std::uint8_t firstScan;
  };
  static constexpr Row Rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  for (const Row& row : Rows) {
    auto at = row.letters.find(letter);
    // For 'S', lowered to 's', the second row matches at 1, giving 30 + 1 = 31.
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.firstScan + at);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> AltDigitScan(char digit) {
  if (digit == '0') return scan::Alt0;
  if (digit >= '1' && digit <= '9') return static_cast<std::uint8_t>(scan::Alt1 + (digit - '1'));
  return std::nullopt;
}

}  // namespace machine
