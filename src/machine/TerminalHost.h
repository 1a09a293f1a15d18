#pragma once
// The machine on the user's real terminal: raw input decoded into keys and mouse reports, the
// shown page drawn incrementally, the bell, and the terminal given back as it was found.

#include <memory>
#include <optional>
#include <string>

#include "machine/Host.h"
#include "machine/devices/Clock.h"
#include "machine/input/KeyDecoder.h"
#include "machine/video/Display.h"
#include "machine/video/Terminal.h"

namespace machine {

class TerminalHost final : public Host {
 public:
  // `resumed`: this process resumes the machine of the process that started it; the terminal
  // already shows the screen, and is handed back to that process at the end.
  explicit TerminalHost(bool mouseEnabled = true, bool resumed = false, int inFd = 0,
                        int outFd = 1);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  bool IsTerminal() const { return isTerminal_; }
  // Takes the terminal (raw mode, keyboard modes); done by the first call that needs it.
  void Start();
  // Gives the terminal back: modes restored, the last screen left standing.
  void Stop();
  // The next Present repaints everything (another process drew meanwhile).
  void Invalidate() { display_.Invalidate(); }

  Clock& TimeSource() override { return clock_; }
  std::optional<InputEvent> NextEvent() override;
  void Wait(std::chrono::milliseconds timeout) override;
  void Present(const VideoMemory& video, std::optional<std::pair<int, int>> pointer) override;
  void Bell() override;
  int TerminalRows() const override;
  int RawInputFd() const override { return isTerminal_ ? inFd_ : -1; }
  bool MouseAvailable() const override { return isTerminal_ && mouseEnabled_; }
  void SetMouseReporting(bool on) override;
  void SetKeyboardModes(bool on) override;
  void HandOver() override;
  void TakeBack() override;
  // Within one BIOS tick (55 ms): nothing a DOS program can see moves faster than that.
  std::chrono::milliseconds DeepIdleSleep() const override { return std::chrono::milliseconds(50); }

 private:
  void UpdateSize();

  SystemClock clock_;
  Terminal terminal_;
  Display display_;
  KeyDecoder decoder_;
  int inFd_;
  bool isTerminal_;
  bool mouseEnabled_;
  bool resumed_;
  bool started_ = false;
  bool mouseReporting_ = false;
  std::uint64_t lastVersion_ = ~std::uint64_t{0};
};

}  // namespace machine
