/*
 * Builds a small host directory tree for a test, sets up DOS and the command interpreter on it,
 * and takes both away again afterwards. A test puts files on the drives, queues keys, runs a line
 * through shell_, and then reads the page or the host files back. The interpreter works on the
 * fixture's DOS, video memory and console by reference, so they have to outlive it.
 */
#pragma once
// A machine's DOS on temporary drives C: and D: (the program directory joined as C:\TAVIRO),
// video memory, a scripted keyboard and the interpreter on them.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dos/Dos.h"
#include "machine/shell/CommandInterpreter.h"
#include "machine/video/VideoMemory.h"

namespace machine {

class ScriptedConsole : public ShellConsole {
 public:
  Key ReadKey() override {
    // Waiting for a key here would hang the test run, so an empty queue is a failure, and the N
    // lets the interpreter finish its question.
    if (keys.empty()) {
      ADD_FAILURE() << "the interpreter waited for a key that was never typed";
      return Key::Char('N');
    }
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  // Peeking at an empty queue is no failure; it only says that no key is waiting, and a key that
  // is there stays queued.
  std::optional<Key> PeekKey() override {
    if (keys.empty()) return std::nullopt;
    return keys.front();
  }
  void Type(std::string_view text) {
    for (char c : text)
      keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  }

  std::deque<Key> keys;
};

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        std::filesystem::path(::testing::TempDir()) /
        ("shell-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes what an aborted earlier run of the same test may have left, since old files would
    // show up in listings and wildcards.
    std::filesystem::remove_all(root_);
    for (const char* dir : {"c", "d", "prog", "c/bin"})
      std::filesystem::create_directories(root_ / dir);
    MachineConfig config;
    // Drives count from A: as 0, so 2 is C:, 3 is D: and 4 is E:, whose directory is left out of
    // those created above.
    config.drives[2].hostRoot = (root_ / "c").string();
    config.drives[3].hostRoot = (root_ / "d").string();
    config.drives[4].hostRoot = (root_ / "missing").string();  // E: is not ready
    config.programDir = (root_ / "prog").string();
    config.environment = {{"PATH", "C:\\BIN"}};
    config.printer = {PrinterOutput::Kind::File, (root_ / "lpt1.prn").string()};
    dos_ = std::make_unique<Dos>(config);
    shell_ = std::make_unique<CommandInterpreter>(*dos_, video_, console_);
    video_.FillPage(0, Cell{});
    video_.SetCursor(0, 0, 0);
  }
  void TearDown() override {
    // The interpreter goes first because it refers to the DOS object, and the directory last, when
    // nothing works on it any more.
    shell_.reset();
    dos_.reset();
    std::filesystem::remove_all(root_);
  }

  // A host file below the fixture's root ("c/a.txt").
  void Put(const std::string& relative, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the next command runs. Binary mode keeps line ends and 0x1A as given.
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  // A missing file reads as an empty string; Has tells the two apart.
  std::string Get(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Has(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

  // The screen's rows down to the last one that holds something, trailing blanks removed.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    std::istringstream text(video_.PageText(0));
    for (std::string row; std::getline(text, row);)
      rows.push_back(row);
    // Empty rows at the top or in the middle stay, so an index into the result is still a row of
    // the page.
    while (!rows.empty() && rows.back().empty())
      rows.pop_back();
    return rows;
  }
  // Rows count from 0, and an empty row is returned as an empty string.
  std::string Row(int row) const {
    std::istringstream text(video_.PageText(0));
    std::string line;
    for (int i = 0; i <= row && std::getline(text, line); ++i) {
    }
    return line;
  }

  std::filesystem::path root_;
  VideoMemory video_;
  ScriptedConsole console_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<CommandInterpreter> shell_;
};

}  // namespace machine
