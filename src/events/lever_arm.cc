// The antenna-to-camera offset of a drone's timestamp file applied to the
// antenna's position, and the distances of the check against the drone's
// own real-time positions.

#include "events/lever_arm.h"

#include <algorithm>
#include <cmath>

namespace epochsieve {

Enu CameraOffset(const AntennaOffset& offset) {
  return Enu{offset.east_mm / 1000.0, offset.north_mm / 1000.0, -offset.down_mm / 1000.0};
}

Geodetic CameraPosition(const Geodetic& antenna, const AntennaOffset& offset) {
  return OffsetGeodetic(antenna, CameraOffset(offset));
}

Enu CameraPosition(const Enu& antenna_baseline, const AntennaOffset& offset) {
  return OffsetBaseline(antenna_baseline, CameraOffset(offset));
}

Ecef CameraPosition(const Ecef& antenna, const AntennaOffset& offset) {
  return OffsetEcef(antenna, CameraOffset(offset));
}

double HorizontalDistance(const Geodetic& from, const Geodetic& to) {
  const Enu offset = GeodeticOffset(from, to);
  return std::hypot(offset.east, offset.north);
}

}  // namespace epochsieve
