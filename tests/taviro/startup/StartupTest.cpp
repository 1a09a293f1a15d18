/*
 * Checks the program's life from start to quit on a headless machine whose drives are temporary
 * host directories. A test calls Boot, which creates `gateway` and `run`, queues its keys, calls
 * StartUp with the command line, and then looks at the session, the screen or the files. Boot does
 * not clear the directories, so a configuration saved under one boot is there for the next.
 * StartUp returns true when the program can carry on.
 */
#include "taviro/startup/Startup.h"

#include <gtest/gtest.h>

#include "TaviroFixture.h"
#include "taviro/config/Configuration.h"
#include "taviro/startup/Helpers.h"

namespace taviro {
namespace {

using std::chrono::milliseconds;

class StartupTest : public TaviroTest {
 protected:
  // A key that arrives after the box has emptied the keyboard buffer.
  void KeyLater(const std::string& key) {
    // Keys must be queued before the call that waits for them, since the test cannot act while
    // StartUp runs. If none arrives, the fixture's starvation handler throws instead of letting
    // the test hang.
    host.After(milliseconds(50));
    host.PushText(key);
  }
};

// The slash and the letter must stand together, so "/A B" does not count, while text on either
// side of "/B" does no harm.
TEST(ResumeSwitch, CountsAnywhereInEitherCase) {
  for (const auto& [line, resume] : std::vector<std::pair<std::string, bool>>{
           {"/B", true}, {"/b", true}, {"xyz/Bq", true}, {"", false}, {"/A B", false}})
    EXPECT_EQ(IsResumeStart(line), resume) << line;
}

TEST_F(StartupTest, SplitPathEndsEveryDirectoryInABackslash) {
  struct Case {
    std::string path;
    std::vector<std::string> dirs;
  };
  const std::vector<Case> cases = {
      {"C:\\DOS;c:\\tools;D:\\BIN\\", {"C:\\DOS\\", "C:\\TOOLS\\", "D:\\BIN\\"}},
      {"C:\\DOS;", {"C:\\DOS\\", "\\"}},
      {"c:\\Keep\\;;x", {"c:\\Keep\\", "\\", "X\\"}},
  };
  for (const Case& c : cases) {
    Boot(c.path);
    SplitPath(*run);
    ASSERT_EQ(run->session.PathDirCount, static_cast<int>(c.dirs.size())) << c.path;
    // PathDirs is filled from index 1, hence the offset.
    for (std::size_t i = 0; i < c.dirs.size(); ++i)
      EXPECT_EQ(run->session.PathDirs[i + 1], c.dirs[i]) << c.path;
  }
}

TEST_F(StartupTest, TheHomeDirectoryIsThePathDirectoryHoldingTheProgram) {
  // This copy lies in the root of C, the current directory, and serves the last check: it must not
  // be found when the path names only C:\BIN.
  Put("c/taviro.exe", "");
  std::filesystem::create_directories(root + "/c/bin");
  Boot("C:\\BIN;C:\\TAVIRO");
  SplitPath(*run);
  EXPECT_EQ(FindHomeDir(*run), "C:\\TAVIRO\\");
  Boot("C:\\BIN");
  SplitPath(*run);
  EXPECT_EQ(FindHomeDir(*run), "");  // the current directory is not searched
}

TEST_F(StartupTest, FileExistsAndFileStamp) {
  Put("c/a.txt", "x");
  Boot();
  // Blanks around the name and its case do not matter, and the next check shows that a directory
  // counts as existing too.
  EXPECT_EQ(FileExists(*run, " C:\\A.TXT "), "y");
  EXPECT_EQ(FileExists(*run, "C:\\TAVIRO"), "y");
  EXPECT_EQ(FileExists(*run, "C:\\NONE.TXT"), "n");
  EXPECT_EQ(FileExists(*run, "D:\\A.TXT"), "n");  // not ready: no box, no error left
  EXPECT_EQ(FileExists(*run, "C:"), "n");
  EXPECT_EQ(run->session.ErrorFlag, 0);
  EXPECT_EQ(FileStamp(*run, "C:\\NONE.TXT"), "");
  const std::string stamp = FileStamp(*run, "C:\\A.TXT");
  // A stamp is eight upper-case hexadecimal digits, while a missing file gives an empty string.
  ASSERT_EQ(stamp.size(), 8u);
  EXPECT_EQ(stamp.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(StartupTest, WithoutTheSwitchTheUserIsToldToTypeTvr) {
  Boot();
  KeyLater("x");
  EXPECT_FALSE(StartUp(*run, ""));
  EXPECT_TRUE(run->session.EndRequested);
  EXPECT_EQ(gateway->CursorRow(), 25);
  EXPECT_FALSE(Exists("prog/taviro.cmd"));
}

TEST_F(StartupTest, AMissingStartBatchIsWrittenWithInstructions) {
  // No key is queued in this test, so this way out must not wait for one.
  std::filesystem::remove(root + "/prog/tvr.bat");
  Boot();
  EXPECT_FALSE(StartUp(*run, "/B"));
  EXPECT_TRUE(run->session.EndRequested);
  const std::string screen = ScreenText();
  // ScreenText drops trailing blanks and joins rows with a line feed, so one search can span
  // several rows.
  EXPECT_NE(screen.find("TVR.BAT not found\n-----------------\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Creating new TVR.BAT file in the directory C:\\TAVIRO\\ for DOS  6.22 ."),
            std::string::npos)
      << screen;
  EXPECT_EQ(Get("prog/tvr.bat").substr(0, 10), "ECHO OFF\r\n");
}

TEST_F(StartupTest, NotOnThePathStartsTheInstallation) {
  Boot("C:\\DOS");
  // Declines the installation, which must then leave no AUTOEXEC.BAT behind. With no program
  // directory on the path, the home directory is the root of C.
  KeyLater("n");
  EXPECT_FALSE(StartUp(*run, "/B"));
  EXPECT_EQ(run->session.HomeDir, "C:\\");
  EXPECT_FALSE(Exists("c/autoexec.bat"));
}

TEST_F(StartupTest, AResumeDrawsTheScreenAndKeepsTheDosScreenAsTheOutputScreen) {
  Boot();
  gateway->Locate(1, 1);
  // Written before StartUp so that there is a DOS screen to preserve.
  gateway->TeletypeText("output of the batch\r\n");
  ASSERT_TRUE(StartUp(*run, "/B"));
  EXPECT_EQ(Cells(1, 1, 7), "Taviro\xFE");
  // Column 40 carries the vertical line on each of the 25 rows, title row included.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(gateway->CharAt(row, 40), 0xB3) << row;
  EXPECT_EQ(run->session.DriveCount, 5);
  EXPECT_EQ(run->session.HomeDir, "C:\\TAVIRO\\");
  // StartUp keeps the old screen on page 1. Copying it over page 0 makes it readable through
  // Cells.
  gateway->CopyPage(1, 0);
  EXPECT_EQ(Cells(1, 1, 19), "output of the batch");
}

TEST_F(StartupTest, ARowCountTheTextModeLacksLeavesTheRowsTheDisplayHas) {
  for (int stored : {30, -7}) {
    Boot();
    // A second Program on the same gateway writes the configuration that StartUp then reads into
    // `run`. Its HomeDir decides where the file goes.
    auto saved = std::make_unique<Program>(*gateway);
    saved->session.HomeDir = "C:\\TAVIRO\\";
    saved->session.CurrentDir = "C:\\";
    saved->settings.ScreenRows = stored;
    SaveConfiguration(*saved);
    saved.reset();
    ASSERT_TRUE(StartUp(*run, "/B")) << stored;
    // Both a row count that is too large and a negative one fall back to 25, and the panel's slots
    // are worked out from that number, not from the stored one.
    EXPECT_EQ(run->settings.ScreenRows, 25) << stored;
    EXPECT_EQ(run->panel.FilePanelSlots, 44) << stored;
  }
}

TEST_F(StartupTest, WaitingCommandsRunWhenTheUserSaysYes) {
  Boot();
  auto saved = std::make_unique<Program>(*gateway);
  saved->session.HomeDir = "C:\\TAVIRO\\";
  saved->session.CurrentDir = "C:\\";
  saved->items.ItemCount = 3;
  // Index 0 is unused. Entries with a leading blank are the waiting commands; C:\KEEP.TXT is an
  // ordinary item and must survive as the one entry left.
  saved->items.ItemList = {"", " BEEP", "C:\\KEEP.TXT", " BEEP 2"};
  SaveConfiguration(*saved);
  saved.reset();  // it holds the gateway the next boot replaces
  const std::string file = Get("prog/taviro.cmd");
  for (const char* yes : {"y", "*"}) {
    // Puts the three items back, so each answer starts from the same list whatever the last start
    // left in the file.
    Put("prog/taviro.cmd", file);
    Boot();
    KeyLater(yes);
    ASSERT_TRUE(StartUp(*run, "/B")) << yes;
    EXPECT_EQ(run->items.ItemCount, 1) << yes;
    EXPECT_EQ(run->items.ItemList[1], "C:\\KEEP.TXT") << yes;
    EXPECT_EQ(host.Bells() > 0, true) << yes;
  }

  Boot();
  KeyLater("n");
  ASSERT_TRUE(StartUp(*run, "/B"));
  EXPECT_EQ(run->items.ItemCount, 1);
}

TEST_F(StartupTest, QuitSavesDeletesTheCommandBatchAndEnds) {
  Boot();
  Put("prog/$taviro$.bat", "X\r\n");
  ASSERT_TRUE(StartUp(*run, "/B"));
  // Changed after the start, so finding "r" in the saved file shows that quitting writes the
  // current state.
  run->session.CurrentScreen = "r";
  QuitProgram(*run);
  EXPECT_TRUE(run->session.EndRequested);
  EXPECT_FALSE(Exists("prog/$taviro$.bat"));
  EXPECT_NE(Get("prog/taviro.cmd").find("\r\n\"r\"\r\n"), std::string::npos);
  EXPECT_NE(Get("prog/taviro.log").find(" -Quit-\r\n"), std::string::npos);
  EXPECT_EQ(gateway->CursorRow(), 24);
}

TEST_F(StartupTest, QuitRefusedByThePasswordStaysButHasSaved) {
  Boot();
  ASSERT_TRUE(StartUp(*run, "/B"));
  run->settings.PasswordActive = 1;
  run->settings.PasswordForExit = 1;
  std::string asked;
  // Stands in for the password prompt: it records the mode it was called with, 5 for leaving the
  // program, and any answer of "bad" refuses.
  run->hooks.PasswordCheck = [&](const std::string&, int& mode, const std::string&) {
    asked = std::to_string(mode);
    return std::string("bad");
  };
  QuitProgram(*run);
  EXPECT_EQ(asked, "5");
  EXPECT_FALSE(run->session.EndRequested);
  EXPECT_TRUE(Exists("prog/taviro.cmd"));
}

TEST_F(StartupTest, TheMainLoopSwitchesScreensAndQuits) {
  Boot();
  ASSERT_TRUE(StartUp(*run, "/B"));
  // Both keys are queued before the loop runs. The final screen "r" shows that F5 was handled
  // before Alt-X ended the loop.
  host.PushExtended(63);  // F5 on the command screen: to the file screen
  host.PushExtended(45);  // Alt-X there
  MainLoop(*run);
  EXPECT_TRUE(run->session.EndRequested);
  EXPECT_EQ(run->session.CurrentScreen, "r");
}

TEST_F(StartupTest, TheFileCursorIsClampedToTheList) {
  Boot();
  // The position remembered for the current depth replaces the cursor's 12: 3 fits the five files
  // and is taken as it is, while 9 is cut to 5.
  for (const auto& [remembered, expected] : std::vector<std::pair<int, int>>{{3, 3}, {9, 5}}) {
    run->session.DirDepth = 2;
    run->session.FileCursorByDepth[2] = remembered;
    run->panel.FileCount = 5;
    run->panel.FileCursor = 12;
    ClampFileCursor(*run);
    EXPECT_EQ(run->panel.FileCursor, expected);
  }
}

TEST_F(StartupTest, TheMousePointerHighlightsOneCellAtATime) {
  Boot();
  run->settings.ScreenRows = 25;
  gateway->WriteCell(5, 10, 'a', 0x1E);
  gateway->WriteCell(5, 11, 'b', 0x1E);
  // The position is in pixels from zero with 8 to a cell, so 72 and 32 mean column 10, row 5.
  DrawMousePointer(*run, 9 * 8, 4 * 8);
  EXPECT_EQ(gateway->AttributeAt(5, 10), 0x2F);
  DrawMousePointer(*run, 10 * 8, 4 * 8);
  // Moving on must give the old cell its own attribute back before the next one is highlighted.
  EXPECT_EQ(gateway->AttributeAt(5, 10), 0x1E);
  EXPECT_EQ(gateway->AttributeAt(5, 11), 0x2F);
  // Pixel row 8 is screen row 2, so the call changes nothing and the highlight stays on the last
  // cell.
  DrawMousePointer(*run, 10 * 8, 1 * 8);  // rows 1 to 3 are left alone
  EXPECT_EQ(gateway->AttributeAt(5, 11), 0x2F);
}

}  // namespace
}  // namespace taviro
