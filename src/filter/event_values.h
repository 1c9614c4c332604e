#pragma once

// What the record of an event holds that the record of a stamp does not: the
// camera's position, where the event gives the offset from the antenna to
// the camera, its moment to the microsecond, and the position it writes in
// degrees for the check against the drone's own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"
#include "filter/log_values.h"
#include "geodesy/wgs84.h"

namespace epochsieve {

/// The camera's coordinates, in the log's own form, from the antenna's
/// (see CameraPosition): degrees (and degrees, minutes and seconds, as
/// angles in degrees) through the radii of curvature, a baseline in the
/// base's frame, ECEF rotated at the antenna's position. A log whose header
/// names no coordinates is taken as latitude, longitude and height.
LogCoordinates CameraCoordinates(const LogValues& log, const LogCoordinates& antenna,
                                 const AntennaOffset& offset);

/// RecordValues of a group's `tokens` for an event. With an offset, the
/// position is the camera's, applied before the values are rounded: with
/// IsConverting at full precision before the conversion; otherwise each
/// coordinate token is written with its own decimals (a degrees, minutes and
/// seconds angle with the decimals of its seconds, in DmsLayoutOf its
/// tokens). Coordinates that cannot be read as a position (a latitude beyond
/// 90 degrees, a token that is no plain decimal) stay as they stand.
std::optional<std::vector<std::string>> EventRecordValues(const LogValues& log,
                                                          std::span<const std::string_view> tokens,
                                                          const AntennaOffset* offset);

/// InterpolatedValues for an event. With an offset, the interpolated position
/// is the camera's, applied before the values are rounded: with IsConverting
/// at full precision before the conversion; otherwise the coordinates are
/// interpolated as InterpolatedCoordinates does and each written with the
/// decimals the interpolation of its two tokens writes (the more of the
/// two), a degrees, minutes and seconds angle in DmsLayoutOf the two.
std::optional<std::vector<std::string>> EventInterpolatedValues(
    const LogValues& log, std::span<const std::string_view> before,
    std::span<const std::string_view> after, double r, bool is_before_nearer,
    const AntennaOffset* offset);

/// The position a record's `values` give, in degrees: values 1 to 3 as
/// converted, or the log's coordinates as written, converted; empty when
/// they are no position.
std::optional<Geodetic> WrittenPosition(const LogValues& log, std::span<const std::string> values);

/// The moment written "WEEK SECONDS.ssssss", as FormatGpsWeek writes a GPS
/// week and its seconds, with six decimals.
std::string FormatGpsWeekEvent(const EventMoment& moment);

}  // namespace epochsieve
