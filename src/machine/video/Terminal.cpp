#include "machine/video/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace machine {
namespace {

// Signals after which the terminal is given back before the process ends with the signal's own
// status: the polite ones first, then the crashes.
constexpr std::array<int, 9> FatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                             SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// What the signal handlers need. Everything here is set before the handler that reads it can
// run, and read there only through async-signal-safe means.
struct SignalState {
  std::atomic<bool> owned{false};
  std::atomic<bool> active{false};  // a terminal is in raw mode and must be given back
  std::atomic<bool> writing{false};
  std::atomic<bool> resized{false};
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  // Two buffers, so that a handler never sees one half-replaced: the owner fills the idle one
  // and then switches `current`.
  char restore[2][Terminal::RestoreCapacity]{};
  std::size_t length[2]{};
  std::atomic<int> current{0};
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction previousFatal[FatalSignals.size()]{};
  struct sigaction previousWinch {};
  struct sigaction previousPipe {};
  // A stack of its own, so that a crash by stack overflow still reaches its handler.
  alignas(16) char altStack[64 * 1024]{};
  bool altStackInstalled = false;
};

SignalState signalState;

void WriteAllRaw(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

void RestoreFromHandler() {
  SignalState& s = signalState;
  if (!s.active.exchange(false)) return;
  // CAN ends an escape sequence cut short by the signal, so the restore bytes are read as such.
  if (s.writing.load()) WriteAllRaw(s.outFd, "\x18", 1);
  int i = s.current.load();
  WriteAllRaw(s.outFd, s.restore[i], s.length[i]);
  tcsetattr(s.inFd, TCSANOW, &s.saved);
}

void FatalHandler(int sig) {
  RestoreFromHandler();
  // SA_RESETHAND put the default action back and SA_NODEFER left the signal unblocked: raising
  // it again ends the process as the signal would have. A fault that cannot be raised away
  // comes back on return and meets the default action then.
  raise(sig);
}

void WinchHandler(int) {
  int savedErrno = errno;
  signalState.resized.store(true);
  char byte = 1;
  if (signalState.wakeWrite >= 0) {
    ssize_t ignored = write(signalState.wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void DrainWakePipe() {
  char buffer[64];
  while (read(signalState.wakeRead, buffer, sizeof buffer) > 0) {
  }
}

bool InstallSignals() {
  SignalState& s = signalState;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  s.wakeRead = fds[0];
  s.wakeWrite = fds[1];
  s.resized.store(false);

  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t stack{};
    stack.ss_sp = s.altStack;
    stack.ss_size = sizeof s.altStack;
    s.altStackInstalled = sigaltstack(&stack, nullptr) == 0;
  }

  struct sigaction fatal {};
  fatal.sa_handler = FatalHandler;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (std::size_t i = 0; i < FatalSignals.size(); ++i)
    sigaction(FatalSignals[i], &fatal, &s.previousFatal[i]);

  struct sigaction winch {};
  winch.sa_handler = WinchHandler;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGWINCH, &winch, &s.previousWinch);

  // A vanished terminal shows up as a failed write, not as a dead process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &s.previousPipe);
  return true;
}

void UninstallSignals() {
  SignalState& s = signalState;
  s.active.store(false);
  for (std::size_t i = 0; i < FatalSignals.size(); ++i)
    sigaction(FatalSignals[i], &s.previousFatal[i], nullptr);
  sigaction(SIGWINCH, &s.previousWinch, nullptr);
  sigaction(SIGPIPE, &s.previousPipe, nullptr);
  if (s.altStackInstalled) {
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    s.altStackInstalled = false;
  }
  close(s.wakeRead);
  close(s.wakeWrite);
  s.wakeRead = -1;
  s.wakeWrite = -1;
}

}  // namespace

Terminal::Terminal(int inFd, int outFd)
    : inFd_(inFd), outFd_(outFd), isTerminal_(isatty(inFd) == 1 && isatty(outFd) == 1) {
  restore_.reserve(RestoreCapacity);
  if (!isTerminal_) return;
  bool expected = false;
  if (!signalState.owned.compare_exchange_strong(expected, true)) return;
  ownsSignals_ = InstallSignals();
  if (!ownsSignals_) signalState.owned.store(false);
}

Terminal::~Terminal() {
  Restore();
  if (ownsSignals_) {
    UninstallSignals();
    signalState.owned.store(false);
  }
}

bool Terminal::EnterRawMode() {
  if (!isTerminal_) return false;
  if (rawMode_) return true;
  if (tcgetattr(inFd_, &saved_) != 0) return false;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (ownsSignals_) {
    signalState.inFd = inFd_;
    signalState.outFd = outFd_;
    signalState.saved = saved_;
  }
  // TCSANOW, not TCSAFLUSH: keys typed before the machine started are type-ahead, not noise.
  if (tcsetattr(inFd_, TCSANOW, &raw) != 0) return false;
  rawMode_ = true;
  if (ownsSignals_) signalState.active.store(true);
  return true;
}

void Terminal::LeaveRawMode() {
  if (!rawMode_) return;
  if (ownsSignals_) signalState.active.store(false);
  tcsetattr(inFd_, TCSANOW, &saved_);
  rawMode_ = false;
}

void Terminal::SetRestoreSequence(std::string_view bytes) {
  bytes = bytes.substr(0, RestoreCapacity);
  restore_.assign(bytes);
  if (!ownsSignals_) return;
  int next = 1 - signalState.current.load();
  std::memcpy(signalState.restore[next], bytes.data(), bytes.size());
  signalState.length[next] = bytes.size();
  signalState.current.store(next);
}

void Terminal::Restore() {
  if (!rawMode_) return;
  if (ownsSignals_) signalState.active.store(false);
  Write(restore_);
  LeaveRawMode();
}

TerminalSize Terminal::Size() const {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) != 0 && ioctl(inFd_, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

bool Terminal::Write(std::string_view bytes) {
  if (ownsSignals_) signalState.writing.store(true);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(outFd_, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: wait until it takes bytes again.
      pollfd p{outFd_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      ok = false;
      break;
    }
  }
  if (ownsSignals_) signalState.writing.store(false);
  return ok;
}

std::size_t Terminal::ReadAvailable(char* buffer, std::size_t max) {
  if (inputClosed_ || max == 0) return 0;
  for (;;) {
    pollfd p{inFd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) return 0;
    ssize_t n = read(inFd_, buffer, max);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

WaitResult Terminal::Wait(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  WaitResult result;
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (ownsSignals_ && signalState.resized.exchange(false)) {
      DrainWakePipe();
      result.resized = true;
      return result;
    }
    pollfd fds[2] = {{inputClosed_ ? -1 : inFd_, POLLIN, 0}, {-1, POLLIN, 0}};
    if (ownsSignals_) fds[1].fd = signalState.wakeRead;
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.timedOut = true;
      return result;
    }
    if (ready == 0) {
      result.timedOut = true;
      return result;
    }
    if (fds[1].revents != 0) DrainWakePipe();
    if (ownsSignals_ && signalState.resized.exchange(false)) result.resized = true;
    if ((fds[0].revents & POLLIN) != 0) {
      result.input = true;
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The input side is gone; watching it further would wake this loop for ever.
      inputClosed_ = true;
    }
    if (result.input || result.resized) return result;
  }
}

}  // namespace machine
