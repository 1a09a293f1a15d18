/*
 * Tests the machine's timing, keyboard, speaker, video and mouse against a headless host. Keys,
 * mouse reports and delays are scripted on the host beforehand, and time is measured on its
 * virtual clock, so the bounds do not depend on the speed of the real machine. Idle rounds and
 * bells are counted by the host to show what the machine asked of it.
 */
#include "machine/Machine.h"

#include <gtest/gtest.h>

#include "machine/HeadlessHost.h"

namespace machine {
namespace {

using namespace std::chrono_literals;

TEST(IdleRule, ALoopOfEmptyPollsSleeps) {
  HeadlessHost host;
  Machine pc(host);
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(pc.ReadKeyNoWait());
  // The first poll answers at once; every one after it sleeps an idle round.
  EXPECT_EQ(host.IdleRounds(), 99);
  // 99 sleeps of 10 ms each. Clock reads count as empty polls too, so the ten calls below add ten
  // more rounds.
  EXPECT_EQ(host.Virtual().Elapsed(), 990ms);
  for (int i = 0; i < 10; ++i)
    pc.Now();
  EXPECT_EQ(host.IdleRounds(), 109);
}

// Work makes the next poll free, but just that one: in the first loop the key poll uses it up and
// the mouse read sleeps, 100 rounds in all. In the second, MarkWork alone does the same for a lone
// key poll.
TEST(IdleRule, APollBetweenTwoPiecesOfWorkAnswersAtOnce) {
  HeadlessHost host;
  Machine pc(host);
  for (int i = 0; i < 100; ++i) {
    pc.Video().WriteCharAttr(0, 0, 0, 'x', 0x07, 1);  // work, as a copy loop does
    EXPECT_FALSE(pc.ReadKeyNoWait());                 // its Esc check
    pc.MouseRead();
  }
  EXPECT_EQ(host.IdleRounds(), 100);  // only the mouse read after each key poll waited
  HeadlessHost quiet;
  Machine worker(quiet);
  for (int i = 0; i < 100; ++i) {
    worker.MarkWork();
    EXPECT_FALSE(worker.ReadKeyNoWait());
  }
  EXPECT_EQ(quiet.IdleRounds(), 0);
}

TEST(Keyboard, ScriptedKeysArriveInOrderAndWaitingAdvancesTheClock) {
  HeadlessHost host;
  Machine pc(host);
  host.PushText("a");
  host.After(1s);
  host.PushExtended(59);
  EXPECT_EQ(pc.ReadKey().KeyString(), "a");
  // The explicit length is needed because the string starts with a NUL, which would otherwise end
  // it.
  EXPECT_EQ(pc.ReadKey().KeyString(), std::string("\0\x3b", 2));
  EXPECT_GE(host.Virtual().Elapsed(), 1s);
  EXPECT_LT(host.Virtual().Elapsed(), 1100ms);
}

TEST(Keyboard, PauseEndsEarlyOnAKeyAndLeavesIt) {
  HeadlessHost host;
  Machine pc(host);
  host.After(300ms);
  host.PushText("q");
  // The key due at 300 ms ends the two-second pause and stays queued, so the read below still
  // finds it. The second pause has no key and must run its full length.
  EXPECT_TRUE(pc.Pause(2s, true));
  EXPECT_LT(host.Virtual().Elapsed(), 400ms);
  EXPECT_EQ(pc.ReadKeyNoWait()->ch, 'q');
  auto before = host.Virtual().Elapsed();
  EXPECT_FALSE(pc.Pause(500ms, true));
  EXPECT_GE(host.Virtual().Elapsed() - before, 500ms);
}

TEST(Speaker, ToneRingsAndLastsItsDuration) {
  HeadlessHost host;
  Machine pc(host);
  // Durations are in timer ticks, about 18.2 a second, so this tone lasts about one second. The
  // tone of frequency 0 below is silent and leaves the bell count at 1.
  pc.Tone(800, 18.2);
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_GE(host.Virtual().Elapsed(), 990ms);
  pc.Tone(0, 9.1);
  EXPECT_EQ(host.Bells(), 1);
}

TEST(Video, TallModesNeedATallTerminal) {
  HeadlessHost host;
  host.SetTerminalRows(30);
  Machine pc(host);
  EXPECT_TRUE(pc.SetMode(25));
  // A refused mode must leave the current one alone: 43 rows do not fit in 30, so the screen stays
  // at 25.
  EXPECT_FALSE(pc.SetMode(43));
  EXPECT_FALSE(pc.SetMode(50));
  EXPECT_EQ(pc.PeekVideo().Rows(), 25);
  host.SetTerminalRows(50);
  EXPECT_TRUE(pc.SetMode(50));
  EXPECT_EQ(pc.PeekVideo().Rows(), 50);
}

TEST(Mouse, PresenceTestReadsTheInterruptVector) {
  for (bool available : {true, false}) {
    HeadlessHost host;
    host.SetMouseAvailable(available);
    Machine pc(host);
    // Interrupt 33h has its vector at 4 * 51 = 204: the offset word, then the segment word, low
    // byte first. A driver counts as present when the address is not zero and its first byte is
    // not CFh, an IRET that would return at once.
    std::uint32_t offset = pc.ReadMemory(204) | (pc.ReadMemory(205) << 8);
    std::uint32_t segment = pc.ReadMemory(206) | (pc.ReadMemory(207) << 8);
    if (available) {
      EXPECT_NE(segment * 16 + offset, 0u);
      EXPECT_NE(pc.ReadMemory(segment * 16 + offset), 0xCF);
      EXPECT_NE(pc.MouseReset(), 0);
      EXPECT_TRUE(host.MouseReporting());
    } else {
      EXPECT_EQ(segment * 16 + offset, 0u);
      EXPECT_EQ(pc.MouseReset(), 0);
      EXPECT_FALSE(host.MouseReporting());
    }
  }
}

TEST(Mouse, ReportsMoveTheDriverInPixels) {
  HeadlessHost host;
  Machine pc(host);
  pc.MouseReset();
  // The report is in cells counted from 0, the driver's state in pixels: column 10 * 8 = 80, row 3
  // * 8 = 24.
  host.PushMouse(MouseReport{1, 10, 3, false, 0});
  MouseState state = pc.MouseRead();
  EXPECT_EQ(state.buttons, 1);
  EXPECT_EQ(state.x, 80);
  EXPECT_EQ(state.y, 24);
}

}  // namespace
}  // namespace machine
