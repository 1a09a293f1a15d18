#include "machine/dos/PrinterPort.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "machine/dos/DosError.h"

extern char** environ;

namespace machine {
namespace {

// Bytes collected before the file output writes them: a program prints a character at a time.
constexpr std::size_t FileBuffer = 8192;

bool WriteAll(int fd, std::string_view bytes, bool socket) {
  while (!bytes.empty()) {
    // The command's input is a socket so that a command that stops reading early gives an
    // error here instead of a SIGPIPE that would end the whole machine.
    ssize_t n = socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                       : write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Runs `command` through /bin/sh with `job` on its standard input; its output goes nowhere,
// so that a spooler's "request id is ..." does not land on the screen.
bool RunCommand(const std::string& command, std::string_view job) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sockets[1]);
  if (spawned != 0) {
    close(sockets[0]);
    return false;
  }
  bool written = WriteAll(sockets[0], job, true);
  close(sockets[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

PrinterPort::~PrinterPort() {
  EndJob();
}

int PrinterPort::Write(std::string_view bytes) {
  if (failed_) return DosError::WriteFault;
  pending_.append(bytes);
  if (output_.kind == PrinterOutput::Kind::File) {
    if (fd_ < 0) {
      fd_ = open(output_.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        failed_ = true;
        pending_.clear();
        return DosError::WriteFault;
      }
    }
    if (pending_.size() >= FileBuffer) return Flush();
  }
  return DosError::None;
}

int PrinterPort::Flush() {
  if (fd_ >= 0 && !pending_.empty() && !WriteAll(fd_, pending_, false)) failed_ = true;
  pending_.clear();
  return failed_ ? DosError::WriteFault : DosError::None;
}

int PrinterPort::EndJob() {
  int result = DosError::None;
  if (output_.kind == PrinterOutput::Kind::File) {
    result = Flush();
    if (fd_ >= 0 && close(fd_) != 0) result = DosError::WriteFault;
    fd_ = -1;
  } else if (!pending_.empty() && !failed_) {
    if (!RunCommand(output_.target, pending_)) result = DosError::WriteFault;
  }
  if (failed_) result = DosError::WriteFault;
  pending_.clear();
  failed_ = false;
  return result;
}

}  // namespace machine
