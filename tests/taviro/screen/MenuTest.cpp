/*
 * Runs ShowMenu against scripted keys and mouse events and checks the chosen item, ExitFlag, the
 * drawn frame and the restored screen. The choice comes back through the selection argument, and
 * ExitFlag tells how the menu ended: 1 after Esc, 2 after Enter or a click, unchanged after Space.
 * Events are queued before Run, since the menu waits inside that call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ScreenFixture.h"
#include "taviro/screen/Menu.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t Up = 72;
constexpr std::uint8_t Down = 80;

class MenuTest : public ScreenTest {
 protected:
  // Three items beginning, after their blanks, with E, C and O; item 1 on row 5.
  int Run(int selection) {
    // items[0] is the title, so a selection is also the index of its item. The numbers are row 5
    // for item 1, column 10, and colour 0 on 7.
    ShowMenu(program, items, 5, 10, 0, 7, selection);
    return selection;
  }
  std::vector<std::string> items{"", " Edit", " Copy files", " Open"};
};

struct LetterCase {
  std::string keys;  // ended by Enter
  int chosen;
};

class MenuLetterTest : public MenuTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(MenuLetterTest, FirstLettersJumpAfterTheCurrentItemAndWrapRound) {
  host.PushText(GetParam().keys + "\r");
  EXPECT_EQ(Run(1), GetParam().chosen);
  EXPECT_EQ(program.session.ExitFlag, 2);
}

// The search starts behind the current item: the second C of "CC" passes items 3 and 1 and lands
// on 2 again, and "OE" goes to 3, then round to 1. A letter that no item begins with leaves the
// highlight where it is.
INSTANTIATE_TEST_SUITE_P(Cases, MenuLetterTest,
                         ::testing::Values(LetterCase{"C", 2}, LetterCase{"CC", 2},
                                           LetterCase{"c", 2}, LetterCase{"O", 3},
                                           LetterCase{"OE", 1}, LetterCase{"x", 1}));

TEST_F(MenuTest, ArrowsWrapRound) {
  host.PushExtended(Up);
  host.PushText("\r");
  EXPECT_EQ(Run(1), 3);
  host.PushExtended(Down);
  host.PushText("\r");
  EXPECT_EQ(Run(3), 1);
  host.PushExtended(Down);
  host.PushText("\r");
  EXPECT_EQ(Run(0), 2);  // 0 highlights item 1
}

TEST_F(MenuTest, EscEnterAndSpaceEndTheMenu) {
  host.PushText("\x1b");
  EXPECT_EQ(Run(2), 0);
  EXPECT_EQ(program.session.ExitFlag, 1);

  // Cleared because Esc left 1 here; the 0 after Space then shows that Space sets nothing.
  program.session.ExitFlag = 0;
  host.PushText(" ");
  EXPECT_EQ(Run(2), 2);
  EXPECT_EQ(program.session.ExitFlag, 0);

  host.PushText("\r");
  EXPECT_EQ(Run(3), 3);
  EXPECT_EQ(program.session.ExitFlag, 2);
  EXPECT_EQ(program.session.ErrorFlag, 0);
}

TEST_F(MenuTest, DrawsAFramedPaddedListWithAShadowAndRestoresTheScreen) {
  FillScreen();
  const std::string row6 = Cells(6, 1, 80);
  items[0] = "Title";
  recorder.recording = true;
  host.After(100ms);
  host.PushText("\r");
  Run(1);

  // ShowMenu pads the caller's own strings to the longest one. With 11 characters and two borders
  // the frame covers columns 10 to 22.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_EQ(items[i].size(), 11u);  // " Copy files"
  EXPECT_EQ(Shown(3, 10, 13), "\xD5" + std::string(11, '\xCD') + "\xB8");
  EXPECT_EQ(Shown(4, 13, 7), "\xB3Title\xB3");
  EXPECT_EQ(Shown(5, 10, 13), "\xB3 Edit      \xB3");
  EXPECT_EQ(ShownAttr(5, 11), TextAttribute(14, 0));  // the highlight
  EXPECT_EQ(ShownAttr(6, 11), TextAttribute(0, 7));
  EXPECT_EQ(Shown(8, 10, 13), "\xD4" + std::string(11, '\xCD') + "\xBE");
  // The shadow keeps the characters under it, in 8 on 0.
  EXPECT_EQ(Shown(6, 23, 2), row6.substr(22, 2));
  // The shadow is two columns wide on the right, 23 and 24, and one row deep below, from column 11
  // to 24.
  EXPECT_EQ(ShownAttr(6, 23), TextAttribute(8, 0));
  EXPECT_EQ(ShownAttr(6, 25), 0x07);
  EXPECT_EQ(ShownAttr(9, 11), TextAttribute(8, 0));
  EXPECT_EQ(ShownAttr(9, 24), TextAttribute(8, 0));
  EXPECT_EQ(ShownAttr(9, 10), 0x07);
  // The clock stands in the top right corner while the menu waits.
  EXPECT_EQ(Shown(1, 69, 11), "9:00:00 am ");

  EXPECT_EQ(Cells(6, 1, 80), row6);
  EXPECT_FALSE(program.screen.PopupSaved);
}

TEST_F(MenuTest, AnInvalidCallSaysSoAndKeepsTheSelection) {
  services.Locate(2, 1);
  host.PushText("k");
  int selection = 2;
  ShowMenu(program, items, 22, 10, 0, 7, selection);  // its bottom border would be on row 25
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(Cells(2, 1, 31), "Menu screw-up, call programmer!");
  EXPECT_EQ(program.session.PendingKey, "k");
  EXPECT_EQ(program.session.ErrorFlag, 0);

  std::vector<std::string> none{""};
  host.PushText("k");
  ShowMenu(program, none, 5, 10, 0, 7, selection);
  EXPECT_EQ(selection, 2);
  host.PushText("k");
  // The colour 32 is refused. This is the third refusal, and each message goes one row further
  // down, from row 2 to row 4.
  ShowMenu(program, items, 5, 10, 32, 7, selection);
  EXPECT_EQ(Cells(4, 1, 31), "Menu screw-up, call programmer!");
}

TEST_F(MenuTest, TheMouseChoosesTheItemUnderThePointer) {
  InitMouse(program);
  ASSERT_EQ(program.settings.UseMouse, "y");
  host.After(50ms);
  // The host counts cells from 0, so 15 and 6 are column 16 and row 7.
  host.PushMouse({0, 15, 6, true, 0});  // onto row 7, item 3
  host.After(50ms);
  host.PushMouse({1, 15, 6, false, 0});
  host.After(50ms);
  host.PushMouse({0, 15, 6, false, 0});
  EXPECT_EQ(Run(1), 3);
  EXPECT_EQ(program.session.ExitFlag, 2);

  // The keyboard still moves the highlight while the pointer stays.
  host.PushExtended(Up);
  host.PushText("\r");
  EXPECT_EQ(Run(3), 2);
}

}  // namespace
}  // namespace taviro
