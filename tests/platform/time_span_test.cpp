// The time span's components carry the span's sign and its totals are exact in ticks.
#include "platform/time_span.h"

#include <gtest/gtest.h>

namespace rotunda {
namespace {

TEST(TimeSpan, ComponentsCarryTheSignOfTheSpan) {
  struct Case {
    const char* name;
    TimeSpan span;
    int days, hours, minutes, seconds, milliseconds;
  };
  const Case cases[] = {
      {"zero", TimeSpan(), 0, 0, 0, 0, 0},
      {"75 seconds", TimeSpan(0, 0, 75), 0, 0, 1, 15, 0},
      {"a day and a half hour", TimeSpan(1, 0, 30, 0), 1, 0, 30, 0, 0},
      {"minus 30 seconds", -TimeSpan(0, 0, 30), 0, 0, 0, -30, 0},
      {"minus 23:59:30", TimeSpan(0, 0, 30) - TimeSpan(1, 0, 0, 0), 0, -23, -59, -30, 0},
      {"1.5 ms", TimeSpan(15'000), 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.span.Days(), c.days);
    EXPECT_EQ(c.span.Hours(), c.hours);
    EXPECT_EQ(c.span.Minutes(), c.minutes);
    EXPECT_EQ(c.span.Seconds(), c.seconds);
    EXPECT_EQ(c.span.Milliseconds(), c.milliseconds);
  }
}

TEST(TimeSpan, TimeOfDayAndTotals) {
  DateTime t;
  t.hour = 6;
  t.minute = 30;
  t.second = 15;
  t.millisecond = 500;
  const TimeSpan day = TimeSpan::TimeOfDay(t);
  EXPECT_DOUBLE_EQ(day.TotalSeconds(), 6 * 3600 + 30 * 60 + 15.5);
  EXPECT_DOUBLE_EQ(TimeSpan(6, 0, 0).TotalHours(), 6.0);
  EXPECT_DOUBLE_EQ(TimeSpan(2, 0, 0, 0).TotalDays(), 2.0);
  EXPECT_LT(TimeSpan(0, 0, 59), TimeSpan(0, 1, 0));
}

}  // namespace
}  // namespace rotunda
