#pragma once

#include <optional>
#include <vector>

#include "events/event_entry.h"
#include "geodesy/median.h"
#include "geodesy/wgs84.h"

namespace epochsieve {

/// The antenna-to-camera offset in metres east, north and up: E/1000,
/// N/1000 and -V/1000.
Enu CameraOffset(const AntennaOffset& offset);

/// The camera's position from the antenna's, in each coordinate form of a
/// log. In degrees: through the WGS84 radii of curvature at the antenna's
/// latitude and height (OffsetGeodetic: the latitude by north / (M + h), the
/// longitude by east / ((N + h) cos latitude), the height by up); a log in
/// degrees, minutes and seconds takes this on its angles in degrees.
Geodetic CameraPosition(const Geodetic& antenna, const AntennaOffset& offset);
/// A baseline: the offset added in the base's east/north/up frame, as the
/// baseline itself is given (OffsetBaseline).
Enu CameraPosition(const Enu& antenna_baseline, const AntennaOffset& offset);
/// ECEF: the offset rotated from east/north/up at the antenna's own
/// position (OffsetEcef).
Ecef CameraPosition(const Ecef& antenna, const AntennaOffset& offset);

/// The horizontal distance in metres between two positions a few metres or
/// kilometres apart: the north and east metres from `from` to `to` through
/// the radii at `from` (GeodeticOffset), the height left out.
double HorizontalDistance(const Geodetic& from, const Geodetic& to);

}  // namespace epochsieve
