#pragma once

#include <cstdint>

namespace epochsieve {

/// a / b rounded toward minus infinity (b > 0).
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

/// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
/// (month 1 to 12, day 1 to 31; a day past the month's end counts on into the
/// next month). Exact for years of magnitude below 10^12.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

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
