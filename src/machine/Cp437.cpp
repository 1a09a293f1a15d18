/*
 * Converts between code page 437 and Unicode or UTF-8, and changes letter case directly on code
 * page bytes. Glyphs is the one source for both directions: a code indexes it, and Reverse turns
 * it into a lookup map at the first use. The string functions work one character at a time through
 * AppendUtf8 and DecodeUtf8. Control codes need care, since the same byte can mean a control or
 * the PC symbol in its cell, and the functions differ in which they choose. Conversion into the
 * code page fails as a whole when one character has no code.
 */
#include "machine/Cp437.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace machine {
namespace {

// The index is the code, so the order of the entries is the mapping. Cells 1 to 31 and 127 hold
// the PC's symbols, not controls; cells 0 and 32 both show a space.
constexpr std::array<char32_t, 256> Glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Lower-case letters of the upper half and their capitals, where code page 437 has both.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 7> HighCase = {{
    {0x87, 0x80},  // c cedilla
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
}};
// n tilde has a capital too.
constexpr std::pair<std::uint8_t, std::uint8_t> NTilde = {0xA4, 0xA5};

// Lower-case letters of the upper half with no capital in this code page.
constexpr std::array<std::uint8_t, 18> NoCapital = {0x83, 0x85, 0x88, 0x89, 0x8A, 0x8B,
                                                    0x8C, 0x8D, 0x93, 0x95, 0x96, 0x97,
                                                    0x98, 0xA0, 0xA1, 0xA2, 0xA3, 0xE1};

// Inverts Glyphs and then adds characters that have no cell of their own. Those do not come back
// the same: an en dash goes in as "-" and returns as "-".
struct ReverseTable {
  std::unordered_map<char32_t, std::uint8_t> map;
  ReverseTable() {
    // Counting down lets the lowest code win when a character fills two cells. The space would end
    // up as code 0 that way, which the line after the loop corrects to 0x20.
    for (int i = 255; i >= 0; --i)
      map[Glyphs[i]] = static_cast<std::uint8_t>(i);
    map[U' '] = 0x20;
    map[U'\0'] = 0;
    // Common look-alikes that typed text and host names carry.
    map[U'\u00A6'] = '|';
    map[U'\u2013'] = '-';
    map[U'\u2014'] = '-';
    map[U'\u2018'] = '\'';
    map[U'\u2019'] = '\'';
    map[U'\u201C'] = '"';
    map[U'\u201D'] = '"';
    map[U'\u03B2'] = 0xE1;  // beta shares its cell with sharp s
  }
};

// A local static is built once, at the first call, so code that runs during static initialization
// can use it as well.
const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

}  // namespace

// Every byte value is a valid index. Codes below 0x20 give their symbol: 1 gives U+263A, not the
// control U+0001.
char32_t Cp437ToUnicode(std::uint8_t code) {
  return Glyphs[code];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  // Controls have no glyph of their own: the PC symbols in those cells stand for other
  // characters, so a typed or named control is never taken for one.
  if (c < 0x20 && c != 0) return std::nullopt;
  if (c == 0x7F) return std::nullopt;
  // The symbols themselves do convert: U+263A gives code 1, a byte that Cp437TextToUtf8 would pass
  // on as a control.
  const auto& map = Reverse().map;
  auto it = map.find(c);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Codes without a capital come back unchanged, whether they are letters or not; Cp437LacksCapital
// tells the two apart. Example: 0x82 (e acute) gives 0x90, while 0x8A (e grave) stays 0x8A.
std::uint8_t Cp437Upper(std::uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 32);
  for (auto [lower, upper] : HighCase)
    if (code == lower) return upper;
  if (code == NTilde.first) return NTilde.second;
  return code;
}

// Undoes Cp437Upper for every pair it knows, as both read the same tables; a new pair in HighCase
// works in both directions.
std::uint8_t Cp437Lower(std::uint8_t code) {
  if (code >= 'A' && code <= 'Z') return static_cast<std::uint8_t>(code + 32);
  for (auto [lower, upper] : HighCase)
    if (code == upper) return lower;
  if (code == NTilde.second) return NTilde.first;
  return code;
}

bool Cp437LacksCapital(std::uint8_t code) {
  return std::find(NoCapital.begin(), NoCapital.end(), code) != NoCapital.end();
}

// Works byte by byte, so the length stays the same and the input must already be in code page 437.
// UTF-8 would be damaged: a diaeresis is C3 A4 there, and A4 would become A5, which makes it a
// ring.
std::string Cp437UpperString(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(Cp437Upper(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Cp437LowerString(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(Cp437Lower(static_cast<std::uint8_t>(c)));
  return out;
}

// Picks the shortest form by range. Example: U+00E9 becomes C3 A9. The value itself is not
// checked, so the caller must pass a valid code point; those in Glyphs need three bytes at most.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// pos must be inside s on entry. Success moves it past the whole character, failure by exactly one
// byte, so a caller's loop makes progress either way and can pick up again at the next byte.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length;
  char32_t c;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    c = b0 & 0x07;
  } else {
    ++pos;
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before any byte beyond it is read: E2 82
  // alone asks for three bytes and has two.
  if (pos + length > s.size()) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i < length; ++i) {
    std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    // Each continuation byte adds six bits. Example: E2 82 AC goes 0x02, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are invalid.
  static constexpr char32_t Min[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Min is indexed by the length. C0 80 decodes to 0, below the 0x80 that two bytes must reach,
  // and is refused, so each character has a single accepted spelling.
  if (c < Min[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return c;
}

// Turns every byte into its visible glyph, so a line feed becomes U+25D9 and no longer breaks the
// line. Text with real controls in it needs Cp437TextToUtf8.
std::string Cp437ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    AppendUtf8(out, Glyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

// Keeps controls as they are, so line ends and tabs survive; such bytes are valid UTF-8 on their
// own.
std::string Cp437TextToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || code == 0x7F)
      out += c;
    else
      AppendUtf8(out, Glyphs[code]);
  }
  return out;
}

// All or nothing: an invalid sequence or a character without a code, such as the euro sign, gives
// no result at all, not a partial string. An empty input gives an empty string, which is a
// success.
std::optional<std::string> Utf8ToCp437(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    auto c = DecodeUtf8(s, pos);
    if (!c) return std::nullopt;
    // Controls are copied here because UnicodeToCp437 refuses them. This makes the function the
    // way back from Cp437TextToUtf8.
    if (*c < 0x20 || *c == 0x7F) {
      out += static_cast<char>(*c);
      continue;
    }
    auto code = UnicodeToCp437(*c);
    if (!code) return std::nullopt;
    out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace machine
