/*
 * Covers the three parts of an installation: the lines of the start batch, the change to a path
 * line, and the dialogue that rewrites AUTOEXEC.BAT and writes the batch file. The dialogue tests
 * queue their keys before the call, since InstallDialogue waits for them itself and returns only
 * at its end.
 */
#include "taviro/batch/StartBatch.h"

#include <gtest/gtest.h>

#include "../startup/TaviroFixture.h"

namespace taviro {
namespace {

TEST(StartBatch, HasItsElevenLinesForTheHomeDirectory) {
  const std::vector<std::string> expected = {
      "ECHO OFF",
      "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT ECHO Returning to TAVIRO...        ",
      "IF NOT EXIST C:\\TAVIRO\\$TAVIRO$.BAT ECHO Loading TAVIRO...       ",
      ":start",
      "IF NOT EXIST C:\\TAVIRO\\TAVIRO.EXE ECHO TAVIRO.EXE not found",
      "IF NOT EXIST C:\\TAVIRO\\TAVIRO.EXE GOTO end",
      "C:\\TAVIRO\\TAVIRO /B",
      "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT C:\\TAVIRO\\$TAVIRO$.BAT",
      "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT GOTO start",
      ":end",
      "ECHO ON"};
  EXPECT_EQ(StartBatchLines("C:\\TAVIRO\\"), expected);
}

TEST(StartBatch, ThePathLineGetsTheHomeDirectory) {
  const std::string home = "C:\\TAVIRO\\";
  // Trailing spaces go, and a ';' is added unless the line already ends in one. Case does not
  // matter, and a remark holding the word PATH is extended too, while XPATH is not taken for PATH.
  for (const auto& [line, expected] : std::vector<std::pair<std::string, std::string>>{
           {"PATH C:\\DOS;", "PATH C:\\DOS;C:\\TAVIRO\\"},
           {"path=c:\\dos", "path=c:\\dos;C:\\TAVIRO\\"},
           {"PATH C:\\DOS   ", "PATH C:\\DOS;C:\\TAVIRO\\"},
           {"REM PATH SETTINGS", "REM PATH SETTINGS;C:\\TAVIRO\\"},
           {"SET PATH=C:\\BIN", "SET PATH=C:\\BIN;C:\\TAVIRO\\"},
           {"ECHO OFF", "ECHO OFF"},
           {"SET XPATH", "SET XPATH"}})
    EXPECT_EQ(InstallPathLine(line, home), expected) << line;
}

class InstallTest : public TaviroTest {};

TEST_F(InstallTest, EditsAutoexecKeepingTheOldOneAsBackup) {
  // The last line has no CR LF on purpose: the backup must keep it that way, byte for byte, while
  // the new file gets one. The earlier backup is overwritten.
  Put("c/autoexec.bat", "@ECHO OFF\r\nPATH C:\\DOS;\r\nPROMPT $P$G");
  Put("c/autoexec.bak", "an old backup");
  Boot();
  run->session.CurrentDir = "C:\\";
  run->session.BootRoot = "C:\\";
  host.After(std::chrono::milliseconds(50));
  host.PushText("y");
  host.After(std::chrono::seconds(1));  // the last box's key
  host.PushText("x");
  InstallDialogue(*run);
  EXPECT_TRUE(run->session.EndRequested);
  EXPECT_EQ(Get("c/autoexec.bak"), "@ECHO OFF\r\nPATH C:\\DOS;\r\nPROMPT $P$G");
  EXPECT_EQ(Get("c/autoexec.bat"), "@ECHO OFF\r\nPATH C:\\DOS;C:\\\r\nPROMPT $P$G\r\n");
  EXPECT_EQ(Get("c/tvr.bat").substr(0, 10), "ECHO OFF\r\n");
}

TEST_F(InstallTest, WithoutAutoexecTheNewOneIsEmpty) {
  Boot();
  run->session.CurrentDir = "C:\\";
  run->session.BootRoot = "C:\\";
  // Yes; a key for each "DOS Error 2 occurred" of the two ATTR commands; the last box's key.
  for (const char* key : {"y", "x", "x", "x"}) {
    host.After(std::chrono::seconds(1));
    host.PushText(key);
  }
  InstallDialogue(*run);
  // With nothing to copy the file must still be created, so existence and content are checked
  // separately.
  EXPECT_TRUE(Exists("c/autoexec.bat"));
  EXPECT_EQ(Get("c/autoexec.bat"), "");
}

}  // namespace
}  // namespace taviro
