#pragma once
// The PC's clock: local date and time for DOS, ticks for the BIOS, and a monotonic time for the
// machine's own waits. The headless machine replaces it with a virtual clock that moves only
// when the program waits.

#include <chrono>
#include <cstdint>

namespace machine {

struct LocalDateTime {
  int year = 1980;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 2;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  // Seconds since midnight, as BASIC's TIMER gives them (wrapping to 0 at midnight).
  double SecondsSinceMidnight() const;
  // BIOS ticks since midnight: 18.2 a second (1,573,040 a day).
  std::uint32_t Ticks() const;
};

// The BIOS tick rate.
inline constexpr double TicksPerSecond = 1193180.0 / 65536.0;

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  virtual TimePoint Monotonic() = 0;
};

class SystemClock final : public Clock {
 public:
  LocalDateTime Now() override;
  TimePoint Monotonic() override { return std::chrono::steady_clock::now(); }
};

// Starts at a fixed local time and advances only when told to.
class VirtualClock final : public Clock {
 public:
  VirtualClock();
  explicit VirtualClock(const LocalDateTime& start);
  LocalDateTime Now() override;
  TimePoint Monotonic() override { return TimePoint{} + elapsed_; }
  void Advance(std::chrono::milliseconds ms) { elapsed_ += ms; }
  std::chrono::milliseconds Elapsed() const { return elapsed_; }

 private:
  std::int64_t startSeconds_;  // seconds since 1970 of the start, as if the zone were UTC
  std::chrono::milliseconds elapsed_{0};
};

}  // namespace machine
