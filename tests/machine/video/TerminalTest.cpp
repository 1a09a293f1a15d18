/*
 * Runs Terminal on real descriptors: a pipe, which it must refuse, and a pseudo-terminal whose
 * slave side it gets while the test types and reads on the master side. Line settings are read
 * back through the slave descriptor, so those before raw mode can be compared with those after
 * Restore. The signal test forks, because the process has to die by the signal, and the parent
 * then inspects the same pty.
 */
#include "machine/video/Terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace machine {
namespace {

// A pseudo-terminal: the test plays the user's terminal on the master side.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt. If a step fails, slave_ stays -1
    // and Ok() is false.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return slave_ >= 0; }
  int Slave() const { return slave_; }
  int Master() const { return master_; }

  // What the program wrote, read until nothing more comes for a moment.
  std::string Drain() const {
    std::string out;
    char buffer[256];
    pollfd p{master_, POLLIN, 0};
    // Output counts as complete after 100 ms of silence, so a drain that ends this way takes at
    // least that long.
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalTest, PipesAreNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Terminal terminal(fds[0], fds[1]);
    EXPECT_FALSE(terminal.IsTerminal());
    EXPECT_FALSE(terminal.EnterRawMode());
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalTest, RawModeAndRestore) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  termios before = pty.Modes();
  Terminal terminal(pty.Slave(), pty.Slave());
  ASSERT_TRUE(terminal.IsTerminal());
  ASSERT_TRUE(terminal.EnterRawMode());
  termios raw = pty.Modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);

  terminal.SetRestoreSequence("<bye>");
  terminal.Restore();
  // The second call must write nothing: the drain below expects the sequence exactly once.
  terminal.Restore();
  EXPECT_EQ(pty.Drain(), "<bye>");
  termios after = pty.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TerminalTest, WaitReportsInputResizeAndTimeout) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  Terminal terminal(pty.Slave(), pty.Slave());
  ASSERT_TRUE(terminal.EnterRawMode());
  char buffer[16];
  // Nothing has been typed yet, so this must return 0 at once; a blocking read would hang the
  // test.
  EXPECT_EQ(terminal.ReadAvailable(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(terminal.Wait(20).timedOut);

  ASSERT_EQ(write(pty.Master(), "\x03q", 2), 2);
  WaitResult ready = terminal.Wait(5000);
  EXPECT_TRUE(ready.input);
  ASSERT_EQ(terminal.ReadAvailable(buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "\x03q");  // Ctrl-C is a key, not a signal

  winsize size{};
  size.ws_col = 132;
  size.ws_row = 43;
  ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &size), 0);
  raise(SIGWINCH);  // the pty is nobody's controlling terminal, so the kernel sends none
  EXPECT_TRUE(terminal.Wait(5000).resized);
  EXPECT_EQ(terminal.Size().cols, 132);
  EXPECT_EQ(terminal.Size().rows, 43);

  EXPECT_TRUE(terminal.Write(std::string(5000, 'w')));
  EXPECT_EQ(pty.Drain().size(), 5000u);
}

// The terminal is given back, and the process still ends by the signal, after a polite
// termination and after a crash.
TEST(TerminalTest, SignalsRestoreTheTerminalAndEndTheProcess) {
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    termios before = pty.Modes();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // SIGSEGV and SIGABRT dump core by default; a zero limit keeps the child from leaving a file
      // behind.
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      Terminal terminal(pty.Slave(), pty.Slave());
      // _exit skips the exit handlers and buffered output copied from the parent. Codes 2 (no raw
      // mode) and 3 (the signal did not end the process) both fail WIFSIGNALED and show up in the
      // printed status.
      if (!terminal.EnterRawMode()) _exit(2);
      terminal.SetRestoreSequence("<restored>");
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    // The parent still holds its own slave descriptor, so the child's output and the line settings
    // can be read after the child is gone.
    EXPECT_NE(pty.Drain().find("<restored>"), std::string::npos) << sig;
    EXPECT_EQ(pty.Modes().c_lflag, before.c_lflag) << sig;
  }
}

}  // namespace
}  // namespace machine
