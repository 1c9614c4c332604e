#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stamps/time_scale.h"

namespace epochsieve {

inline constexpr int kMicrosecondsPerSecond = 1'000'000;

/// An event's moment to the microsecond: whole seconds since 1970-01-01
/// 00:00:00 on the proleptic Gregorian calendar, as StampValue and Moment
/// count them, and the microseconds after them. Drone timestamp files and
/// receivers give their events to the microsecond; 1 ms at 15 m/s is 1.5 cm.
struct EventMoment {
  std::int64_t seconds = 0;
  int microseconds = 0;  // 0 to 999999

  friend auto operator<=>(const EventMoment&, const EventMoment&) = default;
};

/// Reads seconds written as digits, optionally a point and at least one
/// digit ("21.4412288", "388123.456789", "30"), with at most
/// `max_whole_digits` digits before the point: the decimals rounded to the
/// nearest microsecond, a tie (a seventh decimal of 5 and nothing but zeros
/// after it) upwards, the carry into the seconds ("59.9999996" is 60 s).
/// Empty for any other text ("", ".5", "5.", "+5", "1e3", " 5").
std::optional<EventMoment> ReadDecimalSeconds(std::string_view text, std::size_t max_whole_digits);

/// The widest seconds-of-week token of ReadGpsWeekSeconds: seven digits, so
/// that seconds past the end of the week (604800 and more, from a writer that
/// has not yet turned the week) count on into the next weeks.
inline constexpr std::size_t kMaxSecondsOfWeekDigits = 7;

/// Reads a GPS week (one to four digits) and its seconds (ReadDecimalSeconds
/// with kMaxSecondsOfWeekDigits): 1980-01-06 00:00:00 + week x 604800 s +
/// seconds. "2310" "604800.5" is "2311" "0.5". Empty for any other tokens.
std::optional<EventMoment> ReadGpsWeekSeconds(std::string_view week, std::string_view seconds);

/// The moment written "YYYY/MM/DD HH:MM:SS.ssssss", as FormatMoment writes
/// the date and time, with six decimals.
std::string FormatEventMoment(const EventMoment& moment);

/// `moment` on `from` as a moment on `to`: ConvertSeconds of its whole
/// seconds, the microseconds unchanged.
EventMoment ConvertEventMoment(const EventMoment& moment, const TimeScale& from,
                               const TimeScale& to);

/// The moment `offset_ms` milliseconds after `moment` (before it, for a
/// negative offset), the carry into the seconds.
EventMoment ShiftEventMoment(const EventMoment& moment, std::int64_t offset_ms);

}  // namespace epochsieve
