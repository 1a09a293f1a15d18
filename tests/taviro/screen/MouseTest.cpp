/*
 * Checks how MouseCall, MouseKey, InitMouse and SetMousePosition behave with and without a mouse
 * driver. The driver has to be found first, by InitMouse or by a MouseCall with the mouse switched
 * on; until then SetMousePosition changes nothing. Reads give pixels, 8 to a cell, while the
 * scripted events count cells from 0.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ScreenFixture.h"
#include "taviro/screen/Mouse.h"

namespace taviro {
namespace {

using namespace std::chrono_literals;

class MouseTest : public ScreenTest {
 protected:
  int Read(int& x, int& y) {
    int function = 3;
    int buttons = 0;
    MouseCall(program, function, buttons, x, y);
    return buttons;
  }
};

TEST_F(MouseTest, WithoutADriverTheMouseIsSwitchedOffAndNeverCalled) {
  // The mouse is taken away before a second machine, gateway and program are built, so that none
  // of them starts with one.
  host.SetMouseAvailable(false);
  machine::Machine noMouse(host);
  Services gateway(noMouse);
  Program run(gateway);
  InitMouse(run);
  EXPECT_EQ(run.settings.UseMouse, "n");
  EXPECT_EQ(run.mouse.MousePresent, 0);
  // -1 stands for true: the test for a driver was made, and MousePresent at 0 is its result.
  EXPECT_EQ(run.mouse.MouseChecked, -1);
  EXPECT_FALSE(host.MouseReporting());  // the driver was never reset
  std::string key = "a";
  MouseKey(run, key);
  EXPECT_EQ(key, "a");
}

TEST_F(MouseTest, InitMouseFindsTheDriverAndSwitchesTheMouseOnAgain) {
  program.settings.UseMouse = "y";
  InitMouse(program);
  EXPECT_EQ(program.mouse.MousePresent, -1);
  EXPECT_TRUE(host.MouseReporting());
  program.settings.UseMouse = "n";  // the user switches it off ...
  InitMouse(program);               // ... and a change of screen lines switches it on
  EXPECT_EQ(program.settings.UseMouse, "y");
}

// MouseCall respects the "n" and leaves MouseChecked at 0, whereas InitMouse would look for the
// driver and set "y".
TEST_F(MouseTest, ANoMouseSettingAtStartMakesNoPresenceTest) {
  program.settings.UseMouse = "n";
  int function = 0, buttons = 0, x = 0, y = 0;
  MouseCall(program, function, buttons, x, y);
  EXPECT_EQ(program.mouse.MouseChecked, 0);
  EXPECT_FALSE(host.MouseReporting());
}

TEST_F(MouseTest, AClickIsReportedOnReleaseAndADragByItsDirection) {
  InitMouse(program);
  int x = 0, y = 0;
  EXPECT_EQ(Read(x, y), 0);  // nothing pressed: at once
  host.PushMouse({0, 4, 2, true, 0});
  EXPECT_EQ(Read(x, y), 0);
  EXPECT_EQ(x, 32);  // 8 pixels a cell
  EXPECT_EQ(y, 16);

  // Held without moving, the read waits for the release and reports the click.
  host.PushMouse({1, 4, 2, false, 0});
  // The pause and the release are queued before the read, which otherwise would find no end to the
  // held button.
  host.After(100ms);
  host.PushMouse({0, 4, 2, false, 0});
  const double start = Seconds();
  EXPECT_EQ(Read(x, y), 1);
  EXPECT_GE(Seconds() - start, 0.1);

  host.PushMouse({2, 4, 5, false, 0});  // held, three rows further down
  EXPECT_EQ(Read(x, y), 5);
  host.PushMouse({0, 4, 5, false, 0});
  // The button is up again, but after a reported drag the release does not count as a click.
  EXPECT_EQ(Read(x, y), 0);
  host.PushMouse({1, 9, 5, true, 0});  // held, moved sideways only
  EXPECT_EQ(Read(x, y), 4);
}

TEST_F(MouseTest, MouseKeyTurnsClicksIntoEnterAndEsc) {
  InitMouse(program);
  host.PushMouse({1, 0, 0, false, 0});
  host.After(50ms);
  host.PushMouse({0, 0, 0, false, 0});
  std::string key;
  // One MouseKey call may return before the click is complete and leave key empty, so it is
  // repeated until a key comes back.
  while (key.empty())
    MouseKey(program, key);
  EXPECT_EQ(key, "\r");

  host.PushMouse({2, 0, 0, false, 0});
  host.After(50ms);
  host.PushMouse({0, 0, 0, false, 0});
  key.clear();
  while (key.empty())
    MouseKey(program, key);
  EXPECT_EQ(key, "\x1b");
}

TEST_F(MouseTest, SetMousePositionMovesThePointerOnlyWithADriver) {
  const int x = pc.Mouse().X();
  SetMousePosition(program, 80, 40);
  EXPECT_EQ(pc.Mouse().X(), x);  // no driver found yet
  InitMouse(program);
  SetMousePosition(program, 80, 40);
  EXPECT_EQ(pc.Mouse().X(), 80);
  EXPECT_EQ(pc.Mouse().Y(), 40);
}

}  // namespace
}  // namespace taviro
