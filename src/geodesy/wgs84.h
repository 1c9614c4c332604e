#pragma once

#include <optional>
#include <string_view>

namespace epochsieve {

/// The WGS84 ellipsoid: semi-major axis in metres and flattening.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 1.0 / 298.257223563;

/// A geodetic position on WGS84: latitude and longitude in degrees, height
/// above the ellipsoid in metres.
struct Geodetic {
  double latitude = 0.0;
  double longitude = 0.0;
  double height = 0.0;
};

/// Earth-centred, earth-fixed coordinates in metres.
struct Ecef {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

/// Metres east, north and up in the local frame of a position: its east, its
/// north and the normal of the ellipsoid through it.
struct Enu {
  double east = 0.0;
  double north = 0.0;
  double up = 0.0;
};

Ecef EcefFromGeodetic(const Geodetic& position);

/// The geodetic position of ECEF coordinates, in closed form, accurate to
/// rounding everywhere outside a few kilometres of the centre: latitude
/// -90 to 90, longitude -180 to 180 (0 on the axis), the height above or
/// below the ellipsoid.
Geodetic GeodeticFromEcef(const Ecef& position);

/// The ECEF vector of a local east/north/up vector at `origin`.
Ecef EcefFromEnu(const Geodetic& origin, const Enu& vector);

/// The rover's position from its baseline, the rover minus the base in
/// east/north/up at the base's latitude and longitude, and the base.
Geodetic GeodeticFromBaseline(const Geodetic& base, const Enu& baseline);

/// The radii of curvature at a latitude in degrees, in metres: of the
/// meridian (M) and of the prime vertical (N).
double MeridianRadius(double latitude);
double PrimeVerticalRadius(double latitude);

/// `position` moved by `offset` metres through the radii of curvature at
/// its latitude: the latitude by north / (M + h), the longitude by
/// east / ((N + h) cos latitude), the height by up. A first-order step: it
/// misses the exact one by about the square of the offset times the tangent
/// of the latitude over the earth's radius, micrometres for an offset of a
/// metre or two up to 85 degrees of latitude, a millimetre at 89.99 degrees.
/// The longitude is kept in -180 to 180 and a latitude past a pole is taken
/// over it; at a pole itself an east offset has no direction and moves
/// nothing.
Geodetic OffsetGeodetic(const Geodetic& position, const Enu& offset);

/// A baseline moved by `offset`, taken in the base's frame like the baseline.
Enu OffsetBaseline(const Enu& baseline, const Enu& offset);

/// ECEF coordinates moved by `offset`, taken in the local frame at their own
/// geodetic position.
Ecef OffsetEcef(const Ecef& position, const Enu& offset);

/// The offset from `from` to `to` as OffsetGeodetic takes it (at `from`'s
/// latitude and height, the longitude difference taken the short way round):
/// east and north metres for distances of a few kilometres at most.
Enu GeodeticOffset(const Geodetic& from, const Geodetic& to);

}  // namespace epochsieve
