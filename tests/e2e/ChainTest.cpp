/*
 * Runs the start batch end to end, with a small test program in the place of TAVIRO.EXE. SetUp
 * lays out the program directory, then each test starts tvr on it in a pseudo-terminal and judges
 * the run by exit status, terminal text and files left behind. The mode handed over in the
 * environment selects the test program's behaviour, so it has to be chosen before the session is
 * created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "MachineFixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The start batch as TAVIRO writes it for C:\TAVIRO\.
constexpr const char* StartBatch =
    "ECHO OFF\r\n"
    "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT ECHO Returning to TAVIRO...        \r\n"
    "IF NOT EXIST C:\\TAVIRO\\$TAVIRO$.BAT ECHO Loading TAVIRO...       \r\n"
    ":start\r\n"
    "IF NOT EXIST C:\\TAVIRO\\TAVIRO.EXE ECHO TAVIRO.EXE not found\r\n"
    "IF NOT EXIST C:\\TAVIRO\\TAVIRO.EXE GOTO end\r\n"
    "C:\\TAVIRO\\TAVIRO /B\r\n"
    "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT C:\\TAVIRO\\$TAVIRO$.BAT\r\n"
    "IF EXIST C:\\TAVIRO\\$TAVIRO$.BAT GOTO start\r\n"
    ":end\r\n"
    "ECHO ON\r\n";

// tvr in a pseudo-terminal on a machine of its own, with the test program as TAVIRO.EXE.
class Chain : public MachineFixture {
 protected:
  // The base SetUp must come first: it sets root_ and empties the directory that the lines after
  // it fill.
  void SetUp() override {
    MachineFixture::SetUp();
    fs::create_directories(root_ / "program");
    fs::copy_file(BuildBinary("FakeTaviro"), root_ / "program" / "taviro.exe");
    Write(root_ / "program" / "tvr.bat", StartBatch);
  }
  // This overload hides the base's Environment() without arguments, hence the qualified call
  // inside.
  std::map<std::string, std::string> Environment(const std::string& mode) {
    auto env = MachineFixture::Environment();
    env["FAKE_TAVIRO_MODE"] = mode;
    return env;
  }
};

TEST_F(Chain, TheBatchRunsAndTheProgramResumesWhereItLeft) {
  PtySession tvr(TvrCommand(), 25, 80, Environment("chain"));
  EXPECT_EQ(tvr.WaitExit(10s), 0) << tvr.Screen();
  // "resumed" shows that the second run was started as a resume, C:\WORK that the directory
  // outlived the first run, and "output-found" that the 42 printed by `expr 40 + 2` was still on
  // the screen.
  EXPECT_EQ(Read(root_ / "program" / "result.txt"), "resumed C:\\WORK output-found")
      << tvr.Screen();
  EXPECT_NE(tvr.Screen().find("Returning to TAVIRO..."), std::string::npos) << tvr.Screen();
  EXPECT_FALSE(fs::exists(root_ / "program" / "$taviro$.bat"));
}

// The abort comes before a command batch is written, so the batch's GOTO start is not taken and
// tvr still ends with 0.
TEST_F(Chain, AProgramThatCrashesAtStartEndsTheBatch) {
  PtySession tvr(TvrCommand(), 25, 80, Environment("crash"));
  EXPECT_EQ(tvr.WaitExit(10s), 0) << tvr.Screen();
  EXPECT_NE(tvr.Screen().find("TAVIRO.EXE failed"), std::string::npos) << tvr.Screen();
}

TEST_F(Chain, ASecondTvrOnTheSameProgramDirectoryIsRefused) {
  PtySession first(TvrCommand(), 25, 80, Environment("wait"));
  // The second tvr may start only once the first is known to be up, or either of them could be the
  // one refused.
  ASSERT_TRUE(first.WaitFor("Loading TAVIRO...")) << first.Screen();
  PtySession second(TvrCommand(), 25, 80, Environment("wait"));
  EXPECT_EQ(second.WaitExit(5s), 1);
  EXPECT_NE(second.Output().find("already running"), std::string::npos) << second.Output();
  first.Type("x");
  EXPECT_EQ(first.WaitExit(5s), 0) << first.Screen();
}

}  // namespace
}  // namespace e2e
