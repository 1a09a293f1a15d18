/*
 * Fills LocalDateTime from the system's local time or from a virtual time, both through FromTm,
 * and derives the BIOS tick count from it.
 */
#include "machine/devices/Clock.h"

#include <ctime>

namespace machine {
namespace {

LocalDateTime FromTm(const std::tm& tm, int hundredths) {
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = hundredths;
  return t;
}

}  // namespace

double LocalDateTime::SecondsSinceMidnight() const {
  return hour * 3600.0 + minute * 60.0 + second + hundredths / 100.0;
}

std::uint32_t LocalDateTime::Ticks() const {
  // The cast drops a partial tick: one second gives 18.
  return static_cast<std::uint32_t>(SecondsSinceMidnight() * TicksPerSecond);
}

LocalDateTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, static_cast<int>(ts.tv_nsec / 10'000'000));
}

// The fourth value is the weekday, so the default start is Saturday 09:00:00.
VirtualClock::VirtualClock() : VirtualClock(LocalDateTime{2026, 3, 7, 6, 9, 0, 0, 0}) {}

VirtualClock::VirtualClock(const LocalDateTime& start) {
  std::tm tm{};
  tm.tm_year = start.year - 1900;
  tm.tm_mon = start.month - 1;
  tm.tm_mday = start.day;
  tm.tm_hour = start.hour;
  tm.tm_min = start.minute;
  tm.tm_sec = start.second;
  // timegm pairs with gmtime_r in Now, so the host's time zone never shifts the virtual date.
  startSeconds_ = static_cast<std::int64_t>(timegm(&tm));
}

LocalDateTime VirtualClock::Now() {
  std::int64_t ms = elapsed_.count();
  time_t seconds = static_cast<time_t>(startSeconds_ + ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // 1,234 ms gives one second and 23 hundredths.
  return FromTm(tm, static_cast<int>(ms % 1000) / 10);
}

}  // namespace machine
