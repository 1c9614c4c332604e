#pragma once

// The proleptic Gregorian calendar, for writing moments as stamps in the
// generated inputs of the tests and the benchmarks. It is kept apart from the
// tool's own date arithmetic on purpose, and counts another way: the tool
// computes a date's day number in closed form, this counts days year by year
// and month by month from 1970, after whole cycles of 400 years. The day
// numbers it is checked against below come from `date -u -d DATE +%s`.

#include <cstdint>

namespace epochsieve::calendar {

/// a / b rounded towards minus infinity (b > 0).
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

constexpr bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::int64_t DaysInYear(std::int64_t year) {
  return IsLeapYear(year) ? 366 : 365;
}

/// The number of days of a month (1 to 12).
constexpr int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

/// 400 years hold 97 leap days, and the leap years repeat after them.
inline constexpr std::int64_t kDaysIn400Years = 400 * 365 + 97;

/// Days from 1970-01-01 to a date (month 1 to 12, day 1 to 31); negative
/// before it.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  const std::int64_t cycles = FloorDiv(year - 1970, 400);
  std::int64_t days = cycles * kDaysIn400Years;
  const std::int64_t year_in_cycle = year - cycles * 400;  // 1970 to 2369
  for (std::int64_t y = 1970; y < year_in_cycle; ++y)
    days += DaysInYear(y);
  for (int m = 1; m < month; ++m)
    days += DaysInMonth(year_in_cycle, m);
  return days + day - 1;
}

struct DateTime {
  std::int64_t year;
  int month, day, hour, minute, second;
};

/// The date and time of a count of seconds since 1970-01-01 00:00:00.
constexpr DateTime CivilFromSeconds(std::int64_t seconds) {
  const std::int64_t all_days = FloorDiv(seconds, 86400);
  const std::int64_t in_day = seconds - all_days * 86400;
  const std::int64_t cycles = FloorDiv(all_days, kDaysIn400Years);
  std::int64_t days = all_days - cycles * kDaysIn400Years;  // 0 to 146096
  DateTime t{};
  t.year = 1970;
  while (days >= DaysInYear(t.year)) {
    days -= DaysInYear(t.year);
    ++t.year;
  }
  t.month = 1;
  while (days >= DaysInMonth(t.year, t.month)) {
    days -= DaysInMonth(t.year, t.month);
    ++t.month;
  }
  t.day = static_cast<int>(days) + 1;
  t.year += cycles * 400;
  t.hour = static_cast<int>(in_day / 3600);
  t.minute = static_cast<int>(in_day / 60 % 60);
  t.second = static_cast<int>(in_day % 60);
  return t;
}

constexpr bool IsDateTime(const DateTime& t, std::int64_t year, int month, int day, int hour,
                          int minute, int second) {
  return t.year == year && t.month == month && t.day == day && t.hour == hour &&
         t.minute == minute && t.second == second;
}

// Day numbers from `date -u -d DATE +%s` / 86400: 2021-03-14 is day 18700
// (1615680000 s), and so on.
static_assert(FloorDiv(-1, 86400) == -1 && FloorDiv(-86400, 86400) == -1 &&
              FloorDiv(-86401, 86400) == -2 && FloorDiv(86399, 86400) == 0);
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1969, 12, 31) == -1);
static_assert(DaysFromCivil(2021, 3, 14) == 18700);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(DaysFromCivil(2000, 2, 29) == 11016);
static_assert(DaysFromCivil(1900, 3, 1) == -25508);
static_assert(DaysFromCivil(1960, 2, 29) == -3594);
static_assert(DaysFromCivil(2024, 12, 31) == 20088);
static_assert(DaysFromCivil(2100, 2, 28) == 47540 && DaysFromCivil(2100, 3, 1) == 47541);
static_assert(DaysFromCivil(2400, 2, 29) == 157113 && DaysFromCivil(2400, 12, 31) == 157419);
static_assert(DaysInMonth(2000, 2) == 29 && DaysInMonth(1900, 2) == 28 &&
              DaysInMonth(2024, 2) == 29 && DaysInMonth(2021, 12) == 31);
static_assert(IsDateTime(CivilFromSeconds(1615709730), 2021, 3, 14, 8, 15, 30));
static_assert(IsDateTime(CivilFromSeconds(-1), 1969, 12, 31, 23, 59, 59));
static_assert(IsDateTime(CivilFromSeconds(4107542399), 2100, 2, 28, 23, 59, 59));
static_assert(IsDateTime(CivilFromSeconds(std::int64_t{157113} * 86400), 2400, 2, 29, 0, 0, 0));
static_assert(IsDateTime(CivilFromSeconds(-3594 * 86400 + 3661), 1960, 2, 29, 1, 1, 1));

}  // namespace epochsieve::calendar
