#pragma once
// A whole program on a booted headless machine: drive C over a fresh temporary directory
// (the start directory), D mounted nowhere (not ready), E a second drive, the program
// directory joined as C:\TAVIRO with TAVIRO.EXE and TVR.BAT in it. Keys are scripted; the
// clock is virtual.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "machine/Boot.h"
#include "machine/HeadlessHost.h"
#include "taviro/Program.h"
#include "taviro/screen/Services.h"

namespace taviro {

class TaviroTest : public ::testing::Test {
 protected:
  TaviroTest() {
    host.SetStarvationLimit(std::chrono::minutes(10));
    host.OnStarved(
        [] { throw std::runtime_error("the program waits for input the script lacks"); });
    std::string pattern = (std::filesystem::temp_directory_path() / "taviro-XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (const char* dir : {"/c", "/e", "/prog", "/cfg"})
      std::filesystem::create_directories(root + dir);
    Put("prog/taviro.exe", "");
    Put("prog/tvr.bat", "ECHO OFF\r\n");
  }
  ~TaviroTest() override {
    run.reset();
    gateway.reset();
    booted.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Boots the machine with DOS PATH `path` and builds the program on it.
  void Boot(const std::string& path = "C:\\TAVIRO") {
    // A second boot: the program goes before the gateway it holds, the gateway before the
    // machine.
    run.reset();
    gateway.reset();
    booted.reset();
    machine::BootOptions options;
    options.overrides.driveOverrides = {{'C', root + "/c"}, {'D', ""}, {'E', root + "/e"}};
    options.overrides.programDir = root + "/prog";
    options.environment.home = root + "/c";
    options.environment.xdgConfigHome = root + "/cfg";
    options.environment.xdgDataHome = root + "/prog";
    options.environment.currentDirectory = root + "/c";
    options.runAutoexec = false;
    std::string error;
    booted = machine::BootedMachine::Boot(host, options, error);
    ASSERT_TRUE(booted) << error;
    booted->Disk().SetEnv("PATH", path);
    gateway = std::make_unique<Services>(booted->Pc(), &booted->Disk(), &booted->Shell());
    run = std::make_unique<Program>(*gateway);
  }

  void Put(const std::string& hostPath, const std::string& content) {
    std::ofstream(root + "/" + hostPath, std::ios::binary) << content;
  }
  std::string Get(const std::string& hostPath) const {
    std::ifstream in(root + "/" + hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& hostPath) const {
    return std::filesystem::exists(root + "/" + hostPath);
  }

  std::string Cells(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c)
      text += static_cast<char>(gateway->CharAt(row, c));
    return text;
  }
  // The screen's text from the top, rows joined by '\n' with trailing blanks removed.
  std::string ScreenText() const {
    std::string text;
    for (int r = 1; r <= gateway->Rows(); ++r) {
      std::string row = Cells(r, 1, 80);
      row.erase(row.find_last_not_of(' ') + 1);
      text += row + "\n";
    }
    return text;
  }

  std::string root;
  machine::HeadlessHost host;
  std::unique_ptr<machine::BootedMachine> booted;
  std::unique_ptr<Services> gateway;
  std::unique_ptr<Program> run;
};

}  // namespace taviro
