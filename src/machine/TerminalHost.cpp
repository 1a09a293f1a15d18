#include "machine/TerminalHost.h"

namespace machine {
namespace {

// Bytes read from the terminal at a time. Small, so that input the type-ahead buffer has no
// room for stays in the terminal rather than in the machine.
constexpr std::size_t ReadChunk = 64;

}  // namespace

TerminalHost::TerminalHost(bool mouseEnabled, bool resumed, int inFd, int outFd)
    : terminal_(inFd, outFd),
      display_(Display::TrueColorFromEnvironment()),
      inFd_(inFd),
      isTerminal_(terminal_.IsTerminal()),
      mouseEnabled_(mouseEnabled),
      resumed_(resumed) {}

TerminalHost::~TerminalHost() {
  Stop();
}

void TerminalHost::Start() {
  if (started_ || !isTerminal_) return;
  started_ = true;
  terminal_.EnterRawMode();
  UpdateSize();
  terminal_.SetRestoreSequence(resumed_ ? Display::HandOverSequence()
                                        : display_.RestoreSequence(VideoMemory{}));
  terminal_.Write(resumed_ ? display_.ResumeSequence() : display_.StartSequence());
}

void TerminalHost::Stop() {
  if (!started_) return;
  started_ = false;
  // The restore sequence follows the last screen presented (or the hand-over when resumed).
  terminal_.Restore();
  mouseReporting_ = false;
}

void TerminalHost::UpdateSize() {
  auto size = terminal_.Size();
  display_.SetTerminalSize(size.cols, size.rows);
}

std::optional<InputEvent> TerminalHost::NextEvent() {
  Start();
  auto now = clock_.Monotonic();
  if (auto event = decoder_.Next(now)) return event;
  char buffer[ReadChunk];
  std::size_t n = terminal_.ReadAvailable(buffer, sizeof buffer);
  if (n == 0) return std::nullopt;
  decoder_.Feed(std::string_view(buffer, n), now);
  return decoder_.Next(now);
}

void TerminalHost::Wait(std::chrono::milliseconds timeout) {
  Start();
  if (auto escWait = decoder_.MillisecondsUntilEscTimeout(clock_.Monotonic()))
    timeout = std::min(timeout, std::chrono::milliseconds(*escWait));
  auto result = terminal_.Wait(static_cast<int>(timeout.count()));
  if (result.resized) {
    // The machine presents the screen again before it next sleeps.
    UpdateSize();
    display_.Invalidate();
  }
}

void TerminalHost::Present(const VideoMemory& video, std::optional<std::pair<int, int>> pointer) {
  Start();
  if (!isTerminal_) return;
  std::string bytes = display_.Render(video, pointer);
  if (!bytes.empty()) terminal_.Write(bytes);
  if (!resumed_ && video.Version() != lastVersion_) {
    lastVersion_ = video.Version();
    terminal_.SetRestoreSequence(display_.RestoreSequence(video));
  }
}

void TerminalHost::Bell() {
  Start();
  terminal_.Write("\a");
}

void TerminalHost::SetKeyboardModes(bool on) {
  if (!started_) return;
  terminal_.Write(on ? "\x1b[>4;2m\x1b[>1u" : "\x1b[<u\x1b[>4m");
}

void TerminalHost::HandOver() {
  // The program takes the terminal as it is, raw mode included; its own modes are undone
  // when it hands it back.
}

void TerminalHost::TakeBack() {
  if (!started_) return;
  std::string modes = "\x1b[>4;2m";
  if (mouseReporting_) modes += Display::MouseReportingOn();
  terminal_.Write(modes);
  UpdateSize();
  display_.Invalidate();
}

int TerminalHost::TerminalRows() const {
  return terminal_.Size().rows;
}

void TerminalHost::SetMouseReporting(bool on) {
  Start();
  if (on == mouseReporting_ || !MouseAvailable()) return;
  mouseReporting_ = on;
  terminal_.Write(on ? Display::MouseReportingOn() : Display::MouseReportingOff());
}

}  // namespace machine
