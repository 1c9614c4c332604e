// The photos as their own events through the real executable: photos made
// by the tests and tagged by exiftool, each an event at its own time.
//
// The log is on GPS time, one epoch a second from 08:15:30; in March 2021
// GPS time is UTC + 18 s, so a photo taken at 08:15:12 UTC is the epoch of
// 08:15:30. Every photo lies on an epoch or, with --interpolate, between two.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n"
    "2021/03/14 08:15:33.000 35.4 139.4 45.4\n";

// A photo of the folder and the exiftool arguments that tag it, parted by
// ';' ("" for none: a JPEG without an Exif block).
struct Photo {
  std::string name;
  std::string tags;
};

// The warnings of the times as a whole, as the folder "photos" gets them.
const std::string kNoZone =
    "Epochsieve: warning: photos: the photos' times name no zone (OffsetTimeOriginal) and are "
    "taken as UTC; for a camera on local time, --time-scale utc+HH:MM names its zone\n";
const std::string kWholeSeconds =
    "Epochsieve: warning: photos: the photos' times have whole seconds only (no "
    "SubSecTimeOriginal): each photo's time may be up to a second off, as far as the camera "
    "moves in a second, a median of 14353.3 m in the log\n";

class ExifEventsCli : public Cli {
 protected:
  // Makes the photos in `folder` and tags them, all in one run of exiftool.
  void Photos(const std::string& folder, const std::vector<Photo>& photos) {
    fs::create_directories(Path(folder));
    std::string arguments;
    for (const Photo& photo : photos) {
      WriteFile(Path(folder) / photo.name, TinyJpeg());
      if (photo.tags.empty()) continue;
      if (!arguments.empty()) arguments += "-execute\n";
      arguments += "-q\n-overwrite_original\n";
      for (const std::string& tag : Split(photo.tags, ';'))
        arguments += tag + "\n";
      arguments += folder + "/" + photo.name + "\n";
    }
    if (arguments.empty()) return;
    WriteFile(Path("tag.args"), arguments);
    const Result tagged = RunShell("exiftool -@ tag.args && rm tag.args");
    ASSERT_EQ(tagged.status, 0) << tagged.out << tagged.err;
  }

  // Runs on kLog as a.pos with `arguments` before it, then `events` (the
  // photos' folder by default) and out.txt.
  Result RunOn(std::vector<std::string> arguments, const std::string& events = "photos") {
    WriteFile(Path("a.pos"), kLog);
    arguments.insert(arguments.end(), {"a.pos", events, "out.txt"});
    return Run(arguments);
  }

  std::string Output() { return ReadFile(Path("out.txt")); }
};

// Each photo's time on its own zone, the zone of --time-scale, or UTC.
TEST_F(ExifEventsCli, EachPhotoIsAnEventOnItsOwnZoneElseTheTimeScaleElseUtc) {
  REQUIRE_READER("exiftool");
  struct Case {
    std::string name;
    std::vector<Photo> photos;
    std::vector<std::string> arguments;
    std::string records;
    std::string warnings;
  };
  const std::string sub = ";-SubSecTimeOriginal=000";
  const std::vector<Case> cases = {
      {"zones of their own, east and west, and one without on UTC",
       {{"A.JPG", "-DateTimeOriginal=2021:03:14 17:15:12;-OffsetTimeOriginal=+09:00" + sub},
        {"B.JPG", "-DateTimeOriginal=2021:03:14 06:15:13;-OffsetTimeOriginal=-02:00" + sub},
        {"C.JPG", "-DateTimeOriginal=2021:03:14 08:15:15" + sub}},
       {"--label"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n"
       "2021/03/14 08:15:33.000 35.4 139.4 45.4 C.JPG\n",
       "Epochsieve: warning: photos: 1 photo's time names no zone (OffsetTimeOriginal) and is "
       "taken as UTC; for a camera on local time, --time-scale utc+HH:MM names its zone\n"},
      {"--time-scale names the zone of those without one",
       {{"A.JPG", "-DateTimeOriginal=2021:03:14 10:15:12" + sub},
        {"B.JPG", "-DateTimeOriginal=2021:03:14 10:15:14" + sub}},
       {"--label", "--time-scale", "utc+02:00"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
       "2021/03/14 08:15:32.000 35.3 139.3 45.3 B.JPG\n",
       ""},
      {"a photo's own zone over --time-scale, with a warning",
       {{"A.JPG", "-DateTimeOriginal=2021:03:14 10:15:12" + sub},
        {"B.JPG", "-DateTimeOriginal=2021:03:14 17:15:13;-OffsetTimeOriginal=+09:00" + sub},
        {"C.JPG", "-DateTimeOriginal=2021:03:14 10:15:14;-OffsetTimeOriginal=+02:00" + sub}},
       {"--label", "--time-scale", "utc+02:00"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n"
       "2021/03/14 08:15:32.000 35.3 139.3 45.3 C.JPG\n",
       "Epochsieve: warning: photos: --time-scale is ignored where the photo's own zone "
       "(OffsetTimeOriginal) is another: 1 photo's time is read on the zone the camera wrote\n"},
      {"every photo without a zone on UTC, one warning, --offset on top",
       {{"A.JPG", "-DateTimeOriginal=2021:03:14 08:15:10" + sub},
        {"B.JPG", "-DateTimeOriginal=2021:03:14 08:15:11" + sub}},
       {"--label", "--offset", "2"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n",
       kNoZone},
      {"--offset moves a photo on its own zone too",
       {{"A.JPG", "-DateTimeOriginal=2021:03:14 17:15:14;-OffsetTimeOriginal=+09:00" + sub}},
       {"--label", "--offset", "-1.5", "--tolerance", "0.6"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("photos"));
    Photos("photos", c.photos);
    const Result result = RunOn(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.warnings);
    EXPECT_EQ(Output(), Text(c.records));
  }
}

// The fraction of SubSecTimeOriginal places a photo between two epochs
// (the values rounded to the log's decimals); whole seconds alone get one
// warning for all the photos, with what a second costs on this log (0.1
// degrees of latitude and longitude a second).
TEST_F(ExifEventsCli, SubSecondsCountAndWholeSecondsGetOneWarning) {
  REQUIRE_READER("exiftool");
  Photos("photos", {{"A.JPG",
                     "-DateTimeOriginal=2021:03:14 08:15:12;-SubSecTimeOriginal=25;"
                     "-OffsetTimeOriginal=+00:00"},
                    {"B.JPG", "-DateTimeOriginal=2021:03:14 08:15:13;-OffsetTimeOriginal=+00:00"}});
  Result result = RunOn({"--interpolate", "--label"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.250000 35.1 139.1 45.1 A.JPG\n"
                           "2021/03/14 08:15:31.000000 35.2 139.2 45.2 B.JPG\n"));
  fs::remove_all(Path("photos"));
  Photos("photos", {{"A.JPG", "-DateTimeOriginal=2021:03:14 08:15:12;-OffsetTimeOriginal=+00:00"},
                    {"B.JPG", "-DateTimeOriginal=2021:03:14 08:15:14;-OffsetTimeOriginal=+00:00"},
                    {"C.JPG", "-DateTimeOriginal=2021:03:14 08:15:15;-OffsetTimeOriginal=+00:00"}});
  result = RunOn({"--label"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kWholeSeconds);
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
                           "2021/03/14 08:15:32.000 35.3 139.3 45.3 B.JPG\n"
                           "2021/03/14 08:15:33.000 35.4 139.4 45.4 C.JPG\n"));
}

// A photo that cannot be read, and one without DateTimeOriginal, cost only
// themselves: named with the reason, kept as unreadable events that never
// match, unmatched in --summary and --unmatched, and not among the readable
// events that --min-matched counts.
TEST_F(ExifEventsCli, APhotoWithoutATimeCostsOnlyItself) {
  REQUIRE_READER("exiftool");
  const std::string times = ";-SubSecTimeOriginal=000;-OffsetTimeOriginal=+00:00";
  Photos("photos", {{"A.JPG", "-DateTimeOriginal=2021:03:14 08:15:12" + times},
                    {"B.JPG", "-Make=Camera"},
                    {"C.JPG", ""},
                    {"D.JPG", "-DateTimeOriginal=2021:03:14 08:15:15" + times},
                    {"E.JPG", "-DateTimeOriginal=2021:03:14 09:00:00" + times}});
  WriteFile(Path("photos/C.JPG"), "not a photo\n");
  const std::string warnings =
      "Epochsieve: warning: photos/C.JPG: its tags cannot be read (it starts as neither a JPEG "
      "nor a TIFF); the photo gets no event\n"
      "Epochsieve: warning: photos/B.JPG: its tags hold no readable DateTimeOriginal; the photo "
      "gets no event\n";
  Result result = RunOn({"--label", "--summary", "--unmatched", "un.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, warnings +
                            "Epochsieve: 5 pos lines, 5 events listed, 2 records written, 3 events "
                            "unmatched, 2 unreadable events, 0 unreadable stamps\n");
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
                           "2021/03/14 08:15:33.000 35.4 139.4 45.4 D.JPG\n"));
  EXPECT_EQ(ReadFile(Path("un.txt")), Text("photos/B.JPG\nphotos/C.JPG\nphotos/E.JPG\n"));
  // Two of the three readable events matched.
  result = RunOn({"--min-matched", "66"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, warnings);
  result = RunOn({"--min-matched", "67"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, warnings +
                            "Epochsieve: 2 of 3 events matched, fewer than the 67% that "
                            "--min-matched asks for\n");
}

// The formats that name photos name each by its path, as --photos does;
// the formats that name it by its file name, by that.
TEST_F(ExifEventsCli, ThePhotoFormatsNameThePhotos) {
  REQUIRE_READER("exiftool");
  const std::string times = ";-SubSecTimeOriginal=000;-OffsetTimeOriginal=+00:00";
  Photos("flight 3", {{"DSC0001.JPG", "-DateTimeOriginal=2021:03:14 08:15:12" + times},
                      {"DSC0002.JPG", "-DateTimeOriginal=2021:03:14 08:15:14" + times}});
  const Result result = RunOn(
      {"--format", "exiftool", "--also", "odm=odm.txt", "--also", "metashape=m.txt"}, "flight 3/");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: out.txt: GPSAltitude is the height above the WGS84 ellipsoid, "
            "not above sea level as EXIF has it: off by the geoid's height, tens of metres in "
            "places\n");
  EXPECT_EQ(Output(),
            Text("SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
                 "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n"
                 "flight 3/DSC0001.JPG,35.1,N,139.1,E,45.1,0,2021:03:14,08:15:12.000\n"
                 "flight 3/DSC0002.JPG,35.3,N,139.3,E,45.3,0,2021:03:14,08:15:14.000\n"));
  EXPECT_EQ(ReadFile(Path("odm.txt")),
            Text("EPSG:4326\nDSC0001.JPG 139.1 35.1 45.1\nDSC0002.JPG 139.3 35.3 45.3\n"));
  EXPECT_EQ(ReadFile(Path("m.txt")),
            Text("#CoordinateSystem: WGS 84 (EPSG::4326)\n"
                 "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n"
                 "DSC0001.JPG,139.1,35.1,45.1,,,\nDSC0002.JPG,139.3,35.3,45.3,,,\n"));
  // exiftool finds each photo by the path it is given and tags it.
  const Result tagged = RunShell(
      "exiftool -q -n -overwrite_original -csv=out.txt 'flight 3' && exiftool -q -n -p "
      "'$FileName $GPSLatitude $GPSLongitude' 'flight 3' | sort");
  EXPECT_EQ(tagged.status, 0) << tagged.err;
  EXPECT_EQ(tagged.out, "DSC0001.JPG 35.1 139.1\nDSC0002.JPG 35.3 139.3\n");
}

// How the photos may be named: --events exif or a folder alone, --photos
// naming the same photos again, a list of photos, a photo alone; --photos
// naming others is a usage error, and a folder without photos holds no
// event.
TEST_F(ExifEventsCli, ThePhotosAreNamedOnceAsTheTimestampPath) {
  REQUIRE_READER("exiftool");
  const std::string times = ";-SubSecTimeOriginal=000;-OffsetTimeOriginal=+00:00";
  Photos("photos", {{"A.JPG", "-DateTimeOriginal=2021:03:14 08:15:12" + times},
                    {"B.JPG", "-DateTimeOriginal=2021:03:14 08:15:13" + times}});
  WriteFile(Path("list.txt"), "photos/B.JPG\n");
  fs::create_directories(Path("other"));
  fs::create_directories(Path("empty"));
  const std::string both =
      "2021/03/14 08:15:30.000 35.1 139.1 45.1 A.JPG\n"
      "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string events;
    int status;
    std::string records;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--label", "--events", "exif"}, "photos", 0, both, ""},
      {{"--label", "--photos", "photos/"}, "photos", 0, both, ""},
      {{"--label", "--events", "exif", "--photos", "./photos"}, "photos/", 0, both, ""},
      {{"--label", "--events", "exif"},
       "list.txt",
       0,
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n",
       ""},
      {{"--label", "--events", "exif"},
       "photos/B.JPG",
       0,
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B.JPG\n",
       ""},
      {{"--label", "--photos", "other"},
       "photos",
       1,
       "",
       "Epochsieve: cannot pair photos with timestamp file 'photos': its own photos are the "
       "events, and '--photos' names others, 'other'\n"},
      {{"--label", "--events", "exif"},
       "empty",
       0,
       "",
       "Epochsieve: warning: empty: it holds no photo, so no event\n"},
  };
  for (const Case& c : cases) {
    std::string trace = c.events;
    for (const std::string& argument : c.arguments)
      trace += " " + argument;
    SCOPED_TRACE(trace);
    fs::remove(Path("out.txt"));
    const Result result = RunOn(c.arguments, c.events);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (c.status == 0) {
      EXPECT_EQ(Output(), Text(c.records));
    } else {
      EXPECT_FALSE(fs::exists(Path("out.txt")));
    }
  }
  // A photo is an input, never an output, whichever option named it.
  const std::string photo = ReadFile(Path("photos/A.JPG"));
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"a.pos", "photos", "photos/A.JPG"},
        {"--unmatched", "./photos/A.JPG", "a.pos", "photos", "out.txt"}}) {
    const Result result = Run(outputs);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "Epochsieve: cannot open " +
                  std::string(outputs[0] == "a.pos" ? "output file 'photos/A.JPG'"
                                                    : "unmatched file './photos/A.JPG'") +
                  ": it is the photo 'photos/A.JPG'\n");
    EXPECT_EQ(ReadFile(Path("photos/A.JPG")), photo);
  }
}

}  // namespace
}  // namespace epochsieve

namespace epochsieve {
namespace {

// A photo's path is its event's text, and the unmatched file's line for it:
// one whose name holds a line feed would break that file's lines into two
// photos, so it is left out of it with a warning, as of every file.
TEST_F(ExifEventsCli, APhotoWhoseNameBreaksALineIsInNoFile) {
  REQUIRE_READER("exiftool");
  const std::string tags = ";-SubSecTimeOriginal=000;-OffsetTimeOriginal=+00:00";
  Photos("photos", {{"A.JPG", "-DateTimeOriginal=2021:03:14 08:15:12" + tags},
                    {"C.JPG", "-DateTimeOriginal=2021:03:14 08:15:13" + tags}});
  fs::rename(Path("photos/A.JPG"), Path("photos/A\nB.JPG"));
  const Result result = RunOn({"--label", "--unmatched", "un.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: timestamp file 'photos': event 'photos/A\\nB.JPG' left out of "
            "the records file: the name 'A\\nB.JPG' holds a control character\n"
            "Epochsieve: warning: timestamp file 'photos': event 'photos/A\\nB.JPG' left out of "
            "the unmatched file: the line holds a control character\n");
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:31.000 35.2 139.2 45.2 C.JPG\n"));
  EXPECT_EQ(ReadFile(Path("un.txt")), "");
}

}  // namespace
}  // namespace epochsieve
