#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PtySession.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct TvrRun {
  int status;
  std::string output;
};

// Runs tvr with its standard output in a pipe, in a machine of its own.
class TvrCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("tvr-e2e-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "config" / "taviro");
  }
  void TearDown() override { fs::remove_all(root_); }

  TvrRun Tvr(const std::string& arguments, const std::string& directory = "") {
    std::string command = "cd '" + (root_ / "home" / directory).string() + "' && HOME='" +
                          (root_ / "home").string() + "' XDG_CONFIG_HOME='" +
                          (root_ / "config").string() + "' XDG_DATA_HOME='" +
                          (root_ / "data").string() + "' " + BuildBinary("tvr") + " " + arguments +
                          " 2>&1 </dev/null";
    TvrRun run{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(TvrCommandLine, PrintsTheScreenRowsAndEndsWithTheErrorLevel) {
  TvrRun echo = Tvr("-c 'ECHO X'");
  EXPECT_EQ(echo.status, 0);
  EXPECT_EQ(echo.output, "X\n");

  WriteFile(root_ / "home" / "report.txt", "hello\r\n");
  TvrRun type = Tvr("-c 'TYPE REPORT.TXT'");
  EXPECT_EQ(type.output, "hello\n");

  TvrRun copy = Tvr("-c 'COPY REPORT.TXT COPY.TXT'");
  EXPECT_NE(copy.output.find("        1 file(s) copied"), std::string::npos) << copy.output;
  EXPECT_TRUE(fs::exists(root_ / "home" / "copy.txt"));
}

TEST_F(TvrCommandLine, StartsInTheHostDirectoryAndRunsAutoexec) {
  WriteFile(root_ / "home" / "AUTOEXEC.BAT", "@ECHO OFF\r\nSET GREETING=booted\r\n");
  TvrRun set = Tvr("-c SET");
  EXPECT_NE(set.output.find("GREETING=booted"), std::string::npos) << set.output;
  fs::create_directories(root_ / "home" / "Work");
  TvrRun cd = Tvr("-c CD", "Work");
  EXPECT_NE(cd.output.find("C:\\WORK"), std::string::npos) << cd.output;
}

TEST_F(TvrCommandLine, AConfigurationErrorNamesTheFileAndTheLine) {
  WriteFile(root_ / "config" / "taviro" / "machine.conf", "[drives]\nC = ~/\n[nonsense]\n");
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
