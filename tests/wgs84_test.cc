/*
 * Checks the conversions between geodetic, earth-centred (ECEF) and local east/north/up
 * coordinates, the radii of curvature behind them, and the reading of an angle from degrees,
 * minutes and seconds. Angles are in degrees and lengths in metres throughout. Expected values are
 * tables worked out beforehand, closed forms for special places such as the poles, or the input
 * itself after a round trip. The tolerances sit close to what a double can hold: neighbouring
 * values at the earth's radius are about 1e-9 m apart, and 1e-12 degrees is about 0.1 micrometre
 * on the ground.
 */
#include "geodesy/wgs84.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "log/dms_angle.h"

namespace epochsieve {
namespace {

// About 6356752.3 m. It is the distance from the centre to a pole, so it gives the expected z
// there and the divisor in a^2 / b.
constexpr double kB = kWgs84A * (1.0 - kWgs84F);  // the semi-minor axis

// The tokens stay text because the sign of "-0" and the number of digits both matter to the reader
// and would be lost in numbers.
struct DmsCase {
  const char* degrees;
  const char* minutes;
  const char* seconds;
  double angle;
};

TEST(ReadDmsAngle, ReadsThreeTokensAsOneAngle) {
  // Minutes and seconds add away from zero, so -105 12 21.75989 is -(105 + 12/60 + 21.75989/3600).
  // Seconds of exactly 60 are accepted and carry: 179 + 59/60 + 60/3600 = 180.
  const DmsCase cases[] = {
      {"40", "05", "10.24770", 40.0 + 5.0 / 60.0 + 10.2477 / 3600.0},
      {"-105", "12", "21.75989", -(105.0 + 12.0 / 60.0 + 21.75989 / 3600.0)},
      {"+105", "12", "21.75989", 105.0 + 12.0 / 60.0 + 21.75989 / 3600.0},
      // The sign of the degrees is the angle's, a zero's included.
      {"-0", "30", "00.0", -0.5},
      {"-0", "00", "36", -0.01},
      {"0", "30", "00.0", 0.5},
      {"-00", "00", "00.00000", -0.0},
      {"0", "0", "0", 0.0},
      {"5", "7", "3.5", 5.0 + 7.0 / 60.0 + 3.5 / 3600.0},
      {"90", "00", "00.00000", 90.0},
      {"-180", "00", "00.00000", -180.0},
      {"179", "59", "60.00000", 180.0},
      {"12", "59", "59.99999", 12.0 + 59.0 / 60.0 + 59.99999 / 3600.0},
      {"007", "00", "00", 7.0},
  };
  for (const DmsCase& c : cases) {
    const auto angle = ReadDmsAngle(c.degrees, c.minutes, c.seconds);
    // Stops the test here on an empty result, since the next lines read the value.
    ASSERT_TRUE(angle.has_value()) << c.degrees << ' ' << c.minutes << ' ' << c.seconds;
    EXPECT_DOUBLE_EQ(*angle, c.angle) << c.degrees << ' ' << c.minutes << ' ' << c.seconds;
    // -0.0 and 0.0 compare equal above, so only the sign bit tells "-00 00 00.00000" from "0 0 0".
    EXPECT_EQ(std::signbit(*angle), std::signbit(c.angle)) << c.degrees;
  }
}

TEST(ReadDmsAngle, RefusesOtherTokens) {
  // The refusals are of several kinds: an empty token, a fraction in degrees or minutes, a sign
  // after the degrees, too many digits ("005", "1800"), and text that is no plain decimal. Others
  // are out of range: minutes of 60, although seconds may be 60, seconds just above 60, and a sum
  // above 180 such as 180 00 00.1.
  const char* cases[][3] = {
      {"", "05", "10.2"},     {"40", "", "10.2"},    {"40", "05", ""},
      {"40.5", "05", "10.2"}, {"40", "5.5", "10.2"}, {"40", "-05", "10.2"},
      {"40", "05", "-10.2"},  {"40", "60", "00.0"},  {"40", "05", "60.00001"},
      {"40", "05", "61"},     {"40", "005", "10.2"}, {"1800", "00", "00"},
      {"180", "00", "00.1"},  {"181", "00", "00"},   {"--40", "05", "10.2"},
      {"-", "05", "10.2"},    {"+", "05", "10.2"},   {"40", "05", "10."},
      {"40", "05", ".5"},     {"40", "05", "1e1"},   {"40", "05", "10.2x"},
      {"4x", "05", "10.2"},   {"40", "0x", "10.2"},  {" 40", "05", "10.2"},
      {"40", "05", "nan"},    {"40", "05", "inf"},   {"40", "05", "1.2.3"},
  };
  for (const auto& c : cases) {
    // An optional equals nullopt only when it is empty, so an angle of 0 returned by mistake would
    // fail here.
    EXPECT_EQ(ReadDmsAngle(c[0], c[1], c[2]), std::nullopt)
        << '"' << c[0] << "\" \"" << c[1] << "\" \"" << c[2] << '"';
  }
}

TEST(EcefFromGeodetic, PutsTheAxesWhereTheyBelong) {
  struct Case {
    Geodetic geodetic;
    Ecef ecef;
  };
  // Longitude 0 lies on +x, 90 on +y and the north pole on +z. At the poles the longitude has no
  // effect, and height counts outward: at -90 degrees a height of -100 gives z = -b + 100.
  const Case cases[] = {
      {{0, 0, 0}, {kWgs84A, 0, 0}},
      {{0, 90, 0}, {0, kWgs84A, 0}},
      {{0, -90, 100}, {0, -kWgs84A - 100, 0}},
      {{0, 180, 0}, {-kWgs84A, 0, 0}},
      {{0, -180, 0}, {-kWgs84A, 0, 0}},
      {{90, 0, 0}, {0, 0, kB}},
      {{90, 123, 10000}, {0, 0, kB + 10000}},
      {{-90, -45, -100}, {0, 0, -kB + 100}},
  };
  for (const Case& c : cases) {
    const Ecef ecef = EcefFromGeodetic(c.geodetic);
    // The cosine of 90 degrees is about 6e-17 in doubles. Times the earth's radius that leaves
    // some 4e-10 m where a zero belongs, which the tolerance allows.
    EXPECT_NEAR(ecef.x, c.ecef.x, 1e-9) << c.geodetic.latitude << ' ' << c.geodetic.longitude;
    EXPECT_NEAR(ecef.y, c.ecef.y, 1e-9) << c.geodetic.latitude << ' ' << c.geodetic.longitude;
    EXPECT_NEAR(ecef.z, c.ecef.z, 1e-9) << c.geodetic.latitude << ' ' << c.geodetic.longitude;
  }
}

TEST(GeodeticFromEcef, FindsThePolesAndTheEquator) {
  const Geodetic north = GeodeticFromEcef({0, 0, kB + 1234.5});
  // The angles on the axis are compared exactly. Longitude has no meaning there, and 0 is the
  // value callers get.
  EXPECT_EQ(north.latitude, 90.0);
  EXPECT_EQ(north.longitude, 0.0);
  EXPECT_NEAR(north.height, 1234.5, 1e-8);
  const Geodetic south = GeodeticFromEcef({0, 0, -kB + 100});
  EXPECT_EQ(south.latitude, -90.0);
  // The point is 100 m nearer the centre than the south pole, so its height is negative although z
  // was raised.
  EXPECT_NEAR(south.height, -100.0, 1e-8);
  const Geodetic equator = GeodeticFromEcef({-kWgs84A - 50, 0, 0});
  EXPECT_EQ(equator.latitude, 0.0);
  // 180 and -180 are the same meridian, so either sign will do.
  EXPECT_EQ(std::fabs(equator.longitude), 180.0);
  EXPECT_NEAR(equator.height, 50.0, 1e-8);
  const Geodetic east = GeodeticFromEcef({0, kWgs84A - 100, 0});
  EXPECT_EQ(east.latitude, 0.0);
  EXPECT_EQ(east.longitude, 90.0);
  EXPECT_NEAR(east.height, -100.0, 1e-8);
}

// Goes out and back over a grid of 73 latitudes, 49 longitudes and 6 heights, keeping only the
// largest error of each kind, so a failure reports one number instead of thousands.
TEST(GeodeticFromEcef, InvertsEcefFromGeodeticEverywhere) {
  double worst_angle = 0.0;
  double worst_height = 0.0;
  // 2.5 and 7.5 are exact in binary, so the loops land exactly on 0, 90 and 180. The comparison
  // with 90.0 below relies on that.
  for (double latitude = -90.0; latitude <= 90.0; latitude += 2.5) {
    for (double longitude = -180.0; longitude <= 180.0; longitude += 7.5) {
      for (double height : {-100.0, 0.0, 0.001, 1500.0, 10000.0, 1e6}) {
        const Geodetic back = GeodeticFromEcef(EcefFromGeodetic({latitude, longitude, height}));
        worst_angle = std::fmax(worst_angle, std::fabs(back.latitude - latitude));
        // Every longitude meets at a pole, so the one put in cannot be recovered there.
        if (std::fabs(latitude) != 90.0) {
          // Folds the difference into -180 to 180, so 180 coming back as -180 counts as no error.
          const double difference = std::remainder(back.longitude - longitude, 360.0);
          worst_angle = std::fmax(worst_angle, std::fabs(difference));
        }
        worst_height = std::fmax(worst_height, std::fabs(back.height - height));
      }
    }
  }
  EXPECT_LT(worst_angle, 1e-12);
  EXPECT_LT(worst_height, 1e-8);
}

// Points far below the surface have no single foot on the ellipsoid; what
// comes back must still lie where the point is.
TEST(GeodeticFromEcef, StaysFiniteDeepInside) {
  // Among these are the centre, a point on the axis, points in the equatorial plane and one just
  // off it. In that plane, within a * e^2 (about 42.7 km) of the centre, more than one normal to
  // the ellipsoid passes through a point, so latitude and height are not unique.
  const Ecef points[] = {
      {0, 0, 0},           {1000, 0, 0},     {1000, 0, 1000}, {0, 0, 1},
      {-30000, 20000, -5}, {40000, 0, 1e-9}, {0, 20000, 0},   {5e6, 0, 1e5},
  };
  for (const Ecef& point : points) {
    const Geodetic geodetic = GeodeticFromEcef(point);
    ASSERT_TRUE(std::isfinite(geodetic.latitude) && std::isfinite(geodetic.longitude) &&
                std::isfinite(geodetic.height))
        << point.x << ' ' << point.y << ' ' << point.z;
    // The angles themselves are not compared, as several answers could be right. Only the place
    // they lead back to is.
    const Ecef back = EcefFromGeodetic(geodetic);
    EXPECT_NEAR(back.x, point.x, 1e-6) << point.x << ' ' << point.y << ' ' << point.z;
    EXPECT_NEAR(back.y, point.y, 1e-6) << point.x << ' ' << point.y << ' ' << point.z;
    EXPECT_NEAR(back.z, point.z, 1e-6) << point.x << ' ' << point.y << ' ' << point.z;
  }
}

TEST(MeridianRadius, AndPrimeVerticalRadiusAreTheKnownValues) {
  // Worked out to 20 digits from a and f.
  EXPECT_NEAR(MeridianRadius(0), 6335439.3272928200308, 1e-8);
  // At the equator the prime vertical radius is a itself, while the meridian radius is smaller, a
  // * (1 - e^2).
  EXPECT_NEAR(PrimeVerticalRadius(0), 6378137.0, 1e-8);
  EXPECT_NEAR(MeridianRadius(45), 6367381.8156195489167, 1e-8);
  EXPECT_NEAR(PrimeVerticalRadius(45), 6388838.2901211479975, 1e-8);
  // Both radii depend on the square of the sine of the latitude, so a southern latitude gives the
  // same values as the northern one.
  EXPECT_NEAR(MeridianRadius(-80), 6397643.3264172507044, 1e-8);
  EXPECT_NEAR(PrimeVerticalRadius(-80), 6398943.4599268078596, 1e-8);
  // At the poles both are a^2 / b.
  EXPECT_NEAR(MeridianRadius(90), kWgs84A * kWgs84A / kB, 1e-8);
  EXPECT_NEAR(PrimeVerticalRadius(-90), kWgs84A * kWgs84A / kB, 1e-8);
}

// Enu lists east before north, whereas Geodetic lists latitude first, so the first number of
// offset moves the second number of position.
struct OffsetCase {
  Geodetic position;
  Enu offset;
  Geodetic moved;
};

// Worked out to 17 digits with Δφ = N / (M + h), Δλ = E / ((Nᵥ + h) cos φ).
TEST(OffsetGeodetic, MovesThroughTheRadiiOfCurvature) {
  // In the first row 1.5 m north over 6335439.3 + 250 m is 2.3675e-7 radians, or 1.3565e-5
  // degrees. 2.25 m east over 6378137 + 250 m is 2.0211e-5 degrees. At latitude 80 the same step
  // east turns the longitude by 1.16e-4 degrees, as the parallel is shorter there.
  const OffsetCase cases[] = {
      {{0, 10.5, 250}, {2.25, 1.5, 0.75}, {1.3565006872953222e-5, 10.500020211301682, 250.75}},
      {{0, 10.5, 250}, {-2.25, -1.5, -0.75}, {-1.3565006872953222e-5, 10.499979788698318, 249.25}},
      {{45, 10.5, 250}, {2.25, 1.5, 0.75}, {45.000013496959585, 10.500028535222201, 250.75}},
      {{45, 10.5, 250}, {-2.25, -1.5, -0.75}, {44.999986503040415, 10.499971464777799, 249.25}},
      {{80, 10.5, 250}, {2.25, 1.5, 0.75}, {80.000013433120073, 10.500116013807576, 250.75}},
      {{80, 10.5, 250}, {-2.25, -1.5, -0.75}, {79.999986566879927, 10.499883986192424, 249.25}},
      {{-45, -170.25, 250}, {2.25, 1.5, 0.75}, {-44.999986503040415, -170.2499714647778, 250.75}},
      {{-45, -170.25, 250},
       {-2.25, -1.5, -0.75},
       {-45.000013496959585, -170.2500285352222, 249.25}},
      {{-80, -170.25, 250}, {2.25, 1.5, 0.75}, {-79.999986566879927, -170.24988398619242, 250.75}},
      {{-80, -170.25, 250},
       {-2.25, -1.5, -0.75},
       {-80.000013433120073, -170.25011601380758, 249.25}},
  };
  for (const OffsetCase& c : cases) {
    const Geodetic moved = OffsetGeodetic(c.position, c.offset);
    // 1e-12 degrees is about 0.1 micrometre.
    EXPECT_NEAR(moved.latitude, c.moved.latitude, 1e-12) << c.position.latitude;
    EXPECT_NEAR(moved.longitude, c.moved.longitude, 1e-12) << c.position.latitude;
    EXPECT_NEAR(moved.height, c.moved.height, 1e-12) << c.position.latitude;
    // And GeodeticOffset takes the step back.
    const Enu back = GeodeticOffset(c.position, moved);
    // The starting position is the reference both ways, so the radii are taken at the same
    // latitude and the step comes back.
    EXPECT_NEAR(back.east, c.offset.east, 1e-9) << c.position.latitude;
    EXPECT_NEAR(back.north, c.offset.north, 1e-9) << c.position.latitude;
    // Heights such as 250 and 250.75 are exact in binary, so up can be held to a tighter bound
    // than east and north, which pass through degrees.
    EXPECT_NEAR(back.up, c.offset.up, 1e-12) << c.position.latitude;
  }
}

TEST(OffsetGeodetic, WrapsAtTheDateLineAndOverThePoles) {
  // 1 m east of 179.99999999 degrees at the equator is past the date line.
  const Geodetic east = OffsetGeodetic({0, 179.99999999, 0}, {1.0, 0, 0});
  EXPECT_NEAR(east.longitude, -360.0 + 179.99999999 + 1.0 / kWgs84A * 180.0 / std::numbers::pi,
              1e-12);
  const Geodetic west = OffsetGeodetic({0, -179.99999999, 0}, {-1.0, 0, 0});
  EXPECT_NEAR(west.longitude, 360.0 - 179.99999999 - 1.0 / kWgs84A * 180.0 / std::numbers::pi,
              1e-12);
  // The two longitudes differ by almost 360 degrees as numbers. The offset must take the short
  // way, or it would come out as nearly the whole equator.
  EXPECT_NEAR(GeodeticOffset({0, 179.99999999, 0}, east).east, 1.0, 1e-6);
  // At a pole an east offset moves nothing; a north offset crosses it.
  const Geodetic pole = OffsetGeodetic({90, 30, 0}, {5.0, 0, 2.0});
  EXPECT_EQ(pole.latitude, 90.0);
  EXPECT_EQ(pole.longitude, 30.0);
  EXPECT_EQ(pole.height, 2.0);
  // The start is about 1 mm short of the pole, so 2 m north goes over it and down the opposite
  // meridian.
  const Geodetic over = OffsetGeodetic({89.99999999, 30, 0}, {0, 2.0, 0});
  const double past = 89.99999999 + 2.0 / MeridianRadius(89.99999999) * 180.0 / std::numbers::pi;
  // The latitude reached is about 90.0000179, which folds back to 180 - 90.0000179 = 89.9999821,
  // and the longitude turns by half a circle: 30 - 180 = -150.
  EXPECT_NEAR(over.latitude, 180.0 - past, 1e-12);
  EXPECT_NEAR(over.longitude, -150.0, 1e-12);
  // The mirror case at the south pole: the latitude must fold back above -90, and -30 + 180 = 150.
  const Geodetic under = OffsetGeodetic({-89.99999999, -30, 0}, {0, -2.0, 0});
  EXPECT_GT(under.latitude, -90.0);
  EXPECT_NEAR(under.longitude, 150.0, 1e-12);
}

// Holds the start both as angles and as ECEF, so one row checks EcefFromGeodetic and OffsetEcef
// separately.
struct EcefOffsetCase {
  double latitude;
  double longitude;
  Enu offset;
  Ecef position;
  Ecef moved;
};

// Worked out to 20 digits: the position 250 m above the ellipsoid, the
// offset rotated from east/north/up at its latitude and longitude.
TEST(OffsetEcef, RotatesTheOffsetAtThePosition) {
  // At latitude and longitude 0 up is +x, east is +y and north is +z, so {2.25, 1.5, 0.75} adds
  // 0.75 to x, 2.25 to y and 1.5 to z. The rows come in pairs with opposite offsets, whose moved
  // points lie evenly on either side of the position.
  const EcefOffsetCase cases[] = {
      {0, 0, {2.25, 1.5, 0.75}, {6378387.0, 0.0, 0.0}, {6378387.75, 2.25, 1.5}},
      {0, 0, {-2.25, -1.5, -0.75}, {6378387.0, 0.0, 0.0}, {6378386.25, -2.25, -1.5}},
      {45,
       30,
       {2.25, 1.5, 0.75},
       {3912501.5580969664934, 2258883.8277721138321, 4487525.1855612164538},
       {3912499.9738176397215, 2258885.5111642294022, 4487526.7765514741235}},
      {45,
       30,
       {-2.25, -1.5, -0.75},
       {3912501.5580969664934, 2258883.8277721138321, 4487525.1855612164538},
       {3912503.1423762932652, 2258882.1443799982621, 4487523.594570958784}},
      {80,
       -120,
       {2.25, 1.5, 0.75},
       {-555604.14142721453243, -962334.6018476196429, 6259789.1629669446697},
       {-555601.51938230788338, -962334.56033262159956, 6259790.1620450259293}},
      {80,
       -120,
       {-2.25, -1.5, -0.75},
       {-555604.14142721453243, -962334.6018476196429, 6259789.1629669446697},
       {-555606.76347212118147, -962334.64336261768624, 6259788.1638888634102}},
      {-45,
       150,
       {2.25, 1.5, 0.75},
       {-3912501.5580969664934, 2258883.8277721138321, -4487525.1855612164538},
       {-3912504.0609349468089, 2258882.674710084152, -4487524.6552311305639}},
      {-45,
       150,
       {-2.25, -1.5, -0.75},
       {-3912501.5580969664934, 2258883.8277721138321, -4487525.1855612164538},
       {-3912499.0552589861778, 2258884.9808341435122, -4487525.7158913023437}},
      {-80,
       -60,
       {2.25, 1.5, 0.75},
       {555604.14142721453243, -962334.6018476196429, -6259789.1629669446697},
       {555606.89370825443167, -962334.86893821745689, -6259789.6411004929285}},
      {-80,
       -60,
       {-2.25, -1.5, -0.75},
       {555604.14142721453243, -962334.6018476196429, -6259789.1629669446697},
       {555601.38914617463318, -962334.33475702182891, -6259788.684833396411}},
  };
  for (const EcefOffsetCase& c : cases) {
    const Ecef start = EcefFromGeodetic({c.latitude, c.longitude, 250.0});
    EXPECT_NEAR(start.x, c.position.x, 1e-8) << c.latitude;
    EXPECT_NEAR(start.y, c.position.y, 1e-8) << c.latitude;
    EXPECT_NEAR(start.z, c.position.z, 1e-8) << c.latitude;
    // Starts from the table's position, not from start, so an error in EcefFromGeodetic does not
    // spread into this check. OffsetEcef is given no angles and has to find the local directions
    // from the point itself.
    const Ecef moved = OffsetEcef(c.position, c.offset);
    EXPECT_NEAR(moved.x, c.moved.x, 1e-8) << c.latitude;
    EXPECT_NEAR(moved.y, c.moved.y, 1e-8) << c.latitude;
    EXPECT_NEAR(moved.z, c.moved.z, 1e-8) << c.latitude;
  }
}

TEST(OffsetBaseline, AddsInTheBasesFrame) {
  // Both vectors are already east/north/up at the base, so they add by component without a
  // rotation: -1234.5 + 0.008 = -1234.492.
  const Enu moved = OffsetBaseline({-1234.5, 567.25, -8.0}, {0.008, -0.015, -0.148});
  EXPECT_DOUBLE_EQ(moved.east, -1234.492);
  EXPECT_DOUBLE_EQ(moved.north, 567.235);
  EXPECT_DOUBLE_EQ(moved.up, -8.148);
}

TEST(GeodeticFromBaseline, PutsTheRoverFromTheBase) {
  const Geodetic base{40.086179918, -105.206044414, 1575.6355};
  // A zero baseline still makes the trip through ECEF and back, hence tolerances instead of
  // equality.
  const Geodetic same = GeodeticFromBaseline(base, {0, 0, 0});
  EXPECT_NEAR(same.latitude, base.latitude, 1e-13);
  EXPECT_NEAR(same.longitude, base.longitude, 1e-13);
  EXPECT_NEAR(same.height, base.height, 1e-8);
  // Straight up is up.
  const Geodetic above = GeodeticFromBaseline(base, {0, 0, 100});
  EXPECT_NEAR(above.latitude, base.latitude, 1e-13);
  EXPECT_NEAR(above.longitude, base.longitude, 1e-13);
  EXPECT_NEAR(above.height, base.height + 100, 1e-8);
  // 1 km east of a base on the equator: the chord from (a, 0, 0) to
  // (a, 1000, 0).
  const Geodetic east = GeodeticFromBaseline({0, 0, 0}, {1000, 0, 0});
  EXPECT_NEAR(east.latitude, 0.0, 1e-15);
  // The baseline is a straight line in the plane touching the ellipsoid at the base, so its end
  // lies above the curved surface: hypot(a, 1000) - a is about 0.078 m.
  EXPECT_NEAR(east.longitude, std::atan2(1000.0, kWgs84A) * 180.0 / std::numbers::pi, 1e-13);
  EXPECT_NEAR(east.height, std::hypot(kWgs84A, 1000.0) - kWgs84A, 1e-8);
  // North of a base at the north pole is toward longitude 180.
  const Geodetic beyond = GeodeticFromBaseline({90, 0, 0}, {0, 10, 0});
  // At latitude 90 and longitude 0 the local north points along -x. The sign of 180 is left open,
  // and the latitude must have dropped below 90.
  EXPECT_NEAR(std::fabs(beyond.longitude), 180.0, 1e-9);
  EXPECT_LT(beyond.latitude, 90.0);
}

}  // namespace
}  // namespace epochsieve
