#pragma once

#include <cstdint>
#include <string>

#include "stamps/moment.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// An instant in UTC as the formats write it: whole seconds as the calendar
/// counts them (see TimeScale), the microseconds after them, and how many
/// digits of the fraction are written.
struct UtcTime {
  std::int64_t seconds = 0;
  /// 0 to 999999.
  std::int32_t microseconds = 0;
  /// 3 for a time to the millisecond, 6 for one to the microsecond; the
  /// fraction is written with that many digits, those past them cut.
  int decimals = 3;

  friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

/// The UTC instant of `seconds` and `microseconds` (0 to 999999) on `scale`:
/// ConvertSeconds to kUtcTime, so GPS time to UTC subtracts the leap seconds
/// in force at the UTC instant it gives. An instant inside a leap second
/// (UTC 23:59:60) is written as the next day's 00:00:00, as ConvertSeconds
/// gives it: the formats' time types (EXIF, xsd:dateTime) hold no second 60.
/// `decimals` is 3 or 6; other values are taken as the nearer of those.
UtcTime UtcTimeOf(std::int64_t seconds, std::int32_t microseconds, const TimeScale& scale,
                  int decimals);

/// The UTC instant of a moment to the millisecond on `scale`, with three
/// decimals.
UtcTime UtcTimeOf(const Moment& moment, const TimeScale& scale);

/// Appends the time in ISO 8601 as RFC 3339 and xsd:dateTime write it,
/// "2021-03-14T08:14:54.197Z": the year in at least four digits (a '-'
/// before years below 0), the fraction with the time's decimals.
void AppendIsoUtc(std::string& out, const UtcTime& time);

/// Appends EXIF's GPSDateStamp, "2021:03:14".
void AppendExifDate(std::string& out, const UtcTime& time);

/// Appends exiftool's GPSTimeStamp, "08:14:54.197", the fraction with the
/// time's decimals.
void AppendExifTime(std::string& out, const UtcTime& time);

}  // namespace epochsieve
