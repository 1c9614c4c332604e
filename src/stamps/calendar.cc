// Civil calendar arithmetic on day counts, after the well-known algorithms
// that split the calendar into 400-year eras of 146097 days, with years
// starting on 1 March so that the leap day falls at the end of a year.

#include "stamps/calendar.h"

namespace epochsieve {

namespace {

constexpr std::int64_t kEpochShift = kDaysFromYearZeroToEpoch;

}  // namespace

CivilTime CivilFromSeconds(std::int64_t seconds) {
  // Split without forming days * 86400, which need not fit near the ends of
  // the int64 range.
  std::int64_t days = seconds / 86400;
  std::int64_t second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }

  // |days| < 2^47, so the shift cannot overflow.
  const std::int64_t shifted_days = days + kEpochShift;
  const std::int64_t era = FloorDiv(shifted_days, kDaysPerCalendarEra);
  const std::int64_t day_of_era = shifted_days - era * kDaysPerCalendarEra;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);

  CivilTime time;
  time.year = era * 400 + year_of_era + (month <= 2);
  time.month = month;
  time.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  time.hour = static_cast<int>(second_of_day / 3600);
  time.minute = static_cast<int>(second_of_day / 60 % 60);
  time.second = static_cast<int>(second_of_day % 60);
  return time;
}

}  // namespace epochsieve
