#pragma once

#include <cstdint>
#include <limits>

namespace epochsieve {

/// Days in 400 years of the Gregorian calendar, and from 0000-03-01 to
/// 1970-01-01.
inline constexpr std::int64_t kDaysPerCalendarEra = 146097;
inline constexpr std::int64_t kDaysFromYearZeroToEpoch = 719468;

/// a + b, or the end of the int64 range that it would pass.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

/// a / b rounded toward minus infinity (b > 0).
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

/// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
/// (month 1 to 12, day 1 to 31; a day past the month's end counts on into the
/// next month). Exact for years of magnitude below 10^12.
// Inline: every stamp read goes through it.
inline std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerCalendarEra + day_of_era - kDaysFromYearZeroToEpoch;
}

/// A moment of the proleptic Gregorian calendar, every field in its range
/// (month 1 to 12, day 1 to the month's length, hour 0 to 23, minute and
/// second 0 to 59; no leap seconds).
struct CivilTime {
  std::int64_t year;
  int month;
  int day;
  int hour;
  int minute;
  int second;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

/// The calendar moment `seconds` after 1970-01-01 00:00:00; the inverse of
/// DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second.
/// Defined for every int64 count of seconds.
CivilTime CivilFromSeconds(std::int64_t seconds);

}  // namespace epochsieve
