#include "filter/event_moment.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

constexpr std::size_t kNanosecondDigits = 9;

// Half nanoseconds of decimals written after a point: the first nine
// digits, doubled, plus one when a later digit is not a zero.
std::int64_t TicksOfDecimals(std::string_view digits) {
  std::int64_t nanoseconds = 0;
  bool is_past = false;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i < kNanosecondDigits) {
      nanoseconds = nanoseconds * 10 + (digits[i] - '0');
    } else if (digits[i] != '0') {
      is_past = true;
    }
  }
  for (std::size_t i = digits.size(); i < kNanosecondDigits; ++i)
    nanoseconds *= 10;
  return 2 * nanoseconds + (is_past ? 1 : 0);
}

// A week group's week token and seconds token, which ReadGpsWeekTime has
// read: digits, and the seconds optionally a point and digits.
std::optional<FineMoment> WeekMoment(std::string_view week, std::string_view seconds) {
  std::int64_t week_number = 0;
  for (const char c : week) {
    if (!IsDigit(c)) return std::nullopt;
    week_number = week_number * 10 + (c - '0');
  }
  std::size_t i = 0;
  std::int64_t whole = 0;
  for (; i < seconds.size() && IsDigit(seconds[i]); ++i)
    whole = whole * 10 + (seconds[i] - '0');
  if (i == 0 || i > 7) return std::nullopt;
  std::int64_t ticks = 0;
  if (i < seconds.size()) {
    if (seconds[i] != '.') return std::nullopt;
    const std::string_view digits = seconds.substr(i + 1);
    for (const char c : digits) {
      if (!IsDigit(c)) return std::nullopt;
    }
    ticks = TicksOfDecimals(digits);
  }
  return FineMoment{GpsWeekSeconds(week_number, whole), ticks};
}

// The whole seconds plus the exact value of a float fraction.
std::optional<FineMoment> FractionMoment(std::int64_t seconds, float fraction) {
  constexpr double kLargest = 2147483648.0;  // 2^31
  const double value = static_cast<double>(fraction);
  if (!std::isfinite(value) || std::fabs(value) >= kLargest) return std::nullopt;
  // Both exact: the whole part of a float below 2^31, and the rest, which has
  // no more significant bits than the float.
  const double whole = std::floor(value);
  const double rest = value - whole;
  FineMoment moment{SaturatingAdd(seconds, static_cast<std::int64_t>(whole)), 0};
  if (rest == 0.0) return moment;
  // rest = m 2^-shift with m below 2^24, so rest x 10^9 = m 10^9 2^-shift,
  // and m 10^9 lies below 2^54.
  int exponent = 0;
  const double mantissa = std::frexp(rest, &exponent);  // rest = mantissa 2^exponent
  const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 24));
  const int shift = 24 - exponent;
  const std::uint64_t scaled = m * 1'000'000'000u;
  std::uint64_t nanoseconds = 0;
  bool is_past = true;
  if (shift < 64) {
    nanoseconds = scaled >> shift;
    is_past = (scaled & ((std::uint64_t{1} << shift) - 1)) != 0;
  }
  moment.ticks = 2 * static_cast<std::int64_t>(nanoseconds) + (is_past ? 1 : 0);
  return moment;
}

}  // namespace

std::optional<FineMoment> FineMomentOf(const Group& group) {
  if (group.is_week) return WeekMoment(group.date, group.time);
  // The stamp is the date, one space and the time, as one text.
  char joined[64];
  std::string long_joined;
  std::string_view stamp;
  const std::size_t size = group.date.size() + 1 + group.time.size();
  if (size <= sizeof joined) {
    std::memcpy(joined, group.date.data(), group.date.size());
    joined[group.date.size()] = ' ';
    std::memcpy(joined + group.date.size() + 1, group.time.data(), group.time.size());
    stamp = std::string_view(joined, size);
  } else {
    long_joined.append(group.date).append(" ").append(group.time);
    stamp = long_joined;
  }
  if (const auto moment = DecimalMoment(stamp, group.stamp)) {
    return FineMoment{moment->seconds, std::int64_t{moment->milliseconds} * kTicksPerMillisecond};
  }
  return FractionMoment(group.stamp.seconds, group.stamp.fraction);
}

}  // namespace epochsieve
