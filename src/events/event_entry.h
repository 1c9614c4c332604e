#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "geodesy/wgs84.h"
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

/// The offset from the antenna's phase centre to the camera's sensor, in
/// millimetres as a drone's timestamp file gives it (its N, E and V fields):
/// north, east, and down, positive when the camera is below the antenna. The
/// camera is at the antenna + N/1000 m north + E/1000 m east - V/1000 m up.
struct AntennaOffset {
  double north_mm = 0.0;
  double east_mm = 0.0;
  double down_mm = 0.0;

  friend bool operator==(const AntennaOffset&, const AntennaOffset&) = default;
};

/// Standard deviations in metres.
struct PositionDeviations {
  double north = 0.0;
  double east = 0.0;
  double up = 0.0;

  friend bool operator==(const PositionDeviations&, const PositionDeviations&) = default;
};

/// The status of a drone's real-time position that is fixed.
inline constexpr int kFixedStatus = 50;

/// The position a drone found for its camera in real time, as its timestamp
/// file gives it.
struct RealTimePosition {
  /// Latitude, longitude (degrees) and height above the ellipsoid (metres).
  Geodetic position;
  /// Its standard deviations, in the file's order: north, east, up; empty
  /// when the line does not give all three.
  std::optional<PositionDeviations> deviations;
  /// Its status: kFixedStatus (50) fixed, 16 single, 32 to 49 float, 0 none;
  /// empty when the line gives none.
  std::optional<int> status;
};

/// One event of an event file.
struct EventEntry {
  EventMoment moment;
  /// The scale `moment` is on: GPS time for a drone's timestamp file, the
  /// header's system for a receiver's observation file, UTC or a zone for a
  /// table's time with `Z` or `+HH:MM`, GPS time for a table's GPS week and
  /// its seconds. Empty for a time that names none,
  /// which is on the scale of the list (--time-scale, or the log's own).
  std::optional<TimeScale> scale;
  /// True when the time's seconds read 60 (a table's 23:59:60), which
  /// `moment` counts as the next minute's 0: on a clock on UTC, the leap
  /// second, moved as ConvertSixtiethSecond moves it.
  bool is_sixtieth_second = false;
  /// The photo index of a timestamp file, the event's number in an
  /// observation file, the label column of a table; empty for none.
  std::string label;
  /// The antenna-to-camera offset, where the file gives it.
  std::optional<AntennaOffset> offset;
  /// The drone's own real-time camera position, where the file gives it.
  std::optional<RealTimePosition> real_time;
  /// The line of the file it was read from, from 1.
  std::uint64_t line = 0;
};

/// A line that should hold an event but cannot be read: a warning.
struct UnreadableEvent {
  std::uint64_t line = 0;
  /// Why, in lower case without a final period ("the seconds of the week
  /// '38x' are no number"); it may quote the line's own text, so quote it
  /// for a message.
  std::string reason;
  /// The label the event would have had, where that much of the line reads
  /// (the photo index of a timestamp line of zeros); else empty.
  std::string label;

  friend bool operator==(const UnreadableEvent&, const UnreadableEvent&) = default;
};

/// A line that holds no event and is no fault: blank, a comment, a header,
/// a record of something else.
struct NoEvent {
  friend bool operator==(const NoEvent&, const NoEvent&) = default;
};

/// What a reader makes of one line.
using EventLine = std::variant<NoEvent, EventEntry, UnreadableEvent>;

}  // namespace epochsieve
