#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stamps/moment.h"
#include "stamps/stamp.h"

namespace epochsieve {

/// 1980-01-06 00:00:00, the start of GPS week 0, in whole seconds as
/// StampValue counts them.
inline constexpr std::int64_t kGpsWeekEpochSeconds = 315964800;
inline constexpr std::int64_t kSecondsPerWeek = 604800;
/// The widest week token: four digits, weeks up to 9999 (the year 2171).
inline constexpr std::size_t kMaxWeekDigits = 4;

/// The calendar seconds of whole second `seconds_of_week` of GPS week `week`.
inline std::int64_t GpsWeekSeconds(std::int64_t week, std::int64_t seconds_of_week) {
  return kGpsWeekEpochSeconds + week * kSecondsPerWeek + seconds_of_week;
}

/// The time of a line that gives it as a GPS week and the seconds of it.
struct GpsWeekTime {
  /// Exact, to the millisecond: the digits past the third are cut, as a
  /// stamp's fraction is.
  Moment moment;
  /// What the comparison takes: the whole seconds, and the fraction as
  /// ReadStamp reads the fraction of a stamp written with the same digits
  /// (the point and up to three digits, through strtof); 0 without a point.
  StampValue value;
};

/// Reads a week token (one to kMaxWeekDigits digits) and a seconds-of-week
/// token (one to six digits, optionally a point and at least one digit,
/// below 604800): "1875" and "149097.000" are 1875 weeks and 149097 s after
/// the GPS week epoch. Empty for any other pair ("604800", "1.", ".5", "+1",
/// "1e3", " 1").
std::optional<GpsWeekTime> ReadGpsWeekTime(std::string_view week, std::string_view seconds);

/// The moment written "WEEK SECONDS.sss", the seconds of the week with three
/// decimals and no leading zeros ("1875 149097.000", "0 0.500"); the week
/// is negative before the epoch ("-1 604799.000").
std::string FormatGpsWeek(const Moment& moment);

}  // namespace epochsieve
