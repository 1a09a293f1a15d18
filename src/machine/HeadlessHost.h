#pragma once
// The machine without a terminal, for tests: scripted keys and mouse events, a virtual clock
// that advances only while the program waits (10 ms an idle round), and the shown screen kept
// in video memory where a test reads it back.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "machine/Host.h"
#include "machine/devices/Clock.h"

namespace machine {

class HeadlessHost final : public Host {
 public:
  HeadlessHost();
  explicit HeadlessHost(const LocalDateTime& start);

  // The script. Events are delivered in order; an After(ms) item holds back everything behind
  // it until the virtual clock has advanced that far.
  void PushKey(Key key);
  void PushText(std::string_view cp437);  // one key per character
  void PushExtended(std::uint8_t scan);   // NUL + scan code
  void PushMouse(const MouseReport& report);
  void After(std::chrono::milliseconds delay);
  bool ScriptEmpty() const { return script_.empty(); }

  // When the program waits with nothing left in the script for longer than this much virtual
  // time, it waits for ever: `onStarved` is called (by default it prints and aborts).
  void SetStarvationLimit(std::chrono::milliseconds limit) { starvationLimit_ = limit; }
  void OnStarved(std::function<void()> handler) { onStarved_ = std::move(handler); }

  void SetTerminalRows(int rows) { terminalRows_ = rows; }
  void SetMouseAvailable(bool available) { mouseAvailable_ = available; }

  VirtualClock& Virtual() { return clock_; }
  int Bells() const { return bells_; }
  long IdleRounds() const { return idleRounds_; }
  bool MouseReporting() const { return mouseReporting_; }

  Clock& TimeSource() override { return clock_; }
  std::optional<InputEvent> NextEvent() override;
  void Wait(std::chrono::milliseconds timeout) override;
  void Present(const VideoMemory&, std::optional<std::pair<int, int>>) override {}
  void Bell() override { ++bells_; }
  int TerminalRows() const override { return terminalRows_; }
  bool MouseAvailable() const override { return mouseAvailable_; }
  void SetMouseReporting(bool on) override { mouseReporting_ = on; }

 private:
  using Item = std::variant<InputEvent, std::chrono::milliseconds>;
  std::deque<Item> script_;
  VirtualClock clock_;
  std::chrono::milliseconds holdUntil_{0};
  std::chrono::milliseconds starvedSince_{-1};
  std::chrono::milliseconds starvationLimit_{std::chrono::hours(2)};
  std::function<void()> onStarved_;
  int terminalRows_ = 50;
  bool mouseAvailable_ = true;
  bool mouseReporting_ = false;
  int bells_ = 0;
  long idleRounds_ = 0;
};

}  // namespace machine
