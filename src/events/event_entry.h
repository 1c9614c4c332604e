#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "geodesy/camera_position.h"
#include "stamps/event_time.h"
#include "stamps/time_scale.h"

namespace epochsieve {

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
