// A simulated flight through the real executable: a 10 Hz log and 200 photos
// with their own antenna-to-camera offsets, written by make_flight.py as a
// drone's timestamp file, as a receiver's observation file with event marks
// (RINEX 3 and 2) and as a camera's table. Each, with --interpolate, must
// give every photo the position that the script computes on its own from the
// log's numbers: the antenna's from all of them, the camera's from the
// timestamp file, in each coordinate form of the log.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"

namespace epochsieve {
namespace {

// Which of a photo's positions a run gives.
enum class Position {
  kAntenna,  // latitude, longitude (degrees), height (metres)
  kCamera,
  kAntennaEcef,  // x, y, z (metres), from the ECEF log
  kCameraEcef,
  kCameraFromEcef,   // kCameraEcef as latitude, longitude, height
  kAntennaBaseline,  // east, north, up (metres), from the baseline log
  kCameraBaseline,
  kCameraFromBaseline,  // kCameraBaseline as latitude, longitude, height
  kNearestCamera,       // the camera's at the nearest epoch, from the degrees log
  kNearestCameraEcef,   // the same from the ECEF log
  kAntennaDms,          // latitude, longitude, height from the log in degrees, minutes and seconds
  kCameraDms,
  kCount,
};

// True for positions in metres on three axes.
bool IsCartesian(Position position) {
  return position == Position::kAntennaEcef || position == Position::kCameraEcef ||
         position == Position::kAntennaBaseline || position == Position::kCameraBaseline ||
         position == Position::kNearestCameraEcef;
}

// Which moment a record is at: the photo's (interpolated records, six
// decimals) or its nearest epoch's (three), as a date and a time or as a GPS
// week and seconds.
enum class Moment { kPhoto, kPhotoWeek, kEpoch, kEpochWeek, kCount };

// What the script says of one photo (see make_flight.py).
struct Photo {
  std::string index;
  std::string name;
  std::array<std::string, static_cast<std::size_t>(Moment::kCount)> moments;
  bool is_matched = false;
  std::array<std::array<double, 3>, static_cast<std::size_t>(Position::kCount)> positions;

  const std::string& moment(Moment m) const { return moments[static_cast<std::size_t>(m)]; }
  const std::array<double, 3>& position(Position p) const {
    return positions[static_cast<std::size_t>(p)];
  }
};

std::vector<Photo> ReadExpected(const std::string& text) {
  std::vector<Photo> photos;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    Photo photo;
    in >> photo.index >> photo.name;
    for (std::string& moment : photo.moments) {
      std::string first, second;
      in >> first >> second;
      moment = first + " " + second;
    }
    int matched = 0;
    in >> matched;
    photo.is_matched = matched == 1;
    for (auto& position : photo.positions) {
      for (double& value : position)
        in >> value;
    }
    EXPECT_TRUE(in && in.eof()) << "cannot read the expected line '" << line << "'";
    photos.push_back(photo);
  }
  return photos;
}

// The north, east and up metres from `expected` to `got` (degrees and
// metres), through WGS84's radii at `expected`, each within 0.1 mm.
void ExpectNear(const std::array<double, 3>& got, const std::array<double, 3>& expected,
                const std::string& where) {
  constexpr double kA = 6378137.0;
  constexpr double kF = 1.0 / 298.257223563;
  constexpr double kE2 = kF * (2.0 - kF);
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double phi = expected[0] * kRadians;
  const double w = std::sqrt(1.0 - kE2 * std::sin(phi) * std::sin(phi));
  const double m = kA * (1.0 - kE2) / (w * w * w);
  const double n = kA / w;
  const double h = expected[2];
  const double north = (got[0] - expected[0]) * kRadians * (m + h);
  const double east = (got[1] - expected[1]) * kRadians * (n + h) * std::cos(phi);
  const double up = got[2] - expected[2];
  EXPECT_LE(std::fabs(north), kMetreTolerance) << where << ": north";
  EXPECT_LE(std::fabs(east), kMetreTolerance) << where << ": east";
  EXPECT_LE(std::fabs(up), kMetreTolerance) << where << ": up";
}

void ExpectNearCartesian(const std::array<double, 3>& got, const std::array<double, 3>& expected,
                         const std::string& where) {
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_LE(std::fabs(got[i] - expected[i]), kMetreTolerance) << where << ": axis " << i;
}

// A --format csv file ("name,time(GPST),latitude,longitude,height", then a
// row a photo) as records: the time, the three values and the name.
std::string CsvAsRecords(const std::string& text) {
  std::vector<std::string> rows = Lines(text);
  if (rows.empty() || rows[0] != "name,time(GPST),latitude,longitude,height") {
    ADD_FAILURE() << "not the CSV of a GPS time log: '" << text.substr(0, 80) << "'";
    return "";
  }
  std::string records;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Split(rows[i], ',');
    if (fields.size() != 5) {
      ADD_FAILURE() << "the row '" << rows[i] << "' is not five fields";
      continue;
    }
    records +=
        fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4] + " " + fields[0] + "\n";
  }
  return records;
}

// The flight of each test starts at its parameter's moment (GPS time): in
// the middle of a week, or a few minutes before the week's end, so that the
// photos, the log's dates and its GPS weeks cross it.
struct Start {
  const char* name;
  const char* moment;
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << start.name;
}

// A record in degrees, minutes and seconds (the date, the time, three tokens
// for each angle, the height and the label) with each angle in degrees.
std::vector<std::string> AsDegrees(const std::vector<std::string>& fields) {
  const auto degrees = [&](std::size_t first) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12f",
                  Number(fields[first]) + Number(fields[first + 1]) / 60.0 +
                      Number(fields[first + 2]) / 3600.0);
    return std::string(text);
  };
  return {fields[0], fields[1], degrees(2), degrees(5), fields[8], fields[9]};
}

class Flight : public Cli, public ::testing::WithParamInterface<Start> {
 protected:
  void SetUp() override {
    Cli::SetUp();
    REQUIRE_READER("python3");
    const std::string command = "python3 " + Quote(EPOCHSIEVE_FLIGHT_SCRIPT) + " " +
                                Quote(dir_.string()) + " " + GetParam().moment;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    photos_ = ReadExpected(ReadFile(Path("expected.txt")));
    ASSERT_EQ(photos_.size(), 200u);
  }

  // Checks each record of a run against the photo it belongs to: in photo
  // order, one for every photo that the log covers, at its moment, at the
  // expected position within 0.1 mm per axis, with its label (the photo's
  // index, or its name). Returns the records without their labels.
  std::string CheckRecords(const std::string& records, Position position, Moment moment,
                           bool is_named) {
    std::vector<std::string> lines = Lines(records);
    std::string bodies;
    std::size_t line = 0;
    for (const Photo& photo : photos_) {
      if (!photo.is_matched) continue;
      const std::string where = "photo " + photo.index;
      if (line == lines.size()) {
        ADD_FAILURE() << where << " has no record";
        return bodies;
      }
      const std::string& record = lines[line++];
      std::vector<std::string> fields = Split(record, ' ');
      if (fields.size() == 10) fields = AsDegrees(fields);
      if (fields.size() != 6) {
        ADD_FAILURE() << where << ": the record '" << record << "' is not a moment, three values "
                      << "and a label";
        continue;
      }
      EXPECT_EQ(fields[0] + " " + fields[1], photo.moment(moment)) << where;
      EXPECT_EQ(fields[5], is_named ? photo.name : photo.index) << where;
      const std::array<double, 3> got = {Number(fields[2]), Number(fields[3]), Number(fields[4])};
      if (IsCartesian(position)) {
        ExpectNearCartesian(got, photo.position(position), where);
      } else {
        ExpectNear(got, photo.position(position), where);
      }
      bodies += record.substr(0, record.rfind(' ')) + "\n";
    }
    EXPECT_EQ(line, lines.size()) << "more records than photos";
    return bodies;
  }

  std::vector<Photo> photos_;
};

// The files, with the options each needs; the camera's table has its time
// in the third column, in UTC with a 'Z', and the photo's name in the second.
const std::vector<std::string> kMrk = {"flight_Timestamp.MRK"};
const std::vector<std::string> kObs = {"flight.obs"};
const std::vector<std::string> kObs2 = {"flight_v2.obs"};
const std::vector<std::string> kCsv = {"--time-column", "3", "--label-column", "2", "camera.csv"};

std::vector<std::string> Arguments(std::vector<std::string> options, const std::string& pos,
                                   const std::vector<std::string>& events,
                                   const std::string& output) {
  options.insert(options.begin(), "--label");
  options.push_back(pos);
  options.insert(options.end(), events.begin(), events.end());
  options.push_back(output);
  return options;
}

std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown = "Epochsieve";
  for (const std::string& argument : arguments)
    shown += " " + argument;
  return shown;
}

TEST_P(Flight, EveryFileGivesEachPhotoItsHandComputedPosition) {
  struct Case {
    std::vector<std::string> options;
    std::string pos;
    std::vector<std::string> events;
    Position position;
    Moment moment = Moment::kPhoto;
    bool is_format_csv = false;
  };
  const std::string i = "--interpolate";
  const Case cases[] = {
      // The antenna from each file.
      {{i, "--no-lever-arm"}, "flight.pos", kMrk, Position::kAntenna},
      {{i}, "flight.pos", kObs, Position::kAntenna},
      {{i}, "flight.pos", kObs2, Position::kAntenna},
      {{i}, "flight.pos", kCsv, Position::kAntenna},
      {{i, "--no-lever-arm"}, "flight_ecef.pos", kMrk, Position::kAntennaEcef},
      {{i}, "flight_ecef.pos", kObs, Position::kAntennaEcef},
      {{i, "--events", "table"}, "flight_ecef.pos", kCsv, Position::kAntennaEcef},
      {{i, "--no-lever-arm"}, "flight_baseline.pos", kMrk, Position::kAntennaBaseline},
      {{i, "--events", "rinex"}, "flight_baseline.pos", kObs2, Position::kAntennaBaseline},
      {{i}, "flight_week.pos", kCsv, Position::kAntenna, Moment::kPhotoWeek},
      // The drone's offsets: the camera, in each form of the log.
      {{i}, "flight.pos", kMrk, Position::kCamera},
      {{i, "--events", "mrk"}, "flight.pos", kMrk, Position::kCamera},
      {{i}, "flight_ecef.pos", kMrk, Position::kCameraEcef},
      {{i, "--geodetic"}, "flight_ecef.pos", kMrk, Position::kCameraFromEcef},
      {{i}, "flight_baseline.pos", kMrk, Position::kCameraBaseline},
      {{i, "--geodetic"}, "flight_baseline.pos", kMrk, Position::kCameraFromBaseline},
      {{i}, "flight_week.pos", kMrk, Position::kCamera, Moment::kPhotoWeek},
      // Degrees, minutes and seconds: each angle three values.
      {{i, "--values", "1-7"}, "flight_dms.pos", kMrk, Position::kCameraDms},
      {{i, "--geodetic"}, "flight_dms.pos", kMrk, Position::kCameraDms},
      {{i, "--values", "1-7", "--no-lever-arm"}, "flight_dms.pos", kMrk, Position::kAntennaDms},
      {{i, "--values", "1-7"}, "flight_dms.pos", kObs, Position::kAntennaDms},
      // In a format's file, and at the nearest epoch.
      {{i, "--format", "csv"},
       "flight_ecef.pos",
       kMrk,
       Position::kCameraFromEcef,
       Moment::kPhoto,
       true},
      {{i, "--format", "csv"},
       "flight_baseline.pos",
       kMrk,
       Position::kCameraFromBaseline,
       Moment::kPhoto,
       true},
      {{"--nearest"}, "flight.pos", kMrk, Position::kNearestCamera, Moment::kEpoch},
      {{"--nearest"}, "flight_week.pos", kMrk, Position::kNearestCamera, Moment::kEpochWeek},
      {{"--nearest"}, "flight_ecef.pos", kMrk, Position::kNearestCameraEcef, Moment::kEpoch},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> arguments = Arguments(c.options, c.pos, c.events, "out.txt");
    SCOPED_TRACE(Shown(arguments));
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string written = Lf(ReadFile(Path("out.txt")));
    CheckRecords(c.is_format_csv ? CsvAsRecords(written) : written, c.position, c.moment,
                 c.events == kCsv);
  }
}

TEST_P(Flight, TheFilesGiveTheSameAntennaPositions) {
  std::vector<std::string> bodies;
  for (const auto& [options, events] :
       {std::tuple{std::vector<std::string>{"--no-lever-arm"}, kMrk},
        std::tuple{std::vector<std::string>{}, kObs}, std::tuple{std::vector<std::string>{}, kObs2},
        std::tuple{std::vector<std::string>{}, kCsv}}) {
    std::vector<std::string> all = options;
    all.push_back("--interpolate");
    const std::vector<std::string> arguments = Arguments(all, "flight.pos", events, "out.txt");
    SCOPED_TRACE(Shown(arguments));
    EXPECT_EQ(Run(arguments).status, 0);
    bodies.push_back(CheckRecords(Lf(ReadFile(Path("out.txt"))), Position::kAntenna, Moment::kPhoto,
                                  events == kCsv));
  }
  EXPECT_EQ(Lines(bodies[0]).size(), 199u);
  for (std::size_t i = 1; i < bodies.size(); ++i)
    EXPECT_EQ(bodies[i], bodies[0]) << i;
}

TEST_P(Flight, ThePhotoInTheOutageIsUnmatchedInEachFile) {
  struct Case {
    std::vector<std::string> events;
    const char* unmatched;
  };
  for (const Case& c : {Case{kMrk, "unmatched_mrk.txt"}, Case{kObs, "unmatched_obs.txt"},
                        Case{kObs2, "unmatched_obs_v2.txt"}, Case{kCsv, "unmatched_csv.txt"}}) {
    const std::vector<std::string> arguments =
        Arguments({"--interpolate", "--unmatched", "missed.txt"}, "flight.pos", c.events, "o");
    SCOPED_TRACE(Shown(arguments));
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string expected = ReadFile(Path(c.unmatched));
    EXPECT_EQ(Lines(expected).size(), 1u);
    EXPECT_EQ(ReadFile(Path("missed.txt")), Text(expected));
  }
}

// The median distance in metres as the tool writes it: three decimals.
std::string Metres(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", metres);
  return text;
}

TEST_P(Flight, TheCameraIsComparedWithTheDronesRealTimePositions) {
  // The script's check at the photos' moments, and 1 s after them.
  std::istringstream check(ReadFile(Path("realtime.txt")));
  int shift_ms = 0, photos = 0, late_shift_ms = 0, late_photos = 0;
  double median = 0, late_median = 0;
  check >> shift_ms >> photos >> median >> late_shift_ms >> late_photos >> late_median;
  ASSERT_TRUE(check && shift_ms == 0 && late_shift_ms == 1000);
  ASSERT_LT(median, 0.05);
  ASSERT_GT(late_median, 1.0);

  const Result summary = Run({"--interpolate", "--summary", "flight.pos", kMrk[0], "out.txt"});
  EXPECT_EQ(summary.status, 0);
  const std::string line = ", median " + Metres(median) +
                           " m from the drone's real-time positions over " +
                           std::to_string(photos) + " fixed photos\n";
  EXPECT_TRUE(summary.err.starts_with("Epochsieve: ") && summary.err.ends_with(Text(line)) &&
              Lines(summary.err).size() == 1)
      << summary.err;

  const Result late = Run({"--interpolate", "--offset", "1", "flight.pos", kMrk[0], "out.txt"});
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.err,
            Text("Epochsieve: warning: the positions written lie a median " + Metres(late_median) +
                 " m from the drone's real-time positions of " + std::to_string(late_photos) +
                 " fixed photos, more than 0.5 m: check the time scale (the log's "
                 "header, --time-scale) and --offset\n"));
}

INSTANTIATE_TEST_SUITE_P(Flights, Flight,
                         ::testing::Values(Start{"Midweek", "2024-04-18T11:40:00"},
                                           Start{"AcrossTheWeeksEnd", "2024-04-20T23:55:00"}),
                         [](const ::testing::TestParamInfo<Start>& start) {
                           return std::string(start.param.name);
                         });

}  // namespace
}  // namespace epochsieve
