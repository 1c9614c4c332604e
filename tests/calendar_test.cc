/*
 * Checks the conversion between calendar dates and day or second counts from 1970-01-01, in both
 * directions. One date table drives DaysFromCivil forwards and CivilFromSeconds backwards, so an
 * error in either shows against fixed numbers. Further cases cover the time of day and the ends of
 * the 64-bit range, and a sweep over four centuries checks the two functions against each other.
 */
#include "stamps/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace epochsieve {
namespace {

struct DateCase {
  std::int64_t year;
  int month;
  int day;
  std::int64_t days;
};

// Rows must be real dates, because the inverse test expects the same date back. Year 0 is a leap
// year here: from 0-01-01 to 0-03-01 is 719528 - 719468 = 60 days, 31 + 29.
const DateCase kDates[] = {
    {1970, 1, 1, 0},       {1969, 12, 31, -1},      {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
    {1900, 3, 1, -25508},  {2020, 2, 29, 18321},    {2021, 3, 1, 18687},  {1600, 2, 29, -135081},
    {1, 1, 1, -719162},    {9999, 12, 31, 2932896}, {0, 3, 1, -719468},   {0, 1, 1, -719528},
    {-1, 12, 31, -719529}, {-400, 3, 1, -865565},
};

TEST(DaysFromCivil, CountsDaysFromTheEpoch) {
  for (const DateCase& c : kDates) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DaysFromCivil, DayPastMonthEndCountsIntoNextMonth) {
  EXPECT_EQ(DaysFromCivil(2021, 2, 29), DaysFromCivil(2021, 3, 1));
  EXPECT_EQ(DaysFromCivil(2020, 2, 30), DaysFromCivil(2020, 3, 1));
}

TEST(CivilFromSeconds, InvertsTheDayCount) {
  for (const DateCase& c : kDates) {
    const CivilTime expected{c.year, c.month, c.day, 0, 0, 0};
    EXPECT_EQ(CivilFromSeconds(c.days * 86400), expected) << c.days;
  }
}

struct TimeCase {
  std::int64_t seconds;
  CivilTime time;
};

TEST(CivilFromSeconds, SplitsTimeOfDay) {
  // Negative seconds round down to the earlier day: -86401 is day -2 plus 86399 seconds, hence
  // 1969-12-30 23:59:59.
  const TimeCase cases[] = {
      {1450113902, {2015, 12, 14, 17, 25, 2}},
      {1483228808, {2017, 1, 1, 0, 0, 8}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {-86400, {1969, 12, 31, 0, 0, 0}},
      {-86401, {1969, 12, 30, 23, 59, 59}},
      {-62167219201, {-1, 12, 31, 23, 59, 59}},
      {253402300800, {10000, 1, 1, 0, 0, 0}},
      {std::numeric_limits<std::int64_t>::max(), {292277026596, 12, 4, 15, 30, 7}},
      {std::numeric_limits<std::int64_t>::min(), {-292277022657, 1, 27, 8, 29, 52}},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(CivilFromSeconds(c.seconds), c.time) << c.seconds;
  }
}

TEST(CivilFromSeconds, RoundTripsEveryDayOfFourCenturies) {
  // Every day from 1800-01-01 through 2200-12-31, and its successor.
  const std::int64_t first = DaysFromCivil(1800, 1, 1);
  const std::int64_t last = DaysFromCivil(2200, 12, 31);
  // Starts one day before the range, so that the successor check also holds for the first day.
  CivilTime previous = CivilFromSeconds((first - 1) * 86400);
  int leap_days = 0;
  for (std::int64_t days = first; days <= last; ++days) {
    // The last second of the day: before 1970, division that rounds towards zero would give the
    // wrong day.
    const CivilTime time = CivilFromSeconds(days * 86400 + 86399);
    // An assertion rather than an expectation, so one error ends the sweep instead of repeating
    // for thousands of days.
    ASSERT_EQ(DaysFromCivil(time.year, time.month, time.day), days);
    ASSERT_EQ(time.hour, 23);
    ASSERT_EQ(time.minute, 59);
    ASSERT_EQ(time.second, 59);
    // The successor of the previous day: the next day of the month, or the
    // first of the next month.
    const bool is_next_day =
        time.year == previous.year && time.month == previous.month && time.day == previous.day + 1;
    const bool is_next_month =
        time.day == 1 &&
        (time.month == previous.month + 1 ||
         (time.month == 1 && previous.month == 12 && time.year == previous.year + 1));
    ASSERT_TRUE(is_next_day || is_next_month) << days;
    ASSERT_LE(time.day, 31);
    leap_days += time.month == 2 && time.day == 29;
    previous = time;
  }
  // Leap years 1804 to 2196, without 1900 and 2100.
  EXPECT_EQ(leap_days, 97);
}

}  // namespace
}  // namespace epochsieve
