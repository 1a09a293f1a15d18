#include "machine/Cp437.h"

#include <gtest/gtest.h>

namespace machine {
namespace {

TEST(Cp437, EveryCodeHasAGlyphThatMapsBack) {
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    if (code == 0xFF) continue;  // no-break space: shown, typed back as itself
    auto back = UnicodeToCp437(glyph);
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code == 0 ? 0x20 : code) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(Cp437, CaseFollowsTheCodePagesCapitals) {
  EXPECT_EQ(Cp437UpperString("caf\x82"), "CAF\x90");  // é -> É
  EXPECT_EQ(Cp437Upper(0x81), 0x9A);                  // ü -> Ü
  EXPECT_EQ(Cp437Upper(0xA4), 0xA5);                  // ñ -> Ñ
  EXPECT_EQ(Cp437Upper(0x83), 0x83);                  // â has no capital here
  EXPECT_TRUE(Cp437LacksCapital(0x83));
  EXPECT_FALSE(Cp437LacksCapital(0x82));
  EXPECT_EQ(Cp437LowerString("REPORT.TXT"), "report.txt");
}

TEST(Cp437, Utf8Conversions) {
  EXPECT_EQ(Utf8ToCp437("\xC3\xA9.txt"), std::optional<std::string>("\x82.txt"));
  EXPECT_EQ(Utf8ToCp437("\xE2\x82\xAC"), std::nullopt);  // the euro sign is missing
  EXPECT_EQ(Utf8ToCp437("a\xFF"), std::nullopt);         // invalid UTF-8
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8("\xC0\xAF", pos), std::nullopt);  // overlong slash
  EXPECT_EQ(pos, 1u);
}

}  // namespace
}  // namespace machine
