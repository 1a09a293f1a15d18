/*
 * Creates real host directories for a test, enters them in a machine configuration and puts a Dos
 * on top. SetUp fills in only the configuration, so a test lays out its host files first, then
 * calls MakeDos, and only then uses dos or the search helpers. The host file helpers reach the
 * same directories from outside, past the Dos.
 */
#pragma once
// A small machine on temporary directories: C, E and the program directory each a fresh
// directory, D mounted nowhere (so "not ready"), five drives in all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dos/Dos.h"

namespace machine {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dos-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself and creates the directory with mode 0700.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overloads keep a failed step from throwing out of the destructor. Each
    // directory gets its mode back before the iterator steps into it; links are left out because
    // chmod would change their target.
    std::error_code ignored;
    // Give back write permission first, or a read-only directory would stay behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteHostFile(const std::string& path, const std::string& content = "x") {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class DosFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    c = temp.Path() + "/c";
    e = temp.Path() + "/e";
    prog = temp.Path() + "/prog";
    for (const auto& dir : {c, e, prog})
      std::filesystem::create_directory(dir);
    // Drives are indexed from A = 0, so 2 is C and 4 is E; index 3, D, gets no root.
    config.drives[2].hostRoot = c;
    config.drives[4].hostRoot = e;
    config.drives[4].kind = DriveKind::Removable;
    config.drives[4].label = "BACKUP DISK";
    config.programDir = prog;
    config.environment = {{"PATH", "C:\\TAVIRO"}};
    config.printer = {PrinterOutput::Kind::File, prog + "/LPT1.PRN"};
  }

  Dos& MakeDos(bool extendedAttributes = true) {
    dos = std::make_unique<Dos>(config, DosOptions{extendedAttributes});
    return *dos;
  }

  // Every result of a search, in order.
  std::vector<FindResult> FindAll(const std::string& pattern, std::uint8_t mask = 0x3F) {
    // The error code is dropped, so a failed search and one without matches both give an empty
    // list.
    std::vector<FindResult> all;
    FindState state;
    FindResult r;
    for (int err = dos->FindFirst(pattern, mask, state, r); err == 0; err = dos->FindNext(state, r))
      all.push_back(r);
    return all;
  }
  std::vector<std::string> Names(const std::string& pattern, std::uint8_t mask = 0x3F) {
    std::vector<std::string> names;
    for (const auto& r : FindAll(pattern, mask))
      names.push_back(r.name);
    return names;
  }

  // Declared first and so destroyed last, after dos is gone.
  TempDir temp;
  std::string c, e, prog;
  MachineConfig config;
  std::unique_ptr<Dos> dos;
};

}  // namespace machine
