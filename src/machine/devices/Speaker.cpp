/*
 * Turns a tone into a pause and at most one bell per 250 ms.
 */
#include "machine/devices/Speaker.h"

#include <cmath>

namespace machine {

Speaker::ToneResult Speaker::Tone(int frequency, double ticks, Clock::TimePoint now) {
  ToneResult result;
  if (ticks > 0)
    result.duration = std::chrono::milliseconds(
        static_cast<long long>(std::lround(ticks * 1000.0 / TicksPerSecond)));
  if (frequency <= 0 || mode_ == SoundMode::Off) return result;
  constexpr auto Gap = std::chrono::milliseconds(1000 / MaxBellsPerSecond);
  // Without rang_, the default lastBell_ could pass for a real bell and silence the first tone.
  if (!rang_ || now - lastBell_ >= Gap) {
    result.ring = true;
    rang_ = true;
    lastBell_ = now;
  }
  return result;
}

}  // namespace machine
