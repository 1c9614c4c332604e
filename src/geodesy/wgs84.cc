// Positions on the WGS84 ellipsoid: geodetic and earth-centred coordinates,
// local east/north/up frames, and small offsets through the radii of
// curvature.
//
// The angles of the interface are degrees. Sines and cosines of degrees are
// reduced to [-45, 45] degrees exactly first, so that the multiples of 90
// (the equator, the poles, the date line) give exact zeros and ones.

#include "geodesy/wgs84.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace epochsieve {

namespace {

constexpr double kE2 = kWgs84F * (2.0 - kWgs84F);  // first eccentricity squared
constexpr double kE4 = kE2 * kE2;
constexpr double kOneMinusE2 = 1.0 - kE2;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

struct SinCos {
  double sin;
  double cos;
};

SinCos SinCosDegrees(double degrees) {
  int quadrant = 0;
  const double reduced = std::remquo(degrees, 90.0, &quadrant) * kRadiansPerDegree;
  const double s = std::sin(reduced);
  const double c = std::cos(reduced);
  // The low bits of the quotient are those of its two's complement.
  switch (static_cast<unsigned>(quadrant) & 3u) {
  case 0:
    return {s, c};
  case 1:
    return {c, -s};
  case 2:
    return {-s, -c};
  default:
    return {-c, s};
  }
}

double Atan2Degrees(double y, double x) {
  return std::atan2(y, x) * kDegreesPerRadian;
}

// The longitude in [-180, 180].
double WrapLongitude(double longitude) {
  if (longitude >= -180.0 && longitude <= 180.0) return longitude;
  return std::remainder(longitude, 360.0);
}

}  // namespace

Ecef EcefFromGeodetic(const Geodetic& position) {
  const SinCos phi = SinCosDegrees(position.latitude);
  const SinCos lambda = SinCosDegrees(position.longitude);
  const double n = kWgs84A / std::sqrt(1.0 - kE2 * phi.sin * phi.sin);
  const double r = (n + position.height) * phi.cos;
  return Ecef{r * lambda.cos, r * lambda.sin, (n * kOneMinusE2 + position.height) * phi.sin};
}

namespace {

// Where a point lies against the ellipsoid: the sine and cosine of its
// latitude and its height above the ellipsoid.
struct MeridianPlace {
  double sin_phi;
  double cos_phi;
  double height;
};

// Vermeille's closed form, with p and q the squares of the distances to the
// axis and to the equatorial plane in units of a (q scaled by 1 - e^2) and
// r = (p + q - e^4) / 6: k is the ratio of the distances from the point to
// the axis and from its foot on the ellipsoid to the axis, taken from the
// one real positive root of a quartic in the distance to the ellipsoid. The
// terms are arranged so that none loses digits to a cancellation, near the
// poles and the equator included.
MeridianPlace VermeillePlace(double distance_to_axis, double z, double p, double q, double r) {
  // s = e^4 p q / (4 r^3) and t, the cube root of 1 + s + sqrt(s (2 + s)),
  // are carried multiplied by r^3 and r, so that r = 0 divides nothing.
  const double s_r3 = kE4 * p * q / 4.0;
  const double r2 = r * r;
  const double r3 = r * r2;
  const double discriminant = s_r3 * (s_r3 + 2.0 * r3);
  double u = r;
  if (discriminant >= 0.0) {
    // The root of the larger magnitude; the other gives the same u.
    double t3 = s_r3 + r3;
    t3 += t3 < 0.0 ? -std::sqrt(discriminant) : std::sqrt(discriminant);
    const double t = std::cbrt(t3);
    u += t + (t != 0.0 ? r2 / t : 0.0);
  } else {
    // Inside the evolute, close to the centre: three real roots, of which
    // this one is the positive.
    const double angle = std::atan2(std::sqrt(-discriminant), -(s_r3 + r3));
    u += 2.0 * r * std::cos(angle / 3.0);
  }
  const double v = std::sqrt(u * u + kE4 * q);
  const double u_plus_v = u < 0.0 ? kE4 * q / (v - u) : u + v;
  const double w = std::max(0.0, kE2 * (u_plus_v - q) / (2.0 * v));
  const double k = u_plus_v / (std::sqrt(u_plus_v + w * w) + w);
  const double d = k * distance_to_axis / (k + kE2);
  const double along_z = z / k;
  const double along_axis = distance_to_axis / (k + kE2);
  const double scale = std::hypot(along_z, along_axis);
  return {along_z / scale, along_axis / scale, (1.0 - kOneMinusE2 / k) * std::hypot(d, z)};
}

// On the equatorial plane within e^2 a of the axis, where the general form
// gives 0 / 0: its limit.
MeridianPlace EquatorialPlace(double z, double p) {
  const double along_z = std::sqrt((kE4 - p) / kOneMinusE2);
  const double along_axis = std::sqrt(p);
  const double scale = std::hypot(along_z, along_axis);
  return {std::signbit(z) ? -along_z / scale : along_z / scale, along_axis / scale,
          -kWgs84A * kOneMinusE2 * scale / kE2};
}

}  // namespace

Geodetic GeodeticFromEcef(const Ecef& position) {
  const double distance_to_axis = std::hypot(position.x, position.y);
  const double z = position.z;
  const double p = (distance_to_axis / kWgs84A) * (distance_to_axis / kWgs84A);
  const double q = kOneMinusE2 * (z / kWgs84A) * (z / kWgs84A);
  const double r = (p + q - kE4) / 6.0;
  const MeridianPlace place = kE4 * q != 0.0 || r > 0.0
                                  ? VermeillePlace(distance_to_axis, z, p, q, r)
                                  : EquatorialPlace(z, p);
  Geodetic result;
  result.latitude = Atan2Degrees(place.sin_phi, place.cos_phi);
  result.longitude = distance_to_axis != 0.0 ? Atan2Degrees(position.y, position.x) : 0.0;
  result.height = place.height;
  return result;
}

Ecef EcefFromEnu(const Geodetic& origin, const Enu& vector) {
  const SinCos phi = SinCosDegrees(origin.latitude);
  const SinCos lambda = SinCosDegrees(origin.longitude);
  // The local up is (cos phi cos lambda, cos phi sin lambda, sin phi), east
  // (-sin lambda, cos lambda, 0), north the cross product of the two.
  const double toward_axis = -phi.sin * vector.north + phi.cos * vector.up;
  return Ecef{-lambda.sin * vector.east + lambda.cos * toward_axis,
              lambda.cos * vector.east + lambda.sin * toward_axis,
              phi.cos * vector.north + phi.sin * vector.up};
}

Geodetic GeodeticFromBaseline(const Geodetic& base, const Enu& baseline) {
  const Ecef origin = EcefFromGeodetic(base);
  const Ecef delta = EcefFromEnu(base, baseline);
  return GeodeticFromEcef(Ecef{origin.x + delta.x, origin.y + delta.y, origin.z + delta.z});
}

double MeridianRadius(double latitude) {
  const double s = SinCosDegrees(latitude).sin;
  const double w2 = 1.0 - kE2 * s * s;
  return kWgs84A * kOneMinusE2 / (w2 * std::sqrt(w2));
}

double PrimeVerticalRadius(double latitude) {
  const double s = SinCosDegrees(latitude).sin;
  return kWgs84A / std::sqrt(1.0 - kE2 * s * s);
}

Geodetic OffsetGeodetic(const Geodetic& position, const Enu& offset) {
  const SinCos phi = SinCosDegrees(position.latitude);
  const double w2 = 1.0 - kE2 * phi.sin * phi.sin;
  const double n = kWgs84A / std::sqrt(w2);
  const double m = n * kOneMinusE2 / w2;
  Geodetic moved = position;
  moved.latitude += offset.north / (m + position.height) * kDegreesPerRadian;
  if (phi.cos != 0.0)
    moved.longitude += offset.east / ((n + position.height) * phi.cos) * kDegreesPerRadian;
  moved.height += offset.up;
  if (moved.latitude > 90.0) {
    moved.latitude = 180.0 - moved.latitude;
    moved.longitude += 180.0;
  } else if (moved.latitude < -90.0) {
    moved.latitude = -180.0 - moved.latitude;
    moved.longitude += 180.0;
  }
  moved.longitude = WrapLongitude(moved.longitude);
  return moved;
}

Enu OffsetBaseline(const Enu& baseline, const Enu& offset) {
  return Enu{baseline.east + offset.east, baseline.north + offset.north, baseline.up + offset.up};
}

Ecef OffsetEcef(const Ecef& position, const Enu& offset) {
  const Ecef delta = EcefFromEnu(GeodeticFromEcef(position), offset);
  return Ecef{position.x + delta.x, position.y + delta.y, position.z + delta.z};
}

Enu GeodeticOffset(const Geodetic& from, const Geodetic& to) {
  const SinCos phi = SinCosDegrees(from.latitude);
  const double w2 = 1.0 - kE2 * phi.sin * phi.sin;
  const double n = kWgs84A / std::sqrt(w2);
  const double m = n * kOneMinusE2 / w2;
  const double longitude_difference = WrapLongitude(to.longitude - from.longitude);
  Enu offset;
  offset.east = longitude_difference * kRadiansPerDegree * (n + from.height) * phi.cos;
  offset.north = (to.latitude - from.latitude) * kRadiansPerDegree * (m + from.height);
  offset.up = to.height - from.height;
  return offset;
}

}  // namespace epochsieve
