/*
 * Checks the value types and buffers that stand between the terminal and a DOS program: key codes,
 * the type-ahead queue and the mouse driver's state. Each test builds its own object and drives it
 * through public calls, so the tests share nothing. In the mouse tests, order matters: Reset comes
 * first, reports or positions change the state, and the getters then read it back in pixels or
 * cells.
 */
#include <gtest/gtest.h>

#include "machine/input/Key.h"
#include "machine/input/MouseDriver.h"
#include "machine/input/TypeAhead.h"

namespace machine {
namespace {

TEST(KeyTest, KeyStringsAndDecimalForms) {
  // The length 2 is needed because the string begins with a zero byte; built from the literal
  // alone it would be empty.
  EXPECT_EQ(Key::Extended(59).KeyString(), std::string("\0\x3b", 2));
  EXPECT_EQ(Key::Extended(45).DecimalForm(), "0;45");
  EXPECT_EQ(Key::Char('a').KeyString(), "a");
  EXPECT_EQ(Key::Char('a').DecimalForm(), "97");
  EXPECT_EQ((Key{'a', 30}), Key::Char('a'));  // the scan code of a character does not count
  EXPECT_NE(Key::Extended(59), Key::Extended(60));
}

TEST(TypeAheadTest, HoldsFifteenKeysInOrder) {
  TypeAhead buffer;
  EXPECT_TRUE(buffer.Empty());
  for (int i = 0; i < 15; ++i)
    EXPECT_TRUE(buffer.Push(Key::Char('a' + i)));
  EXPECT_TRUE(buffer.Full());
  // With 15 keys held, both ends refuse a 16th, and the refused key leaves the order untouched.
  EXPECT_FALSE(buffer.Push(Key::Char('z')));
  EXPECT_FALSE(buffer.PushFront(Key::Char('z')));
  EXPECT_EQ(buffer.Peek(), Key::Char('a'));
  EXPECT_EQ(buffer.Pop(), Key::Char('a'));
  // The Pop above freed one place. A key put in front comes out before 'b', which was next in
  // line.
  EXPECT_TRUE(buffer.PushFront(Key::Extended(59)));
  EXPECT_EQ(buffer.Pop(), Key::Extended(59));
  for (int i = 1; i < 15; ++i)
    EXPECT_EQ(buffer.Pop(), Key::Char('a' + i));
  EXPECT_FALSE(buffer.Pop());
  buffer.Push(Key::Char('x'));
  buffer.Clear();
  EXPECT_TRUE(buffer.Empty());
  EXPECT_FALSE(buffer.Peek());
}

TEST(MouseDriverTest, AbsentDriverAnswersTheWayProgramsTestForIt) {
  MouseDriver mouse(false);
  EXPECT_EQ(mouse.Reset(), 0);
  EXPECT_FALSE(mouse.ReportingWanted());
  EXPECT_EQ(mouse.InterruptVector33(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(mouse.ByteAtVector(), 0);
  mouse.Show();
  EXPECT_FALSE(mouse.PointerShown());
  EXPECT_FALSE(mouse.PointerCell());
}

TEST(MouseDriverTest, PresentDriverHasAVectorToARealHandler) {
  MouseDriver mouse(true);
  EXPECT_FALSE(mouse.ReportingWanted());
  EXPECT_EQ(mouse.Reset(), 0xFFFF);
  EXPECT_TRUE(mouse.ReportingWanted());
  auto v = mouse.InterruptVector33();
  EXPECT_NE(v, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_NE(mouse.ByteAtVector(), 0xCF);
  EXPECT_EQ(mouse.X(), 320);  // the centre of 80 x 25 cells
  // 25 rows of 8 pixels have their middle at 100, which falls inside row 12, so Y is that row's
  // corner, 12 * 8 = 96.
  EXPECT_EQ(mouse.Y(), 96);
}

TEST(MouseDriverTest, ShowCounterNeverRisesAboveZero) {
  MouseDriver mouse(true);
  mouse.Reset();
  EXPECT_FALSE(mouse.PointerShown());
  mouse.Show();
  mouse.Show();  // the menus show twice before each wait
  EXPECT_TRUE(mouse.PointerShown());
  // One Hide must undo both Shows. Had the counter risen to 1, it would now be 0 and the pointer
  // still visible.
  mouse.Hide();
  EXPECT_FALSE(mouse.PointerShown());
  mouse.Show();
  EXPECT_TRUE(mouse.PointerShown());
  // Hides do add up: from 0 the counter goes to -2, the next Show makes it -1, still hidden, and
  // the second brings it back to 0.
  mouse.Hide();
  mouse.Hide();
  mouse.Show();
  EXPECT_FALSE(mouse.PointerShown());
  mouse.Show();
  EXPECT_TRUE(mouse.PointerShown());
  mouse.Reset();
  EXPECT_EQ(mouse.ShowCounter(), -1);
}

TEST(MouseDriverTest, ReportsAndPositionsAreClippedToTheRanges) {
  MouseDriver mouse(true);
  mouse.Reset();
  mouse.SetHorizontalRange(640, 0);  // reversed: swapped
  EXPECT_EQ(mouse.HorizontalRange(), (std::pair{0, 640}));
  mouse.SetVerticalRange(0, 480);
  // Reports count in cells, positions in pixels: column 3 gives 3 * 8 = 24 and row 2 gives 16.
  mouse.OnReport(MouseReport{1, 3, 2, false, 0});
  EXPECT_EQ(mouse.X(), 24);
  EXPECT_EQ(mouse.Y(), 16);
  EXPECT_EQ(mouse.Buttons(), 1);
  mouse.OnReport(MouseReport{0, 200, 100, true, 0});
  EXPECT_EQ(mouse.X(), 640);
  EXPECT_EQ(mouse.Y(), 480);
  mouse.Show();
  // The pair is row, then column. Pixel 640,480 would be cell 80,60, beyond the last column and
  // row.
  EXPECT_EQ(mouse.PointerCell(), (std::pair{24, 79}));  // held on the screen

  mouse.SetPosition(-5, 13);
  EXPECT_EQ(mouse.X(), 0);
  EXPECT_EQ(mouse.Y(), 8);  // text-mode positions fall on a cell's corner
  // A new range moves the pointer at once: X was 0 and is pulled up to 16.
  mouse.SetHorizontalRange(16, 100);
  EXPECT_EQ(mouse.X(), 16);
  // 1000 is first clipped to 100, then lowered to the cell corner 96, which is column 12.
  mouse.SetPosition(1000, 0);
  EXPECT_EQ(mouse.X(), 96);
  EXPECT_EQ(mouse.PointerCell(), (std::pair{0, 12}));
}

TEST(MouseDriverTest, ClickArrivingWholeIsStillReadOnce) {
  MouseDriver mouse(true);
  mouse.Reset();
  // Press and release both arrive before the program looks. Buttons gives the present state, 0,
  // while ReadButtons still hands out the missed press once.
  mouse.OnReport(MouseReport{2, 5, 5, false, 0});
  mouse.OnReport(MouseReport{0, 5, 5, false, 0});
  EXPECT_EQ(mouse.Buttons(), 0);
  EXPECT_EQ(mouse.ReadButtons(), 2);
  EXPECT_EQ(mouse.ReadButtons(), 0);
}

}  // namespace
}  // namespace machine
