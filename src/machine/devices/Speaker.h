#pragma once
// The PC speaker on a terminal: a tone rings the terminal bell, rate-limited so that a tune
// does not become a storm of bells, and lasts its duration as a pause.

#include <chrono>

#include "machine/devices/Clock.h"

namespace machine {

enum class SoundMode { Bell, Off };

class Speaker {
 public:
  // No more than this many bells a second, whatever the program plays.
  static constexpr int MaxBellsPerSecond = 4;

  explicit Speaker(SoundMode mode = SoundMode::Bell) : mode_(mode) {}

  struct ToneResult {
    bool ring = false;                      // write a BEL to the terminal now
    std::chrono::milliseconds duration{0};  // then pause this long
  };
  // A tone of `frequency` Hz for `ticks` BIOS ticks; frequency 0 is a silent pause.
  ToneResult Tone(int frequency, double ticks, Clock::TimePoint now);

 private:
  SoundMode mode_;
  Clock::TimePoint lastBell_{};
  bool rang_ = false;
};

}  // namespace machine
