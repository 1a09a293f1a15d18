/*
 * Plays the terminal for a child process: bytes written by the child are read from the
 * pseudo-terminal's master side, kept raw in output_ and fed to libvterm, whose cells supply the
 * text and colours. Pump is the one place that reads, so the screen advances only while a waiting
 * or typing method runs. The exit is collected once and remembered in exited_ and status_, which
 * the later calls rely on.
 */
#include "PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "machine/Cp437.h"

namespace e2e {

std::string BuildBinary(const std::string& name) {
  return std::string(TAVIRO_BUILD_DIR) + "/" + name;
}

// The size goes to forkpty so that the child finds it right from its first query. `env` is added
// to the inherited environment, and argv[0] must be a path because execv does not search PATH.
PtySession::PtySession(std::vector<std::string> argv, int rows, int cols,
                       std::map<std::string, std::string> env)
    : rows_(rows), cols_(cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    for (const auto& [key, value] : env)
      setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and stream buffers that the fork copied from the test process.
    _exit(127);
  }
  // Without O_NONBLOCK the read loop in Pump would hang once the waiting bytes were used up.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A child already reaped must not be signalled, as its process id may have been given to another
  // process.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

void PtySession::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // The terminal's input is full; reading output meanwhile frees a child that is itself
        // blocked on writing.
        Pump(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// True when bytes arrived. False can come before the timeout: after the child has closed its side,
// poll returns at once and read fails.
bool PtySession::Pump(std::chrono::milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    any = true;
    output_.append(buffer, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  }
  // Answer what a terminal answers, so programs that ask do not wait.
  char reply[256];
  std::size_t len;
  while ((len = vterm_output_read(vt_, reply, sizeof reply)) > 0)
    if (write(master_, reply, len) < 0) break;
  return any;
}

// The screen is checked before the clock, so text already shown succeeds even with a zero timeout.
// After the exit, remaining output is still read before giving up.
bool PtySession::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Screen().find(text) != std::string::npos) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    if (!Pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - now)) && exited_)
      return Screen().find(text) != std::string::npos;
    // A child can be reaped only once, so the status is kept for a later WaitExit.
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  }
}

// There is no overall limit: a program that keeps writing at shorter intervals than `quiet` holds
// the caller here.
void PtySession::Settle(std::chrono::milliseconds quiet) {
  while (Pump(quiet)) {
  }
}

int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    // Output has to be read while waiting, since a child blocked on a full terminal would never
    // exit.
    Pump(std::chrono::milliseconds(20));
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
  }
  Settle(std::chrono::milliseconds(20));
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // The kernel tells the child of the new size with SIGWINCH; libvterm and the stored size must
  // change along with it.
  ioctl(master_, TIOCSWINSZ, &size);
  vterm_set_size(vt_, rows, cols);
}

void PtySession::Signal(int signal) {
  if (!exited_) kill(pid_, signal);
}

std::string PtySession::Row(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.width == 0) continue;
    // A cell never written holds 0 and counts as a blank, so text further right keeps its column.
    char32_t c = cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    machine::AppendUtf8(out, c);
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string PtySession::Screen() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    if (row) out += '\n';
    out += Row(row);
  }
  return out;
}

namespace {
PtySession::CellColour Convert(VTermScreen* screen, VTermColor colour) {
  PtySession::CellColour out{};
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    out.indexed = true;
    // The index must be taken before the conversion below, which overwrites the colour with its
    // RGB form.
    out.index = colour.indexed.idx;
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  out.red = colour.rgb.red;
  out.green = colour.rgb.green;
  out.blue = colour.rgb.blue;
  return out;
}
}  // namespace

PtySession::CellColour PtySession::Foreground(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return Convert(screen_, cell.fg);
}

PtySession::CellColour PtySession::Background(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return Convert(screen_, cell.bg);
}

}  // namespace e2e
