/*
 * Shows message boxes of the different kinds and checks their text, place, colours, duration and
 * the keys they take. MessageBox works through its arguments: an answer replaces the text, and
 * some kind numbers are changed to a basic kind, so kind has to be set again before another call.
 * While a box is up, page 2 holds the screen beneath it and PopupSaved is set. Times are read from
 * the host's virtual clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ScreenFixture.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

using namespace std::chrono_literals;

// The result has the end position of each of the four lines, counted from the start of the text; 0
// marks an unused line.
TEST(MessageLineEnds, LinesEndAfterABlankWithinTheirFirst37Characters) {
  using Ends = std::array<int, 4>;
  EXPECT_EQ(MessageLineEnds(""), (Ends{0, 0, 0, 0}));
  EXPECT_EQ(MessageLineEnds("Editor full"), (Ends{11, 0, 0, 0}));
  EXPECT_EQ(MessageLineEnds(std::string(37, 'x')), (Ends{37, 0, 0, 0}));
  // 30 + blank, then a word that would end in column 38.
  const std::string text = std::string(30, 'a') + " " + std::string(7, 'b') + " c";
  // The first line ends at 31, after the blank, since the 7 letters would reach 38. The second
  // holds those 7, a blank and the c, 9 more, and ends at 40.
  EXPECT_EQ(MessageLineEnds(text), (Ends{31, 40, 0, 0}));
  // A word longer than a line is cut at the line width.
  EXPECT_EQ(MessageLineEnds(std::string(80, 'w')), (Ends{37, 74, 80, 0}));
  // Four lines hold 4 * 37 = 148 characters; the other 52 get no line.
  EXPECT_EQ(MessageLineEnds(std::string(200, 'w')), (Ends{37, 74, 111, 148}));
}

class MessageBoxTest : public ScreenTest {
 protected:
  std::string Show(std::string text, int& kind) {
    MessageBox(program, text, kind);
    return text;
  }
};

TEST_F(MessageBoxTest, KindZeroStandsOneSecondAndConsumesAKeyPressedMeanwhile) {
  FillScreen();
  const std::string row12 = Cells(12, 1, 80);
  recorder.recording = true;
  // Esc arrives at 0.3 seconds and sets ExitFlag, but the box still stands for its full second.
  host.After(300ms);
  host.PushText("\x1b");
  int kind = 0;
  const double start = Seconds();
  Show("Alarm not set", kind);
  EXPECT_GE(Seconds() - start, 1.0);
  EXPECT_LT(Seconds() - start, 1.1);
  EXPECT_EQ(program.session.ExitFlag, 1);
  EXPECT_EQ(services.InKey(), "");  // the key was taken

  // Row 9 on a 25-row screen, columns 22-60, in the message colours.
  EXPECT_EQ(Shown(9, 22, 39), "\xDA" + std::string(37, '\xC4') + "\xBF");
  EXPECT_EQ(Shown(10, 22, 10), "\xB3Message  ");
  EXPECT_EQ(Shown(12, 22, 16),
            "\xB3"
            "Alarm not set  ");
  EXPECT_EQ(Shown(15, 60, 1), "\xD9");
  EXPECT_EQ(ShownAttr(12, 23), TextAttribute(1, 7));
  EXPECT_EQ(Cells(12, 1, 80), row12);  // restored
  EXPECT_FALSE(program.screen.PopupSaved);
}

TEST_F(MessageBoxTest, YesNoQuestionsAcceptCapitalsAndTheStar) {
  struct Case {
    std::string keys;
    std::string answer;
    std::string echo;
  };
  // The x and the q are no answers and are passed over. The star is echoed as Yes but returned as
  // itself, so a caller can tell it from y.
  for (const Case& c : {Case{"xY", "y", " Yes"}, Case{"N", "n", " No"}, Case{"q*", "*", " Yes"}}) {
    recorder.recording = true;
    host.After(10ms);  // keys typed before the box opens are thrown away
    host.PushText(c.keys);
    int kind = 4;
    EXPECT_EQ(Show("Delete it (y/n)?", kind), c.answer) << c.keys;
    // The echo is padded to the 4 columns of " Yes", which with the 16 of the question makes 20.
    EXPECT_EQ(Shown(12, 23, 20), "Delete it (y/n)?" + c.echo + std::string(4 - c.echo.size(), ' '));
    EXPECT_EQ(Shown(10, 23, 18), "Information needed");
  }
}

TEST_F(MessageBoxTest, QuestionKindsBecomeKindFourInTheWarningColours) {
  recorder.recording = true;
  host.After(50ms);
  host.PushText("y");
  int kind = 8;
  EXPECT_EQ(Show("Delete REPORT.TXT (y/n)?", kind), "y");
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(Shown(10, 23, 35), "ABOUT TO DELETE A FILE OR DIRECTORY");
  EXPECT_EQ(ShownAttr(10, 23), TextAttribute(4, 7));
}

TEST_F(MessageBoxTest, AnAlarmOfNoDurationClosesAtOnceAndAKeyEndsALongOne) {
  // With no duration the alarm does not ring, but it still leaves the output screen and has the
  // next event computed once.
  program.settings.AlarmDuration = 0;
  program.screen.OutputShown = true;
  int recomputed = 0;
  program.hooks.RecomputeNextEvent = [&] { ++recomputed; };
  int kind = 2;
  double start = Seconds();
  Show("Wake up", kind);
  EXPECT_LT(Seconds() - start, 0.1);
  EXPECT_EQ(host.Bells(), 0);
  EXPECT_FALSE(program.screen.OutputShown);
  EXPECT_EQ(recomputed, 1);

  program.settings.AlarmDuration = 0.5f;  // 30 seconds of ringing at most
  host.After(2s);
  host.PushText("a");
  start = Seconds();
  Show("Wake up", kind);
  EXPECT_GT(Seconds() - start, 1.9);
  EXPECT_LT(Seconds() - start, 2.5);
  EXPECT_GT(host.Bells(), 0);
}

TEST_F(MessageBoxTest, AWarningBeepsWaitsAndTakesEscAsAChangeOfDrive) {
  host.After(5s);
  host.PushText("\x1b");
  int kind = 1;
  Show("Disk full", kind);
  EXPECT_EQ(program.session.PendingKey, "\x1b");
  EXPECT_EQ(program.session.ErrorFlag, 2);
  EXPECT_EQ(host.Bells(), 1);
  // The clock has passed 5 seconds, so the warning waited for the key and did not close by itself.
  EXPECT_GE(Seconds(), 5.0);
}

TEST_F(MessageBoxTest, KeysTypedBeforeTheBoxAreThrownAway) {
  // This n is already waiting when the box opens; if it were kept, it would be the answer in place
  // of the y.
  host.PushText("n");
  host.After(10ms);
  host.PushText("y");
  int kind = 4;
  EXPECT_EQ(Show("Overwrite (y/n)?", kind), "y");
}

TEST_F(MessageBoxTest, KindFiveReturnsTheKeyLowerCased) {
  host.After(10ms);
  host.PushText("D");
  int kind = 15;
  EXPECT_EQ(Show("Press a key", kind), "d");
  EXPECT_EQ(kind, 5);
}

TEST_F(MessageBoxTest, KindThreeLeavesTheBoxAndTheNextBoxDrawsOverIt) {
  FillScreen();
  const std::string row12 = Cells(12, 1, 80);
  // Kind 3 returns with the box still up. The next box must not save the screen again, or page 2
  // would hold the first box and the last check would fail.
  int kind = 3;
  Show("Searching...", kind);
  EXPECT_TRUE(program.screen.PopupSaved);
  EXPECT_EQ(Cells(12, 23, 12), "Searching...");
  kind = 6;
  Show("Editor contents saved", kind);
  // Page 2 still held the screen from before the first box.
  EXPECT_EQ(Cells(12, 1, 80), row12);
  EXPECT_FALSE(program.screen.PopupSaved);
}

TEST_F(MessageBoxTest, OverTheOutputScreenTheBoxStandsOnTheProgramScreen) {
  FillScreen(0x17);  // the program screen, saved on page 2
  // Page 2 has to be filled before the output text is printed, because both screens are built on
  // page 0 in turn.
  services.CopyPage(0, 2);
  const std::string programRow = Cells(1, 1, 80);
  services.Locate(1, 1);
  services.Print("C:\\>dir");  // the output screen, on page 1 and shown
  services.CopyPage(0, 1);
  const std::string outputRow = Cells(1, 1, 80);
  const std::string outputRow12 = Cells(12, 1, 80);
  program.screen.OutputShown = true;

  recorder.recording = true;
  int kind = 0;
  Show("Copied", kind);
  EXPECT_EQ(Shown(1, 1, 80), programRow);
  EXPECT_EQ(Shown(12, 23, 6), "Copied");
  EXPECT_EQ(Cells(1, 1, 80), outputRow);
  EXPECT_EQ(Cells(12, 1, 80), outputRow12);
}

TEST_F(MessageBoxTest, KindSixteenStandsInTheRightHalf) {
  int kind = 16;
  Show("<Wait>", kind);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(Cells(9, 41, 1), "\xDA");
  EXPECT_EQ(Cells(9, 79, 1), "\xBF");
}

TEST_F(MessageBoxTest, TheCentreRowFollowsTheScreenRows) {
  // The expected rows fit half the screen rows, rounded down, less 3: 43 gives 18, 50 gives 22,
  // and 25 gives the 9 seen in the other tests.
  for (auto [rows, boxRow] : {std::pair{43, 18}, std::pair{50, 22}}) {
    ASSERT_TRUE(services.SetTextMode(rows));
    program.settings.ScreenRows = rows;
    int kind = 3;
    Show("x", kind);
    EXPECT_EQ(Cells(boxRow, 22, 1), "\xDA") << rows;
    // Kind 3 does not restore the screen, so the test does it by hand and clears the flag; the
    // next size then starts without a saved popup.
    services.CopyPage(2, 0);
    program.screen.PopupSaved = false;
  }
}

TEST_F(MessageBoxTest, KindSevenEndsEarlyOnAKey) {
  host.After(500ms);
  host.PushText("z");
  int kind = 13;
  const double start = Seconds();
  Show("No action taken", kind);
  EXPECT_EQ(kind, 7);
  // Unlike kind 0, this kind closes on the key at 0.5 seconds, and it takes the key as well.
  EXPECT_LT(Seconds() - start, 0.7);
  EXPECT_EQ(services.InKey(), "");
}

TEST_F(MessageBoxTest, DelayWaitsOnTheClock) {
  const double start = Seconds();
  Delay(program, 0.3);
  // The upper bound leaves room for the wait to overshoot by a short step.
  EXPECT_GE(Seconds() - start, 0.3);
  EXPECT_LT(Seconds() - start, 0.35);
}

}  // namespace
}  // namespace taviro
