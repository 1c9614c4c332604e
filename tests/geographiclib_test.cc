// The WGS84 conversions against GeographicLib, the field's reference
// library: positions everywhere, the poles and the date line included, at
// heights from -100 m to 10 km. The largest differences seen are printed.

#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "geodesy/wgs84.h"

namespace epochsieve {
namespace {

// At the earth's surface 1e-9 degrees of latitude are about 0.11 mm, a degree being some 111 km,
// so this limit and the 1e-4 m one below ask for about the same accuracy.
constexpr double kDegreeTolerance = 1e-9;
constexpr double kMetreTolerance = 1e-4;

const GeographicLib::Geocentric& Earth() {
  return GeographicLib::Geocentric::WGS84();
}

// The latitudes, longitudes and heights of the grid: a regular spread and
// the awkward places.
std::vector<Geodetic> Grid() {
  std::vector<double> latitudes = {-90.0, -89.9999999, -89.99,     -1e-9, 0.0,
                                   1e-9,  89.99,       89.9999999, 90.0};
  // Gives 60 latitudes, none of them 0 or a pole. Multiples of a half are exact in a double, so
  // the sum gathers no rounding error and the loop does reach 88.5.
  for (double latitude = -88.5; latitude <= 88.5; latitude += 3.0)
    latitudes.push_back(latitude);
  std::vector<double> longitudes = {-180.0, -179.9999999, 179.9999999, 180.0, -1e-9, 0.0, 1e-9};
  for (double longitude = -175.0; longitude <= 175.0; longitude += 10.0)
    longitudes.push_back(longitude);
  const double heights[] = {-100.0, -10.0, 0.0, 0.25, 150.0, 1575.6355, 5000.0, 8848.0, 10000.0};
  std::vector<Geodetic> grid;
  for (double latitude : latitudes) {
    for (double longitude : longitudes) {
      // Height varies fastest: 69 latitudes, 43 longitudes and 9 heights make 26703 positions
      // before the random ones. Tests that take every 7th or 37th entry still meet each height, as
      // neither step shares a factor with 9.
      for (double height : heights)
        grid.push_back({latitude, longitude, height});
    }
  }
  // And random positions in the whole range.
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> latitude(-90.0, 90.0);
  std::uniform_real_distribution<double> longitude(-180.0, 180.0);
  std::uniform_real_distribution<double> height(-100.0, 10000.0);
  // The seed is fixed, so a build draws the same positions on each run, and a braced list is
  // evaluated left to right, so the three draws keep their order. With these the grid has 126703
  // entries.
  for (int i = 0; i < 100000; ++i)
    grid.push_back({latitude(random), longitude(random), height(random)});
  return grid;
}

// The remainder brings the difference into -180 to 180 before the sign is dropped, so the date
// line is no jump: 180 and -180 differ by 0, and 179.9999999 and -179.9999999 by 2e-7 degrees, not
// by almost 360.
double LongitudeDifference(double a, double b) {
  return std::fabs(std::remainder(a - b, 360.0));
}

// Keeps the largest differences seen, starting from 0. Both methods expect absolute values: a
// negative one would never raise the maximum.
struct Worst {
  double degrees = 0.0;
  double metres = 0.0;

  void Angle(double difference) { degrees = std::fmax(degrees, difference); }
  void Length(double difference) { metres = std::fmax(metres, difference); }
};

// The differences of two geodetic positions; the longitude is left out on
// the axis, where it has no meaning.
void Compare(const Geodetic& ours, double latitude, double longitude, double height, Worst& worst) {
  worst.Angle(std::fabs(ours.latitude - latitude));
  // The comparison with 90 is exact, so at 89.9999999 degrees, about a centimetre from the axis,
  // the longitude still counts.
  if (std::fabs(latitude) < 90.0) worst.Angle(LongitudeDifference(ours.longitude, longitude));
  worst.Length(std::fabs(ours.height - height));
}

TEST(GeographicLib, EcefFromGeodeticAgrees) {
  Worst worst;
  for (const Geodetic& position : Grid()) {
    double x, y, z;
    Earth().Forward(position.latitude, position.longitude, position.height, x, y, z);
    const Ecef ours = EcefFromGeodetic(position);
    worst.Length(std::hypot(ours.x - x, ours.y - y, ours.z - z));
  }
  std::printf("EcefFromGeodetic: largest distance from GeographicLib %.3g m\n", worst.metres);
  EXPECT_LT(worst.metres, kMetreTolerance);
}

TEST(GeographicLib, GeodeticFromEcefAgrees) {
  Worst worst;
  // Kept apart from the degrees in worst, where a longitude difference weighs the same at the
  // equator as beside a pole, though there it is hardly any distance.
  Worst horizontal;
  for (const Geodetic& position : Grid()) {
    double x, y, z;
    Earth().Forward(position.latitude, position.longitude, position.height, x, y, z);
    double latitude, longitude, height;
    Earth().Reverse(x, y, z, latitude, longitude, height);
    // The point comes from GeographicLib's Forward and not from EcefFromGeodetic, so an error
    // shared by both of our directions cannot cancel out here.
    const Geodetic ours = GeodeticFromEcef({x, y, z});
    Compare(ours, latitude, longitude, height, worst);
    // The same in metres on the ground.
    const double north = std::fabs(ours.latitude - latitude) * std::numbers::pi / 180.0 *
                         (MeridianRadius(latitude) + height);
    // The cosine shrinks the circle of latitude, to about half at 60 degrees. On the axis, where
    // Compare leaves the longitude out, it is about 6e-17, so even half a turn adds only about a
    // nanometre.
    const double east = LongitudeDifference(ours.longitude, longitude) * std::numbers::pi / 180.0 *
                        (PrimeVerticalRadius(latitude) + height) *
                        std::cos(latitude * std::numbers::pi / 180.0);
    horizontal.Length(std::hypot(north, east));
    // And the position asked for.
    Compare(ours, position.latitude, position.longitude, position.height, worst);
  }
  std::printf(
      "GeodeticFromEcef: largest difference from GeographicLib %.3g degrees, %.3g m "
      "horizontally, %.3g m in height\n",
      worst.degrees, horizontal.metres, worst.metres);
  EXPECT_LT(worst.degrees, kDegreeTolerance);
  EXPECT_LT(horizontal.metres, kMetreTolerance);
  EXPECT_LT(worst.metres, kMetreTolerance);
}

TEST(GeographicLib, GeodeticFromBaselineAgrees) {
  // With 30 km both east and north a baseline runs 42.4 km along the ground. The negative values
  // reach the other quadrants, and all zeros must give back the base itself.
  const double lengths[] = {-30000.0, -1234.5, -0.5, 0.0, 0.25, 5000.0, 30000.0};
  const double ups[] = {-500.0, 0.0, 120.0};
  Worst worst;
  std::size_t count = 0;
  const std::vector<Geodetic> grid = Grid();
  // Takes 3425 base positions with 147 baselines each, 503475 in all, instead of 147 for every
  // grid entry.
  for (std::size_t i = 0; i < grid.size(); i += 37) {
    const Geodetic& base = grid[i];
    const GeographicLib::LocalCartesian frame(base.latitude, base.longitude, base.height, Earth());
    for (double east : lengths) {
      for (double north : lengths) {
        for (double up : ups) {
          double latitude, longitude, height;
          // East and north lie in the plane tangent at the base, so the curvature of the earth
          // shows: 30 km north with up 0 ends about 70 m higher above the ellipsoid than the base.
          frame.Reverse(east, north, up, latitude, longitude, height);
          Compare(GeodeticFromBaseline(base, {east, north, up}), latitude, longitude, height,
                  worst);
          ++count;
        }
      }
    }
  }
  std::printf(
      "GeodeticFromBaseline: %zu baselines, largest difference from GeographicLib %.3g degrees, "
      "%.3g m in height\n",
      count, worst.degrees, worst.metres);
  EXPECT_LT(worst.degrees, kDegreeTolerance);
  EXPECT_LT(worst.metres, kMetreTolerance);
}

TEST(GeographicLib, EcefOffsetsAgree) {
  const Enu offsets[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.008, -0.015, -0.148}, {-2.5, 3.5, 1}};
  double worst_rotation = 0.0;
  double worst_offset = 0.0;
  const std::vector<Geodetic> grid = Grid();
  for (std::size_t i = 0; i < grid.size(); i += 7) {
    const Geodetic& position = grid[i];
    double x, y, z;
    // Forward fills in the rotation matrix only if the vector already holds nine elements.
    std::vector<double> m(9);
    Earth().Forward(position.latitude, position.longitude, position.height, x, y, z, m);
    for (const Enu& offset : offsets) {
      // M takes east/north/up to ECEF, row by row.
      const double dx = m[0] * offset.east + m[1] * offset.north + m[2] * offset.up;
      const double dy = m[3] * offset.east + m[4] * offset.north + m[5] * offset.up;
      const double dz = m[6] * offset.east + m[7] * offset.north + m[8] * offset.up;
      const Ecef rotated = EcefFromEnu(position, offset);
      worst_rotation =
          std::fmax(worst_rotation, std::hypot(rotated.x - dx, rotated.y - dy, rotated.z - dz));
      // On the axis the frame has no longitude to turn by.
      if (std::fabs(position.latitude) == 90.0) continue;
      // Unlike EcefFromEnu, this gets no latitude or longitude and must find the local directions
      // from the point alone.
      const Ecef moved = OffsetEcef({x, y, z}, offset);
      worst_offset = std::fmax(
          worst_offset, std::hypot(moved.x - (x + dx), moved.y - (y + dy), moved.z - (z + dz)));
    }
  }
  std::printf("EcefFromEnu and OffsetEcef: largest distance from GeographicLib %.3g m and %.3g m\n",
              worst_rotation, worst_offset);
  EXPECT_LT(worst_rotation, kMetreTolerance);
  EXPECT_LT(worst_offset, kMetreTolerance);
}

// Through the radii of curvature the offset is a first-order step, which
// misses the exact one by about the square of the offset times the tangent of
// the latitude over the earth's radius: for the lengths of an antenna-to-
// camera offset a few micrometres up to 85 degrees of latitude, a millimetre
// at 89.99 degrees.
TEST(GeographicLib, GeodeticOffsetsAgreeForShortOffsets) {
  const Enu offsets[] = {{1, 0, 0},     {0, 1, 0},        {0, 0, 1},
                         {-1, -1, -1},  {0.5, -0.7, 0.3}, {0.008, -0.015, -0.148},
                         {-0.6, 0.6, 0}};
  double worst = 0.0;
  double worst_near_poles = 0.0;
  double worst_height = 0.0;
  std::size_t count = 0;
  const std::vector<Geodetic> grid = Grid();
  for (std::size_t i = 0; i < grid.size(); i += 7) {
    const Geodetic& position = grid[i];
    // Leaves out the poles and 89.9999999 degrees, but keeps 89.99 itself, the worst latitude the
    // first-order step is held to.
    if (std::fabs(position.latitude) > 89.99) continue;
    const GeographicLib::LocalCartesian frame(position.latitude, position.longitude,
                                              position.height, Earth());
    for (const Enu& offset : offsets) {
      double latitude, longitude, height;
      frame.Reverse(offset.east, offset.north, offset.up, latitude, longitude, height);
      const Geodetic ours = OffsetGeodetic(position, offset);
      // Turns the gap between the exact position and ours into metres, so that one limit can serve
      // at all longitudes and latitudes of a band.
      const Enu miss = GeodeticOffset({latitude, longitude, height}, ours);
      const double distance = std::hypot(miss.east, miss.north);
      if (std::fabs(position.latitude) <= 85.0)
        worst = std::fmax(worst, distance);
      else
        worst_near_poles = std::fmax(worst_near_poles, distance);
      // The exact step follows the tangent plane and so gains a little height, the square of the
      // length over twice the radius: for 1.41 m about 0.16 micrometres, far below the limit.
      worst_height = std::fmax(worst_height, std::fabs(ours.height - height));
      ++count;
    }
  }
  std::printf(
      "OffsetGeodetic: %zu offsets up to 1.7 m, largest distance from GeographicLib's exact "
      "step %.3g m horizontally up to 85 degrees of latitude, %.3g m from there to 89.99 "
      "degrees, %.3g m in height\n",
      count, worst, worst_near_poles, worst_height);
  EXPECT_LT(worst, kMetreTolerance);
  // The limit here is 1 cm. By the rule above, 1.41 m at 89.99 degrees misses by about 2 * 5730 /
  // 6.4e6 m, or 1.8 mm, which the ordinary 0.1 mm would refuse.
  EXPECT_LT(worst_near_poles, 100 * kMetreTolerance);
  EXPECT_LT(worst_height, kMetreTolerance);
}

}  // namespace
}  // namespace epochsieve
