/*
 * Feeds a machine from a queue of scripted events and delays, timed by a virtual clock. The Push
 * methods and After append items, and NextEvent takes them from the front. Wait moves the clock
 * on, which lets held events through and measures how long an empty script has been waited on.
 */
#include "machine/HeadlessHost.h"

#include <cstdio>
#include <cstdlib>

namespace machine {

HeadlessHost::HeadlessHost() = default;
HeadlessHost::HeadlessHost(const LocalDateTime& start) : clock_(start) {}

void HeadlessHost::PushKey(Key key) {
  script_.emplace_back(InputEvent{key});
}

void HeadlessHost::PushText(std::string_view cp437) {
  for (char c : cp437) {
    Key key;
    key.ch = static_cast<std::uint8_t>(c);
    PushKey(key);
  }
}

void HeadlessHost::PushExtended(std::uint8_t scan) {
  Key key;
  key.scan = scan;
  PushKey(key);
}

void HeadlessHost::PushMouse(const MouseReport& report) {
  script_.emplace_back(InputEvent{report});
}

void HeadlessHost::After(std::chrono::milliseconds delay) {
  script_.emplace_back(delay);
}

std::optional<InputEvent> HeadlessHost::NextEvent() {
  while (!script_.empty()) {
    if (clock_.Elapsed() < holdUntil_) return std::nullopt;
    Item item = std::move(script_.front());
    script_.pop_front();
    if (auto* delay = std::get_if<std::chrono::milliseconds>(&item)) {
      // The delay counts from the moment it is taken, so delays in a row add up. After(20) taken
      // at 0 ms holds the next key until 20 ms.
      holdUntil_ = clock_.Elapsed() + *delay;
      continue;
    }
    starvedSince_ = std::chrono::milliseconds(-1);
    return std::get<InputEvent>(item);
  }
  return std::nullopt;
}

void HeadlessHost::Wait(std::chrono::milliseconds timeout) {
  ++idleRounds_;
  clock_.Advance(timeout);
  if (!script_.empty()) return;
  if (starvedSince_.count() < 0) starvedSince_ = clock_.Elapsed();
  if (clock_.Elapsed() - starvedSince_ > starvationLimit_) {
    // Restarting the count lets a handler that returns be called again after another full limit.
    starvedSince_ = clock_.Elapsed();
    if (onStarved_) {
      onStarved_();
    } else {
      std::fputs("headless machine: the program waits for input the script does not give\n",
                 stderr);
      std::abort();
    }
  }
}

}  // namespace machine
