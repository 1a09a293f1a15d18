#pragma once
// One tvr at a time owns a program directory: it holds an flock on the hidden file .tvr.lock
// there for as long as it runs. A second tvr is refused, rather than sharing the
// configuration and the command batch. The lock goes with the process (a crash releases it)
// and is not inherited by the programs the machine starts.

#include <optional>
#include <string>

namespace machine {

class ProgramDirLock {
 public:
  static constexpr const char* FileName = ".tvr.lock";

  // Takes the lock of `programDir`, creating the directory when it is missing. Nothing, with
  // a message for the user in `error`, when another process holds it or it cannot be taken.
  static std::optional<ProgramDirLock> Acquire(const std::string& programDir, std::string& error);

  ProgramDirLock(ProgramDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ProgramDirLock& operator=(ProgramDirLock&& other) noexcept;
  ProgramDirLock(const ProgramDirLock&) = delete;
  ProgramDirLock& operator=(const ProgramDirLock&) = delete;
  ~ProgramDirLock();

 private:
  explicit ProgramDirLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Creates a directory and its missing parents. 0 or an errno value.
int MakeHostDirectories(const std::string& path);

}  // namespace machine
