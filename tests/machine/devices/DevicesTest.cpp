/*
 * Drives the clock and the speaker with invented times, so no case waits for real time to pass.
 * Date fields are read back from LocalDateTime values, and the speaker is handed its time points
 * and judged by the answer it returns.
 */
#include <gtest/gtest.h>

#include "machine/devices/Clock.h"
#include "machine/devices/Speaker.h"

namespace machine {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClock, AdvancesOnlyWhenToldAndWrapsAtMidnight) {
  VirtualClock clock(LocalDateTime{2026, 12, 31, 4, 23, 59, 59, 0});
  LocalDateTime t = clock.Now();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.weekday, 4);  // 31 December 2026 is a Thursday
  EXPECT_NEAR(t.SecondsSinceMidnight(), 86399.0, 1e-9);
  // 23:59:59.00 plus 1.5 s is 00:00:00.50 of the next day, so day, month, year and weekday all
  // carry.
  clock.Advance(1500ms);
  t = clock.Now();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.weekday, 5);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_NEAR(t.SecondsSinceMidnight(), 0.5, 1e-9);
}

TEST(LocalDateTime, TicksRunAtEighteenPointTwoASecond) {
  LocalDateTime t{2026, 1, 1, 4, 1, 0, 0, 0};
  // 3600 s at about 18.2065 ticks a second is 65543; a rate of plain 18.2 would give 65520.
  EXPECT_EQ(t.Ticks(), 65543u);  // one hour
}

TEST(Speaker, RingsAtMostAFewTimesASecondAndKeepsTheDuration) {
  Speaker speaker;
  Clock::TimePoint now{};
  auto first = speaker.Tone(440, 18.2, now);
  EXPECT_TRUE(first.ring);
  EXPECT_NEAR(first.duration.count(), 1000, 2);
  EXPECT_FALSE(speaker.Tone(440, 1, now + 100ms).ring);
  EXPECT_TRUE(speaker.Tone(440, 1, now + 300ms).ring);
  // Two seconds on, the rate limit has passed, so the silence comes from frequency 0 alone.
  auto silent = speaker.Tone(0, 9.1, now + 2s);
  EXPECT_FALSE(silent.ring);
  EXPECT_NEAR(silent.duration.count(), 500, 2);
  Speaker off(SoundMode::Off);
  EXPECT_FALSE(off.Tone(440, 1, now).ring);
}

}  // namespace
}  // namespace machine
