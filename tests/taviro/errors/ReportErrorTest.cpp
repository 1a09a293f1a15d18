/*
 * Checks how ReportError treats each code: some only set ErrorFlag, others show a warning and wait
 * for a key, write an error line on row 4 or enlarge the tables. The answer to the caller is left
 * in the session's ErrorFlag and ExitFlag. Keys are queued before the call, because it waits for
 * them itself.
 */
#include "taviro/errors/ReportError.h"

#include <gtest/gtest.h>

#include "../startup/TaviroFixture.h"

namespace taviro {
namespace {

class ReportErrorTest : public TaviroTest {
 protected:
  ReportErrorTest() {
    Boot();
    InstallErrorReporter(*run);
    run->session.CurrentDir = "C:\\";
    run->session.CurrentRoot = "C:\\";
  }
  void KeyLater(const std::string& key) {
    host.After(std::chrono::milliseconds(50));
    host.PushText(key);
  }
};

TEST_F(ReportErrorTest, NotFoundAnswersShowNothing) {
  // The caller still learns the code from ErrorFlag, but there is no bell and ExitFlag stays 0.
  for (int code : {53, 64, 75, 76}) {
    run->session.ExitFlag = 0;
    run->ReportError(code);
    EXPECT_EQ(run->session.ErrorFlag, code);
    EXPECT_EQ(run->session.ExitFlag, 0);
  }
  EXPECT_EQ(host.Bells(), 0);
}

TEST_F(ReportErrorTest, MessagesByCode) {
  EXPECT_EQ(ErrorMessage(61), "Disk full");
  EXPECT_EQ(ErrorMessage(27), "Out of paper  ");
  EXPECT_EQ(ErrorMessage(9), "Too much data (9) - repeat the operation");
  EXPECT_EQ(ErrorMessage(73), "Feature unavailable");
  EXPECT_EQ(ErrorMessage(74), "");
}

TEST_F(ReportErrorTest, AWarningWaitsForAKeyAndEscAsksForAnotherDrive) {
  KeyLater("x");
  run->ReportError(61);
  EXPECT_EQ(run->session.ErrorFlag, 61);
  EXPECT_EQ(run->session.ExitFlag, 3);
  KeyLater("\x1b");
  run->ReportError(61);
  // Esc replaces the code 61 by 2, which tells the caller about the choice.
  EXPECT_EQ(run->session.ErrorFlag, 2);
}

TEST_F(ReportErrorTest, OtherCodesGetTheErrorLine) {
  gateway->Locate(10, 5);
  run->ReportError(5);
  EXPECT_EQ(Cells(4, 1, 40), "Error  5 !" + std::string(30, ' '));
  EXPECT_EQ(gateway->CursorRow(), 10);
  // The cursor returns to its row but not to its column: from (10, 5) to (10, 1).
  EXPECT_EQ(gateway->CursorColumn(), 1);
  EXPECT_EQ(run->session.ErrorFlag, 5);
}

TEST_F(ReportErrorTest, TooMuchDataGrowsTheTables) {
  int grownTo = 0;
  run->hooks.EnlargeTables = [&](int capacity) { grownTo = capacity; };
  // Both limits grow by 200, from 300 to 500, and the hook gets the new capacity. The tables need
  // 501 slots because slot 0 is not counted.
  run->settings.ListCapacity = 300;
  run->settings.EditorMaxLines = 300;
  KeyLater("x");
  run->ReportError(9);
  EXPECT_EQ(run->settings.ListCapacity, 500);
  EXPECT_EQ(grownTo, 500);
  EXPECT_EQ(run->settings.EditorMaxLines, 500);
  EXPECT_GE(run->editor.EditorLines.size(), 501u);
  EXPECT_GE(run->items.ItemList.size(), 501u);
}

TEST_F(ReportErrorTest, DiskNotReadyRetriesTwicePerRunThenOnlyShows) {
  // While a drive is being probed, code 71 must neither ring nor wait; no key is queued for this
  // call.
  run->session.ProbingDrive = true;
  run->ReportError(71);
  EXPECT_EQ(host.Bells(), 0);
  run->session.ProbingDrive = false;
  // Three rounds, but the count below stops at 2. ErrorFlag is 0 after the third as well.
  for (int round = 1; round <= 3; ++round) {
    KeyLater("x");
    run->ReportError(71);
    EXPECT_EQ(run->session.ErrorFlag, 0);
  }
  EXPECT_EQ(run->session.DiskRetryCount, 2);
  EXPECT_EQ(run->session.CurrentRoot, "C:\\");
}

}  // namespace
}  // namespace taviro
