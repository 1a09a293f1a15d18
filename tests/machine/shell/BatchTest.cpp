#include <gtest/gtest.h>

#include "ShellFixture.h"

namespace machine {
namespace {

using Lines = std::vector<std::string>;

class BatchTest : public ShellFixture {};

TEST_F(BatchTest, BatchFilesAndTheirOutput) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // below c/
    const char* line;
    Lines screen;
  };
  const Case cases[] = {
      {"IF EXIST with and without NOT",
       {{"t.bat",
         "@ECHO OFF\r\nIF EXIST A.TXT ECHO a there\r\nIF NOT EXIST A.TXT ECHO a missing\r\n"
         "IF EXIST B.TXT ECHO b there\r\nIF NOT EXIST B.TXT ECHO b missing\r\n"},
        {"a.txt", "x"}},
       "T",
       {"a there", "b missing"}},
      {"GOTO backwards and forwards, string comparison",
       {{"t.bat",
         "@ECHO OFF\r\nSET N=\r\n:top\r\nECHO pass%N%\r\nIF \"%N%\"==\"xx\" GOTO end\r\n"
         "SET N=%N%x\r\nGOTO top\r\nECHO never\r\n:end\r\nECHO done\r\n"}},
       "T",
       {"pass", "passx", "passxx", "done"}},
      {"CALL and its return",
       {{"main.bat", "@ECHO OFF\r\nECHO one\r\nCALL SUB two\r\nECHO three %1\r\n"},
        {"sub.bat", "ECHO in sub %1\r\n"}},
       "MAIN x",
       {"one", "in sub two", "three x"}},
      {"a batch started without CALL replaces the running one",
       {{"a.bat", "@ECHO OFF\r\nECHO a\r\nB.BAT\r\nECHO never\r\n"}, {"b.bat", "ECHO b\r\n"}},
       "A",
       {"a", "b"}},
      {"%1 after SHIFT",
       {{"s.bat", "@ECHO OFF\r\nECHO %1\r\nSHIFT\r\nECHO %1 %0\r\n"}},
       "S first second",
       {"first", "second first"}},
      {"ECHO OFF is shown, what follows is not",
       {{"e.bat", "ECHO OFF\r\nECHO hi\r\nECHO ON\r\nECHO shown\r\n"}},
       "E",
       {"", "C:\\>ECHO OFF", "hi", "", "C:\\>ECHO shown", "shown"}},
      {"FOR over a wildcard",
       {{"f.bat", "@ECHO OFF\r\nFOR %%F IN (*.TXT X) DO ECHO got %%F\r\n"},
        {"a.txt", ""},
        {"b.txt", ""},
        {"c.log", ""}},
       "F",
       {"got A.TXT", "got B.TXT", "got X"}},
      {"percent signs and the environment",
       {{"p.bat", "@ECHO 100%% %PATH% [%UNSET%]\r\n"}},
       "P",
       {"100% C:\\BIN []"}},
      {"a missing label ends the batch",
       {{"g.bat", "@ECHO OFF\r\nGOTO nowhere\r\nECHO never\r\n"}},
       "G",
       {"Label not found"}},
      {"ECHO. and ECHO state",
       {{"d.bat", "@ECHO OFF\r\nECHO.\r\nECHO\r\n"}},
       "D",
       {"", "ECHO is off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (const auto& [name, content] : c.files)
      Put("c/" + name, content);
    shell_->RunLine(c.line);
    EXPECT_EQ(Screen(), c.screen);
    EXPECT_TRUE(shell_->EchoOn()) << "the prompt's echo state returns after a batch";
  }
}

TEST_F(BatchTest, ErrorLevelFromAProgram) {
  Put("c/bin/prog.exe", "");
  Put("c/t.bat",
      "@ECHO OFF\r\nPROG\r\nIF ERRORLEVEL 3 ECHO three\r\nIF ERRORLEVEL 4 ECHO four\r\n"
      "IF NOT ERRORLEVEL 4 ECHO below four\r\nIF ERRORLEVEL 0000004 ECHO padded four\r\n"
      "IF ERRORLEVEL 1000000003 ECHO huge\r\n");
  std::vector<ProgramRequest> runs;
  shell_->SetProgramRunner([&runs](const ProgramRequest& request) {
    runs.push_back(request);
    return 3;
  });
  EXPECT_EQ(shell_->RunLine("T"), 3);
  EXPECT_EQ(Screen(), (Lines{"three", "below four"}));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].dosPath, "C:\\BIN\\PROG.EXE");
  EXPECT_FALSE(runs[0].hostCommand);
}

// The start batch as the program writes it: the program leaves a command batch, the start
// batch runs it without CALL, the command batch's last line starts the start batch again, and
// the chain ends when the program leaves no command batch.
TEST_F(BatchTest, StartBatchChain) {
  const std::string home = "C:\\TAVIRO\\";
  Put("prog/taviro.exe", "");
  Put("prog/tvr.bat",
      "ECHO OFF\r\nIF EXIST " + home + "$TAVIRO$.BAT ECHO Returning to TAVIRO...        \r\n" +
          "IF NOT EXIST " + home + "$TAVIRO$.BAT ECHO Loading TAVIRO...       \r\n" + ":start\r\n" +
          "IF NOT EXIST " + home + "TAVIRO.EXE ECHO TAVIRO.EXE not found\r\n" + "IF NOT EXIST " +
          home + "TAVIRO.EXE GOTO end\r\n" + home + "TAVIRO /B\r\n" + "IF EXIST " + home +
          "$TAVIRO$.BAT " + home + "$TAVIRO$.BAT\r\n" + "IF EXIST " + home +
          "$TAVIRO$.BAT GOTO start\r\n" + ":end\r\n" + "ECHO ON\r\n");
  int launches = 0;
  shell_->SetProgramRunner([&](const ProgramRequest& request) {
    EXPECT_EQ(request.dosPath, "C:\\TAVIRO\\TAVIRO.EXE");
    EXPECT_EQ(request.arguments, " /B");
    if (++launches == 1) {
      Put("prog/$taviro$.bat", "ECHO the command ran\r\nC:\r\n" + home + "TVR\r\n");
    } else {
      std::filesystem::remove(root_ / "prog/$taviro$.bat");
    }
    return 0;
  });
  shell_->RunLine("C:\\TAVIRO\\TVR");
  EXPECT_EQ(launches, 2);
  // Typed at the prompt, the start batch's first line still shows; after it everything runs
  // with echo off, and its last line turns echo back on.
  EXPECT_EQ(Screen(), (Lines{"", "C:\\>ECHO OFF", "Loading TAVIRO...", "the command ran",
                             "Returning to TAVIRO..."}));
  EXPECT_TRUE(shell_->EchoOn());
}

TEST_F(BatchTest, CtrlCOffersToTerminateTheBatch) {
  Put("c/t.bat", "@ECHO OFF\r\nECHO one\r\nECHO two\r\n");
  console_.keys.push_back(Key::Char(3));
  console_.Type("Y");
  shell_->RunLine("T");
  EXPECT_EQ(Screen(), (Lines{"^C", "Terminate batch job (Y/N)?Y"}));

  video_.FillPage(0, Cell{});
  video_.SetCursor(0, 0, 0);
  console_.keys.push_back(Key::Char(3));
  console_.Type("xN");  // anything but Y or N is not an answer
  shell_->RunLine("T");
  EXPECT_EQ(Screen(), (Lines{"^C", "Terminate batch job (Y/N)?N", "one", "two"}));
}

// What would overflow the stack ends with DOS's message: a batch file that CALLs itself with
// no end, and a line of IFs no command line of DOS could hold.
TEST_F(BatchTest, EndlessNestingRunsOutOfMemory) {
  Put("c/self.bat", "@ECHO OFF\r\nCALL %0\r\nCALL %0\r\nECHO never\r\n");
  shell_->RunLine("SELF");
  EXPECT_EQ(Screen(), (Lines{"Insufficient memory"}));
  EXPECT_TRUE(shell_->EchoOn());

  video_.FillPage(0, Cell{});
  video_.SetCursor(0, 0, 0);
  std::string line;
  for (int i = 0; i < 20000; ++i)
    line += "IF 1==1 ";
  shell_->RunLine(line + "ECHO deep");
  EXPECT_EQ(Screen(), (Lines{"Insufficient memory"}));
  // Nesting within the bound still works.
  video_.FillPage(0, Cell{});
  video_.SetCursor(0, 0, 0);
  shell_->RunLine("IF 1==1 IF NOT 1==2 ECHO shallow");
  EXPECT_EQ(Screen(), (Lines{"shallow"}));
}

TEST_F(BatchTest, ProgramSearchOrder) {
  Put("c/bin/tool.bat", "@ECHO batch in path\r\n");
  Put("c/bin/tool.com", "");
  Put("c/bin/other.bat", "@ECHO other in path\r\n");
  Put("c/other.exe", "");
  std::vector<std::string> runs;
  shell_->SetProgramRunner([&runs](const ProgramRequest& request) {
    runs.push_back(request.hostCommand ? "host:" + request.commandWord : request.dosPath);
    return request.commandWord == "nosuch" ? ProgramResult::NotFound : 0;
  });
  shell_->RunLine("TOOL");            // .COM before .BAT
  shell_->RunLine("OTHER");           // the current directory before the PATH
  shell_->RunLine("TOOL.BAT");        // an extension given is the only one tried
  shell_->RunLine("ls -l");           // not on the DOS PATH: a host command
  shell_->RunLine("nosuch");          // nor there
  shell_->RunLine("C:\\BIN\\OTHER");  // a path: only there
  EXPECT_EQ(runs, (std::vector<std::string>{"C:\\BIN\\TOOL.COM", "C:\\OTHER.EXE", "host:ls",
                                            "host:nosuch"}));
  EXPECT_EQ(Screen(), (Lines{"batch in path", "Bad command or file name", "other in path"}));
}

TEST_F(BatchTest, NoRunnerMeansBadCommand) {
  Put("c/bin/prog.exe", "");
  shell_->RunLine("PROG");
  shell_->RunLine("NOSUCH");
  EXPECT_EQ(Screen(), (Lines{"Bad command or file name", "Bad command or file name"}));
}

}  // namespace
}  // namespace machine
