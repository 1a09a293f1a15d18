/*
 * Exercises tvr's --diagnose screen through a pseudo-terminal by sending the raw bytes a terminal
 * would send and waiting for their interpretation to appear. Each test first waits for the screen
 * to be drawn, since input or signals sent earlier could arrive before the program has set up the
 * terminal.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "PtySession.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(Diagnose, NamesKeysAsDosKeyStringsAndEndsOnTwoEsc) {
  PtySession tvr({BuildBinary("tvr"), "--diagnose"});
  ASSERT_TRUE(tvr.WaitFor("Last key:")) << tvr.Screen();
  EXPECT_NE(tvr.Screen().find("\u263A\u263B\u2665"), std::string::npos) << tvr.Screen();

  struct Case {
    const char* bytes;
    // In order: F1, Alt-X, a plain letter and Ctrl-Home. Extended keys show as 0 and their scan
    // code, the letter as its character code.
    const char* shown;
  } cases[] = {{"\x1bOP", "0;59"}, {"\x1bx", "0;45"}, {"a", "97"}, {"\x1b[1;5H", "0;119"}};
  for (const auto& c : cases) {
    tvr.Type(c.bytes);
    EXPECT_TRUE(tvr.WaitFor(std::string("Last key:           ") + c.shown, 2s)) << c.shown << "\n"
                                                                                << tvr.Screen();
  }
  // A mouse report counts cells from 1, so column 11, row 4 is cell (10, 3), and at 8 pixels a
  // cell that gives x 80, y 24.
  tvr.Type("\x1b[<0;11;4M");
  EXPECT_TRUE(tvr.WaitFor("buttons 1, x 80, y 24", 2s)) << tvr.Screen();

  tvr.Type("\x1b");
  // Esc also begins the sequences above; the pause lets the first one count as a key by itself.
  tvr.Settle(150ms);
  tvr.Type("\x1b");
  EXPECT_EQ(tvr.WaitExit(), 0);
  // The terminal is given back: keyboard modes popped, mouse reporting off, the screen left.
  EXPECT_NE(tvr.Output().find("\x1b[<u"), std::string::npos);
  EXPECT_NE(tvr.Output().find("\x1b[?1003l"), std::string::npos);
  EXPECT_NE(tvr.Screen().find("Last key:"), std::string::npos);
}

TEST(Diagnose, RestoresTheTerminalOnSigterm) {
  PtySession tvr({BuildBinary("tvr"), "--diagnose"});
  ASSERT_TRUE(tvr.WaitFor("Last key:")) << tvr.Screen();
  // Only output after this point is searched, so the restore sequence must be an answer to the
  // signal.
  std::size_t before = tvr.Output().size();
  tvr.Signal(SIGTERM);
  tvr.WaitExit();
  EXPECT_NE(tvr.Output().find("\x1b[<u", before), std::string::npos);
}

TEST(Diagnose, AsksForALargerTerminalWhileTooSmall) {
  PtySession tvr({BuildBinary("tvr"), "--diagnose"}, 24, 80);
  ASSERT_TRUE(tvr.WaitFor("80 x 25")) << tvr.Screen();
  tvr.Resize(25, 80);
  EXPECT_TRUE(tvr.WaitFor("Last key:")) << tvr.Screen();
}

}  // namespace
}  // namespace e2e
