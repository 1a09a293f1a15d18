/*
 * Creates the program directory step by step, opens a lock file in it and takes an flock that
 * lives as long as the open descriptor. The returned object is the descriptor's sole owner: moving
 * it passes the lock on, and closing it lets go. The lock file itself stays behind, so its
 * existence alone does not mean the directory is taken.
 */
#include "machine/dos/ProgramDirLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace machine {

int MakeHostDirectories(const std::string& path) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    // For /home/me this makes /home, then /home/me; npos makes substr take the whole path and ends
    // the loop.
    slash = path.find('/', slash + 1);
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  // EEXIST also comes back for a plain file, so the final path is checked to be a directory.
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::optional<ProgramDirLock> ProgramDirLock::Acquire(const std::string& programDir,
                                                      std::string& error) {
  if (int e = MakeHostDirectories(programDir)) {
    error = "Cannot create the program directory " + programDir + ": " + std::strerror(e);
    return std::nullopt;
  }
  std::string path = programDir + "/" + FileName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "Cannot open the lock file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since pread and close may overwrite errno.
    int e = errno;
    std::string holder;
    char buffer[32] = {};
    if (pread(fd, buffer, sizeof buffer - 1, 0) > 0) holder = buffer;
    close(fd);
    if (e == EWOULDBLOCK) {
      while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
        holder.pop_back();
      error = "Another tvr is already running on the program directory " + programDir +
              (holder.empty() ? "" : " (process " + holder + ")") + ". Only one can run at a time.";
    } else {
      error = "Cannot lock " + path + ": " + std::strerror(e);
    }
    return std::nullopt;
  }
  std::string pid = std::to_string(getpid()) + "\n";
  // Written only once the lock is held, so a refused process cannot wipe the holder's number.
  if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The process number is only for the message of a second tvr.
  }
  return ProgramDirLock(fd);
}

ProgramDirLock& ProgramDirLock::operator=(ProgramDirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ProgramDirLock::~ProgramDirLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace machine
