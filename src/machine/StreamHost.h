#pragma once
// The machine when standard output is not a terminal (`tvr -c` in a pipe or a script): nothing
// is drawn while it runs, keys come from standard input when there is any, and the caller
// prints the screen's text rows at the end.

#include "machine/Host.h"
#include "machine/devices/Clock.h"
#include "machine/input/KeyDecoder.h"

namespace machine {

class StreamHost final : public Host {
 public:
  explicit StreamHost(int inFd = 0) : inFd_(inFd) {}

  Clock& TimeSource() override { return clock_; }
  std::optional<InputEvent> NextEvent() override;
  void Wait(std::chrono::milliseconds timeout) override;
  void Present(const VideoMemory&, std::optional<std::pair<int, int>>) override {}
  void Bell() override {}
  int TerminalRows() const override { return 0; }
  bool MouseAvailable() const override { return false; }
  void SetMouseReporting(bool) override {}
  bool InputEnded() const override { return ended_ && !decoder_.HasPending(); }

 private:
  void ReadInput(int timeoutMs);

  SystemClock clock_;
  KeyDecoder decoder_;
  int inFd_;
  bool ended_ = false;
};

}  // namespace machine
