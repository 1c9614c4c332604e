// A day of flights through the real executable, as a survey crew flies it:
// a card's tree of flights read against a folder of the day's logs, each
// photo at its true position, the warnings naming the right flights and
// one exiftool run from the tree's root tagging every photo; each flight's
// camera clock checked and found on its own evidence; and a flight read
// alone giving the records it gives as the only flight of a tree.
//
// The antenna flies a straight line at about 14 m/s, so that a position
// known at any moment shows a photo given another's event, or a clock a
// tenth of a second off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// The antenna at `t` s after 2021/03/14 08:15:00 GPST.
double LatitudeAt(double t) {
  return 35.0 + t * 1e-4;
}
double LongitudeAt(double t) {
  return 139.0 + t * 1e-4;
}
double HeightAt(double t) {
  return 100.0 + t * 0.1;
}

// The horizontal distance in metres between two points near the line.
double Metres(double latitude_a, double longitude_a, double latitude_b, double longitude_b) {
  const double north = (latitude_a - latitude_b) * 110'950.0;
  const double east = (longitude_a - longitude_b) * 111'320.0 * std::cos(35.0 * kPi / 180.0);
  return std::hypot(north, east);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}
#pragma GCC diagnostic pop

// "2021/03/14 08:16:40.000" for `t` s after 08:15:00.
std::string StampAt(int t) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.000", 8 + (15 * 60 + t) / 3600,
                (15 + t / 60) % 60, t % 60);
  return stamp;
}

// A log in degrees, an epoch a second from `from` to `to` s.
std::string DegreesLog(int from, int to) {
  std::string log = "% GPST latitude(deg) longitude(deg) height(m) Q ns\n";
  for (int t = from; t <= to; ++t)
    log +=
        StampAt(t) + Format(" %.9f %.9f %.4f 1 12\n", LatitudeAt(t), LongitudeAt(t), HeightAt(t));
  return log;
}

// The same in ECEF.
std::string EcefLog(int from, int to) {
  std::string log = "% GPST x-ecef(m) y-ecef(m) z-ecef(m) Q ns\n";
  constexpr double kA = 6378137.0;
  constexpr double kF = 1 / 298.257223563;
  const double e2 = kF * (2 - kF);
  for (int t = from; t <= to; ++t) {
    const double latitude = LatitudeAt(t) * kPi / 180;
    const double longitude = LongitudeAt(t) * kPi / 180;
    const double n = kA / std::sqrt(1 - e2 * std::sin(latitude) * std::sin(latitude));
    log += StampAt(t) +
           Format(" %.4f %.4f", (n + HeightAt(t)) * std::cos(latitude) * std::cos(longitude),
                  (n + HeightAt(t)) * std::cos(latitude) * std::sin(longitude)) +
           Format(" %.4f 1 12\n", (n * (1 - e2) + HeightAt(t)) * std::sin(latitude));
  }
  return log;
}

// A drone's events k = 1 ... `events` at `first` + 2 (k - 1) s, each with
// its real-time position `late` s of flight later than its moment.
std::string Mrk(double first, int events, double late = 0.0) {
  std::string mrk;
  for (int k = 1; k <= events; ++k) {
    const double t = first + 2 * (k - 1);
    const double at = t + late;
    mrk += std::to_string(k) + Format("\t%.6f\t[2149]\t0,N\t0,E\t0,V\t", 29700 + t) +
           Format("%.9f,Lat\t%.9f,Lon\t%.3f,Ellh\t0.01, 0.01, 0.02\t50,Q\n", LatitudeAt(at),
                  LongitudeAt(at), HeightAt(at));
  }
  return mrk;
}

// The camera's own time of a photo taken at `t` s after 08:15:00 GPST
// (18 s ahead of UTC), on a clock on UTC+02:00 that runs `fast` s ahead:
// "2021:03:14 10:16:52,500".
std::string CameraTime(double t, double fast = 0.0) {
  const long long ms = std::llround((t + fast - 18.0) * 1000.0) + (10 * 3600 + 15 * 60) * 1000LL;
  char text[64];
  std::snprintf(text, sizeof text, "2021:03:14 %02lld:%02lld:%02lld,%03lld", ms / 3'600'000,
                ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

class DayCli : public Cli {
 protected:
  void Photo(const std::string& path) {
    fs::create_directories(Path(path).parent_path());
    WriteFile(Path(path), TinyJpeg());
  }

  // Tags the photos from the exiftool CSV `tags`, written from `root`.
  void Tag(const std::string& root, const std::string& tags) {
    WriteFile(Path("tags.csv"), tags);
    const Result tagged = RunShell("cd " + root +
                                   " && exiftool -q -q -overwrite_original -r -i SYMLINKS "
                                   "-csv=" +
                                   fs::relative(Path("tags.csv"), Path(root)).string() + " .");
    ASSERT_EQ(tagged.status, 0) << tagged.err << tagged.out;
  }

  // Each photo's GPS tags as exiftool reads them from `root`, by its path
  // below it ("./100_0001/DJI_0001.JPG"): latitude, longitude, altitude.
  std::map<std::string, std::vector<std::string>> GpsTags(const std::string& root) {
    const Result read =
        RunShell("cd " + root +
                 " && exiftool -q -q -n -csv -r -i SYMLINKS -GPSLatitude -GPSLongitude "
                 "-GPSAltitude .");
    EXPECT_EQ(read.status, 0) << read.err;
    std::map<std::string, std::vector<std::string>> tags;
    for (const std::string& line : Lines(read.out)) {
      std::vector<std::string> fields = Split(line, ',');
      if (fields.size() != 4 || fields[0] == "SourceFile") continue;
      tags[fields[0]] = {fields[1], fields[2], fields[3]};
    }
    return tags;
  }
};

// The day: the morning's log in degrees (08:15:00 to 08:16:00) and the
// noon's in ECEF (08:17:00 to 08:18:00), named against their order; three
// flights and a folder that is none:
// - 100_0001, a drone's: events at 10, 12, ... 18 s with real-time
//   positions; photo 3 is missing and DJI_0181 is a stray.
// - 101_0002, a camera on local time (UTC+02:00), no timestamp file: photos
//   at 130.5, 133.5 and 136.5 s, in the noon's log.
// - 102_0003, a drone's, an hour later, when no log has an epoch.
TEST_F(DayCli, ASimulatedDayPutsEachPhotoAtItsTruePositionAndNamesEachFlight) {
  REQUIRE_READER("exiftool");
  fs::create_directories(Path("logs"));
  WriteFile(Path("logs/b-morning.pos"), DegreesLog(0, 60));
  WriteFile(Path("logs/a-noon.POS"), EcefLog(120, 180));
  const std::string mrk = "DCIM/100_0001/DJI_202103140815_0001_Timestamp.MRK";
  fs::create_directories(Path("DCIM/100_0001"));
  WriteFile(Path(mrk), Mrk(10.02, 5));
  for (const char* name :
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0004.JPG", "DJI_0005.JPG", "DJI_0181.JPG"})
    Photo(std::string("DCIM/100_0001/") + name);
  fs::create_directories(Path("DCIM/102_0003"));
  WriteFile(Path("DCIM/102_0003/DJI_202103140915_0003_Timestamp.MRK"), Mrk(3610.02, 2));
  Photo("DCIM/102_0003/DJI_0001.JPG");
  Photo("DCIM/102_0003/DJI_0002.JPG");
  // A timestamp file whose photos were never copied.
  fs::create_directories(Path("DCIM/103_0004"));
  WriteFile(Path("DCIM/103_0004/DJI_202103141015_0004_Timestamp.MRK"), Mrk(20.02, 2));
  std::string tags = "SourceFile,DateTimeOriginal,SubSecTimeOriginal,OffsetTimeOriginal\n";
  const std::map<std::string, double> own_times = {
      {"IMG_1.JPG", 130.5}, {"IMG_2.JPG", 133.5}, {"IMG_3.JPG", 136.5}};
  for (const auto& [name, t] : own_times) {
    Photo("DCIM/101_0002/" + name);
    const std::string time = CameraTime(t);
    tags += "101_0002/" + name + "," + time.substr(0, 19) + "," + time.substr(20) + ",+02:00\n";
  }
  Tag("DCIM", tags);

  const Result result =
      Run({"--interpolate", "--summary", "--format", "exiftool", "logs", "DCIM", "gps.csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.err,
      "Epochsieve: warning: 'DCIM/103_0004/DJI_202103141015_0004_Timestamp.MRK' has no photo "
      "beside it: its folder is no flight, and its events are left out\n"
      "Epochsieve: warning: " +
          mrk +
          ":3: no photo of 'DCIM/100_0001' has the index 3; the event keeps 3 as its label\n"
          "Epochsieve: warning: DCIM/100_0001/DJI_0181.JPG: its number is no photo index of '" +
          mrk +
          "'; the photo gets no record\n"
          "Epochsieve: warning: timestamp file '" +
          mrk +
          "': event '3\\t29714.020000\\t[2149]\\t0,N\\t0,"
          "E\\t0,V\\t35.001402000,Lat\\t139.001402000,Lon\\t101.402,Ellh\\t0.01, 0.01, "
          "0.02\\t50,Q' left out of the exiftool file: the event has no photo\n"
          "Epochsieve: warning: gps.csv: GPSAltitude is the height above the WGS84 ellipsoid, "
          "not above sea level as EXIF has it: off by the geoid's height, tens of metres in "
          "places\n"
          "Epochsieve: warning: flight 'DCIM/102_0003': no epoch of the log comes near its 2 "
          "events, which need the log from 2021-03-14T09:14:52.020Z to "
          "2021-03-14T09:14:54.020Z\n"
          "Epochsieve: flight 'DCIM/100_0001': 5 photos, 5 events listed, 4 records written, 0 "
          "events unmatched, 1 photo without an event, median 0.000 m from the drone's "
          "real-time positions over 5 fixed photos\n"
          "Epochsieve: flight 'DCIM/101_0002': 3 photos, 3 events listed, 3 records written, 0 "
          "events unmatched, the photos' own times\n"
          "Epochsieve: flight 'DCIM/102_0003': 2 photos, 2 events listed, 0 records written, 2 "
          "events unmatched\n"
          "Epochsieve: 124 pos lines, 10 events listed, 7 records written, 2 events unmatched, 0 "
          "unreadable events, 0 unreadable stamps, 1 left out, 1 photo without an event, window "
          "1 s (the log's epoch interval), median 0.000 m from the drone's real-time positions "
          "over 5 fixed photos\n");

  // The README's command, from the tree's root, and the tags read back.
  const Result tagged =
      RunShell("cd DCIM && exiftool -r -i SYMLINKS -csv=../gps.csv -overwrite_original .");
  ASSERT_EQ(tagged.status, 0) << tagged.err << tagged.out;
  std::map<std::string, std::vector<std::string>> gps = GpsTags("DCIM");
  const std::map<std::string, double> taken = {
      {"./100_0001/DJI_0001.JPG", 10.02}, {"./100_0001/DJI_0002.JPG", 12.02},
      {"./100_0001/DJI_0004.JPG", 16.02}, {"./100_0001/DJI_0005.JPG", 18.02},
      {"./101_0002/IMG_1.JPG", 130.5},    {"./101_0002/IMG_2.JPG", 133.5},
      {"./101_0002/IMG_3.JPG", 136.5}};
  for (const auto& [photo, t] : taken) {
    ASSERT_EQ(gps.count(photo), 1u) << photo;
    const std::vector<std::string>& fields = gps[photo];
    EXPECT_LT(Metres(Number(fields[0]), Number(fields[1]), LatitudeAt(t), LongitudeAt(t)), 0.01)
        << photo;
    EXPECT_NEAR(Number(fields[2]), HeightAt(t), 0.01) << photo;
  }
  // The stray and the flight outside every log get no position.
  for (const char* photo :
       {"./100_0001/DJI_0181.JPG", "./102_0003/DJI_0001.JPG", "./102_0003/DJI_0002.JPG"}) {
    ASSERT_EQ(gps.count(photo), 1u) << photo;
    EXPECT_EQ(gps[photo][0], "") << photo;
  }
  EXPECT_EQ(gps.size(), taken.size() + 3);
}

// A card of three cameras' flights over one log, the photos' own times on
// UTC+02:00: CARD/A's clock runs 3 s fast and CARD/B's 0.7 s slow, each
// photo with its true GPS position; CARD/C's photos have no GPS tag, its
// clock 1 s fast.
class DayClockCli : public DayCli {
 protected:
  void SetUp() override {
    DayCli::SetUp();
    WriteFile(Path("a.pos"), DegreesLog(0, 120));
    std::string tags =
        "SourceFile,DateTimeOriginal,SubSecTimeOriginal,OffsetTimeOriginal,GPSLatitude,"
        "GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,GPSAltitudeRef\n";
    for (const Shot& shot : Shots()) {
      Photo("CARD/" + shot.photo);
      const std::string time = CameraTime(shot.t, shot.fast);
      tags += shot.photo + "," + time.substr(0, 19) + "," + time.substr(20) + ",+02:00";
      if (shot.photo[0] == 'C') {
        tags += ",,,,,,\n";
        continue;
      }
      tags += Format(",%.9f,N,%.9f,E,%.3f,0\n", LatitudeAt(shot.t), LongitudeAt(shot.t),
                     HeightAt(shot.t));
    }
    Tag("CARD", tags);
  }

  struct Shot {
    std::string photo;
    double t;
    double fast;
  };
  static std::vector<Shot> Shots() {
    return {{"A/P1.JPG", 20.5, 3.0},  {"A/P2.JPG", 30.5, 3.0},  {"A/P3.JPG", 40.5, 3.0},
            {"B/P1.JPG", 50.5, -0.7}, {"B/P2.JPG", 60.5, -0.7}, {"B/P3.JPG", 70.5, -0.7},
            {"C/P1.JPG", 80.5, 1.0},  {"C/P2.JPG", 90.5, 1.0}};
  }
};

TEST_F(DayClockCli, EachFlightChecksItsOwnClockAndOnlyTheFarOneIsWarnedOf) {
  REQUIRE_READER("exiftool");
  const Result result = Run({"--interpolate", "--label", "--summary", "a.pos", "CARD", "out.txt"});
  EXPECT_EQ(result.status, 0);
  // The day's median hides nothing: the warning names the flight.
  EXPECT_EQ(
      result.err,
      "Epochsieve: warning: flight 'CARD/A': the log's positions at its photos' times lie a median "
      "43.101 m from the photos' own GPS positions of 3 photos, more than 20 m: check the time "
      "scale (the log's header, --time-scale) and --offset (--offset auto finds it)\n"
      "Epochsieve: flight 'CARD/A': 3 photos, 3 events listed, 3 records written, 0 events "
      "unmatched, the photos' own times, median 43.101 m from the photos' own GPS positions over 3 "
      "photos\n"
      "Epochsieve: flight 'CARD/B': 3 photos, 3 events listed, 3 records written, 0 events "
      "unmatched, the photos' own times, median 10.057 m from the photos' own GPS positions over 3 "
      "photos\n"
      "Epochsieve: flight 'CARD/C': 2 photos, 2 events listed, 2 records written, 0 events "
      "unmatched, the photos' own times\n"
      "Epochsieve: 122 pos lines, 8 events listed, 8 records written, 0 events unmatched, 0 "
      "unreadable events, 0 unreadable stamps, window 1 s (the log's epoch interval), median "
      "26.579 m from the photos' own GPS positions over 6 photos\n");
}

TEST_F(DayClockCli, OffsetAutoFindsEachFlightsOwnOffsetAndGivesAFlightWithoutEvidenceTheMedian) {
  REQUIRE_READER("exiftool");
  const Result result = Run(
      {"--interpolate", "--label", "--summary", "--offset", "auto", "a.pos", "CARD", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: --offset auto: flight 'CARD/A': -3.000 s, the log's positions then a "
            "median 0.000 m from the photos' own GPS positions of 3 photos\n"
            "Epochsieve: --offset auto: flight 'CARD/B': 0.700 s, the log's positions then a "
            "median 0.000 m from the photos' own GPS positions of 3 photos\n"
            "Epochsieve: --offset auto: flight 'CARD/C': -1.150 s, the median of the other "
            "flights' offsets (its events give no position of their own to compare the log with: "
            "no drone's fixed real-time position, no GPS position in a photo's tags)\n"
            "Epochsieve: flight 'CARD/A': 3 photos, 3 events listed, 3 records written, 0 events "
            "unmatched, the photos' own times, --offset auto -3.000 s, median 0.000 m from the "
            "photos' own GPS positions over 3 photos\n"
            "Epochsieve: flight 'CARD/B': 3 photos, 3 events listed, 3 records written, 0 events "
            "unmatched, the photos' own times, --offset auto 0.700 s, median 0.000 m from the "
            "photos' own GPS positions over 3 photos\n"
            "Epochsieve: flight 'CARD/C': 2 photos, 2 events listed, 2 records written, 0 events "
            "unmatched, the photos' own times, --offset auto -1.150 s\n"
            "Epochsieve: 122 pos lines, 8 events listed, 8 records written, 0 events unmatched, 0 "
            "unreadable events, 0 unreadable stamps, window 1 s (the log's epoch interval), median "
            "0.000 m from the photos' own GPS positions over 6 photos\n");
  // A's and B's photos at their true moments and positions; C's moved by
  // the median, 0.15 s from its true 1 s.
  EXPECT_EQ(ReadFile(Path("out.txt")),
            Text("2021/03/14 08:15:20.500000 35.002050000 139.002050000 102.0500 P1.JPG\n"
                 "2021/03/14 08:15:30.500000 35.003050000 139.003050000 103.0500 P2.JPG\n"
                 "2021/03/14 08:15:40.500000 35.004050000 139.004050000 104.0500 P3.JPG\n"
                 "2021/03/14 08:15:50.500000 35.005050000 139.005050000 105.0500 P1.JPG\n"
                 "2021/03/14 08:16:00.500000 35.006050000 139.006050000 106.0500 P2.JPG\n"
                 "2021/03/14 08:16:10.500000 35.007050000 139.007050000 107.0500 P3.JPG\n"
                 "2021/03/14 08:16:20.350000 35.008035000 139.008035000 108.0350 P1.JPG\n"
                 "2021/03/14 08:16:30.350000 35.009035000 139.009035000 109.0350 P2.JPG\n"));
}

TEST_F(DayClockCli, AFlightWhoseOffsetLiesAtTheEdgeOfTheSpanIsRefusedByName) {
  REQUIRE_READER("exiftool");
  const Result result = Run({"--interpolate", "--offset", "auto:1", "a.pos", "CARD", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot find the camera clock's offset (--offset auto) for flight "
            "'CARD/A': the best offset, -1.000 s, lies at the edge of the offsets searched "
            "within 1 s either way; '--offset auto:SECONDS' searches a wider span\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

// Two drones' flights: CARD/B's real-time positions are those of 0.1 s of
// flight later than its events' moments, 1.44 m ahead, as a clock 0.1 s
// slow puts them. Every mode checks each flight on the log's track.
TEST_F(DayCli, ADronesFlightWhoseRealTimePositionsDisagreeIsWarnedOfByNameInEveryMode) {
  WriteFile(Path("a.pos"), DegreesLog(0, 60));
  fs::create_directories(Path("CARD/A"));
  fs::create_directories(Path("CARD/B"));
  WriteFile(Path("CARD/A/A_Timestamp.MRK"), Mrk(10.02, 3));
  WriteFile(Path("CARD/B/B_Timestamp.MRK"), Mrk(30.02, 3, 0.1));
  for (const char* photo : {"CARD/A/DJI_0001.JPG", "CARD/A/DJI_0002.JPG", "CARD/A/DJI_0003.JPG",
                            "CARD/B/DJI_0001.JPG", "CARD/B/DJI_0002.JPG", "CARD/B/DJI_0003.JPG"})
    Photo(photo);
  for (const std::vector<std::string>& mode :
       std::vector<std::vector<std::string>>{{}, {"--nearest"}, {"--interpolate"}}) {
    std::vector<std::string> arguments = mode;
    for (const char* argument : {"--summary", "a.pos", "CARD", "out.txt"})
      arguments.push_back(argument);
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 4u) << result.err;
    EXPECT_EQ(lines[0],
              "Epochsieve: warning: flight 'CARD/B': the log's positions at its events' times "
              "lie a median 1.437 m from the drone's real-time positions of 3 fixed photos, more "
              "than 0.5 m: check the time scale (the log's header, --time-scale) and --offset "
              "(--offset auto finds it)")
        << result.err;
    EXPECT_EQ(lines[1],
              "Epochsieve: flight 'CARD/A': 3 photos, 3 events listed, 3 records written, 0 "
              "events unmatched, median 0.000 m from the drone's real-time positions over 3 "
              "fixed photos");
    EXPECT_EQ(lines[2],
              "Epochsieve: flight 'CARD/B': 3 photos, 3 events listed, 3 records written, 0 "
              "events unmatched, median 1.437 m from the drone's real-time positions over 3 "
              "fixed photos");
  }
}

// A drone's flight, a stray and a missing photo among its own, read alone
// (its timestamp file and --photos its folder) and as the only flight of a
// tree, in each mode and format: the same bytes, but that the formats that
// name a photo by its path name it below the tree's root ("100_0001/...")
// rather than as the run was given it ("T/100_0001/..."). The tree's output
// is compared with the prefix put back; its warnings, where no format
// leaves an event out, are the same bytes too.
TEST_F(DayCli, AFlightReadAloneGivesTheBytesItGivesAsTheOnlyFlightOfATree) {
  WriteFile(Path("a.pos"), DegreesLog(0, 60));
  fs::create_directories(Path("T/100_0001"));
  WriteFile(Path("T/100_0001/DJI_202103140815_0001_Timestamp.MRK"), Mrk(10.02, 5));
  for (const char* name :
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0004.JPG", "DJI_0005.JPG", "DJI_0181.JPG"})
    Photo(std::string("T/100_0001/") + name);
  const auto prefixed = [](std::string text) {
    for (std::size_t at = text.find("100_0001/"); at != std::string::npos;
         at = text.find("100_0001/", at + 11)) {
      text.insert(at, "T/");
    }
    return text;
  };
  for (const char* mode : {"--tolerance=0.1", "--nearest", "--interpolate"}) {
    for (const char* format : {"records", "csv", "exiftool", "odm", "geojson"}) {
      const Result alone = Run({mode, "--label", "--format", format, "--unmatched", "alone.txt",
                                "a.pos", "T/100_0001/DJI_202103140815_0001_Timestamp.MRK",
                                "--photos", "T/100_0001", "alone.out"});
      const Result tree = Run({mode, "--label", "--format", format, "--unmatched", "tree.txt",
                               "a.pos", "T", "tree.out"});
      EXPECT_EQ(alone.status, 0) << mode << " " << format << "\n" << alone.err;
      EXPECT_EQ(tree.status, 0) << mode << " " << format << "\n" << tree.err;
      const std::string records = ReadFile(Path("alone.out"));
      EXPECT_NE(records, "") << mode << " " << format;
      EXPECT_EQ(prefixed(ReadFile(Path("tree.out"))), records) << mode << " " << format;
      if (std::string(format) == "records" || std::string(format) == "csv") {
        EXPECT_EQ(tree.err, alone.err) << mode << " " << format;
      }
    }
  }
}

}  // namespace
}  // namespace epochsieve
