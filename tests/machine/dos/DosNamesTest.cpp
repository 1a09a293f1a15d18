/*
 * Checks the rules between host file names and DOS 8.3 names on plain strings, without a file
 * system. A host name either has an exact DOS form or gets an alias with a code after a tilde, and
 * CandidateDosName moves from the first to the second as its level rises. Further cases cover
 * single path components, wildcards and the packed date. DOS names are code page 437 bytes here,
 * host names UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "machine/dos/DosNames.h"

namespace machine {
namespace {

TEST(ExactDosName, UpperCasesValidNamesWithCodePage437Capitals) {
  // A name qualifies only if upper-casing is the one change it needs; if a character would have to
  // be dropped, cut or replaced, there is no exact name.
  struct Case {
    const char* host;
    const char* dos;  // nullptr: needs an alias
  } cases[] = {
      {"readme.txt", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"\xc3\xa9.txt", "\x90.TXT"},  // é.txt: É is a code page 437 capital
      {"\xc3\xb1o.c", "\xa5O.C"},    // ñ becomes Ñ
      {"a-b_c!.{x}", "A-B_C!.{X}"},
      {"12345678.123", "12345678.123"},
      {"123456789.txt", nullptr},     // base too long
      {"a.tset", nullptr},            // extension too long
      {"x.tar.gz", nullptr},          // several dots
      {".bashrc", nullptr},           // leading dot
      {"a b.txt", nullptr},           // blank
      {"a+b.txt", nullptr},           // a character DOS forbids
      {"abc.", nullptr},              // trailing dot
      {"\xc3\xa2.txt", nullptr},      // â has no capital in code page 437
      {"\xe2\x80\x93.txt", nullptr},  // an en dash only looks like "-"
      {"\xe6\x97\xa5.txt", nullptr},  // not in code page 437
      {"bad\xff.txt", nullptr},       // invalid UTF-8
      {"ctl\x01.txt", nullptr},       // a control character
  };
  for (const Case& c : cases) {
    auto name = ExactDosName(c.host);
    if (c.dos)
      EXPECT_EQ(name.value_or("<none>"), c.dos) << c.host;
    else
      EXPECT_FALSE(name) << c.host << " -> " << *name;
  }
}

TEST(AliasName, KeepsTheFirstValidCharactersAndTheExtension) {
  std::string longName = "a_very_long_file_name_for_testing_it.txt";
  std::string alias = AliasName(longName, 0);
  // 12 is the full 8.3 width: four kept characters, the tilde, three code characters, the dot and
  // the extension. The code itself is not pinned.
  ASSERT_EQ(alias.size(), 12u);
  EXPECT_EQ(alias.substr(0, 5), "A_VE~");
  EXPECT_EQ(alias.substr(8), ".TXT");
  EXPECT_EQ(AliasName("x.tar.gz", 0).substr(0, 5), "XTAR~");
  EXPECT_EQ(AliasName("x.tar.gz", 0).substr(8), ".GZ");
  // The leading dot starts no extension, so the alias is eight characters without a dot.
  EXPECT_EQ(AliasName(".bashrc", 0).substr(0, 5), "BASH~");
  EXPECT_EQ(AliasName(".bashrc", 0).size(), 8u);
  EXPECT_EQ(AliasName("a b.txt", 0).substr(0, 3), "AB~");
  // Neither character of this name exists in code page 437, so nothing is left to stand before the
  // tilde.
  EXPECT_EQ(AliasName("\xe6\x97\xa5\xe6\x9c\xac", 0).substr(0, 1), "~");
  for (const char* name : {"x.tar.gz", ".bashrc", "bad\xff.txt", "ctl\x01.txt", "a b.txt"})
    EXPECT_TRUE(ExactDosName(AliasName(name, 0))) << name;
}

TEST(AliasName, DependsOnTheNameAloneAndGrowsWithTheLevel) {
  EXPECT_EQ(AliasName("some long name.txt", 0), AliasName("some long name.txt", 0));
  EXPECT_NE(AliasName("some long name.txt", 0), AliasName("some long name2.txt", 0));
  EXPECT_EQ(CandidateDosName("Makefile", 0), "MAKEFILE");
  // Makefile uses level 0 for its exact name, so level 1 is its first alias and still keeps four
  // characters. x.tar.gz has no exact name, so its level 1 is already the second alias: three
  // kept, four of code.
  std::string next = CandidateDosName("Makefile", 1);
  EXPECT_NE(next, "MAKEFILE");
  EXPECT_EQ(next.substr(0, 5), "MAKE~");
  EXPECT_EQ(CandidateDosName("x.tar.gz", 1).substr(0, 4), "XTA~");
  EXPECT_EQ(CandidateDosName("x.tar.gz", 9).substr(0, 1), "~");  // seven code characters
}

TEST(NormalizeDosComponent, UpperCasesAndCutsTheFields) {
  EXPECT_EQ(NormalizeDosComponent("longfilename.text", false).value_or(""), "LONGFILE.TEX");
  // A final dot is accepted here, though ExactDosName refuses it in a host name.
  EXPECT_EQ(NormalizeDosComponent("abc.", false).value_or(""), "ABC");
  EXPECT_EQ(NormalizeDosComponent("*.t?t", true).value_or(""), "*.T?T");
  EXPECT_FALSE(NormalizeDosComponent("*.txt", false));
  EXPECT_FALSE(NormalizeDosComponent("a b", false));
  EXPECT_FALSE(NormalizeDosComponent("a.b.c", false));
  EXPECT_EQ(HostNameForNewFile("REPORT.TXT"), "report.txt");
  EXPECT_EQ(HostNameForNewFile("\x90.TXT"), "\xc3\xa9.txt");
}

TEST(MatchDosPattern, FollowsTheTwoFieldsOfTheName) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "MAKEFILE", true},
      {"*", "MAKEFILE", true},
      {"*", "README.TXT", false},
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "README.TX", false},
      {"R*.*", "README.TXT", true},
      {"R*E.*", "RXXXX.TXT", true},  // after "*" the field is done
      {"?", "A", true},
      {"?", "AB", false},
      {"??", "A", true},
      {"A?.*", "A.C", true},
      {"A?.*", "ABC.C", false},
      {"*.?", "A.C", true},
      {"*.?", "A", true},
      {"*.?", "A.CC", false},
      {"*.", "MAKEFILE", true},
      {"*.", "A.TXT", false},
      {"readme.txt", "README.TXT", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", ".", true},
      {"A*.*", ".", false},
      {"..", "..", true},
      {".", "..", false},
      {"????????.???", "12345678.123", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(PackDosDateTime, PacksLocalTimeAndClamps) {
  // Packing uses local time, so the zone is pinned first and tzset makes the C library take it up.
  // It stays set for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-14 15:09:27 UTC: seconds are stored halved.
  PackedDateTime p = PackDosDateTime(1773500967);
  // The year counts from 1980 in the top seven bits: 46 << 9 plus 3 << 5 plus 14 is 23662. In the
  // time, 27 s becomes 13 and would read back as 26.
  EXPECT_EQ(p.date, ((2026 - 1980) << 9) | (3 << 5) | 14);
  EXPECT_EQ(p.time, (15 << 11) | (9 << 5) | 13);
  PackedDateTime early = PackDosDateTime(0);
  // 1970 is before the format begins, so it becomes 1 January 1980, 00:00.
  EXPECT_EQ(early.date, (1 << 5) | 1);
  EXPECT_EQ(early.time, 0);
  PackedDateTime late = PackDosDateTime(7258118400);  // 2200-01-01
  // 127 is the largest seven-bit year, 2107, and 29 stands for 58 s.
  EXPECT_EQ(late.date, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(late.time, (23 << 11) | (59 << 5) | 29);
}

}  // namespace
}  // namespace machine
