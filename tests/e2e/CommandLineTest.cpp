/*
 * Checks tvr's non-interactive use: Tvr() builds a shell command, runs it with the fixture's
 * environment and returns the merged output with the exit status. Tests prepare files under home
 * or config first, because tvr reads them when it starts. Expectations are plain text, since no
 * terminal is involved.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "MachineFixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The status is the exit code, or -1 when the command did not exit normally.
struct TvrRun {
  int status;
  std::string output;
};

// Runs tvr with its standard output in a pipe, in a machine of its own.
class TvrCommandLine : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // An ofstream creates no directories, so the one for machine.conf must exist before a test
    // writes that file.
    fs::create_directories(root_ / "config" / "taviro");
  }

  // `directory` is relative to home. `arguments` goes to the shell as it stands, so a DOS command
  // with blanks needs its own quotes, as in "-c 'ECHO X'".
  TvrRun Tvr(const std::string& arguments, const std::string& directory = "") {
    std::string command = "cd '" + (root_ / "home" / directory).string() + "' && env";
    for (const auto& [name, value] : Environment())
      command += " " + name + "='" + value + "'";
    // Standard error joins the pipe so that error messages can be checked too, and input from
    // /dev/null keeps a run from waiting for keys.
    command += " " + BuildBinary("tvr") + " " + arguments + " 2>&1 </dev/null";
    TvrRun run{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    // Reads to end of file before pclose, so a long output cannot block the child on a full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
};

TEST_F(TvrCommandLine, PrintsTheScreenRowsAndEndsWithTheErrorLevel) {
  TvrRun echo = Tvr("-c 'ECHO X'");
  EXPECT_EQ(echo.status, 0);
  EXPECT_EQ(echo.output, "X\n");

  // The file's CR LF comes out as a single newline, as the output is made of screen rows.
  Write(root_ / "home" / "report.txt", "hello\r\n");
  TvrRun type = Tvr("-c 'TYPE REPORT.TXT'");
  EXPECT_EQ(type.output, "hello\n");

  TvrRun copy = Tvr("-c 'COPY REPORT.TXT COPY.TXT'");
  EXPECT_NE(copy.output.find("        1 file(s) copied"), std::string::npos) << copy.output;
  EXPECT_TRUE(fs::exists(root_ / "home" / "copy.txt"));
}

TEST_F(TvrCommandLine, StartsInTheHostDirectoryAndRunsAutoexec) {
  Write(root_ / "home" / "AUTOEXEC.BAT", "@ECHO OFF\r\nSET GREETING=booted\r\n");
  TvrRun set = Tvr("-c SET");
  EXPECT_NE(set.output.find("GREETING=booted"), std::string::npos) << set.output;
  // The host's mixed-case "Work" under home must appear as the upper-case DOS path C:\WORK.
  fs::create_directories(root_ / "home" / "Work");
  TvrRun cd = Tvr("-c CD", "Work");
  EXPECT_NE(cd.output.find("C:\\WORK"), std::string::npos) << cd.output;
}

TEST_F(TvrCommandLine, AConfigurationErrorNamesTheFileAndTheLine) {
  // The unknown section stands on the third line, which gives the ":3:" expected in the message.
  // The last check makes sure that ECHO did not run after the error.
  Write(root_ / "config" / "taviro" / "machine.conf", "[drives]\nC = ~/\n[nonsense]\n");
  TvrRun run = Tvr("-c 'ECHO X'");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("machine.conf:3:"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("X\n"), std::string::npos);
}

TEST_F(TvrCommandLine, HelpDocumentsTheOptionsAndFiles) {
  TvrRun run = Tvr("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* text : {"-c", "--diagnose", "--config", "--drive", "--program-dir",
                           "machine.conf", "AUTOEXEC.BAT", "C:\\TAVIRO"})
    EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace e2e
