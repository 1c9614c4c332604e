// A day of flights in one run, through the real executable: a card's folder
// tree whose subfolders each hold a flight (a drone's timestamp file and its
// photos, or photos alone, whose own times are the events), read against
// one log. Each photo must take its own position or none, the warnings must
// name the flight they are about, and one exiftool run from the tree's root
// must tag every photo from the one CSV.
//
// The log has one epoch a second on a straight line, so that a photo's
// interpolated position is known exactly and a photo given another event's
// position shows in its record.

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

constexpr double kMetresPerDegree = 111'000.0;

// The antenna at `seconds` after 08:15:00 GPST, on the log's line.
double LatitudeAt(double seconds) {
  return 35.0 + seconds * 1e-5;
}
double LongitudeAt(double seconds) {
  return 139.0 + seconds * 1e-5;
}
double HeightAt(double seconds) {
  return 100.0 + seconds * 0.1;
}

// Numbers in a format of the day's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}
#pragma GCC diagnostic pop

// 08:15:30 to 08:16:00 GPST; GPS week 2149, 29700 s is 2021/03/14 08:15:00.
std::string Log() {
  std::string log = "% GPST latitude(deg) longitude(deg) height(m)\n";
  for (int s = 30; s <= 60; ++s) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 08:%02d:%02d.000", 15 + s / 60, s % 60);
    log += stamp + Format(" %.7f %.7f %.3f\n", LatitudeAt(s), LongitudeAt(s), HeightAt(s));
  }
  return log;
}

// A drone's events k = 1, 2, ... `events` at `first` + 2 (k - 1) s + 20 ms
// after 08:15:00 GPST, each with its real-time position on the log's line.
std::string Mrk(int first, int events) {
  std::string mrk;
  for (int k = 1; k <= events; ++k) {
    const double at = first + 2 * (k - 1) + 0.02;
    mrk += std::to_string(k) + Format("\t%.6f\t[2149]\t0,N\t0,E\t0,V\t", 29700 + at) +
           Format("%.9f,Lat\t%.9f,Lon\t%.3f,Ellh\t0.01, 0.01, 0.02\t50,Q\n", LatitudeAt(at),
                  LongitudeAt(at), HeightAt(at));
  }
  return mrk;
}

// The record of a photo taken at `at` s after 08:15:00 GPST.
std::string Record(double at, const std::string& label) {
  return Format("2021/03/14 08:15:%09.6f", at) +
         Format(" %.7f %.7f %.3f ", LatitudeAt(at), LongitudeAt(at), HeightAt(at)) + label + "\n";
}

class FlightsCli : public Cli {
 protected:
  void Photo(const std::string& path) {
    fs::create_directories(Path(path).parent_path());
    WriteFile(Path(path), TinyJpeg());
  }

  // The day: three flights, hidden and output folders, a link back up.
  // - 100_0001: five events; photo 3 is missing and DJI_0181 is a stray.
  // - 101_0002: a camera on local time (UTC+02:00) without a timestamp
  //   file, its photos at 42.02, 44.02 and 46.02 s.
  // - 102_0003: an hour later, when the log has no epoch.
  // The photos' own times are tagged in one exiftool run from the root.
  void WriteDay() {
    WriteFile(Path("a.pos"), Log());
    for (const char* folder : {"DCIM/100_0001", "DCIM/102_0003"})
      fs::create_directories(Path(folder));
    WriteFile(Path("DCIM/100_0001/DJI_202103140815_0001_Timestamp.MRK"), Mrk(30, 5));
    for (const char* name :
         {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0004.JPG", "DJI_0005.JPG", "DJI_0181.JPG"})
      Photo(std::string("DCIM/100_0001/") + name);
    WriteFile(Path("DCIM/102_0003/dji_202103140915_0003_timestamp.mrk"), Mrk(3630, 2));
    Photo("DCIM/102_0003/DJI_0001.JPG");
    Photo("DCIM/102_0003/DJI_0002.JPG");
    std::string tags = "SourceFile,DateTimeOriginal,SubSecTimeOriginal,OffsetTimeOriginal\n";
    for (int k = 1; k <= 3; ++k) {
      Photo("DCIM/101_0002/IMG_" + std::to_string(k) + ".JPG");
      // 42 s GPST is 24 s UTC, 10:15:24 on the camera's clock.
      tags += "101_0002/IMG_" + std::to_string(k) +
              ".JPG,2021:03:14 10:15:" + std::to_string(22 + 2 * k) + ",020,+02:00\n";
    }
    // Photos that a flight would read as events if their folders were read.
    for (const char* folder : {"DCIM/.thumbnails", "DCIM/odm_orthophoto", "DCIM/project.files"}) {
      Photo(std::string(folder) + "/DJI_0003.JPG");
      tags += std::string(folder).substr(5) + "/DJI_0003.JPG,2021:03:14 10:15:20,020,+02:00\n";
    }
    fs::create_directory_symlink("..", Path("DCIM/101_0002/up"));
    fs::create_directory_symlink("100_0001", Path("DCIM/100_0001 link"));
    WriteFile(Path("tags.csv"), tags);
    const Result tagged =
        RunShell("cd DCIM && exiftool -q -q -overwrite_original -r -i SYMLINKS -csv=../tags.csv .");
    ASSERT_EQ(tagged.status, 0) << tagged.err << tagged.out;
  }
};

TEST_F(FlightsCli, ADayOfThreeFlightsGivesEachPhotoItsOwnPositionAndNamesEachFlight) {
  REQUIRE_READER("exiftool");
  WriteDay();
  const Result result = Run({"--interpolate", "--label", "--summary", "--unmatched", "missed.txt",
                             "a.pos", "DCIM", "out.txt"});
  EXPECT_EQ(result.status, 0);
  const std::string mrk = "DCIM/100_0001/DJI_202103140815_0001_Timestamp.MRK";
  EXPECT_EQ(result.err,
            "Epochsieve: warning: " + mrk +
                ":3: no photo of 'DCIM/100_0001' has the index 3; the event keeps 3 as its label\n"
                "Epochsieve: warning: DCIM/100_0001/DJI_0181.JPG: its number is no photo index "
                "of '" +
                mrk +
                "'; the photo gets no record\n"
                "Epochsieve: warning: flight 'DCIM/102_0003': no epoch of the log comes near its "
                "2 events, which need the log from 2021-03-14T09:15:12.020Z to "
                "2021-03-14T09:15:14.020Z\n"
                "Epochsieve: flight 'DCIM/100_0001': 5 photos, 5 events listed, 5 records "
                "written, 0 events unmatched, 1 photo without an event, median 0.000 m from "
                "the drone's real-time positions over 5 fixed photos\n"
                "Epochsieve: flight 'DCIM/101_0002': 3 photos, 3 events listed, 3 records "
                "written, 0 events unmatched, the photos' own times\n"
                "Epochsieve: flight 'DCIM/102_0003': 2 photos, 2 events listed, 0 records "
                "written, 2 events unmatched\n"
                "Epochsieve: 32 pos lines, 10 events listed, 8 records written, 2 events "
                "unmatched, 0 unreadable events, 0 unreadable stamps, 1 photo without an event, "
                "window 1 s (the log's epoch interval), median 0.000 m from the drone's "
                "real-time positions over 5 fixed photos\n");
  EXPECT_EQ(
      ReadFile(Path("out.txt")),
      Text(Record(30.02, "DJI_0001.JPG") + Record(32.02, "DJI_0002.JPG") + Record(34.02, "3") +
           Record(36.02, "DJI_0004.JPG") + Record(38.02, "DJI_0005.JPG") +
           Record(42.02, "IMG_1.JPG") + Record(44.02, "IMG_2.JPG") + Record(46.02, "IMG_3.JPG")));
  // Each flight's unmatched events under a line that names it.
  EXPECT_EQ(ReadFile(Path("missed.txt")),
            Text("# flight: DCIM/100_0001\n"
                 "# a photo without an event: DCIM/100_0001/DJI_0181.JPG\n"
                 "# flight: DCIM/102_0003\n") +
                Mrk(3630, 2));
}

TEST_F(FlightsCli, OneExiftoolRunFromTheRootTagsEveryPhotoOfTheDayWithinACentimetre) {
  REQUIRE_READER("exiftool");
  WriteDay();
  const Result result = Run({"--interpolate", "--format", "exiftool", "a.pos", "DCIM", "gps.csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The README's command.
  const Result tagged =
      RunShell("cd DCIM && exiftool -r -i SYMLINKS -csv=../gps.csv -overwrite_original .");
  ASSERT_EQ(tagged.status, 0) << tagged.err << tagged.out;
  const Result read = RunShell(
      "cd DCIM && exiftool -q -q -n -csv -r -i SYMLINKS -GPSLatitude -GPSLongitude -GPSAltitude .");
  ASSERT_EQ(read.status, 0) << read.err;
  std::map<std::string, std::vector<std::string>> tags;
  for (const std::string& line : Lines(read.out)) {
    std::vector<std::string> fields = Split(line, ',');
    ASSERT_EQ(fields.size(), 4u) << line;
    tags[fields[0]] = fields;
  }
  const std::map<std::string, double> taken = {
      {"./100_0001/DJI_0001.JPG", 30.02}, {"./100_0001/DJI_0002.JPG", 32.02},
      {"./100_0001/DJI_0004.JPG", 36.02}, {"./100_0001/DJI_0005.JPG", 38.02},
      {"./101_0002/IMG_1.JPG", 42.02},    {"./101_0002/IMG_2.JPG", 44.02},
      {"./101_0002/IMG_3.JPG", 46.02}};
  for (const auto& [photo, at] : taken) {
    ASSERT_EQ(tags.count(photo), 1u) << photo << "\n" << read.out;
    const std::vector<std::string>& fields = tags[photo];
    const double north = (Number(fields[1]) - LatitudeAt(at)) * kMetresPerDegree;
    const double east = (Number(fields[2]) - LongitudeAt(at)) * kMetresPerDegree *
                        std::cos(35.0 * 3.14159265358979 / 180.0);
    EXPECT_LT(std::hypot(north, east), 0.01) << photo;
    EXPECT_NEAR(Number(fields[3]), HeightAt(at), 0.01) << photo;
  }
  // The stray, the flight outside the log and the folders left out get no
  // position.
  for (const char* photo :
       {"./100_0001/DJI_0181.JPG", "./102_0003/DJI_0001.JPG", "./102_0003/DJI_0002.JPG",
        "./odm_orthophoto/DJI_0003.JPG", "./project.files/DJI_0003.JPG"}) {
    ASSERT_EQ(tags.count(photo), 1u) << photo << "\n" << read.out;
    EXPECT_EQ(tags[photo][1], "") << photo;
  }
  EXPECT_EQ(tags.size(), taken.size() + 6) << read.out;
}

}  // namespace
}  // namespace epochsieve

namespace epochsieve {
namespace {

TEST_F(FlightsCli, AFolderOfTwoTimestampFilesIsRefusedBeforeAnyOutput) {
  WriteFile(Path("a.pos"), Log());
  fs::create_directories(Path("DCIM/100_0001"));
  WriteFile(Path("DCIM/100_0001/A_Timestamp.MRK"), Mrk(30, 1));
  WriteFile(Path("DCIM/100_0001/B_TIMESTAMP.mrk"), Mrk(30, 1));
  WriteFile(Path("DCIM/100_0001/DJI_0001.JPG"), TinyJpeg());
  const Result result = Run({"a.pos", "DCIM", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot read flight 'DCIM/100_0001': it holds two drone timestamp files, "
            "'A_Timestamp.MRK' and 'B_TIMESTAMP.mrk'\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(FlightsCli, AFolderOfFoldersWithoutPhotosIsNoTreeOfFlights) {
  WriteFile(Path("a.pos"), Log());
  // A timestamp file alone, and photos only where a tree never looks.
  fs::create_directories(Path("DCIM/100_0001"));
  WriteFile(Path("DCIM/100_0001/A_Timestamp.MRK"), Mrk(30, 1));
  fs::create_directories(Path("DCIM/.hidden"));
  WriteFile(Path("DCIM/.hidden/DJI_0001.JPG"), TinyJpeg());
  fs::create_directory_symlink("../DCIM/.hidden", Path("DCIM/100_0001/photos"));
  const Result result = Run({"a.pos", "DCIM", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Epochsieve: cannot open timestamp file 'DCIM': Is a directory\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

}  // namespace
}  // namespace epochsieve

namespace epochsieve {
namespace {

// A flight's timestamp file is an input the command line did not name as
// the timestamp file: no output may be it, under its name or another.
TEST_F(FlightsCli, NoOutputMayBeAFlightsTimestampFile) {
  WriteFile(Path("a.pos"), Log());
  fs::create_directories(Path("DCIM/100_0001"));
  const std::string mrk = Mrk(30, 1);
  WriteFile(Path("DCIM/100_0001/A_Timestamp.MRK"), mrk);
  WriteFile(Path("DCIM/100_0001/DJI_0001.JPG"), TinyJpeg());
  fs::create_symlink("DCIM/100_0001/A_Timestamp.MRK", Path("link.txt"));
  const std::string reason = "': it is the timestamp file of flight 'DCIM/100_0001'\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } rows[] = {
      {{"a.pos", "DCIM", "DCIM/100_0001/A_Timestamp.MRK"},
       "Epochsieve: cannot open output file 'DCIM/100_0001/A_Timestamp.MRK" + reason},
      {{"a.pos", "DCIM", "link.txt"}, "Epochsieve: cannot open output file 'link.txt" + reason},
      {{"--unmatched", "DCIM/100_0001/A_Timestamp.MRK", "a.pos", "DCIM", "out.txt"},
       "Epochsieve: cannot open unmatched file 'DCIM/100_0001/A_Timestamp.MRK" + reason},
      {{"--also", "kml=link.txt", "--geodetic", "a.pos", "DCIM", "out.txt"},
       "Epochsieve: cannot open kml file 'link.txt" + reason},
      {{"--report", "link.txt", "a.pos", "DCIM", "out.txt"},
       "Epochsieve: cannot open report file 'link.txt" + reason},
  };
  for (const auto& row : rows) {
    const Result result = Run(row.arguments);
    EXPECT_EQ(result.status, 2) << row.err;
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(ReadFile(Path("DCIM/100_0001/A_Timestamp.MRK")), mrk) << row.err;
    EXPECT_FALSE(fs::exists(Path("out.txt"))) << row.err;
  }
}

}  // namespace
}  // namespace epochsieve
