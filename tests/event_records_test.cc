// The records of a list of events: the window by the exact decimal
// difference, the camera's position from the antenna's in every coordinate
// form and mode against a hand computation, the six-decimal moments of
// interpolated records, and the check against the drone's real-time
// positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/filter.h"
#include "filter/values.h"
#include "output/format_writer.h"
#include "prepass/prepass.h"
#include "stamps/gps_week.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"
#include "test_calendar.h"

namespace epochsieve {
namespace {

// Midnight, unlike the base of 08:00 in the matcher test; At() adds the time of day itself.
constexpr std::int64_t kMarch14 = calendar::DaysFromCivil(2021, 3, 14) * 86400;

// 2021/03/14 08:15:SS.ssssss, to the microsecond.
EventMoment At(int second, int microseconds) {
  return EventMoment{kMarch14 + 8 * 3600 + 15 * 60 + second, microseconds};
}

// GPS week 2149, second `second` of the week, and microseconds.
EventMoment WeekAt(std::int64_t second, int microseconds) {
  // Second 29730 is 8 h 15 min 30 s into the week, so WeekAt(29730, x) has the same time of day as
  // At(30, x).
  return EventMoment{GpsWeekSeconds(2149, second), microseconds};
}

// Without a label, since Filter() gives one from the position in the list.
struct Event {
  EventMoment moment;
  std::optional<AntennaOffset> offset;
  std::optional<RealTimePosition> real_time;
};

struct Filtered {
  std::string output;
  FilterResult result;
  std::vector<std::string> warnings;  // the stamps of the coordinate warnings
};

// The common path of these tests: list, index, then one pass over the text. Entry i of `events`
// becomes label Pi, and the default window is 0.1 s. The whole result is returned, so that a test
// can look at the lines, the counts or the warnings.
Filtered Filter(const std::string& pos, const std::vector<Event>& events,
                const FilterOptions& options, double window = 0.1) {
  TimestampList list;
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::string text = "event ", label = "P";
    text += std::to_string(i);
    label += std::to_string(i);
    list.AddEvent(text, label,
                  EventDetails{events[i].moment, events[i].offset, events[i].real_time});
  }
  TimestampIndex index(list, window);
  std::istringstream in(pos);
  std::ostringstream out;
  Filtered run;
  // The callback writes into `run` while the filter is still at work, so `run` must be declared
  // before. Other problems than missing coordinates are ignored, and the stamp is copied into a
  // string, as the view may not outlast the call.
  run.result = FilterStream(in, out, index, options,
                            [&run](std::uint64_t, StampProblem problem, std::string_view stamp) {
                              if (problem == StampProblem::kNoCoordinates)
                                run.warnings.emplace_back(stamp);
                            });
  run.output = out.str();
  return run;
}

FilterOptions Options(MatchMode mode = MatchMode::kFirst) {
  FilterOptions options;
  options.mode = mode;
  return options;
}

// One group against one event, in all three modes. The expected answers follow from the decimal
// digits as written, and a difference equal to the window is outside.
TEST(EventRecords, TheWindowHoldsWhatTheExactDecimalDifferenceHoldsStrictly) {
  struct Row {
    const char* pos;
    EventMoment event;
    double window;
    bool is_taken;
    // Each row has a single group, so interpolation can give a record just when the event lies
    // exactly on it. The rows that leave this false expect no record in that mode, even when the
    // other two take the event.
    bool is_at_group = false;  // so that interpolation takes it too
  };
  // Traced for the window of 0.1234567 s: 30.180 less 30.056543 is 0.123457, outside, and less
  // 30.056544 is 0.123456, inside. For a week log, 29730.1800000001 less 29730.08 is 0.1000000001,
  // outside, though it differs from the edge by a tenth of a nanosecond.
  const Row rows[] = {
      // 08:15:30.180 and 30.080000 are exactly 0.1 s apart: outside.
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 80000), 0.1, false},
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 80001), 0.1, true},
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 280000), 0.1, false},
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 279999), 0.1, true},
      // Fractions that single precision puts on the other side of 0.1.
      {"2021/03/14 08:15:30.600 1 2 3", At(30, 500000), 0.1, false},
      {"2021/03/14 08:15:30.350 1 2 3", At(30, 250000), 0.1, false},
      // A window that is no whole number of microseconds.
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 56543), 0.1234567, false},
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 56544), 0.1234567, true},
      // A week log's seconds with all their decimals.
      {"2149 29730.1800000001 1 2 3", WeekAt(29730, 80000), 0.1, false},
      {"2149 29730.1799999999 1 2 3", WeekAt(29730, 80000), 0.1, true},
      {"2149 29730.18000000005 1 2 3", WeekAt(29730, 80000), 0.1, false},
      {"2149 29730.18000000000000 1 2 3", WeekAt(29730, 80001), 0.1, true},
      {"2149 29730.0800000001 1 2 3", WeekAt(29730, 180000), 0.1, true},
      {"2149 29730.07999999995 1 2 3", WeekAt(29730, 180000), 0.1, false},
      {"2149 29730 1 2 3", WeekAt(29729, 900001), 0.1, true},
      // A fraction that is no decimal: its value as read, 1 s.
      {"2021/03/14 08:15:30.1e1 1 2 3", At(31, 50000), 0.1, true},
      {"2021/03/14 08:15:30.1e1 1 2 3", At(31, 100000), 0.1, false},
      // A window below half a nanosecond holds the very moment alone.
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 180000), 1e-10, true, true},
      {"2021/03/14 08:15:30.180 1 2 3", At(30, 180001), 1e-10, false},
      {"2149 29730.1800000000 1 2 3", WeekAt(29730, 180000), 0.1, true, true},
      // A window of a day.
      {"2021/03/16 08:15:30.000 1 2 3", At(30, 0), 86400.0, false},
      {"2021/03/15 08:15:29.999 1 2 3", At(30, 0), 86400.0, true},
  };
  for (const Row& row : rows) {
    for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
      // No offset and no real-time position, so nothing but the window decides the count.
      const Filtered run = Filter(std::string(row.pos) + "\n", {Event{row.event, {}, {}}},
                                  Options(mode), row.window);
      // Interpolation needs a group on either side, or one at the moment.
      const bool is_taken = row.is_taken && (mode != MatchMode::kInterpolate || row.is_at_group);
      EXPECT_EQ(run.result.records, is_taken ? 1u : 0u)
          << row.pos << " window " << row.window << " mode " << static_cast<int>(mode);
    }
  }
}

// The tokens x y z cannot be turned into degrees. A warning is due just for a group that an event
// could use: at exactly 0.1 s there is none, and a microsecond closer there is one.
TEST(EventRecords, ACoordinateWarningIsDecidedByTheExactWindow) {
  FilterOptions options;
  options.format.log.is_geodetic = true;
  options.format.log.form = CoordinateForm::kEcef;
  const std::string pos = "2021/03/14 08:15:30.180 x y z\n";
  EXPECT_TRUE(Filter(pos, {Event{At(30, 80000), {}, {}}}, options).warnings.empty());
  EXPECT_EQ(Filter(pos, {Event{At(30, 80001), {}, {}}}, options).warnings,
            std::vector<std::string>{"2021/03/14 08:15:30.180"});
}

TEST(EventRecords, WorkersWarnOfTheGroupsThatOnePassWarnsOf) {
  // An ECEF log in degrees, every third epoch without coordinates; events
  // on the window's edges of some of them.
  std::string pos;
  std::vector<Event> events;
  // Ten epochs a second for 300 seconds, from 08:15 to 08:19.
  for (int i = 0; i < 3000; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "2021/03/14 08:%02d:%02d.%d00 %s\n", 15 + i / 600, i / 10 % 60,
                  i % 10, i % 3 == 0 ? "x y z" : "-3961904.9 3348993.8 3698211.8");
    pos += line;
    // The same moment as the line above, found without the text. For i = 1234 the line says
    // 08:17:03.400, and here 123 s and 400'000 us are added to 08:15:00. The two formulas must
    // stay in step.
    const EventMoment at{kMarch14 + 8 * 3600 + 15 * 60 + i / 10, (i % 10) * 100000};
    // For an even i the event falls on epoch i + 1, exactly 0.1 s from epochs i and i + 2, which
    // are outside. For an odd i it lies 99 ms before epoch i and 1 ms after epoch i - 1, both
    // inside.
    if (i % 7 == 0) events.push_back({ShiftEventMoment(at, i % 2 == 0 ? 100 : -99), {}, {}});
  }
  FilterOptions options;
  options.format.log.is_geodetic = true;
  options.format.log.form = CoordinateForm::kEcef;
  const auto run = [&](unsigned threads) {
    // A new list and index for each run, since a run marks the events it takes and a second run on
    // the same list would not start alike.
    TimestampList list;
    for (const Event& event : events)
      list.AddEvent("event", "", EventDetails{event.moment, {}, {}});
    TimestampIndex index(list);
    std::ostringstream out;
    std::vector<std::string> warnings;
    // The line number goes into the text as well, so that the comparison covers where each warning
    // belongs and the order in which they come.
    const auto on_warning = [&warnings](std::uint64_t line, StampProblem, std::string_view stamp) {
      warnings.push_back(std::to_string(line) + " " + std::string(stamp));
    };
    if (threads == 0) {
      std::istringstream in(pos);
      FilterStream(in, out, index, options, on_warning);
    } else {
      // The log as a file in memory, read in blocks of 1000 bytes, so that lines are cut between
      // blocks and the workers' line numbers have to be put together again.
      const PrePass::File file{
          pos.size(), [&pos](std::uint64_t offset, char* to, std::size_t size, int&) {
            if (offset >= pos.size()) return std::ptrdiff_t{0};
            const std::size_t count =
                std::min<std::size_t>(size, pos.size() - static_cast<std::size_t>(offset));
            std::memcpy(to, pos.data() + offset, count);
            return static_cast<std::ptrdiff_t>(count);
          }};
      FilterWithPrePass(file, out, index, options, threads, on_warning, 1000);
    }
    return std::pair{out.str(), warnings};
  };
  const auto one_pass = run(0);
  // Some groups lie exactly 0.1 s from an event, some 99 ms: only those warn.
  EXPECT_GT(one_pass.second.size(), 100u);
  // The bounds keep the comparison meaningful: with no warnings, or one for nearly every group
  // without coordinates, equal results would say little about the window.
  EXPECT_LT(one_pass.second.size(), 300u);
  EXPECT_EQ(run(4), one_pass);
}

// The record has the event's moment in six decimals, whatever the log has, while the values keep
// the decimals of the log.
TEST(EventRecords, InterpolatedMomentsHaveSixDecimals) {
  struct Row {
    std::string pos;
    EventMoment event;
    const char* expected;
  };
  // In the first row the event lies 80.123 ms into a gap of 100 ms, so the ratio is 0.80123, and
  // 1.000 to 2.000 gives 1.80123, written 1.801. In the last row 20 us of 1 ms give 0.02 and so
  // 1.020.
  const Row rows[] = {
      {"2021/03/14 08:15:30.100 1.000 2.000 3.000\n2021/03/14 08:15:30.200 2.000 3.000 4.000\n",
       At(30, 180123), "2021/03/14 08:15:30.180123 1.801 2.801 3.801 P0\n"},
      {"2149 29730.100 1.000 2.000 3.000\n2149 29730.200 2.000 3.000 4.000\n",
       WeekAt(29730, 180123), "2149 29730.180123 1.801 2.801 3.801 P0\n"},
      // A group at the very moment gives its own values.
      {"2021/03/14 08:15:30.100 1.000 2.000 3.000\n2021/03/14 08:15:30.200 2.000 3.000 4.000\n",
       At(30, 200000), "2021/03/14 08:15:30.200000 2.000 3.000 4.000 P0\n"},
      {"2149 29730.1000000000 1.000 2.000 3.000\n", WeekAt(29730, 100000),
       "2149 29730.100000 1.000 2.000 3.000 P0\n"},
      // The ratio by the exact differences: 20 us of 1 ms.
      {"2149 29730.100 1.000 2.000 3.000\n2149 29730.101 2.000 3.000 4.000\n",
       WeekAt(29730, 100020), "2149 29730.100020 1.020 2.020 3.020 P0\n"},
  };
  for (const Row& row : rows) {
    FilterOptions options = Options(MatchMode::kInterpolate);
    // The label P0 at the end of each expected line comes from this.
    options.format.is_labelled = true;
    EXPECT_EQ(Filter(row.pos, {Event{row.event, {}, {}}}, options).output, row.expected) << row.pos;
  }
}

// The hand computation: WGS84's radii of curvature and local frame.
constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257223563;
// The square of the first eccentricity, f(2 - f), which both radii and the ECEF conversion use.
constexpr double kE2 = kF * (2.0 - kF);
constexpr double kRadian = std::numbers::pi / 180.0;

// The radius of curvature across the meridian, for moves east and west. On the equator it equals
// kA, and it grows towards the poles.
double RadiusN(double latitude) {
  const double s = std::sin(latitude * kRadian);
  return kA / std::sqrt(1.0 - kE2 * s * s);
}

// The radius of curvature along the meridian, for moves north and south. It differs from RadiusN
// by up to about 0.7 percent, at the equator, so the two must not be swapped.
double RadiusM(double latitude) {
  const double s = std::sin(latitude * kRadian);
  return kA * (1.0 - kE2) / std::pow(1.0 - kE2 * s * s, 1.5);
}

struct Xyz {
  double x, y, z;
};

// Degrees and metres in, metres out. The factor 1 - kE2 belongs to the z axis alone, because the
// ellipsoid is flattened there.
Xyz EcefOf(double latitude, double longitude, double height) {
  const double n = RadiusN(latitude);
  const double p = latitude * kRadian, l = longitude * kRadian;
  return {(n + height) * std::cos(p) * std::cos(l), (n + height) * std::cos(p) * std::sin(l),
          (n * (1.0 - kE2) + height) * std::sin(p)};
}

// Metres east, north and up at a latitude and longitude, in ECEF.
Xyz Rotated(double latitude, double longitude, double east, double north, double up) {
  // A quick check of the signs: at latitude 0 and longitude 0 the result is {up, east, north}. The
  // result is a difference between two points, which the caller adds to a position.
  const double sp = std::sin(latitude * kRadian), cp = std::cos(latitude * kRadian);
  const double sl = std::sin(longitude * kRadian), cl = std::cos(longitude * kRadian);
  return {-sl * east - sp * cl * north + cp * cl * up, cl * east - sp * sl * north + cp * sl * up,
          cp * north + sp * up};
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "45 00 00.0000000" for 45 degrees: the seconds with seven decimals.
std::string Dms(double angle) {
  // The sign is written once, before the degrees, and the rest is worked out on the magnitude. The
  // angles used here end in .0, .25 or .75, which a double holds exactly, so cutting to whole
  // minutes is exact: -105.25 gives "-105 15 00.0000000".
  const double magnitude = std::fabs(angle);
  const int degrees = static_cast<int>(magnitude);
  const int minutes = static_cast<int>((magnitude - degrees) * 60.0);
  const double seconds = ((magnitude - degrees) * 60.0 - minutes) * 60.0;
  char text[64];
  std::snprintf(text, sizeof text, "%s%d %02d %010.7f", angle < 0 ? "-" : "", degrees, minutes,
                seconds);
  return text;
}

double ReadDms(const std::vector<std::string>& tokens, std::size_t at) {
  // The magnitude is put together first and the sign comes from the first character. Adding
  // minutes and seconds to a negative number of degrees would move the angle the wrong way, and
  // "-0" has no sign left once it is compared as a number. Three tokens from `at` on must exist.
  const double magnitude = std::fabs(std::stod(tokens[at])) + std::stod(tokens[at + 1]) / 60.0 +
                           std::stod(tokens[at + 2]) / 3600.0;
  return tokens[at][0] == '-' ? -magnitude : magnitude;
}

// Cuts at white space, so a date stamp or a week stamp comes out as two tokens.
std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> tokens;
  std::istringstream in{std::string(line)};
  for (std::string token; in >> token;)
    tokens.push_back(token);
  return tokens;
}

// Counts what follows the point, so it suits plain decimals without an exponent; a token with no
// point has 0.
std::size_t Decimals(const std::string& token) {
  const std::size_t point = token.find('.');
  return point == std::string::npos ? 0 : token.size() - point - 1;
}

// The forms of the log, and two more for logs that are converted on output: an ECEF or a
// degrees-minutes-seconds log written in decimal degrees.
enum class Form { kNone, kDegrees, kDms, kEcef, kBaseline, kEcefToDegrees, kDmsToDegrees };

struct LeverRow {
  Form form;
  double latitude, longitude, height;
  AntennaOffset offset;  // millimetres north, east, down
};

// The log's tokens of the antenna's position in the row's form, and the
// values the test reads back from a record.
std::string TokensOf(const LeverRow& row) {
  // Converted forms have the same tokens as their plain ones, since the log is the same and just
  // the output differs. The baseline is a fixed vector that does not depend on the row's latitude
  // or longitude.
  switch (row.form) {
  case Form::kDms:
  case Form::kDmsToDegrees:
    return Dms(row.latitude) + " " + Dms(row.longitude) + " " + Fixed(row.height, 5);
  case Form::kEcef:
  case Form::kEcefToDegrees: {
    // Five decimals of a metre are 0.01 mm, and the eleven decimals of a degree used below are
    // about a micrometre, so the rounding of the input stays well under the tolerance of 0.1 mm.
    const Xyz x = EcefOf(row.latitude, row.longitude, row.height);
    return Fixed(x.x, 5) + " " + Fixed(x.y, 5) + " " + Fixed(x.z, 5);
  }
  case Form::kBaseline:
    return "1234.56789 -2345.67891 12.34567";
  case Form::kNone:
  case Form::kDegrees:
    break;
  }
  return Fixed(row.latitude, 11) + " " + Fixed(row.longitude, 11) + " " + Fixed(row.height, 5);
}

LogValues LogOf(Form form) {
  // A plain log needs nothing but the form, and `is_geodetic` asks for the conversion to degrees.
  // kNone leaves the default, so that tokens of an unnamed form are tested too.
  LogValues log;
  switch (form) {
  case Form::kNone:
    break;
  case Form::kDegrees:
    log.form = CoordinateForm::kDegrees;
    break;
  case Form::kDms:
    log.form = CoordinateForm::kDms;
    break;
  case Form::kDmsToDegrees:
    log.form = CoordinateForm::kDms;
    log.is_geodetic = true;
    break;
  case Form::kEcef:
    log.form = CoordinateForm::kEcef;
    break;
  case Form::kEcefToDegrees:
    log.form = CoordinateForm::kEcef;
    log.is_geodetic = true;
    break;
  case Form::kBaseline:
    log.form = CoordinateForm::kBaseline;
    // A baseline log has no position of its own, so this form alone gets a reference here.
    log.reference = Geodetic{45.0, 7.0, 300.0};
    break;
  }
  return log;
}

// How far the record's position lies from the hand computation, in metres
// along each axis, and whether each coordinate has the decimals it should.
void ExpectCamera(const LeverRow& row, const std::vector<std::string>& values,
                  const std::string& where) {
  // Offsets are in millimetres north, east and down. From here on everything is in metres and the
  // vertical points up, hence the sign: 148 mm down is -0.148 m.
  const double north = row.offset.north_mm / 1000.0;
  const double east = row.offset.east_mm / 1000.0;
  const double up = -row.offset.down_mm / 1000.0;
  // The expected values start from the tokens as the filter reads them, rounded, and not from the
  // row's exact numbers.
  const std::vector<std::string> antenna = Split(TokensOf(row));
  constexpr double kMetre = 1e-4;  // 0.1 mm
  // A baseline is already east, north and up, so the offset is added without any rotation. Note
  // the order: the first token takes east, the second north.
  if (row.form == Form::kBaseline) {
    ASSERT_GE(values.size(), 3u) << where;
    EXPECT_NEAR(std::stod(values[0]), std::stod(antenna[0]) + east, kMetre) << where;
    EXPECT_NEAR(std::stod(values[1]), std::stod(antenna[1]) + north, kMetre) << where;
    EXPECT_NEAR(std::stod(values[2]), std::stod(antenna[2]) + up, kMetre) << where;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Decimals(values[static_cast<std::size_t>(i)]), 5u) << where;
    return;
  }
  if (row.form == Form::kEcef) {
    ASSERT_GE(values.size(), 3u) << where;
    // The same offset turned into the axes of the earth at the antenna's place. All three
    // coordinates usually change, even for a purely vertical offset.
    const Xyz d = Rotated(row.latitude, row.longitude, east, north, up);
    EXPECT_NEAR(std::stod(values[0]), std::stod(antenna[0]) + d.x, kMetre) << where;
    EXPECT_NEAR(std::stod(values[1]), std::stod(antenna[1]) + d.y, kMetre) << where;
    EXPECT_NEAR(std::stod(values[2]), std::stod(antenna[2]) + d.z, kMetre) << where;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Decimals(values[static_cast<std::size_t>(i)]), 5u) << where;
    return;
  }
  double latitude, longitude, height;
  if (row.form == Form::kDms) {
    // Three tokens each for latitude and longitude and one for the height. The seconds must keep
    // their seven decimals and the minutes their leading zero.
    ASSERT_GE(values.size(), 7u) << where;
    latitude = ReadDms(values, 0);
    longitude = ReadDms(values, 3);
    height = std::stod(values[6]);
    EXPECT_EQ(Decimals(values[2]), 7u) << where;
    EXPECT_EQ(Decimals(values[5]), 7u) << where;
    EXPECT_EQ(values[1].size(), 2u) << where;
  } else {
    ASSERT_GE(values.size(), 3u) << where;
    latitude = std::stod(values[0]);
    longitude = std::stod(values[1]);
    height = std::stod(values[2]);
    // A converted position has nine decimals for degrees and four for the height, whatever the log
    // has. One that is not converted keeps the log's eleven and five.
    const bool is_converted = row.form == Form::kEcefToDegrees || row.form == Form::kDmsToDegrees;
    EXPECT_EQ(Decimals(values[0]), is_converted ? 9u : 11u) << where;
    EXPECT_EQ(Decimals(values[2]), is_converted ? 4u : 5u) << where;
  }
  // The antenna's position as the tokens give it, to the hand computation's
  // own reading.
  const double m = RadiusM(row.latitude) + row.height;
  // The radius of the circle of latitude. The factor cos(latitude) makes the same shift east a
  // larger change of longitude near the poles, and it is zero at a pole itself.
  const double n = (RadiusN(row.latitude) + row.height) * std::cos(row.latitude * kRadian);
  // North over the radius is an angle in radians, and dividing by kRadian makes it degrees. At 45
  // degrees, 0.230 m are about 2.07e-6 degrees.
  const double expected_latitude = row.latitude + north / m / kRadian;
  const double expected_longitude = row.longitude + east / n / kRadian;
  // The difference is turned back into metres, so that one tolerance serves all latitudes. At 80
  // degrees a degree of longitude is only about 19 km, against 111 km on the equator.
  EXPECT_NEAR((latitude - expected_latitude) * kRadian * m, 0.0, kMetre) << where;
  EXPECT_NEAR((longitude - expected_longitude) * kRadian * n, 0.0, kMetre) << where;
  EXPECT_NEAR(height, row.height + up, kMetre) << where;
}

TEST(EventRecords, EveryModeWritesTheCameraPositionInTheLogsForm) {
  // The two offsets have opposite signs on all three axes, so a wrong sign or two swapped axes
  // cannot pass in both.
  const AntennaOffset offsets[] = {{-15.0, 8.0, 148.0}, {230.0, -190.0, -60.0}};
  // Both hemispheres and the equator. The poles are left out, as east has no meaning there and the
  // expected longitude would divide by nearly zero.
  const double latitudes[] = {0.0, 45.0, 80.0, -45.0, -80.0};
  const Form forms[] = {Form::kNone,     Form::kDegrees,       Form::kDms,         Form::kEcef,
                        Form::kBaseline, Form::kEcefToDegrees, Form::kDmsToDegrees};
  int checked = 0;
  for (const Form form : forms) {
    for (const double latitude : latitudes) {
      for (const AntennaOffset& offset : offsets) {
        // Southern rows lie at a western longitude, so that negative values are tried in both
        // angles.
        const LeverRow row{form, latitude, latitude < 0 ? -105.25 : 139.75, 312.5, offset};
        const std::string tokens = TokensOf(row);
        // Two epochs at the same position: the interpolated one is there too.
        const std::string pos = "2021/03/14 08:15:30.100 " + tokens + " 1\n" +
                                "2021/03/14 08:15:30.200 " + tokens + " 2\n";
        for (const MatchMode mode :
             {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
          FilterOptions options = Options(mode);
          options.format.log = LogOf(form);
          // Seven values cover a position in degrees, minutes and seconds, and three the others.
          // ExpectCamera needs all of them.
          options.format.values = *ReadValueList(form == Form::kDms ? "1-7" : "1-3");
          // The event is 30 ms after the first epoch and 70 ms before the second. Both are within
          // 0.1 s, so every mode gives exactly one record, taken from the first epoch or lying
          // between the two.
          const Filtered run = Filter(pos, {Event{At(30, 130000), offset, {}}}, options);
          const std::string where = tokens + " mode " + std::to_string(static_cast<int>(mode)) +
                                    " offset " + std::to_string(offset.north_mm);
          ASSERT_EQ(run.result.records, 1u) << where;
          std::vector<std::string> values = Split(run.output);
          // The date and the time go, so that index 0 is the first coordinate.
          values.erase(values.begin(), values.begin() + 2);
          ExpectCamera(row, values, where);
          ++checked;
        }
      }
    }
  }
  // 210 combinations: a list emptied by mistake would otherwise let the test pass without checking
  // anything.
  EXPECT_EQ(checked, 7 * 5 * 2 * 3);
}

// Choosing fewer values must not change those that remain. The record with all seven values is the
// measure, and the shorter ones have to be parts of it.
TEST(EventRecords, TheCameraIsFoundFromEveryCoordinateTokenNotOnlyTheChosenOnes) {
  const std::string pos = "2021/03/14 08:15:30.100 45 00 00.0000000 7 00 00.0000000 312.50000\n";
  const std::vector<Event> events = {{At(30, 110000), AntennaOffset{100, 100, 100}, {}}};
  for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
    FilterOptions options = Options(mode);
    options.format.log.form = CoordinateForm::kDms;
    options.format.values = *ReadValueList("1-7");
    // The log has a single epoch, so interpolation gets an event exactly on it; one 10 ms later
    // would have no group after it.
    const std::vector<Event> at = {{At(30, 100000), events[0].offset, {}}};
    const std::vector<Event>& used = mode == MatchMode::kInterpolate ? at : events;
    const std::vector<std::string> all = Split(Filter(pos, used, options).output);
    // Two tokens of the stamp and seven values.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_NE(all[4], "00.0000000");  // the latitude's seconds moved
    options.format.values = *ReadValueList("1-3");
    EXPECT_EQ(Split(Filter(pos, used, options).output),
              (std::vector<std::string>{all[0], all[1], all[2], all[3], all[4]}));
    // The height alone, without latitude and longitude in the output, is still the camera's: 100
    // mm down from 312.50000 is 312.40000.
    options.format.values = *ReadValueList("7");
    EXPECT_EQ(Split(Filter(pos, used, options).output),
              (std::vector<std::string>{all[0], all[1], "312.40000"}));
  }
}

TEST(EventRecords, TheCamerasAnglesAreWrittenInTheLayoutOfTheLogs) {
  // A metre south of 10 degrees north and a metre west of 100 east: the
  // degrees lose a digit, which a log that does not pad them does not write
  // and one that pads them does.
  struct Case {
    const char* angles;
    const char* written;
  };
  const Case cases[] = {
      {"10 00 00.00000 100 00 00.00000", "9 59 99 59"},
      {"+10 00 00.00000 +100 00 00.00000", "+9 59 +99 59"},
      {"010 00 00.00000 100 00 00.00000", "009 59 99 59"},
      {"10 0 0.00000 100 0 0.00000", "9 59 99 59"},
  };
  for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kInterpolate}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.angles);
      FilterOptions options = Options(mode);
      options.format.log.form = CoordinateForm::kDms;
      // Degrees and minutes of both angles. The seconds are left out, as they are not needed to
      // see the layout: a metre is about 0.03 seconds of arc here, so 10 00 00 becomes 9 59 59.97.
      options.format.values = *ReadValueList("1-2,4-5");
      // Interpolated halfway between two epochs at the same place.
      std::string pos = "2021/03/14 08:15:30.100 " + std::string(c.angles) + " 10.0000\n";
      // Interpolation needs a group on either side, and its own way of writing angles has to
      // follow the layout as well.
      if (mode == MatchMode::kInterpolate)
        pos += "2021/03/14 08:15:30.200 " + std::string(c.angles) + " 10.0000\n";
      const EventMoment at = mode == MatchMode::kInterpolate ? At(30, 150000) : At(30, 110000);
      const std::vector<std::string> tokens =
          Split(Filter(pos, {Event{at, AntennaOffset{-1000, -1000, 0}, {}}}, options).output);
      // Two tokens of the stamp and the four chosen values, which makes the indices below valid.
      ASSERT_EQ(tokens.size(), 6u);
      EXPECT_EQ(tokens[2] + " " + tokens[3] + " " + tokens[4] + " " + tokens[5], c.written);
    }
  }
}

// Three cases against the same log line: an event without an offset, an offset with the lever arm
// switched off, and an offset that is applied. The first two must give the antenna's digits
// unchanged.
TEST(EventRecords, WithoutTheLeverArmOrAnOffsetTheRecordIsTheAntennas) {
  const std::string pos = "2021/03/14 08:15:30.100 35.681236900 139.767128360 40.5096 1\n";
  const std::string antenna = "2021/03/14 08:15:30.100 35.681236900 139.767128360 40.5096\n";
  FilterOptions options = Options(MatchMode::kNearest);
  options.format.log.form = CoordinateForm::kDegrees;
  EXPECT_EQ(Filter(pos, {Event{At(30, 110000), {}, {}}}, options).output, antenna);
  options.format.is_lever_arm_on = false;
  EXPECT_EQ(Filter(pos, {Event{At(30, 110000), AntennaOffset{100, 100, 100}, {}}}, options).output,
            antenna);
  options.format.is_lever_arm_on = true;
  // A purely vertical offset: 1000 mm down takes 40.5096 to 39.5096 and leaves the angles as they
  // are, to the last decimal.
  EXPECT_EQ(Filter(pos, {Event{At(30, 110000), AntennaOffset{0, 0, 1000}, {}}}, options).output,
            "2021/03/14 08:15:30.100 35.681236900 139.767128360 39.5096\n");
}

TEST(EventRecords, TheOffsetIsAppliedBeforeTheInterpolatedValueIsRounded) {
  // Halfway between 40.501 and 40.502 at r = 0.4 lies 40.5014; 0.4 mm up
  // makes 40.5018, written 40.502. Rounded first, it would be 40.501.
  const std::string pos =
      "2021/03/14 08:15:30.100 35.681236900 139.767128360 40.501\n"
      "2021/03/14 08:15:30.200 35.681236900 139.767128360 40.502\n";
  FilterOptions options = Options(MatchMode::kInterpolate);
  options.format.log.form = CoordinateForm::kDegrees;
  EXPECT_EQ(Filter(pos, {Event{At(30, 140000), AntennaOffset{0, 0, -0.4}, {}}}, options).output,
            "2021/03/14 08:15:30.140000 35.681236900 139.767128360 40.502\n");
  // The same event without the offset. It shows that the interpolated height alone, 40.5014, is
  // written 40.501, so the 40.502 above does come from adding the offset first.
  EXPECT_EQ(Filter(pos, {Event{At(30, 140000), {}, {}}}, options).output,
            "2021/03/14 08:15:30.140000 35.681236900 139.767128360 40.501\n");
  // The more decimals of the two: 40.5008 and 0.4 mm up.
  const std::string uneven =
      "2021/03/14 08:15:30.100 35.681236900 139.767128360 40.5\n"
      "2021/03/14 08:15:30.200 35.681236900 139.767128360 40.5020\n";
  // 0.4 of the way from 40.5 to 40.5020 is 40.5008, and 0.4 mm more makes 40.5012. With the single
  // decimal of the first epoch it would be written 40.5.
  EXPECT_EQ(Filter(uneven, {Event{At(30, 140000), AntennaOffset{0, 0, -0.4}, {}}}, options).output,
            "2021/03/14 08:15:30.140000 35.681236900 139.767128360 40.5012\n");
}

TEST(EventRecords, FormatRowsGiveTheCameraPosition) {
  // The formatted outputs take their values by another way than the plain records, so the offset
  // is checked there too.
  for (const OutputFormat format : {OutputFormat::kCsv, OutputFormat::kOdm}) {
    FilterOptions options = Options(MatchMode::kFirst);
    options.format.log.form = CoordinateForm::kEcef;
    options.format.log.is_geodetic = true;
    auto rows = std::make_shared<FormatRows>();
    FormatLayout layout;
    // One name for each value of the row, in the order in which a position in degrees is written.
    layout.value_names = {"latitude", "longitude", "height"};
    rows->writer = MakeFormatWriter(format, layout);
    options.format.rows = rows;
    const LeverRow row{Form::kEcefToDegrees, 45.0, 7.0, 300.0, AntennaOffset{-15, 8, 148}};
    const std::string tokens = TokensOf(row);
    const Filtered run = Filter("2021/03/14 08:15:30.100 " + tokens + "\n",
                                {Event{At(30, 110000), row.offset, {}}}, options);
    ASSERT_EQ(run.result.records, 1u);
    // csv: the name, the time, latitude, longitude, height; odm: the name,
    // longitude, latitude, height.
    std::string line = run.output;
    // Split() cuts at white space, so commas become blanks. An output that has none is left as it
    // is.
    for (char& c : line)
      if (c == ',') c = ' ';
    std::vector<std::string> values = Split(line);
    // In the csv row the time counts as two tokens, its date and its time of day: with the name
    // and three values that makes six.
    ASSERT_EQ(values.size(), format == OutputFormat::kCsv ? 6u : 4u) << run.output;
    if (format == OutputFormat::kCsv) {
      values.erase(values.begin(), values.begin() + 3);
    } else {
      // Puts latitude before longitude again, as ExpectCamera reads them in that order.
      values = {values[2], values[1], values[3]};
    }
    ExpectCamera(row, values, run.output);
  }
}

TEST(EventRecords, TheRealTimeCheckIsTheMedianOverFixedPositions) {
  // Every epoch at the same place, so the written position is the tokens'.
  std::string pos;
  // Ten epochs a second from 08:15:30.0 to 08:15:31.9. An event at 08:15:40 is therefore far from
  // any group.
  for (int i = 0; i < 20; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "2021/03/14 08:15:%02d.%d00 45.000000000 7.000000000 300.0000\n", 30 + i / 10,
                  i % 10);
    pos += line;
  }
  const double m = RadiusM(45.0) + 300.0;
  // A real-time position the given number of metres north of the epochs' place. As all epochs are
  // there, that number is also the distance the filter should find.
  const auto north_of = [m](double metres, int status) {
    RealTimePosition real_time;
    real_time.position = Geodetic{45.0 + metres / m / kRadian, 7.0, 300.0};
    real_time.status = status;
    return real_time;
  };
  FilterOptions options = Options(MatchMode::kInterpolate);
  options.format.log.form = CoordinateForm::kDegrees;
  // The fixed positions that meet a record lie 10, 30 and 20 mm away, so the median is 20 mm. The
  // one at 5 m would pull it up if its status were ignored.
  const std::vector<Event> events = {
      {At(30, 150000), {}, north_of(0.010, kFixedStatus)},
      {At(30, 250000), {}, north_of(0.030, kFixedStatus)},
      {At(30, 350000), {}, north_of(5.000, 16)},  // not fixed
      {At(30, 450000), {}, north_of(0.020, kFixedStatus)},
      {At(40, 0), {}, north_of(0.040, kFixedStatus)},  // no record
      {At(30, 550000), {}, {}},
  };
  Filtered run = Filter(pos, events, options);
  // Five of the six events have a record, the last one without a real-time position to compare.
  // The count of records and the count of comparisons are separate.
  EXPECT_EQ(run.result.records, 5u);
  EXPECT_EQ(run.result.real_time.compared, 3u);
  ASSERT_TRUE(run.result.real_time.median_m);
  EXPECT_NEAR(*run.result.real_time.median_m, 0.020, 1e-6);

  // An even count: the mean of the middle two.
  std::vector<Event> four = events;
  // The last event now has a position 50 mm away. The distances are 10, 20, 30 and 50 mm, and the
  // middle two give 25 mm.
  four[5].real_time = north_of(0.050, kFixedStatus);
  run = Filter(pos, four, options);
  EXPECT_EQ(run.result.real_time.compared, 4u);
  ASSERT_TRUE(run.result.real_time.median_m);
  EXPECT_NEAR(*run.result.real_time.median_m, 0.025, 1e-6);

  // The camera's position is what is compared: 1 m north of the antenna,
  // where the drone saw it.
  std::vector<Event> offset = {{At(30, 150000), AntennaOffset{1000, 0, 0}, north_of(1.0, 50)}};
  run = Filter(pos, offset, options);
  ASSERT_TRUE(run.result.real_time.median_m);
  // The tolerance is wider than above because the camera's latitude is rounded to the nine
  // decimals of the log, which is up to about 0.06 mm. The epochs' own 45.000000000 needs no
  // rounding.
  EXPECT_NEAR(*run.result.real_time.median_m, 0.0, 1e-4);

  // Other modes compare nothing.
  run = Filter(pos, events, Options(MatchMode::kNearest));
  // The same events with fixed positions as before, so it is the mode alone that leaves the count
  // at zero and the median empty.
  EXPECT_EQ(run.result.real_time.compared, 0u);
  EXPECT_FALSE(run.result.real_time.median_m);
}

}  // namespace
}  // namespace epochsieve
