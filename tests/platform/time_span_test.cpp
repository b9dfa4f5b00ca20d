// The time span's components carry the span's sign and its totals are exact in ticks; its text
// forms parse and print back, and a text that is not a span is an error value.
#include "platform/time_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace rotunda {
namespace {

// Each component is what remains after the larger units are taken out, cut toward zero, and is
// negative when the span is. 75 seconds thus reads as 1 minute and 15 seconds.
TEST(TimeSpan, ComponentsCarryTheSignOfTheSpan) {
  struct Case {
    const char* name;
    TimeSpan span;
    int days, hours, minutes, seconds, milliseconds;
  };
  // One constructor argument is a tick count, three are hours, minutes and seconds, and four put
  // days in front. 30 seconds minus a day is -86,370 seconds, which splits into -23, -59 and -30
  // with no day. 15,000 ticks are 1.5 ms, of which the component keeps 1.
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

// Unlike a component, a total expresses the whole span in one unit, fraction included:
// 06:30:15.500 is 21,600 + 1,800 + 15.5 = 23,415.5 seconds.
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
  // Order goes by length and not by component: 59 seconds come before one minute, although the
  // minute's seconds component is 0.
  EXPECT_LT(TimeSpan(0, 0, 59), TimeSpan(0, 1, 0));
}

// A tick is 100 nanoseconds, so this is 10,000,000; the expected values below are built from it in
// whole ticks to stay exact.
constexpr std::int64_t kSecond = TimeSpan::kTicksPerSecond;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Checks both directions for each row: the text gives the ticks, the ticks print in the standard
// form, and that form gives the same ticks again.
TEST(TimeSpan, StandardTextsParseAndPrintInTheStandardForm) {
  struct Case {
    const char* text;
    std::int64_t ticks;
    const char* printed;  // ToString() of the parsed span
  };
  // Two parts mean hours and minutes, so "12:30" is half past twelve. A dot before the first colon
  // ends the days, one after the seconds starts the fraction, and ".5" is half a second or
  // 5,000,000 ticks. Printing pads to two digits, shows days only when there are some and writes a
  // nonzero fraction with seven digits. The last two rows are the ends of the 64-bit range, where
  // the negative side reaches one tick further.
  const Case cases[] = {
      {"00:00:00", 0, "00:00:00"},
      {"23:59:59", (23 * 3600 + 59 * 60 + 59) * kSecond, "23:59:59"},
      // The daily interval is written from plain numbers.
      {"6:0:0", 6 * 3600 * kSecond, "06:00:00"},
      {"12:30", (12 * 3600 + 30 * 60) * kSecond, "12:30:00"},
      {"1.02:00:00", 26 * 3600 * kSecond, "1.02:00:00"},
      {"1.02:00:00.5000000", 26 * 3600 * kSecond + kSecond / 2, "1.02:00:00.5000000"},
      {"00:00:00.5", kSecond / 2, "00:00:00.5000000"},
      {"00:00:00.0000001", 1, "00:00:00.0000001"},
      {"00:00:00.0000000", 0, "00:00:00"},
      {"-00:00:30", -30 * kSecond, "-00:00:30"},
      {"-1.02:00:00.5000000", -(26 * 3600 * kSecond + kSecond / 2), "-1.02:00:00.5000000"},
      {"-00:00:00", 0, "00:00:00"},
      // A time-service reply may carry a line break.
      {" 13:45:10\r\n", (13 * 3600 + 45 * 60 + 10) * kSecond, "13:45:10"},
      {"10675199.02:48:05.4775807", kMax, "10675199.02:48:05.4775807"},
      {"-10675199.02:48:05.4775808", kMin, "-10675199.02:48:05.4775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedTimeSpan parsed = TimeSpan::Parse(c.text);
    // Must be an ASSERT: the lines below dereference the result, which holds no span after a
    // failed parse. The parser's own error is printed with the failure.
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_EQ(parsed->Ticks(), c.ticks);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed->ToString(), c.printed);
    // Closes the loop from the printed text, which matters where it differs from the input, as
    // with "6:0:0" and "06:00:00".
    EXPECT_EQ(TimeSpan::Parse(c.printed)->Ticks(), c.ticks);
  }
}

TEST(TimeSpan, TextsThatAreNotSpansGiveAnErrorThatSaysWhy) {
  struct Case {
    const char* text;
    const char* why;  // part of the error
  };
  // The reason follows the first part that can't be read: "12" counts as hours without minutes,
  // and "2024-05-01" fails on its four leading digits. The last row is one tick past the largest
  // span; the same digits with a minus sign are valid.
  const Case cases[] = {
      {"", "empty"},
      {" \n", "empty"},
      {"Checking", "does not start with a number"},
      {"12", "minutes are missing"},
      {"12:", "minutes are missing"},
      {"24:00:00", "hours must be 0 to 23"},
      {"1.24:00:00", "hours must be 0 to 23"},
      {"100:00:00", "hours have more than two digits"},
      {"00:60:00", "minutes must be 0 to 59"},
      {"00:100:00", "minutes are missing or have more than two digits"},
      {"00:00:60", "seconds must be 0 to 59"},
      {"00:00:", "seconds are missing"},
      {"00:00:00.", "fraction must have one to seven digits"},
      {"00:00:00.12345678", "fraction must have one to seven digits"},
      {"1:2:3:4", "more after the span"},
      {"12:00:00 pm", "more after the span"},
      {"2024-05-01", "hours have more than two digits"},
      {"+01:00:00", "does not start with a number"},
      {"--01:00:00", "does not start with a number"},
      {"1.2.03:00:00", "minutes are missing"},
      {"99999999.00:00:00", "too many days"},
      {"10675199.02:48:05.4775808", "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedTimeSpan parsed = TimeSpan::Parse(c.text);
    ASSERT_FALSE(parsed);
    // Only a part of the message is matched, so its other wording can change without touching the
    // table.
    EXPECT_NE(parsed.error.find(c.why), std::string::npos) << parsed.error;
    // The error has to quote the input as it was given, with the surrounding whitespace that
    // parsing otherwise skips.
    EXPECT_NE(parsed.error.find("'" + std::string(c.text) + "'"), std::string::npos);
    EXPECT_NE(parsed.error.find(TimeSpan::kTextForm), std::string::npos);
    // The fallback is seven seconds and not zero, so a failed parse that wrongly supplied an empty
    // span would be noticed.
    EXPECT_EQ(parsed.value_or(TimeSpan(0, 0, 7)), TimeSpan(0, 0, 7));
  }
}

TEST(TimeSpan, DisplaysDropTheDaysAndShowTheComponents) {
  struct Case {
    const char* name;
    TimeSpan span;
    const char* clock;       // "hh\:mm\:ss"
    const char* components;  // "{0:D2}:{1:D2}:{2:D2}"
  };
  // The clock form drops the sign, while the components form keeps it on each nonzero part: minus
  // 1:05 gives "00:01:05" and "00:-01:-05". The smallest span is a case of its own because its
  // tick count has no positive counterpart in 64 bits, so it can't simply be negated before
  // printing.
  const Case cases[] = {
      {"zero", TimeSpan(), "00:00:00", "00:00:00"},
      {"single digits", TimeSpan(5, 7, 9), "05:07:09", "05:07:09"},
      {"a day and more", TimeSpan(1, 2, 3, 4), "02:03:04", "02:03:04"},
      {"the fraction is cut, not rounded", TimeSpan(0, 0, 0, 59, 999), "00:00:59", "00:00:59"},
      {"negative", -TimeSpan(0, 1, 5), "00:01:05", "00:-01:-05"},
      {"negative under a second", -TimeSpan(0, 0, 0, 0, 500), "00:00:00", "00:00:00"},
      {"the largest span", TimeSpan(kMax), "02:48:05", "02:48:05"},
      {"the smallest span", TimeSpan(kMin), "02:48:05", "-02:-48:-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.span.ToClockString(), c.clock);
    EXPECT_EQ(c.span.ToComponentsString(), c.components);
  }
}

TEST(TimeSpan, FromSecondsAndMillisecondsRoundToTheNearestTick) {
  struct Case {
    const char* name;
    TimeSpan span;
    std::int64_t ticks;
  };
  // With 10,000 ticks to a millisecond, 0.00004 ms is 0.4 ticks and becomes 0, while 0.00006 ms is
  // 0.6 and becomes 1. NaN gives zero and values out of range stop at the nearest limit;
  // converting such a double straight to an integer would be undefined behaviour.
  const Case cases[] = {
      {"1.5 s", TimeSpan::FromSeconds(1.5), 15'000'000},
      {"an hour and a half in ms", TimeSpan::FromMilliseconds(5'400'000.0), 5400 * kSecond},
      {"-0.25 ms", TimeSpan::FromMilliseconds(-0.25), -2'500},
      {"0.00004 ms rounds down", TimeSpan::FromMilliseconds(0.00004), 0},
      {"0.00006 ms rounds up", TimeSpan::FromMilliseconds(0.00006), 1},
      {"NaN", TimeSpan::FromSeconds(std::nan("")), 0},
      {"too large", TimeSpan::FromSeconds(1e300), kMax},
      {"too small", TimeSpan::FromMilliseconds(-1e300), kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared in ticks, since a difference of a single tick is what the rounding rows are about.
    EXPECT_EQ(c.span.Ticks(), c.ticks);
  }
}

}  // namespace
}  // namespace rotunda
