// The camera's clock through the executable: a simulated flight, a 10 Hz
// log and 300 photos taken every 2 s by a camera whose clock is on
// UTC+02:00 and 1.3 s fast, given as a camera's table with photos whose GPS
// tags are 2 m off, and as a drone's timestamp file whose real-time
// positions are 2 cm off. `--offset auto` finds the clock's offset from
// either, refuses where the log did not move, and the photos' own GPS
// positions check the clock in the summary.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 300;
// The log runs from 2021/03/14 08:15:00 GPST (week 2149, 29700 s) for
// kLogSeconds, at 10 Hz.
constexpr int kLogSeconds = 700;
constexpr double kStartOfWeek = 29700.0;
// GPST - UTC in 2021.
constexpr double kLeapSeconds = 18.0;
constexpr double kCameraFast = 1.3;
constexpr double kLatitude = 35.0;
constexpr double kLongitude = 139.0;
// Metres in a degree there, for the simulation (a sphere will do: the tool
// is only ever compared with the positions made here).
constexpr double kMetresPerDegree = 6371000.0 * std::numbers::pi / 180.0;
const double kEastMetresPerDegree = kMetresPerDegree * std::cos(kLatitude * std::numbers::pi / 180);

// The antenna, `t` seconds after the log's start: east at 6 m/s, swinging
// 40 m north and south; `speed` 0 keeps it where it starts.
struct Place {
  double east;
  double north;
};
Place AntennaAt(double t, double speed) {
  return Place{speed * t, speed == 0.0 ? 0.0 : 40.0 * std::sin(t / 30.0)};
}

// The antenna-to-camera offset of the drone's file: 12 mm north, -8 mm
// east, 150 mm down.
constexpr double kNorthMm = 12.0;
constexpr double kEastMm = -8.0;

// The true moment of photo k, seconds after the log's start.
double PhotoMoment(int k) {
  return 30.0 + 2.0 * k + 0.137;
}

// Normal noise from a fixed seed, the same on every machine.
class Noise {
 public:
  double Next() {
    const double u1 = (static_cast<double>(Bits() >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = static_cast<double>(Bits() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  std::uint64_t Bits() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 29;
};

// Three numbers in a format of the simulation's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Format(const char* format, double a, double b, double c) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}
#pragma GCC diagnostic pop

double LatitudeOf(double north) {
  return kLatitude + north / kMetresPerDegree;
}
double LongitudeOf(double east) {
  return kLongitude + east / kEastMetresPerDegree;
}

// The 10 Hz log of an antenna at `speed`.
std::string Log(double speed) {
  std::string log = "% GPST latitude(deg) longitude(deg) height(m) Q ns\n";
  for (int tenth = 0; tenth <= kLogSeconds * 10; ++tenth) {
    const double t = tenth / 10.0;
    const int second = static_cast<int>(t);
    const Place p = AntennaAt(t, speed);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 08:%02d:%02d.%d00 ", 15 + second / 60,
                  second % 60, tenth % 10);
    log += stamp + Format("%.9f %.9f %.4f 1 12\n", LatitudeOf(p.north), LongitudeOf(p.east),
                          100.0 + t / 100.0);
  }
  return log;
}

// The drone's timestamp file: each photo on the camera's clock in GPS time,
// its real-time camera position 2 cm off in each direction.
std::string Mrk(double speed) {
  Noise noise;
  std::string mrk;
  for (int k = 0; k < kPhotos; ++k) {
    const double t = PhotoMoment(k);
    const Place p = AntennaAt(t, speed);
    const double north = p.north + kNorthMm / 1000.0 + 0.02 * noise.Next();
    const double east = p.east + kEastMm / 1000.0 + 0.02 * noise.Next();
    mrk += std::to_string(k + 1) +
           Format("\t%.6f\t[2149]\t12,N\t-8,E\t150,V\t%.9f,Lat", kStartOfWeek + t + kCameraFast,
                  LatitudeOf(north), 0) +
           Format("\t%.9f,Lon\t%.3f,Ellh\t0.01, 0.01, 0.02\t50,Q\n", LongitudeOf(east),
                  100.0 + t / 100.0, 0);
  }
  return mrk;
}

std::string PhotoName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "DSC%05d.JPG", k + 1);
  return name;
}

// A camera's table: each photo's name and its time on the camera's clock,
// `seconds_ahead` ahead of GPST.
std::string Table(double seconds_ahead) {
  std::string table = "time,photo\n";
  for (int k = 0; k < kPhotos; ++k) {
    // Whole milliseconds, so that the clock's own reading is exact.
    const auto ms =
        static_cast<std::int64_t>(std::llround((PhotoMoment(k) + seconds_ahead) * 1000.0)) +
        8 * 3600 * 1000 + 15 * 60 * 1000;
    char line[80];
    std::snprintf(line, sizeof line, "2021/03/14 %02lld:%02lld:%02lld.%03lld,%s\n",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000),
                  PhotoName(k).c_str());
    table += line;
  }
  return table;
}

// The offset that the tool's line of --offset auto gives; NaN for none.
double FoundOffset(const std::string& err) {
  const std::string start = "Epochsieve: --offset auto: ";
  if (err.rfind(start, 0) != 0) return std::nan("");
  return std::strtod(err.c_str() + start.size(), nullptr);
}

class ClockCli : public Cli {
 protected:
  // Photos of the flight tagged by exiftool with their GPS positions, 2 m
  // off in each direction, in one run of it.
  void TaggedPhotos() {
    fs::create_directories(Path("photos"));
    Noise noise;
    std::string csv = "SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef\n";
    for (int k = 0; k < kPhotos; ++k) {
      WriteFile(Path("photos") / PhotoName(k), TinyJpeg());
      const Place p = AntennaAt(PhotoMoment(k), 6.0);
      csv += "photos/" + PhotoName(k) +
             Format(",%.9f,N,%.9f,E\n", LatitudeOf(p.north + 2.0 * noise.Next()),
                    LongitudeOf(p.east + 2.0 * noise.Next()), 0);
    }
    WriteFile(Path("tags.csv"), csv);
    const Result tagged = RunShell("exiftool -q -n -overwrite_original -csv=tags.csv photos");
    ASSERT_EQ(tagged.status, 0) << tagged.err << tagged.out;
  }
};

TEST_F(ClockCli, FindsTheClockOfADroneToTheMillisecondAndPlacesEveryPhoto) {
  WriteInputs(Log(6.0), Mrk(6.0));
  const Result result = Run({"--interpolate", "--offset", "auto", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  const double offset = FoundOffset(result.err);
  EXPECT_NEAR(offset, -kCameraFast, 0.002) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_NE(result.err.find(" s, the log's positions then a median 0.0"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(" m from the drone's real-time positions of 300 fixed photos\n"),
            std::string::npos)
      << result.err;
  // Every photo's camera within 1 cm of where it was.
  const std::vector<std::string> records = Lines(ReadFile(Path("out.txt")));
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kPhotos));
  double worst = 0.0;
  for (int k = 0; k < kPhotos; ++k) {
    const std::vector<std::string> fields = Split(records[static_cast<std::size_t>(k)], ' ');
    ASSERT_GE(fields.size(), 5u) << records[static_cast<std::size_t>(k)];
    const Place p = AntennaAt(PhotoMoment(k), 6.0);
    const double north =
        (Number(fields[2]) - LatitudeOf(p.north + kNorthMm / 1000.0)) * kMetresPerDegree;
    const double east =
        (Number(fields[3]) - LongitudeOf(p.east + kEastMm / 1000.0)) * kEastMetresPerDegree;
    worst = std::max(worst, std::hypot(north, east));
  }
  EXPECT_LT(worst, 0.01);
  // The summary's check then agrees to the centimetre.
  const Result summary =
      Run({"--interpolate", "--offset", "auto", "--summary", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.err.find(", median 0.0"), std::string::npos) << summary.err;
  // The report says what was found, as the run wrote it.
  const Result report =
      Run({"--interpolate", "--offset", "auto", "--report", "r.html", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string found = report.err.substr(report.err.find("auto: ") + 6);
  const std::string page = ReadFile(Path("r.html"));
  EXPECT_NE(page.find("clock found: " + found.substr(0, found.find(','))), std::string::npos)
      << page.substr(0, 400);
}

TEST_F(ClockCli, FindsTheClockOfACameraOnLocalTimeFromItsPhotosTags) {
  REQUIRE_READER("exiftool");
  TaggedPhotos();
  // On UTC+02:00 and 1.3 s fast.
  WriteInputs(Log(6.0), Table(kCameraFast - kLeapSeconds + 7200.0));
  const Result result = Run({"--interpolate", "--time-scale", "utc+02:00", "--offset", "auto",
                             "--photos", "photos", "--summary", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NEAR(FoundOffset(result.err), -kCameraFast, 0.1) << result.err;
  EXPECT_NE(result.err.find(" m from the photos' own GPS positions of 300 photos\n"),
            std::string::npos)
      << result.err;
  // The summary gives the check of the photos' positions, a median near the
  // 2.4 m that 2 m of noise in each direction gives; no warning.
  EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
  const std::string clause = ", median ";
  const std::size_t at = result.err.rfind(clause);
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_NEAR(std::strtod(result.err.c_str() + at + clause.size(), nullptr), 2.4, 0.5);
  EXPECT_NE(result.err.find(" m from the photos' own GPS positions over 300 photos\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Lines(ReadFile(Path("out.txt"))).size(), static_cast<std::size_t>(kPhotos));
}

TEST_F(ClockCli, ThePhotosTagsWarnOfAClockOffAndFindAUtcListReadAsGpsTime) {
  REQUIRE_READER("exiftool");
  TaggedPhotos();
  // A camera on UTC, read as GPST: 18 s late, over 100 m of flight.
  WriteInputs(Log(6.0), Table(-kLeapSeconds));
  const Result off = Run({"--interpolate", "--photos", "photos", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(off.status, 0) << off.err;
  const std::string warning =
      "Epochsieve: warning: the log's positions at the photos' times lie a median ";
  ASSERT_EQ(off.err.rfind(warning, 0), 0u) << off.err;
  EXPECT_NE(off.err.find(" m from the photos' own GPS positions of 300 photos, more than 20 m: "
                         "check the time scale (the log's header, --time-scale) and --offset "
                         "(--offset auto finds it)\n"),
            std::string::npos)
      << off.err;
  EXPECT_EQ(off.err.find('\n'), off.err.size() - 1) << off.err;
  const Result found =
      Run({"--interpolate", "--photos", "photos", "--offset", "auto", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_NEAR(FoundOffset(found.err), kLeapSeconds, 0.1) << found.err;
  EXPECT_EQ(found.err.find("warning"), std::string::npos) << found.err;
}

TEST_F(ClockCli, AStationaryLogIsRefusedWithTheReason) {
  WriteInputs(Log(0.0), Mrk(0.0));
  const Result result = Run({"--interpolate", "--offset", "auto", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 2);
  const std::string start =
      "Epochsieve: cannot find the camera clock's offset (--offset auto) with timestamp file "
      "'t.txt': the offset is not determined: ";
  EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
  EXPECT_NE(result.err.find(" fixed photos, and "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" m: the log's positions moved too little\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(ClockCli, AnOffsetBeyondTheSpanIsRefused) {
  WriteInputs(Log(6.0), Mrk(6.0));
  const Result result = Run({"--interpolate", "--offset", "auto:0.5", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot find the camera clock's offset (--offset auto) with timestamp "
            "file 't.txt': the best offset, -0.500 s, lies at the edge of the offsets searched "
            "within 0.5 s either way; '--offset auto:SECONDS' searches a wider span\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
  // Within 2 s it is found.
  const Result wider = Run({"--interpolate", "--offset", "auto:2", "a.pos", "t.txt", "out.txt"});
  ASSERT_EQ(wider.status, 0) << wider.err;
  EXPECT_NEAR(FoundOffset(wider.err), -kCameraFast, 0.002) << wider.err;
}

TEST_F(ClockCli, EventsWithoutPositionsOfTheirOwnAreRefused) {
  WriteInputs(Log(6.0), Table(0.0));
  const Result result = Run({"--offset", "auto", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot find the camera clock's offset (--offset auto) with timestamp "
            "file 't.txt': its events give no position of their own to compare the log with: no "
            "drone's fixed real-time position, no GPS position in a photo's tags\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(ClockCli, APosFileOnStandardInputIsRefused) {
  WriteInputs(Log(6.0), Mrk(6.0));
  Invocation how;
  how.input = "a.pos";
  const Result result = Run({"--offset", "auto", "-", "t.txt", "out.txt"}, how);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Epochsieve: option '--offset auto' cannot read pos file '-': it reads the log twice, "
            "and standard input, a pipe or a device can be read only once\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(ClockCli, BadSpansAreUsageErrors) {
  WriteInputs(Log(6.0), Mrk(6.0));
  for (const std::string value : {"auto:", "auto:0", "auto:-5", "auto:3601", "auto:x", "Auto"}) {
    const Result result = Run({"--offset", value, "a.pos", "t.txt", "out.txt"});
    EXPECT_EQ(result.status, 1) << value;
    EXPECT_NE(result.err.find("bad value '" + value + "' for option '--offset'"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(Path("out.txt")));
  }
}

}  // namespace
}  // namespace epochsieve
