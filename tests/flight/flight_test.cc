// A simulated flight through the real executable: a 10 Hz log and 200 photos
// with their own antenna-to-camera offsets, written by make_flight.py as a
// drone's timestamp file, as a receiver's observation file with event marks
// and as a camera's table. Each, with --interpolate, must give every photo
// the position that the script computes on its own from the log's numbers:
// the antenna's from all three, the camera's from the timestamp file.

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"

namespace epochsieve {
namespace {

// What the script says of one photo.
struct Photo {
  std::string index;
  std::string name;
  std::string moment;       // GPS time, six decimals
  std::string week_moment;  // the same as GPS week and seconds
  bool is_matched = false;
  double antenna[3];  // latitude, longitude (degrees), height (metres)
  double camera[3];
  double antenna_ecef[3];  // x, y, z (metres), from the ECEF log
  double camera_ecef[3];
  double camera_from_ecef[3];  // camera_ecef as latitude, longitude, height
  double antenna_baseline[3];  // east, north, up (metres), from the baseline log
  double camera_baseline[3];
};

std::vector<Photo> ReadExpected(const std::string& text) {
  std::vector<Photo> photos;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    Photo photo;
    std::string date, time, week, seconds;
    int matched = 0;
    in >> photo.index >> photo.name >> date >> time >> week >> seconds >> matched;
    photo.moment = date + " " + time;
    photo.week_moment = week + " " + seconds;
    photo.is_matched = matched == 1;
    for (double* values : {photo.antenna, photo.camera, photo.antenna_ecef, photo.camera_ecef,
                           photo.camera_from_ecef, photo.antenna_baseline, photo.camera_baseline}) {
      for (int i = 0; i < 3; ++i)
        in >> values[i];
    }
    EXPECT_TRUE(in && in.eof()) << "cannot read the expected line '" << line << "'";
    photos.push_back(photo);
  }
  return photos;
}

// Which of a photo's positions a run gives, and which label.
enum class Position {
  kAntenna,
  kCamera,
  kAntennaEcef,
  kCameraEcef,
  kCameraFromEcef,
  kAntennaBaseline,
  kCameraBaseline,
};
enum class Label { kIndex, kName };

const double* Expected(const Photo& photo, Position position) {
  switch (position) {
  case Position::kAntenna:
    return photo.antenna;
  case Position::kCamera:
    return photo.camera;
  case Position::kAntennaEcef:
    return photo.antenna_ecef;
  case Position::kCameraEcef:
    return photo.camera_ecef;
  case Position::kCameraFromEcef:
    return photo.camera_from_ecef;
  case Position::kAntennaBaseline:
    return photo.antenna_baseline;
  case Position::kCameraBaseline:
    return photo.camera_baseline;
  }
  return photo.antenna;
}

// True for positions in metres on three axes.
bool IsCartesian(Position position) {
  return position == Position::kAntennaEcef || position == Position::kCameraEcef ||
         position == Position::kAntennaBaseline || position == Position::kCameraBaseline;
}

// The north, east and up metres from `expected` to `got` (degrees and
// metres), through WGS84's radii at `expected`; each far below a metre.
void ExpectNear(const double* got, const double* expected, const std::string& where) {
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

void ExpectNearCartesian(const double* got, const double* expected, const std::string& where) {
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(std::fabs(got[i] - expected[i]), kMetreTolerance) << where << ": axis " << i;
}

class Flight : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    REQUIRE_READER("python3");
    const std::string command =
        "python3 " + Quote(EPOCHSIEVE_FLIGHT_SCRIPT) + " " + Quote(dir_.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    photos_ = ReadExpected(ReadFile(Path("expected.txt")));
    ASSERT_EQ(photos_.size(), 200u);
  }

  // The records of a run, each checked against the photo it belongs to: in
  // photo order, every photo that the log covers, at its moment with six
  // decimals, at the expected position within 0.1 mm per axis, with its
  // label. The records without their labels.
  std::string CheckRecords(const std::string& records, Position position, Label label,
                           bool is_week = false) {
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
      const std::vector<std::string> fields = Split(lines[line], ' ');
      ++line;
      if (fields.size() != 6) {
        ADD_FAILURE() << where << ": the record '" << lines[line - 1] << "' is no moment, "
                      << "three values and a label";
        continue;
      }
      EXPECT_EQ(fields[0] + " " + fields[1], is_week ? photo.week_moment : photo.moment) << where;
      EXPECT_EQ(fields[5], label == Label::kIndex ? photo.index : photo.name) << where;
      const double got[3] = {Number(fields[2]), Number(fields[3]), Number(fields[4])};
      if (IsCartesian(position)) {
        ExpectNearCartesian(got, Expected(photo, position), where);
      } else {
        ExpectNear(got, Expected(photo, position), where);
      }
      const std::string& whole = lines[line - 1];
      bodies += whole.substr(0, whole.rfind(' ')) + "\n";
    }
    EXPECT_EQ(line, lines.size()) << "more records than photos";
    return bodies;
  }

  std::vector<Photo> photos_;
};

// The three files, with the options each needs; the camera's table has its
// time in the third column, in UTC with a 'Z', and the photo's name in the
// second.
const std::vector<std::string> kMrk = {"flight_Timestamp.MRK"};
const std::vector<std::string> kObs = {"flight.obs"};
const std::vector<std::string> kObs2 = {"flight_v2.obs"};
const std::vector<std::string> kCsv = {"--time-column", "3", "--label-column", "2", "camera.csv"};

std::vector<std::string> Arguments(std::vector<std::string> options, const std::string& pos,
                                   const std::vector<std::string>& events,
                                   const std::string& output) {
  options.insert(options.begin(), {"--interpolate", "--label"});
  options.push_back(pos);
  options.insert(options.end(), events.begin(), events.end());
  options.push_back(output);
  return options;
}

TEST_F(Flight, EveryFileGivesEachPhotoItsHandComputedPosition) {
  struct Case {
    std::vector<std::string> options;
    std::string pos;
    std::vector<std::string> events;
    Position position;
    Label label;
    bool is_week = false;
  };
  const Case cases[] = {
      {{"--no-lever-arm"}, "flight.pos", kMrk, Position::kAntenna, Label::kIndex},
      {{}, "flight.pos", kObs, Position::kAntenna, Label::kIndex},
      {{}, "flight.pos", kObs2, Position::kAntenna, Label::kIndex},
      {{}, "flight.pos", kCsv, Position::kAntenna, Label::kName},
      // The drone's offsets: the camera, in each form of the log.
      {{}, "flight.pos", kMrk, Position::kCamera, Label::kIndex},
      {{"--events", "mrk"}, "flight.pos", kMrk, Position::kCamera, Label::kIndex},
      {{}, "flight_ecef.pos", kMrk, Position::kCameraEcef, Label::kIndex},
      {{"--geodetic"}, "flight_ecef.pos", kMrk, Position::kCameraFromEcef, Label::kIndex},
      {{"--no-lever-arm"}, "flight_ecef.pos", kMrk, Position::kAntennaEcef, Label::kIndex},
      {{}, "flight_ecef.pos", kObs, Position::kAntennaEcef, Label::kIndex},
      {{"--events", "table"}, "flight_ecef.pos", kCsv, Position::kAntennaEcef, Label::kName},
      {{}, "flight_baseline.pos", kMrk, Position::kCameraBaseline, Label::kIndex},
      {{"--no-lever-arm"}, "flight_baseline.pos", kMrk, Position::kAntennaBaseline, Label::kIndex},
      {{"--events", "rinex"},
       "flight_baseline.pos",
       kObs2,
       Position::kAntennaBaseline,
       Label::kIndex},
      // A log on GPS week and seconds: the moments so, with six decimals.
      {{}, "flight_week.pos", kMrk, Position::kCamera, Label::kIndex, true},
      {{}, "flight_week.pos", kCsv, Position::kAntenna, Label::kName, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> arguments = Arguments(c.options, c.pos, c.events, "out.txt");
    std::string shown;
    for (const std::string& argument : arguments)
      shown += argument + " ";
    SCOPED_TRACE(shown);
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    CheckRecords(Lf(ReadFile(Path("out.txt"))), c.position, c.label, c.is_week);
  }
}

TEST_F(Flight, TheThreeFilesGiveTheSameAntennaPositions) {
  std::vector<std::string> bodies;
  for (const auto& [options, events, label] :
       {std::tuple{std::vector<std::string>{"--no-lever-arm"}, kMrk, Label::kIndex},
        std::tuple{std::vector<std::string>{}, kObs, Label::kIndex},
        std::tuple{std::vector<std::string>{}, kObs2, Label::kIndex},
        std::tuple{std::vector<std::string>{}, kCsv, Label::kName}}) {
    const Result result = Run(Arguments(options, "flight.pos", events, "out.txt"));
    EXPECT_EQ(result.status, 0) << events.back();
    bodies.push_back(CheckRecords(Lf(ReadFile(Path("out.txt"))), Position::kAntenna, label));
  }
  EXPECT_EQ(Lines(bodies[0]).size(), 199u);
  EXPECT_EQ(bodies[1], bodies[0]);
  EXPECT_EQ(bodies[2], bodies[0]);
  EXPECT_EQ(bodies[3], bodies[0]);
}

TEST_F(Flight, ThePhotoInTheOutageIsUnmatchedInEachFile) {
  struct Case {
    std::vector<std::string> events;
    const char* unmatched;
  };
  for (const Case& c : {Case{kMrk, "unmatched_mrk.txt"}, Case{kObs, "unmatched_obs.txt"},
                        Case{kObs2, "unmatched_obs_v2.txt"}, Case{kCsv, "unmatched_csv.txt"}}) {
    const Result result =
        Run(Arguments({"--unmatched", "missed.txt"}, "flight.pos", c.events, "out.txt"));
    EXPECT_EQ(result.status, 0) << c.unmatched;
    EXPECT_EQ(result.err, "") << c.unmatched;
    const std::string expected = ReadFile(Path(c.unmatched));
    EXPECT_EQ(Lines(expected).size(), 1u) << c.unmatched;
    EXPECT_EQ(ReadFile(Path("missed.txt")), Text(expected)) << c.unmatched;
  }
}

}  // namespace
}  // namespace epochsieve
