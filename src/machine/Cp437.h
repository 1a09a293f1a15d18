#pragma once
// Code page 437: the character set of the PC's text mode and of every DOS string.
// Conversion to and from UTF-8 happens only at the host boundary and in the display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// The glyph of a code as the text mode draws it: 0 is a blank, 1-31 and 127 are the PC symbols.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code whose glyph is `c`, if code page 437 has one. Control characters other than the
// PC symbols have none; U+0000 maps to 0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// Case mapping as DOS does it with code page 437's letters: e with acute becomes E with acute,
// u with diaeresis becomes U with diaeresis. A letter without a capital stays as it is.
std::uint8_t Cp437Upper(std::uint8_t code);
std::uint8_t Cp437Lower(std::uint8_t code);
// True when `code` is a lower-case letter that has no capital in code page 437.
bool Cp437LacksCapital(std::uint8_t code);

std::string Cp437UpperString(std::string_view s);
std::string Cp437LowerString(std::string_view s);

// UTF-8 helpers.
void AppendUtf8(std::string& out, char32_t c);
// Decodes one character at `pos`, advancing it. Returns nullopt for an invalid or truncated
// sequence (pos then advances by one byte).
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos);

// Cp437 bytes to UTF-8, each byte as its glyph (code 0 as a blank).
std::string Cp437ToUtf8(std::string_view s);
// The text-file view of the same conversion: CR, LF, TAB and the other controls stay controls.
std::string Cp437TextToUtf8(std::string_view s);
// UTF-8 to cp437. Returns nullopt when a character is missing or the UTF-8 is invalid.
std::optional<std::string> Utf8ToCp437(std::string_view s);

}  // namespace machine
