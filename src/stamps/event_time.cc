// Moments to the microsecond: read from decimal seconds and GPS weeks,
// written with six decimals, moved between scales and by offsets.

#include "stamps/event_time.h"

#include "stamps/calendar.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

constexpr std::size_t kMicrosecondDigits = 6;
constexpr std::size_t kMaxWeekTokenDigits = 4;

}  // namespace

std::optional<EventMoment> ReadDecimalSeconds(std::string_view text, std::size_t max_whole_digits) {
  std::size_t i = 0;
  std::int64_t whole = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Leading zeros count towards the limit, so with a limit of 2 "007" is refused. The check
    // comes before the digit is added, which bounds the value by the limit.
    if (i == max_whole_digits) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  int microseconds = 0;
  if (i < text.size()) {
    if (text[i] != '.') return std::nullopt;
    const std::size_t decimals_start = ++i;
    bool is_rounded_up = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      const std::size_t place = i - decimals_start;
      // The first six decimals are kept and the seventh alone decides the rounding; those after it
      // need only be digits.
      if (place < kMicrosecondDigits)
        microseconds = microseconds * 10 + (text[i] - '0');
      else if (place == kMicrosecondDigits)
        is_rounded_up = text[i] >= '5';
    }
    const std::size_t decimals = i - decimals_start;
    if (decimals == 0 || i != text.size()) return std::nullopt;
    // Fewer than six decimals are scaled up to microseconds: "21.5" has read 5 and ends as 500000.
    for (std::size_t place = decimals; place < kMicrosecondDigits; ++place)
      microseconds *= 10;
    // "59.9999996" has read 999999 and rounds up to a full second, so the result is 60 s and 0 us,
    // keeping the microseconds below a million.
    if (is_rounded_up && ++microseconds == kMicrosecondsPerSecond) {
      microseconds = 0;
      ++whole;
    }
  }
  return EventMoment{whole, microseconds};
}

std::optional<EventMoment> ReadGpsWeekSeconds(std::string_view week, std::string_view seconds) {
  if (week.empty() || week.size() > kMaxWeekTokenDigits) return std::nullopt;
  std::int64_t week_number = 0;
  for (char c : week) {
    if (!IsDigit(c)) return std::nullopt;
    week_number = week_number * 10 + (c - '0');
  }
  // Seconds are not held to the week's length, and rounding may also carry them there:
  // "604799.9999996" gives 604800 s.
  const auto of_week = ReadDecimalSeconds(seconds, kMaxSecondsOfWeekDigits);
  if (!of_week) return std::nullopt;
  return EventMoment{GpsWeekSeconds(week_number, of_week->seconds), of_week->microseconds};
}

std::string FormatEventMoment(const EventMoment& moment) {
  std::string out = FormatMoment(Moment{moment.seconds, 0});
  out.resize(out.size() - 3);  // the ".000" of the milliseconds, but its point
  char digits[kMicrosecondDigits];
  int rest = moment.microseconds;
  // Filled from the last digit back, so that leading zeros appear: 1234 us is written "001234".
  for (std::size_t i = kMicrosecondDigits; i-- > 0;) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  out.append(digits, kMicrosecondDigits);
  return out;
}

EventMoment ConvertEventMoment(const EventMoment& moment, const TimeScale& from,
                               const TimeScale& to) {
  return EventMoment{ConvertSeconds(moment.seconds, from, to), moment.microseconds};
}

EventMoment ShiftEventMoment(const EventMoment& moment, std::int64_t offset_ms) {
  // Rounding down keeps the remainder from 0 to 999 ms even for a negative offset, so only an
  // upward carry can arise. Shifting 10.7 s by -1500 ms splits the offset into -2 s and 500000 us,
  // giving 8 s and 1200000 us, which carries to 9.2 s.
  const std::int64_t offset_seconds = FloorDiv(offset_ms, 1000);
  const std::int64_t rest_us = (offset_ms - offset_seconds * 1000) * 1000;
  std::int64_t microseconds = moment.microseconds + rest_us;
  std::int64_t seconds = moment.seconds + offset_seconds;
  // Both parts are below a million, so one carry is enough.
  if (microseconds >= kMicrosecondsPerSecond) {
    microseconds -= kMicrosecondsPerSecond;
    ++seconds;
  }
  return EventMoment{seconds, static_cast<int>(microseconds)};
}

}  // namespace epochsieve
