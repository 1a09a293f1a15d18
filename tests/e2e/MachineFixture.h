#pragma once
// A machine of its own for one end-to-end test: a fresh directory holding home/ (drive C and
// the start directory), the configuration, the runtime directory and the program directory,
// removed at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PtySession.h"

namespace e2e {

class MachineFixture : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tvr-e2e-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The environment that keeps tvr off the user's own files.
  std::map<std::string, std::string> Environment() const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_RUNTIME_DIR", root_.string()}};
  }
  // tvr on the program directory root/program, with D unmounted.
  std::vector<std::string> TvrCommand() const {
    return {BuildBinary("tvr"), "--program-dir", (root_ / "program").string(), "--drive", "D="};
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root_;
};

}  // namespace e2e
