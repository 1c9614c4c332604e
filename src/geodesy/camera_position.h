#pragma once

// What a drone's timestamp file tells of its camera: where the camera is
// from the antenna, and where the drone found it in real time.

#include <optional>

#include "geodesy/wgs84.h"

namespace epochsieve {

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

}  // namespace epochsieve
