/*
 * Turns host file names into 8.3 names in code page 437 bytes and back, matches DOS wildcards and
 * packs times. CandidateDosName takes ExactDosName's answer when there is one and otherwise has
 * AliasName build a hashed alias, with the collision level choosing among aliases. Both pass
 * decoded characters through DosCharOf, so they agree on what a DOS name may hold. Nothing here
 * keeps state: an alias depends on the host name and the level alone.
 */
#include "machine/dos/DosNames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/Cp437.h"

namespace machine {
namespace {

constexpr std::string_view CodeDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int ShortestCode = 3;
constexpr int LongestCode = 7;

// The code page 437 capital of one host character, or nothing when the character cannot stand
// in a DOS name as itself. Look-alikes that code page 437 only approximates (a typographic
// dash for "-") do not count: the name would not be itself any more.
std::optional<std::uint8_t> DosCharOf(char32_t c) {
  // The dot comes back as itself although IsDosNameChar refuses it: ExactDosName needs it to
  // separate the fields, while ValidChars drops dots before asking.
  if (c == '.') return static_cast<std::uint8_t>('.');
  if (c < 0x80) {  // the common case, without the table lookup
    auto upper = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (!IsDosNameChar(upper)) return std::nullopt;
    return upper;
  }
  auto code = UnicodeToCp437(c);
  if (!code || *code < 0x20 || *code == 0x7F || Cp437ToUnicode(*code) != c) return std::nullopt;
  if (Cp437LacksCapital(*code)) return std::nullopt;
  std::uint8_t upper = Cp437Upper(*code);
  if (!IsDosNameChar(upper)) return std::nullopt;
  return upper;
}

// The valid DOS characters of a piece of host name, in order; everything else is dropped.
std::string ValidChars(std::string_view hostPart, std::size_t limit) {
  std::string out;
  std::size_t pos = 0;
  while (pos < hostPart.size() && out.size() < limit) {
    auto c = DecodeUtf8(hostPart, pos);
    if (!c || *c == '.') continue;
    if (auto code = DosCharOf(*c)) out += static_cast<char>(*code);
  }
  return out;
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : s) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

bool ValidFields(std::string_view name) {
  auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A dot needs 1 to 3 characters after it, so "A." fails. In "A.B.C" the extension is "B.C",
  // which fails below because a dot is not a name character.
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  auto valid = [](char c) { return IsDosNameChar(static_cast<std::uint8_t>(c)); };
  return std::all_of(base.begin(), base.end(), valid) && std::all_of(ext.begin(), ext.end(), valid);
}

using Fcb = std::array<char, 11>;

// The 11-character form of a name or pattern as the directory entry holds it: the name field
// padded with blanks to 8, the extension to 3, "*" expanded to "?" up to the end of its field.
Fcb ToFcb(std::string_view s) {
  Fcb fcb;
  fcb.fill(' ');
  if (s == "." || s == "..") {
    std::copy(s.begin(), s.end(), fcb.begin());
    return fcb;
  }
  std::size_t i = 0;
  std::size_t pos = 0;
  auto fill = [&](std::size_t end) {
    for (; i < s.size() && s[i] != '.'; ++i) {
      // Characters past the end of the field are read but not stored, so text after "*" has no
      // effect: "A*B.C" gives A, seven "?", C and two blanks.
      if (pos >= end) continue;
      if (s[i] == '*') {
        while (pos < end)
          fcb[pos++] = '?';
      } else {
        fcb[pos++] = static_cast<char>(Cp437Upper(static_cast<std::uint8_t>(s[i])));
      }
    }
  };
  fill(8);
  if (i < s.size()) {
    ++i;
    pos = 8;
    fill(11);
  }
  return fcb;
}

}  // namespace

bool IsDosNameChar(std::uint8_t code) {
  if (code >= 0x80) return code != 0xFF && !Cp437LacksCapital(code) && Cp437Upper(code) == code;
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return true;
  // strchr also finds the terminating zero of its list, so a zero byte is refused separately.
  return std::strchr("!#$%&'()-@^_`{}~", code) != nullptr && code != 0;
}

std::optional<std::string> ExactDosName(std::string_view hostName) {
  std::string name;
  std::size_t pos = 0;
  while (pos < hostName.size()) {
    auto c = DecodeUtf8(hostName, pos);
    if (!c) return std::nullopt;
    auto code = DosCharOf(*c);
    if (!code) return std::nullopt;
    name += static_cast<char>(*code);
    if (name.size() > 12) return std::nullopt;
  }
  if (!ValidFields(name)) return std::nullopt;
  return name;
}

std::string AliasName(std::string_view hostName, int level) {
  // Levels 0 to 4 use 3, 4, 5, 6 and 7 code characters, leaving 4, 3, 2, 1 and 0 for the base;
  // later levels stay at 7 and only the salt changes.
  int codeLength = std::min(ShortestCode + level, LongestCode);
  std::string_view rest = hostName;
  // Left in place, the dot of ".bashrc" would make "bashrc" the extension of an empty base;
  // stripped, "bashrc" is the base.
  while (!rest.empty() && rest.front() == '.')
    rest.remove_prefix(1);
  auto dot = rest.rfind('.');
  std::string_view base = rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);

  std::string alias = ValidChars(base, static_cast<std::size_t>(8 - 1 - codeLength));
  alias += '~';
  // The hash covers the host name with its case and its dropped characters, so "a b" and "A B"
  // both start with AB but hash differently.
  std::uint64_t h = Mix(Fnv1a(hostName) ^ static_cast<std::uint64_t>(level));
  for (int i = 0; i < codeLength; ++i) {
    alias += CodeDigits[h % CodeDigits.size()];
    h /= CodeDigits.size();
  }
  std::string extension = ValidChars(ext, 3);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

std::string CandidateDosName(std::string_view hostName, int level) {
  if (auto exact = ExactDosName(hostName)) {
    // The exact name uses up level 0, so level 1 is the first and shortest alias.
    if (level == 0) return *exact;
    return AliasName(hostName, level - 1);
  }
  return AliasName(hostName, level);
}

std::optional<std::string> NormalizeDosComponent(std::string_view component, bool allowWildcards) {
  std::string upper = Cp437UpperString(component);
  auto dot = upper.find('.');
  std::string base = upper.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string{} : upper.substr(dot + 1);
  // "NAME." passes with an empty extension and comes out as "NAME"; a leading dot or a second dot
  // is refused.
  if (base.empty() || ext.find('.') != std::string::npos) return std::nullopt;
  auto valid = [&](char c) {
    return IsDosNameChar(static_cast<std::uint8_t>(c)) ||
           (allowWildcards && (c == '*' || c == '?'));
  };
  if (!std::all_of(base.begin(), base.end(), valid) || !std::all_of(ext.begin(), ext.end(), valid))
    return std::nullopt;
  // The cut follows the check, so a forbidden character is refused even beyond the eighth place.
  // "LONGFILENAME.TEXT" becomes "LONGFILE.TEX".
  base.resize(std::min<std::size_t>(base.size(), 8));
  ext.resize(std::min<std::size_t>(ext.size(), 3));
  return ext.empty() ? base : base + "." + ext;
}

std::string HostNameForNewFile(std::string_view dosName) {
  std::string out;
  for (char c : dosName)
    AppendUtf8(out, Cp437ToUnicode(Cp437Lower(static_cast<std::uint8_t>(c))));
  return out;
}

bool MatchDosPattern(std::string_view pattern, std::string_view name) {
  // With both sides padded to 11 places, "?" also matches a blank: "AB?.C" fits "AB.C" and "ABC.C"
  // but not "ABCD.C", whose fourth place meets a blank.
  Fcb p = ToFcb(pattern);
  Fcb n = ToFcb(name);
  for (std::size_t k = 0; k < p.size(); ++k)
    if (p[k] != '?' && p[k] != n[k]) return false;
  return true;
}

PackedDateTime PackDosDateTime(std::time_t hostTime) {
  constexpr PackedDateTime Earliest{0, (1 << 5) | 1};
  constexpr PackedDateTime Latest{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  std::tm t{};
  // localtime_r fails only for years beyond an int, far outside both ends.
  if (!localtime_r(&hostTime, &t)) return hostTime < 0 ? Earliest : Latest;
  if (t.tm_year + 1900 < 1980) return Earliest;
  if (t.tm_year + 1900 > 2107) return Latest;
  int seconds = std::min(t.tm_sec, 59);  // a leap second would not fit the field
  PackedDateTime packed;
  // 13:45:31 packs to 26624 + 1440 + 15 = 28079; halving drops the odd second.
  packed.time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (seconds / 2));
  // tm_year counts from 1900 and tm_mon from 0: a tm_year of 124, tm_mon of 2 and day 5 give (44
  // << 9) | (3 << 5) | 5 = 22629.
  packed.date = static_cast<std::uint16_t>(((t.tm_year + 1900 - 1980) << 9) |
                                           ((t.tm_mon + 1) << 5) | t.tm_mday);
  return packed;
}

}  // namespace machine
