#pragma once
// The 8.3 view of host names: which host names are DOS names as they stand, the aliases of
// all the others, DOS wildcard matching, and the packed date and time of the directory entry.
//
// All DOS names here are code page 437 byte strings in upper case.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// True for a byte that may stand in an 8.3 name field (after upper-casing): letters, digits,
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the upper half of code page 437, except the blank-looking
// 0xFF and lower-case letters that have no capital.
bool IsDosNameChar(std::uint8_t code);

// The DOS name a host name shows as itself: the name upper-cased with code page 437's
// capitals, when that is a valid 8.3 name made of exact code page 437 characters. Nothing for
// every other name (too long, several dots, a leading dot, blanks, forbidden characters,
// characters code page 437 lacks or has no capital for, invalid UTF-8).
std::optional<std::string> ExactDosName(std::string_view hostName);

// The alias of a host name at a collision level. Level 0 of a name that is not an exact DOS
// name is its ordinary alias: up to the first valid characters of the base, "~" and a
// three-character code from a hash of the whole host name, then up to three valid characters
// of the extension ("x.tar.gz" gives XTAR~xxx.GZ). Each further level has a longer code (up
// to seven characters) from a hash salted with the level, so a name that lost a collision has
// an endless supply of fresh candidates.
std::string AliasName(std::string_view hostName, int level);

// The DOS name a host name asks for at a collision level: level 0 is its exact name, or its
// alias when it has none; the levels after that are aliases.
std::string CandidateDosName(std::string_view hostName, int level);

// A path component as DOS reads it: upper-cased, the name field cut to 8 and the extension
// to 3 characters. Nothing when it holds a character DOS does not allow in a name (wildcards
// are allowed when `allowWildcards`). "." and ".." are not components; the caller resolves
// them.
std::optional<std::string> NormalizeDosComponent(std::string_view component, bool allowWildcards);

// The host name a DOS name is created with: lower case, in UTF-8.
std::string HostNameForNewFile(std::string_view dosName);

// DOS wildcard matching on the two fields of an 8.3 name: "?" matches one character or the
// end of the field, "*" the rest of the field. A pattern without a dot has an empty extension
// field, so "*" matches only names without an extension and "*.*" matches everything.
// "." and ".." match the patterns that cover them ("*.*", "*", "?", "??", "." and "..").
bool MatchDosPattern(std::string_view pattern, std::string_view name);

// The packed DOS time and date of a host time, in local time: hours << 11 | minutes << 5 |
// seconds / 2, and (year - 1980) << 9 | month << 5 | day. Times before 1980 clamp to
// 01-01-1980 00:00:00, times after 2107 to 12-31-2107 23:59:58.
struct PackedDateTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
PackedDateTime PackDosDateTime(std::time_t hostTime);

}  // namespace machine
