#pragma once
// The user's real terminal: raw mode, its size, writing and reading without blocking, waiting
// for input, a resize or a signal, and giving the terminal back as it was found, also when the
// process is ended by SIGTERM or SIGHUP or crashes.
//
// One Terminal owns the process's signal handlers at a time (the first one made while none
// does); the others work but leave signals alone. The only global state is what the handlers
// need: the saved modes, the restore bytes and the wake-up pipe.

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace machine {

struct TerminalSize {
  int cols = 0;  // 0 when the size cannot be read
  int rows = 0;
};

struct WaitResult {
  bool input = false;    // bytes are there to read
  bool resized = false;  // SIGWINCH came: read Size() again and repaint
  bool timedOut = false;
};

class Terminal {
 public:
  explicit Terminal(int inFd = 0, int outFd = 1);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Both fds are terminals.
  bool IsTerminal() const { return isTerminal_; }

  // Raw mode on the input terminal: no echo, no line editing, no signal keys (Ctrl-C is the
  // key 3), no flow control keys (Ctrl-S and Ctrl-Q are keys), no CR to LF, 8-bit bytes, and
  // output without processing (the display sends the CR LF it means). Returns false when the
  // fd is not a terminal. Type-ahead is kept.
  bool EnterRawMode();
  // Back to the modes found at EnterRawMode; the restore bytes are not written.
  void LeaveRawMode();
  bool InRawMode() const { return rawMode_; }

  // The bytes written when the terminal is given back: at Restore(), at destruction, and from
  // the signal handlers. Kept in a preallocated buffer (at most RestoreCapacity bytes; the
  // rest is dropped), so a handler never allocates.
  static constexpr std::size_t RestoreCapacity = 1024;
  void SetRestoreSequence(std::string_view bytes);
  // In raw mode: writes the restore bytes and leaves raw mode. Otherwise nothing, so a second
  // call, or the destructor after it, writes nothing twice.
  void Restore();

  TerminalSize Size() const;

  // Writes all of `bytes`, going on after interrupted and would-block writes. False when the
  // terminal is gone.
  bool Write(std::string_view bytes);
  // Reads what is there without waiting; 0 when nothing is.
  std::size_t ReadAvailable(char* buffer, std::size_t max);
  // Sleeps until input is there, a resize happened, or `timeoutMs` passed (negative: no
  // limit). SIGTERM and SIGHUP do not come back here: their handler gives the terminal back
  // and ends the process with the signal's own status.
  WaitResult Wait(int timeoutMs);

 private:
  int inFd_;
  int outFd_;
  bool isTerminal_;
  bool rawMode_ = false;
  bool ownsSignals_ = false;
  bool inputClosed_ = false;
  termios saved_{};
  std::string restore_;
};

}  // namespace machine
