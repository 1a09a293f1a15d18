/*
 * Checks the stored form of a password: HashPassword makes it from typed text, PasswordMatches
 * tests typed text against it, and IsStoredPasswordForm tells such a line from a damaged one. The
 * first two empty the string they are given.
 */
#include "taviro/security/PasswordHash.h"

#include <gtest/gtest.h>

namespace taviro {
namespace {

// Takes the text by value, so the wiping hits this copy and tests can pass literals.
std::string Hash(std::string text) {
  return HashPassword(text);
}
bool Matches(const std::string& stored, std::string text) {
  return PasswordMatches(stored, text);
}

TEST(PasswordHash, IsTwentyTwoPrintableCharactersAndSaltedAnew) {
  const std::string first = Hash("Tiger");
  const std::string second = Hash("Tiger");
  EXPECT_NE(first, second);
  for (const std::string& stored : {first, second, std::string(NoPasswordForm)}) {
    ASSERT_EQ(stored.size(), StoredPasswordLength);
    for (char c : stored) {
      EXPECT_GT(c, ' ') << stored;
      EXPECT_LT(c, 127) << stored;
      EXPECT_NE(c, '"') << stored;
    }
    EXPECT_TRUE(IsStoredPasswordForm(stored));
  }
}

TEST(PasswordHash, TheCheckIgnoresCaseAndLeadingBlanks) {
  // Leading blanks are dropped and case is folded before hashing, so this is stored like "tiger "
  // with its trailing blank.
  const std::string stored = Hash("  Tiger ");
  EXPECT_TRUE(Matches(stored, "TIGER "));
  EXPECT_TRUE(Matches(stored, "tiger "));
  EXPECT_FALSE(Matches(stored, "tiger"));  // trailing blanks count
  EXPECT_FALSE(Matches(stored, ""));
  EXPECT_FALSE(Matches(stored, "lion "));
}

TEST(PasswordHash, AnEmptyPasswordIsNoPassword) {
  EXPECT_EQ(Hash(""), NoPasswordForm);
  EXPECT_EQ(Hash("   "), NoPasswordForm);
  EXPECT_TRUE(Matches(std::string(NoPasswordForm), ""));
  EXPECT_FALSE(Matches(std::string(NoPasswordForm), "x"));
}

TEST(PasswordHash, TheTypedTextIsWiped) {
  std::string typed = "Tiger";
  const std::string stored = HashPassword(typed);
  EXPECT_TRUE(typed.empty());
  // The first call emptied the string, so it must be filled again before the check.
  typed = "tiger";
  EXPECT_TRUE(PasswordMatches(stored, typed));
  EXPECT_TRUE(typed.empty());
}

TEST(PasswordHash, DamagedLinesAreNotStoredForms) {
  // The form needs 22 characters; "short" has 5 and the alphabet 26.
  for (const char* line : {"", "short", "!!!!!!!!!!!!!!!!!!!!!!", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"})
    EXPECT_FALSE(IsStoredPasswordForm(line)) << line;
}

}  // namespace
}  // namespace taviro
