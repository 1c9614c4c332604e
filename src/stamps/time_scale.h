#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace epochsieve {

struct Moment;

/// A clock's time scale: GPS time or UTC, read by a clock that runs a fixed
/// number of seconds ahead of it. UTC itself is {kUtc, 0}; a camera clock on
/// UTC+09:00 is {kUtc, 32400}; a clock 14 s behind GPS time is {kGpst, -14}.
///
/// Every count of seconds below is whole seconds since 1970-01-01 00:00:00 on
/// the proleptic Gregorian calendar, as StampValue and Moment count them: a
/// clock's reading as the calendar writes it, without leap seconds.
struct TimeScale {
  enum class Base : std::uint8_t { kGpst, kUtc };

  Base base = Base::kGpst;
  /// What the clock reads minus what its base reads, in seconds.
  std::int32_t offset_seconds = 0;

  friend bool operator==(const TimeScale&, const TimeScale&) = default;
};

inline constexpr TimeScale kGpsTime{TimeScale::Base::kGpst, 0};
inline constexpr TimeScale kUtcTime{TimeScale::Base::kUtc, 0};
/// Japan Standard Time, UTC + 9 h.
inline constexpr TimeScale kJapanTime{TimeScale::Base::kUtc, 9 * 3600};

/// The largest clock offset ReadTimeScale accepts: 14 hours, the widest a
/// civil time zone lies from UTC.
inline constexpr std::int32_t kMaxClockOffsetSeconds = 14 * 3600;

/// Reads a stamp list's scale as the command line names it: "gpst", "utc",
/// or "utc+HH:MM" / "utc-HH:MM" for a clock on local time (two digits each,
/// minutes below 60, at most 14:00; "utc+00:00" is UTC), in any letter case.
/// Empty for any other text.
std::optional<TimeScale> ReadTimeScale(std::string_view text);

/// The scale written for people: "GPST", "UTC", "UTC+09:00", "UTC-03:30";
/// an offset that is no whole number of minutes adds its seconds
/// ("GPST-00:00:14").
std::string FormatTimeScale(const TimeScale& scale);

/// The time scale a solution log's header names.
enum class LogScale : std::uint8_t { kGpst, kUtc, kJst };

/// Reads the header's name of a log's scale: "GPST", "UTC" or "JST", in
/// capitals as the log writes them. Empty for any other text.
std::optional<LogScale> ReadLogScale(std::string_view name);

/// "GPST", "UTC" or "JST".
std::string_view LogScaleName(LogScale scale);

/// kGpsTime, kUtcTime or kJapanTime.
TimeScale TimeScaleOf(LogScale scale);

/// The whole seconds GPS time runs ahead of UTC at the UTC instant
/// `utc_seconds`: 0 before 1981-07-01, then one more from each of the
/// changes up to 2017-01-01, from which on it is 18. A change counts from the
/// first second of its day: 2016-12-31 23:59:59 has 17, 2017-01-01 00:00:00
/// has 18.
int GpsUtcLeapSeconds(std::int64_t utc_seconds);

/// The same instant on another scale: the clock's offset is taken off, the
/// base changed, and the other clock's offset added.
///
/// UTC to GPS time adds GpsUtcLeapSeconds of the UTC instant. GPS time to UTC
/// subtracts the count that is in force at the UTC instant it gives. That
/// instant is unique for every GPS second but those of a leap second itself
/// (which UTC writes 23:59:60, and a stamp reading 23:59:60 reads as the next
/// day's 00:00:00): GPS 2017-01-01 00:00:17 is written as UTC 2017-01-01
/// 00:00:00, the count before the change being subtracted, and so is GPS
/// 00:00:18. Thus UTC to GPS time and back gives every UTC second back, and
/// GPS time to UTC and back gives every GPS second back except a leap second,
/// which comes back one second later.
///
/// Every shift is whole seconds, so any part of a second goes through as it
/// is; results beyond the int64 range stop at its ends.
std::int64_t ConvertSeconds(std::int64_t seconds, const TimeScale& from, const TimeScale& to);

/// ConvertSeconds of a clock's reading whose seconds field is 60, which
/// `seconds` counts as the next minute's 0, as the calendar does. On a clock
/// on UTC such a reading is the leap second, the last second before GPS time
/// runs one more second ahead, so it is moved as the second before it is,
/// and one second added: UTC 2016-12-31 23:59:60 is GPS 2017-01-01
/// 00:00:17, and the second after it, UTC 2017-01-01 00:00:00, GPS
/// 00:00:18. Where no leap second falls, and from a clock on GPS time, this
/// is ConvertSeconds.
std::int64_t ConvertSixtiethSecond(std::int64_t seconds, const TimeScale& from,
                                   const TimeScale& to);

/// `moment` on `from` as a moment on `to`: ConvertSeconds of its whole
/// seconds, the milliseconds unchanged.
Moment ConvertMoment(const Moment& moment, const TimeScale& from, const TimeScale& to);

/// How a listed stamp, or an event, is moved before it is compared: from the
/// scale its clock reads onto the scale of the log, then by an offset (a
/// camera's delay, say) on top. The default moves nothing.
struct StampShift {
  /// The scale of the listed stamps (for events, that of a time that names
  /// none: an event whose file names its scale is moved from that one), and
  /// that of the log.
  TimeScale from = kGpsTime;
  TimeScale to = kGpsTime;
  /// Milliseconds added after the change of scale.
  std::int64_t offset_ms = 0;

  friend bool operator==(const StampShift&, const StampShift&) = default;
};

}  // namespace epochsieve
