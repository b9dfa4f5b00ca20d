// TimeSpan: a signed length of time in ticks of 100 ns, as the game's time arithmetic uses it:
// times of day, the difference between two of them, the timers' remaining spans.
//
// [x] made from days, hours, minutes, seconds and milliseconds; from a time of day; from a
//     number of seconds or milliseconds
// [x] the components (days, hours, minutes, seconds, milliseconds), each with the span's sign
// [x] the totals in days, hours, minutes, seconds and milliseconds; sums, differences, order
// [x] the standard text form "[-][d.]hh:mm:ss[.fffffff]", written and parsed; a text that is not
//     a span parses to an error value that says why
// [x] the displays "hh\:mm\:ss" (ToClockString) and "{0:D2}:{1:D2}:{2:D2}" (ToComponentsString)
// [ ] a bare day count ("5") or the "d:hh:mm:ss" form as input; separators of other locales
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace rotunda {

struct ParsedTimeSpan;

class TimeSpan {
 public:
  static constexpr std::int64_t kTicksPerMillisecond = 10'000;
  static constexpr std::int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
  static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  static constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
  static constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;
  // What Parse accepts, for error messages.
  static constexpr std::string_view kTextForm = "[-][d.]hh:mm[:ss[.fffffff]]";

  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
  constexpr TimeSpan(int hours, int minutes, int seconds)
      : TimeSpan(0, hours, minutes, seconds, 0) {}
  constexpr TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0)
      : ticks_(days * kTicksPerDay + hours * kTicksPerHour + minutes * kTicksPerMinute +
               seconds * kTicksPerSecond + milliseconds * kTicksPerMillisecond) {}

  // The time of day of `t`, from midnight.
  static constexpr TimeSpan TimeOfDay(const DateTime& t) {
    return TimeSpan(0, t.hour, t.minute, t.second, t.millisecond);
  }
  // To the nearest tick; a value beyond the span's range gives its end, NaN gives zero.
  static TimeSpan FromSeconds(double seconds) { return FromTicks(seconds * kTicksPerSecond); }
  static TimeSpan FromMilliseconds(double milliseconds) {
    return FromTicks(milliseconds * kTicksPerMillisecond);
  }

  // Reads kTextForm, with blanks around it allowed: "6:0:0", "23:59:59", "1.02:00:00.5000000",
  // "-00:00:30". Hours are 0..23, minutes and seconds 0..59 (one or two digits each), the
  // fraction one to seven digits. Anything else, an empty text included, is an error value.
  static ParsedTimeSpan Parse(std::string_view text);

  constexpr std::int64_t Ticks() const { return ticks_; }

  // Components: the whole days, and the hours (-23..23), minutes and seconds (-59..59) and
  // milliseconds (-999..999) left over, each with the sign of the span.
  constexpr int Days() const { return static_cast<int>(ticks_ / kTicksPerDay); }
  constexpr int Hours() const { return static_cast<int>(ticks_ / kTicksPerHour % 24); }
  constexpr int Minutes() const { return static_cast<int>(ticks_ / kTicksPerMinute % 60); }
  constexpr int Seconds() const { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
  constexpr int Milliseconds() const {
    return static_cast<int>(ticks_ / kTicksPerMillisecond % 1000);
  }

  constexpr double TotalDays() const { return static_cast<double>(ticks_) / kTicksPerDay; }
  constexpr double TotalHours() const { return static_cast<double>(ticks_) / kTicksPerHour; }
  constexpr double TotalMinutes() const { return static_cast<double>(ticks_) / kTicksPerMinute; }
  constexpr double TotalSeconds() const { return static_cast<double>(ticks_) / kTicksPerSecond; }
  constexpr double TotalMilliseconds() const {
    return static_cast<double>(ticks_) / kTicksPerMillisecond;
  }

  // The standard form "[-][d.]hh:mm:ss[.fffffff]": the day count only when there are whole days,
  // the seven-digit fraction only when it is not zero. Parse reads it back exactly.
  std::string ToString() const;
  // "hh\:mm\:ss": the two-digit hours, minutes and seconds without sign; days are not shown.
  std::string ToClockString() const;
  // "{0:D2}:{1:D2}:{2:D2}" of Hours(), Minutes(), Seconds(): at least two digits each, a negative
  // component with its own sign ("00:-01:-05").
  std::string ToComponentsString() const;

  constexpr TimeSpan operator-() const { return TimeSpan(-ticks_); }
  friend constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) {
    return TimeSpan(a.ticks_ + b.ticks_);
  }
  friend constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) {
    return TimeSpan(a.ticks_ - b.ticks_);
  }
  friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;

 private:
  static TimeSpan FromTicks(double ticks);

  std::int64_t ticks_ = 0;
};

// What TimeSpan::Parse gives: the span, or why the text is not one. Reads like an optional:
//   if (auto end = TimeSpan::Parse(text)) Use(*end); else log.Warning(end.error);
struct ParsedTimeSpan {
  std::optional<TimeSpan> span;  // set when the text is a span
  std::string error;  // otherwise: the text, what is wrong and the form expected; empty when set

  bool has_value() const { return span.has_value(); }
  explicit operator bool() const { return span.has_value(); }
  const TimeSpan& operator*() const { return *span; }
  const TimeSpan* operator->() const { return &*span; }
  TimeSpan value_or(TimeSpan fallback) const { return span.value_or(fallback); }
  // For callers that keep only the span: std::optional<TimeSpan> s = TimeSpan::Parse(text);
  operator std::optional<TimeSpan>() const { return span; }  // NOLINT: implicit on purpose
};

// ---- Implementation ----------------------------------------------------------------------------

namespace time_span_detail {

inline constexpr int kFractionDigits = 7;    // ticks of 100 ns in a second
inline constexpr int kMaxDays = 10'675'199;  // the whole days of the largest span

// Magnitudes are kept unsigned so that the most negative span prints and parses too.
inline std::uint64_t Magnitude(std::int64_t ticks) {
  return ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
}

// `value` in decimal with at least `width` digits.
inline void AppendPadded(std::string& out, std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The "D2" format of a signed number: the sign, then at least two digits.
inline void AppendD2(std::string& out, int value) {
  if (value < 0) out += '-';
  AppendPadded(
      out, static_cast<std::uint64_t>(value < 0 ? -static_cast<std::int64_t>(value) : value), 2);
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A left-to-right reader over the text; every failure names the text and the form expected.
class SpanReader {
 public:
  explicit SpanReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Up to maxDigits digits (at least one) into `value`; the digit count into `count`.
  bool Number(int maxDigits, std::uint64_t& value, int& count) {
    value = 0;
    count = 0;
    while (!AtEnd() && IsDigit(text_[at_])) {
      if (count == maxDigits) return false;
      value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
      ++count;
      ++at_;
    }
    return count > 0;
  }
  ParsedTimeSpan Fail(std::string_view why) const {
    ParsedTimeSpan result;
    result.error = "'" + std::string(text_) + "' is not a time span: " + std::string(why) +
                   "; expected " + std::string(TimeSpan::kTextForm);
    return result;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace time_span_detail

inline TimeSpan TimeSpan::FromTicks(double ticks) {
  if (std::isnan(ticks)) return TimeSpan();
  // 2^63 as a double; every double below it converts exactly to an int64.
  constexpr double kLimit = 9223372036854775808.0;
  if (ticks >= kLimit) return TimeSpan(std::numeric_limits<std::int64_t>::max());
  if (ticks <= -kLimit) return TimeSpan(std::numeric_limits<std::int64_t>::min());
  return TimeSpan(static_cast<std::int64_t>(std::llround(ticks)));
}

inline ParsedTimeSpan TimeSpan::Parse(std::string_view text) {
  using namespace time_span_detail;
  const std::string_view original = text;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  SpanReader reader(text);
  SpanReader report(original);
  if (text.empty()) return report.Fail("the text is empty");

  const bool negative = reader.Take('-');
  std::uint64_t first = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
  int digits = 0;
  if (!reader.Number(8, first, digits)) return report.Fail("it does not start with a number");
  if (reader.Take('.')) {
    days = first;
    if (!reader.Number(2, hours, digits))
      return report.Fail("the hours after the days are missing");
  } else {
    if (digits > 2) return report.Fail("the hours have more than two digits");
    hours = first;
  }
  if (!reader.Take(':') || !reader.Number(2, minutes, digits))
    return report.Fail("the minutes are missing or have more than two digits");
  if (reader.Take(':')) {
    if (!reader.Number(2, seconds, digits))
      return report.Fail("the seconds are missing or have more than two digits");
    if (reader.Take('.')) {
      if (!reader.Number(kFractionDigits, fraction, digits))
        return report.Fail("the fraction must have one to seven digits");
      for (; digits < kFractionDigits; ++digits) fraction *= 10;
    }
  }
  if (!reader.AtEnd()) return report.Fail("there is more after the span");
  if (hours > 23) return report.Fail("the hours must be 0 to 23");
  if (minutes > 59) return report.Fail("the minutes must be 0 to 59");
  if (seconds > 59) return report.Fail("the seconds must be 0 to 59");
  if (days > static_cast<std::uint64_t>(kMaxDays)) return report.Fail("too many days");

  const std::uint64_t magnitude = days * kTicksPerDay + hours * kTicksPerHour +
                                  minutes * kTicksPerMinute + seconds * kTicksPerSecond + fraction;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return report.Fail("the span is too long");
  ParsedTimeSpan result;
  result.span = TimeSpan(negative ? static_cast<std::int64_t>(0 - magnitude)
                                  : static_cast<std::int64_t>(magnitude));
  return result;
}

inline std::string TimeSpan::ToString() const {
  using namespace time_span_detail;
  const std::uint64_t magnitude = Magnitude(ticks_);
  const std::uint64_t days = magnitude / kTicksPerDay;
  const std::uint64_t fraction = magnitude % kTicksPerSecond;
  std::string out;
  if (ticks_ < 0) out += '-';
  if (days != 0) {
    out += std::to_string(days);
    out += '.';
  }
  AppendPadded(out, magnitude / kTicksPerHour % 24, 2);
  out += ':';
  AppendPadded(out, magnitude / kTicksPerMinute % 60, 2);
  out += ':';
  AppendPadded(out, magnitude / kTicksPerSecond % 60, 2);
  if (fraction != 0) {
    out += '.';
    AppendPadded(out, fraction, kFractionDigits);
  }
  return out;
}

inline std::string TimeSpan::ToClockString() const {
  using namespace time_span_detail;
  const std::uint64_t magnitude = Magnitude(ticks_);
  std::string out;
  AppendPadded(out, magnitude / kTicksPerHour % 24, 2);
  out += ':';
  AppendPadded(out, magnitude / kTicksPerMinute % 60, 2);
  out += ':';
  AppendPadded(out, magnitude / kTicksPerSecond % 60, 2);
  return out;
}

inline std::string TimeSpan::ToComponentsString() const {
  using namespace time_span_detail;
  std::string out;
  AppendD2(out, Hours());
  out += ':';
  AppendD2(out, Minutes());
  out += ':';
  AppendD2(out, Seconds());
  return out;
}

}  // namespace rotunda
