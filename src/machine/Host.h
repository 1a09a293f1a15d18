#pragma once
// What the machine needs from the outside world: a clock, input events, somewhere to show the
// screen and ring the bell. A real terminal provides them (TerminalHost), and so does the
// headless machine of the tests (HeadlessHost) with scripted input and a virtual clock.

#include <chrono>
#include <optional>
#include <utility>

#include "machine/devices/Clock.h"
#include "machine/input/InputEvent.h"
#include "machine/video/VideoMemory.h"

namespace machine {

class Host {
 public:
  virtual ~Host() = default;

  virtual Clock& TimeSource() = 0;
  // The next decoded input event, without waiting. A real terminal is read only here, so
  // input the machine has no room for stays unread in the terminal.
  virtual std::optional<InputEvent> NextEvent() = 0;
  // Sleeps until input may be there or `timeout` has passed. The headless host advances its
  // virtual clock by `timeout` instead.
  virtual void Wait(std::chrono::milliseconds timeout) = 0;
  // Brings the terminal up to date with the shown page; cheap when nothing changed.
  virtual void Present(const VideoMemory& video, std::optional<std::pair<int, int>> pointer) = 0;
  virtual void Bell() = 0;
  // Rows the terminal has; decides whether the 43- and 50-row modes can be set.
  virtual int TerminalRows() const = 0;
  // Whether a mouse can be had at all (a terminal, not switched off).
  virtual bool MouseAvailable() const = 0;
  virtual void SetMouseReporting(bool on) = 0;
  // The terminal's input as raw bytes, for a program that reads the terminal itself (a host
  // program in a pseudo-terminal); -1 when there is no terminal.
  virtual int RawInputFd() const { return -1; }
  // Around a host program in a pseudo-terminal: the terminal's own key encodings (the kitty
  // flags, modifyOtherKeys) off, so the program reads the plain bytes a terminal sends.
  virtual void SetKeyboardModes(bool on) { (void)on; }
  // Around a program of the machine's own that takes the terminal meanwhile: the host stops
  // using it, and afterwards sets its modes again and repaints everything.
  virtual void HandOver() {}
  virtual void TakeBack() {}
  // True once the input has ended (standard input at its end, not a terminal): nothing will
  // ever arrive, so a read that waits must not wait for ever.
  virtual bool InputEnded() const { return false; }
  // How long an idle round may sleep once the program has been idle for a while. Input ends
  // a sleep at once, so only the program's own clock work waits longer.
  virtual std::chrono::milliseconds DeepIdleSleep() const { return std::chrono::milliseconds(10); }
};

}  // namespace machine
