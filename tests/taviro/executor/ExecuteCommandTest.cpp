/*
 * Runs a block of editor lines through ExecuteCommand and compares the batch file it leaves under
 * prog. The constructor boots the program, installs the error reporter and sets the home, log and
 * root paths before a command runs.
 */
#include "taviro/executor/ExecuteCommand.h"

#include <gtest/gtest.h>

#include "../startup/TaviroFixture.h"
#include "taviro/errors/ReportError.h"

namespace taviro {
namespace {

class ExecuteCommandTest : public TaviroTest {
 protected:
  ExecuteCommandTest() {
    Boot();
    InstallErrorReporter(*run);
    SessionState& session = run->session;
    session.HomeDir = "C:\\TAVIRO\\";
    session.LogFileName = session.HomeDir + "TAVIRO.LOG";
    session.CurrentDir = "C:\\";
    session.CurrentRoot = session.BootRoot = "C:\\";
  }
};

TEST_F(ExecuteCommandTest, AnEditorBlockTakesTheLinesBelowTheCursorUpToTheBrace) {
  // A cursor line from a damaged TAVIRO.CMD: the block starts at the top of the buffer.
  for (int cursorLine : {1, -3}) {
    run->session.EndRequested = false;
    run->editor.EditorLine = cursorLine;
    run->editor.EditorLines[1] = "{";
    run->editor.EditorLines[2] = "  ECHO A ";
    run->editor.EditorLines[3] = "}";
    run->editor.EditorLines[4] = "ECHO NOT";
    std::string command = "{";
    int mode = ExecuteMode::Normal;
    ExecuteCommand(*run, command, mode);
    EXPECT_TRUE(run->session.EndRequested) << cursorLine;
    const std::string expected = cursorLine == 1 ? "ECHO A\r\nC:\r\nC:\\TAVIRO\\TVR\r\n"
                                                 : "{\r\nECHO A\r\nC:\r\nC:\\TAVIRO\\TVR\r\n";
    EXPECT_EQ(Get("prog/$taviro$.bat"), expected) << cursorLine;
  }
}

}  // namespace
}  // namespace taviro
