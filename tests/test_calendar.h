#pragma once

// The proleptic Gregorian calendar, for writing moments as stamps in the
// generated inputs of the tests and the benchmarks. It is kept apart from the
// tool's own date arithmetic on purpose: the inputs must not be made by the
// code they check.

#include <cstdint>

namespace epochsieve::calendar {

/// a / b rounded towards minus infinity (b > 0).
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

/// Days from 1970-01-01 to a date (month 1 to 12, day 1 to 31); negative
/// before it.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  // Months counted from March, so that the leap day ends the year.
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct DateTime {
  std::int64_t year;
  int month, day, hour, minute, second;
};

/// The date and time of a count of seconds since 1970-01-01 00:00:00.
constexpr DateTime CivilFromSeconds(std::int64_t seconds) {
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t in_day = seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  DateTime t{};
  t.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  t.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  t.year = year_of_era + era * 400 + (t.month <= 2);
  t.hour = static_cast<int>(in_day / 3600);
  t.minute = static_cast<int>(in_day / 60 % 60);
  t.second = static_cast<int>(in_day % 60);
  return t;
}

/// The number of days of a month (1 to 12).
constexpr int DaysInMonth(std::int64_t year, int month) {
  const int next_month = month == 12 ? 1 : month + 1;
  return static_cast<int>(DaysFromCivil(month == 12 ? year + 1 : year, next_month, 1) -
                          DaysFromCivil(year, month, 1));
}

// Dates whose day numbers are known from elsewhere: 2021-03-14 is day 18700
// (1615680000 s, as `date -u -d 2021-03-14 +%s` says), 2000-03-01 is day 11017.
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1969, 12, 31) == -1);
static_assert(DaysFromCivil(2021, 3, 14) == 18700);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(DaysInMonth(2000, 2) == 29 && DaysInMonth(1900, 2) == 28 &&
              DaysInMonth(2024, 2) == 29 && DaysInMonth(2021, 12) == 31);
static_assert(CivilFromSeconds(1615709730).year == 2021 &&
              CivilFromSeconds(1615709730).month == 3 && CivilFromSeconds(1615709730).day == 14 &&
              CivilFromSeconds(1615709730).hour == 8 && CivilFromSeconds(1615709730).minute == 15 &&
              CivilFromSeconds(1615709730).second == 30);
static_assert(CivilFromSeconds(-1).year == 1969 && CivilFromSeconds(-1).month == 12 &&
              CivilFromSeconds(-1).day == 31 && CivilFromSeconds(-1).second == 59);

}  // namespace epochsieve::calendar
