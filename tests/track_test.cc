// The log's track: each epoch's moment and position in every coordinate
// form, positions between epochs, and the log's interval and speed.

#include "filter/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/log_values.h"
#include "geodesy/wgs84.h"
#include "log/header.h"

namespace epochsieve {
namespace {

// The header text alone settles which coordinate form the log has, so a test picks a form by
// writing that header.
LogValues ValuesOf(std::vector<std::string_view> header_lines) {
  return LogValuesOf(ReadLogHeader(header_lines), false);
}

// ReadTrack takes a stream, so the text is wrapped in one. The column layout comes from log,
// whether or not the text repeats its header line.
TrackRead Read(const LogValues& log, const std::string& text) {
  std::istringstream in(text);
  return ReadTrack(in, log);
}

constexpr std::int64_t kSecond = kTicksPerSecond;

// Six lines go in and three epochs come out. The repeated header and the line of no epoch are
// skipped, a bad coordinate drops its epoch, but a bad Q or ns costs only that value.
TEST(Track, ReadsMomentsPositionsQualityAndSatellites) {
  const LogValues log =
      ValuesOf({"%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns"});
  const TrackRead read = Read(log,
                              "%  GPST                  latitude(deg) longitude(deg)  height(m)  "
                              " Q  ns\n"
                              "2021/03/14 08:15:30.100   35.000000000  139.000000000  50.0000   1  "
                              "12\n"
                              "a line of no epoch\n"
                              "2021/03/14 08:15:30.200   35.00000100  139.000002000   51.0000   x  "
                              "9\n"
                              "2021/03/14 08:15:30.300   not-a-number 139.0           52.0      1  "
                              "9\n"
                              "2021/03/14 08:15:30.150   35.0000005   139.000001     50.5       2  "
                              "300000\n");
  ASSERT_TRUE(read.is_read_ok);
  const Track& track = read.track;
  ASSERT_EQ(track.size(), 3u);  // the unreadable coordinates are passed over
  // In time order: the step back stands between the two others.
  EXPECT_EQ(track[0].ticks, kSecond / 10);
  // Ticks count from the track's origin, here the whole second 08:15:30, so .150 is 15/100 of a
  // second. The multiplication comes first because 15 / 100 in integers is 0.
  EXPECT_EQ(track[1].ticks, kSecond * 15 / 100);
  EXPECT_EQ(track[2].ticks, kSecond / 5);
  // Only the second within the minute is compared, which keeps the test free of the day that
  // origin_seconds counts from.
  EXPECT_EQ(track.origin_seconds() % 60, 30);
  EXPECT_EQ(track[0].q, 1);
  EXPECT_EQ(track[0].ns, 12);
  EXPECT_EQ(track[1].q, 2);
  // The line gives 300000, above the 65535 that 16 bits hold. The epoch stays in the track without
  // a count.
  EXPECT_EQ(track[1].ns, TrackEpoch::kNoSatellites);  // no count of 16 bits
  EXPECT_EQ(track[2].q, 0);                           // no digits
  EXPECT_EQ(track[2].ns, 9);
  EXPECT_DOUBLE_EQ(track[2].latitude, 35.000001);
  EXPECT_DOUBLE_EQ(track[2].longitude, 139.000002);
  EXPECT_DOUBLE_EQ(track[2].height, 51.0);
}

// One point is written in four forms, and each must come back as the same latitude, longitude and
// height.
TEST(Track, ReadsEveryCoordinateForm) {
  const Geodetic where{35.5, 139.25, 100.0};
  const Ecef ecef = EcefFromGeodetic(where);
  // The line is an owned string because the ECEF one is printed at run time, while the headers are
  // views of literals.
  struct Case {
    const char* what;
    std::vector<std::string_view> header;
    std::string line;
  };
  char ecef_line[200];
  // Four decimals round each axis by at most 0.05 mm, which is under 1e-9 degrees here, so the
  // printing stays within the tolerances below.
  std::snprintf(ecef_line, sizeof ecef_line, "2021/03/14 08:15:30.100 %.4f %.4f %.4f 1 10\n",
                ecef.x, ecef.y, ecef.z);
  // In the sexagesimal case each angle takes three tokens: 35 + 30/60 = 35.5 and 139 + 15/60 =
  // 139.25. In the baseline case the zero offset puts the rover on the reference position of the
  // header.
  const std::vector<Case> cases = {
      {"degrees",
       {"%  GPST  latitude(deg) longitude(deg) height(m) Q ns"},
       "2021/03/14 08:15:30.100 35.5 139.25 100.0 1 10\n"},
      {"degrees, minutes and seconds",
       {"%  GPST  latitude(d'\") longitude(d'\") height(m) Q ns"},
       "2021/03/14 08:15:30.100 35 30 00.000 139 15 00.000 100.0 1 10\n"},
      {"ecef", {"%  GPST  x-ecef(m) y-ecef(m) z-ecef(m) Q ns"}, ecef_line},
      {"baseline",
       {"% ref pos   : 35.500000000  139.250000000  100.0000",
        "%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns"},
       "2021/03/14 08:15:30.100 0.0 0.0 0.0 1 10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LogValues log = ValuesOf(c.header);
    const TrackRead read = Read(log, c.line);
    ASSERT_EQ(read.track.size(), 1u);
    EXPECT_NEAR(read.track[0].latitude, where.latitude, 1e-9);
    EXPECT_NEAR(read.track[0].longitude, where.longitude, 1e-9);
    EXPECT_NEAR(read.track[0].height, where.height, 1e-3);
    // Q and ns follow the coordinates, so they also show that the right number of tokens was
    // taken: seven for degrees, minutes and seconds, three for the other forms.
    EXPECT_EQ(read.track[0].q, 1);
    EXPECT_EQ(read.track[0].ns, 10);
  }
}

// The epochs stand at 0, 100, 200 and 5200 ms from the origin. The longitude crosses 180 degrees
// between the first two.
TEST(Track, PositionsBetweenEpochsButNotAcrossAnOutage) {
  const LogValues log = ValuesOf({"%  GPST  latitude(deg) longitude(deg) height(m)"});
  const Track track = Read(log,
                           "2021/03/14 08:15:30.000 35.0 179.9999 10.0\n"
                           "2021/03/14 08:15:30.100 35.1 -179.9999 20.0\n"
                           "2021/03/14 08:15:30.200 35.2 -179.9998 30.0\n"
                           "2021/03/14 08:15:35.200 35.3 -179.9997 40.0\n")
                          .track;
  ASSERT_EQ(track.size(), 4u);
  // PositionAt takes its moment in ticks but its largest gap in milliseconds, so only the moments
  // are multiplied by ms.
  const std::int64_t ms = kTicksPerMillisecond;
  // An epoch's own position at its moment, none outside the track.
  EXPECT_DOUBLE_EQ(track.PositionAt(100 * ms, 200)->latitude, 35.1);
  // One tick before the first epoch is already outside, and so is one tick after the last. With no
  // gap limit there, the refusal can come only from the end of the track.
  EXPECT_FALSE(track.PositionAt(-1, 200));
  EXPECT_FALSE(track.PositionAt(5200 * ms + 1, std::nullopt));
  // A quarter of the way, the longitude the short way across the date line.
  const auto across = track.PositionAt(25 * ms, 200);
  ASSERT_TRUE(across);
  // 25 of 100 ms is a quarter: 35.0 + 0.25 * 0.1 = 35.025, 179.9999 + 0.25 * 0.0002 = 179.99995
  // and 10 + 0.25 * 10 = 12.5.
  EXPECT_NEAR(across->latitude, 35.025, 1e-12);
  EXPECT_NEAR(across->longitude, 179.99995, 1e-9);
  EXPECT_NEAR(across->height, 12.5, 1e-12);
  // Three quarters of the way gives 179.9999 + 0.00015 = 180.00005, which must be wrapped to
  // -179.99995.
  const auto beyond = track.PositionAt(75 * ms, 200);
  EXPECT_NEAR(beyond->longitude, -179.99995, 1e-9);
  // The five seconds without epochs are an outage for a gap of 200 ms.
  EXPECT_FALSE(track.PositionAt(2700 * ms, 200));
  // The epochs around this moment are exactly 5000 ms apart, so a gap equal to the limit is still
  // bridged. Without a limit every gap is.
  EXPECT_TRUE(track.PositionAt(2700 * ms, 5000));
  EXPECT_TRUE(track.PositionAt(2700 * ms, std::nullopt));
  // The hint, from any epoch, gives the same as a search from the start.
  for (std::size_t hint_from = 0; hint_from < 6; ++hint_from) {
    // The moments run from before the track to past its end and through the outage. Hints 4 and 5
    // lie beyond the last of the four epochs and must do no harm.
    for (std::int64_t t = -10; t <= 5300; t += 7) {
      // Set anew for each moment, so that every search starts from hint_from whatever the call
      // does with its argument.
      std::size_t hint = hint_from;
      const auto hinted = track.PositionAt(t * ms, 1000, hint);
      const auto plain = track.PositionAt(t * ms, 1000);
      ASSERT_EQ(hinted.has_value(), plain.has_value()) << t;
      if (plain) {
        EXPECT_EQ(hinted->latitude, plain->latitude) << t;
      }
    }
  }
}

TEST(Track, MedianIntervalAndSpeed) {
  const LogValues log = ValuesOf({"%  GPST  latitude(deg) longitude(deg) height(m)"});
  // Due north, 1.1 m in each 0.1 s but for an outage; a repeated epoch is
  // no interval.
  const double step = 1.1 / (MeridianRadius(0.0) * std::numbers::pi / 180.0);
  std::string text;
  // Read in parallel with steps: the second 0.2 repeats both time and place, and 3.4 comes one
  // step on after 3 s without epochs.
  const double seconds[] = {0.0, 0.1, 0.2, 0.2, 0.3, 0.4, 3.4};
  const int steps[] = {0, 1, 2, 2, 3, 4, 5};
  for (int i = 0; i < 7; ++i) {
    char line[120];
    // Width 6 with zero padding and the added 10 keep the seconds in two digits, as 10.100.
    std::snprintf(line, sizeof line, "2021/03/14 08:15:%06.3f %.12f 0.0 0.0\n", 10.0 + seconds[i],
                  steps[i] * step);
    text += line;
  }
  const Track track = Read(log, text).track;
  // The repeated epoch stays in the track; it is left out only when intervals are taken.
  ASSERT_EQ(track.size(), 7u);
  // Without the repeat the intervals are four of 100 ms and one of 3000 ms, so the median is 100.
  EXPECT_EQ(track.MedianIntervalMs(), 100);
  // The gap limit follows from the log's own interval. Each ordinary step gives 1.1 m / 0.1 s = 11
  // m/s.
  const auto speed = track.MedianSpeed(OutageGapMs(track.MedianIntervalMs()));
  ASSERT_TRUE(speed);
  EXPECT_NEAR(*speed, 11.0, 0.01);
  // An empty track has no steps to take a median of, so both answers are empty rather than zero.
  EXPECT_FALSE(Track().MedianSpeed(std::nullopt));
  EXPECT_FALSE(Track().MedianIntervalMs());
}

}  // namespace
}  // namespace epochsieve
