#include "events/lever_arm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "geodesy/wgs84.h"

namespace epochsieve {
namespace {

constexpr double kTenthOfAMillimetre = 1e-4;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The distance in metres of two nearby geodetic positions, north, east and up
// apart, for the tolerance.
double Apart(const Geodetic& a, const Geodetic& b) {
  const double north =
      (a.latitude - b.latitude) * kRadiansPerDegree * (MeridianRadius(b.latitude) + b.height);
  const double east = std::remainder(a.longitude - b.longitude, 360.0) * kRadiansPerDegree *
                      (PrimeVerticalRadius(b.latitude) + b.height) *
                      std::cos(b.latitude * kRadiansPerDegree);
  return std::sqrt(north * north + east * east + (a.height - b.height) * (a.height - b.height));
}

double Apart(const Ecef& a, const Ecef& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

struct OffsetCase {
  Geodetic antenna;
  AntennaOffset offset;  // mm north, east, down
  Geodetic camera;
  Ecef antenna_ecef;
  Ecef camera_ecef;
};

// Worked out apart from the code, from the formulas: the radii
// M = a (1 - e^2) / W^3 and N = a / W with W = sqrt(1 - e^2 sin^2 lat), the
// latitude moved by north / (M + h), the longitude by east / ((N + h) cos lat),
// the height by -V; in ECEF, east (-sin lon, cos lon, 0), north
// (-sin lat cos lon, -sin lat sin lon, cos lat) and up (cos lat cos lon,
// cos lat sin lon, sin lat) at the antenna. At the equator M + h is
// 6335939.327 m for h = 500 m, so -15 mm north is -2.3675e-9 rad.
const OffsetCase kCases[] = {
    {{0.0, 10.0, 500.0},
     {-15, 8, 148},
     {-0.000000135645, 10.000000071860, 499.8520},
     {6281731.171251, 1107638.691049, 0.000000},
     {6281731.024110, 1107638.673227, -0.015000}},
    {{0.0, -170.0, 0.0},
     {250, -300, -120},
     {0.000002260924, -170.000002694946, 0.1200},
     {-6281238.767374, -1107551.866960, 0.000000},
     {-6281238.937645, -1107551.592355, 0.250000}},
    {{45.0, 6.5, 539.931},
     {-15, 8, 148},
     {44.999999865037, 6.500000101454, 539.7830},
     {4488930.487363, 511449.025702, 4487730.197737},
     {4488930.393017, 511449.023004, 4487730.082479}},
    {{-45.0, -120.25, 100.0},
     {120, -95, -60},
     {-44.999998920218, -120.250001204849, 100.0600},
     {-2275880.345902, -3902516.481532, -4487419.119544},
     {-2275880.492086, -3902516.543621, -4487419.077118}},
    {{80.0, 170.0, 1200.0},
     {-300, 250, 180},
     {79.999997313775, 170.000012888510, 1199.8200},
     {-1094488.991735, 192987.939331, 6260724.730332},
     {-1094489.295319, 192987.739005, 6260724.500972}},
    {{-80.0, -30.0, -20.0},
     {300, -250, -180},
     {-79.999997313263, -30.000012890967, -19.8200},
     {962293.998240, -555580.698923, -6259523.264874},
     {962294.156169, -555581.078779, -6259523.390045}},
};

TEST(CameraOffset, IsNorthEastAndMinusDownInMetres) {
  const Enu offset = CameraOffset({-15, 8, 148});
  EXPECT_DOUBLE_EQ(offset.north, -0.015);
  EXPECT_DOUBLE_EQ(offset.east, 0.008);
  EXPECT_DOUBLE_EQ(offset.up, -0.148);
  const Enu above = CameraOffset({0.5, -2.25, -100});
  EXPECT_DOUBLE_EQ(above.north, 0.0005);
  EXPECT_DOUBLE_EQ(above.east, -0.00225);
  EXPECT_DOUBLE_EQ(above.up, 0.1);
}

TEST(CameraPosition, InDegreesMatchesTheWorkedCases) {
  for (const OffsetCase& c : kCases) {
    const Geodetic camera = CameraPosition(c.antenna, c.offset);
    EXPECT_LT(Apart(camera, c.camera), kTenthOfAMillimetre) << c.antenna.latitude;
    EXPECT_NEAR(camera.height, c.camera.height, 1e-9) << c.antenna.latitude;
    // The first 1e-9 degrees say which way it moved.
    EXPECT_NEAR(camera.latitude, c.camera.latitude, 2e-11) << c.antenna.latitude;
    EXPECT_NEAR(camera.longitude, c.camera.longitude, 2e-11) << c.antenna.latitude;
  }
}

TEST(CameraPosition, InEcefMatchesTheWorkedCases) {
  for (const OffsetCase& c : kCases) {
    // The antenna's ECEF coordinates of the table are its geodetic position's.
    ASSERT_LT(Apart(EcefFromGeodetic(c.antenna), c.antenna_ecef), 1e-6) << c.antenna.latitude;
    const Ecef camera = CameraPosition(c.antenna_ecef, c.offset);
    EXPECT_LT(Apart(camera, c.camera_ecef), kTenthOfAMillimetre) << c.antenna.latitude;
    // And the same place as the camera of the degrees.
    EXPECT_LT(Apart(GeodeticFromEcef(camera), c.camera), kTenthOfAMillimetre) << c.antenna.latitude;
  }
}

TEST(CameraPosition, InABaselineAddsTheOffsetInTheBasesFrame) {
  const Enu camera = CameraPosition(Enu{-120.5, 300.25, -2.0}, AntennaOffset{-15, 8, 148});
  EXPECT_NEAR(camera.east, -120.492, 1e-12);
  EXPECT_NEAR(camera.north, 300.235, 1e-12);
  EXPECT_NEAR(camera.up, -2.148, 1e-12);
  const Enu negative = CameraPosition(Enu{0, 0, 0}, AntennaOffset{250, -300, -120});
  EXPECT_NEAR(negative.east, -0.3, 1e-15);
  EXPECT_NEAR(negative.north, 0.25, 1e-15);
  EXPECT_NEAR(negative.up, 0.12, 1e-15);

  // A baseline of 200 m: its frame is the base's, which turns from the
  // rover's by 3e-5 rad, and by 1e-4 rad about the vertical at 80 degrees
  // (the longitude's change times the sine of the latitude); the camera
  // lies where the degrees put it, within 0.1 mm.
  for (const OffsetCase& c : kCases) {
    const Geodetic base = c.antenna;
    const Enu baseline{120.0, -160.0, 12.0};
    const Geodetic antenna = GeodeticFromBaseline(base, baseline);
    const Geodetic from_baseline = GeodeticFromBaseline(base, CameraPosition(baseline, c.offset));
    EXPECT_LT(Apart(from_baseline, CameraPosition(antenna, c.offset)), kTenthOfAMillimetre)
        << base.latitude;
  }
}

TEST(HorizontalDistance, IsTheNorthAndEastMetres) {
  for (const OffsetCase& c : kCases) {
    const double expected = std::hypot(c.offset.north_mm, c.offset.east_mm) / 1000.0;
    EXPECT_NEAR(HorizontalDistance(c.antenna, c.camera), expected, 1e-6) << c.antenna.latitude;
    EXPECT_NEAR(HorizontalDistance(c.camera, c.antenna), expected, 1e-6) << c.antenna.latitude;
  }
  // The height is left out; across the date line the short way round.
  EXPECT_EQ(HorizontalDistance({10, 20, 0}, {10, 20, 50}), 0.0);
  const double across = HorizontalDistance({0, 179.99999, 0}, {0, -179.99999, 0});
  EXPECT_NEAR(across, 0.00002 * kRadiansPerDegree * 6378137.0, 1e-6);
}

TEST(Median, IsTheMiddleValueOrTheMeanOfTheTwo) {
  EXPECT_FALSE(Median({}).has_value());
  EXPECT_EQ(Median({0.7}), 0.7);
  EXPECT_EQ(Median({3.0, 1.0, 2.0}), 2.0);
  EXPECT_EQ(Median({4.0, 1.0, 3.0, 2.0}), 2.5);
  EXPECT_EQ(Median({0.02, 0.01, 5.0, 0.03, 0.015}), 0.02);
  EXPECT_EQ(Median({1.0, 1.0, 1.0, 9.0}), 1.0);
  EXPECT_EQ(Median({-1.0, 1.0}), 0.0);
  std::vector<double> many;
  for (int i = 1000; i > 0; --i)
    many.push_back(i * 0.001);
  EXPECT_DOUBLE_EQ(*Median(many), 0.5005);
}

}  // namespace
}  // namespace epochsieve
