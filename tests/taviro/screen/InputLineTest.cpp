/*
 * Scripts keys and mouse events on the headless host and checks what GetInput, GetInteger and
 * GetNumber leave in their arguments, on the screen and in ExitFlag. A script is queued before the
 * call, because the prompt waits inside the call until the script ends it. Pauses made with After
 * give the machine time to show the box, so that recorder keeps a copy of it. The number
 * conversions and the saving of screen regions are tested without a prompt.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ScreenFixture.h"
#include "taviro/screen/InputLine.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Del = 83;

class InputLineTest : public ScreenTest {
 protected:
  std::string Edit(std::string text) {
    // Both go in as 0 and come back as the top left corner of the box; text is the offer on entry
    // and the answer on return.
    int row = 0;
    int column = 0;
    GetInput(program, row, column, "Enter value", text);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 22);
    return text;
  }
};

TEST_F(InputLineTest, ACharacterTypedFirstReplacesTheOffer) {
  host.PushText("4\r");
  EXPECT_EQ(Edit("25"), "4");
}

TEST_F(InputLineTest, RightPastTheEndAppendsABlankAndKeepsTheOffer) {
  // A first key that edits keeps the offer, so "25" gains a blank from Right and then the 0.
  host.PushExtended(Right);
  host.PushText("0\r");
  EXPECT_EQ(Edit("25"), "25 0");
}

TEST_F(InputLineTest, BackspaceAtTheStartDeletesTheFirstCharacter) {
  host.PushExtended(Home);
  host.PushText("\b\r");
  EXPECT_EQ(Edit("abc"), "bc");
  host.PushText("\b\b\r");  // at the end it deletes backwards
  EXPECT_EQ(Edit("abc"), "a");
}

TEST_F(InputLineTest, EditingKeysMoveAndDelete) {
  // Home and Del leave "bcd", Right steps behind the b and X gives "bXcd"; End and Left then stand
  // before the d, where Y goes in.
  host.PushExtended(Home);
  host.PushExtended(Del);
  host.PushExtended(Right);
  host.PushText("X");
  host.PushExtended(End);
  host.PushExtended(Left);
  host.PushText("Y\r");
  EXPECT_EQ(Edit("abcd"), "bXcYd");
}

TEST_F(InputLineTest, EscBringsTheOfferBack) {
  host.PushText("xyz\x1b");
  EXPECT_EQ(Edit("offer"), "offer");
  EXPECT_EQ(program.session.ExitFlag, 1);
}

TEST_F(InputLineTest, TheInputStopsWhenThreeLinesAreFullAndBeeps) {
  host.PushText(std::string(120, 'k') + "\r");
  const std::string text = Edit("");
  EXPECT_EQ(text, std::string(111, 'k'));  // three lines of 37
  EXPECT_GE(host.Bells(), 1);
}

TEST_F(InputLineTest, TheBoxShowsTheTitleAndTheWrappedTextAndIsRemovedAfterwards) {
  FillScreen();
  const std::string row13 = Cells(13, 1, 80);
  recorder.recording = true;
  host.After(100ms);
  host.PushText("\r");
  const std::string offer = std::string(30, 'a') + " " + std::string(10, 'b');
  Edit(offer);
  EXPECT_EQ(Shown(10, 23, 13), "Enter value: ");
  // The 30 letters and their blank take 31 of 37 columns; the next word would need 41, so it moves
  // whole to row 13.
  EXPECT_EQ(Shown(12, 23, 31), std::string(30, 'a') + " ");
  EXPECT_EQ(Shown(13, 23, 11), std::string(10, 'b') + " ");
  EXPECT_EQ(recorder.shown->CursorRow(0), 12);  // after the last b: row 13, column 33
  EXPECT_EQ(recorder.shown->CursorCol(0), 32);
  EXPECT_EQ(Cells(13, 1, 80), row13);
}

TEST_F(InputLineTest, TheCursorFollowsTheTextOntoTheNextLine) {
  recorder.recording = true;
  // The 40 characters come without a pause between them, so one cursor position is recorded for
  // them all, after the one of the empty box.
  host.PushText(std::string(40, 'm'));
  host.After(100ms);
  host.PushExtended(Home);
  host.After(100ms);
  host.PushText("\r");
  EXPECT_EQ(Edit(""), std::string(40, 'm'));
  // After 40 characters the cursor stands behind the third one of the second line (row 13,
  // column 26); Home takes it before the first character of the first line (row 12, column 23).
  const std::vector<std::pair<int, int>> expected{{11, 22}, {12, 25}, {11, 22}};
  EXPECT_EQ(recorder.cursors, expected);
}

TEST_F(InputLineTest, ALeftClickIsEnter) {
  program.settings.UseMouse = "y";
  int function = 0, buttons = 0, x = 0, y = 0;
  MouseCall(program, function, buttons, x, y);  // finds the driver
  host.PushText("ab");
  host.PushMouse({0, 0, 0, true, 0});  // the pointer to the corner first
  host.After(50ms);
  host.PushMouse({1, 0, 0, false, 0});
  host.After(50ms);
  host.PushMouse({0, 0, 0, false, 0});
  EXPECT_EQ(Edit(""), "ab");
}

TEST_F(InputLineTest, TheClockTicksOnceASecondWhileThePromptWaits) {
  int ticks = 0;
  program.hooks.ClockTick = [&] { ++ticks; };
  host.After(3500ms);
  host.PushText("\r");
  Edit("x");
  // In 3.5 seconds 3 whole seconds pass; a fourth tick is allowed because the wait may start
  // anywhere within a second.
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 4);
}

struct IntegerCase {
  std::string typed;
  int stored;
};

class GetIntegerTest : public InputLineTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(GetIntegerTest, StoresTheIntegerPartOfANonEmptyAnswer) {
  // Backspaces first empty the offer "7", so that what is typed stands alone.
  host.PushText("\b" + GetParam().typed + "\r");
  int value = 7;
  int row = 0;
  int column = 0;
  GetInteger(program, row, column, "Number", value);
  EXPECT_EQ(value, GetParam().stored);
}

// The variable starts at 7. An empty answer leaves it alone, while "abc" is an answer without a
// number and stores 0. "-2.5" becomes -3 because the integer part is taken downwards, not towards
// zero, and 99999 is held at 32767, the largest 16-bit value.
INSTANTIATE_TEST_SUITE_P(Cases, GetIntegerTest,
                         ::testing::Values(IntegerCase{"12abc", 12}, IntegerCase{"abc", 0},
                                           IntegerCase{"", 7}, IntegerCase{"-2.5", -3},
                                           IntegerCase{"99999", 32767}));

TEST_F(InputLineTest, GetNumberOffersTheValueAsBasicWritesIt) {
  // Without End first, the typed 5 would replace the offer.
  host.PushExtended(End);
  host.PushText("5\r");
  float value = 0.5f;
  int row = 0;
  int column = 0;
  GetNumber(program, row, column, "Minutes", value);
  EXPECT_FLOAT_EQ(value, 0.55f);  // ".5" with a 5 appended
}

TEST(NumberValue, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(NumberValue("  42 apples"), 42);
  EXPECT_EQ(NumberValue("-3.25x"), -3.25);
  EXPECT_EQ(NumberValue("+.5"), 0.5);
  EXPECT_EQ(NumberValue("1E3"), 1000);
  // An exponent letter with no digits after it is left out of the number, and text with no digits
  // gives 0.
  EXPECT_EQ(NumberValue("2e"), 2);
  EXPECT_EQ(NumberValue("abc"), 0);
  EXPECT_EQ(NumberValue(""), 0);
  EXPECT_EQ(NumberValue("-"), 0);
}

TEST(NumberText, WritesSinglesAsBasicDoes) {
  EXPECT_EQ(NumberText(15), "15");
  EXPECT_EQ(NumberText(0.5), ".5");
  EXPECT_EQ(NumberText(-0.25), "-.25");
  EXPECT_EQ(NumberText(2.25), "2.25");
  EXPECT_EQ(NumberText(0.1), ".1");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(1e8), "1E+08");
  // StrText keeps a blank in the place of the sign for a number that is not negative; NumberText
  // does not.
  EXPECT_EQ(StrText(6), " 6");
  EXPECT_EQ(StrText(-1), "-1");
}

TEST_F(ScreenTest, RestoreRegionPutsBackCharactersAndAttributes) {
  FillScreen(0x1E);
  services.WriteCell(3, 3, 'Q', 0x8C);  // blinking
  SavedRegion region = SaveRegion(program, 2, 2, 2, 3);
  FillScreen(0x07);
  RestoreRegion(program, region);
  EXPECT_EQ(Cells(3, 3, 1), "Q");
  EXPECT_EQ(Attr(3, 3), 0x8C);
  EXPECT_EQ(Attr(4, 5), 0x1E);
  EXPECT_EQ(Attr(5, 5), 0x07);  // outside the rectangle
  EXPECT_TRUE(region.characters.empty());
}

}  // namespace
}  // namespace taviro
