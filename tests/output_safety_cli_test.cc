// What the outputs never hold, through the real executable: a name with a
// control character, which could forge a line, in any format, the records
// with --label or the unmatched file; a name that a spreadsheet would run as
// a formula, in csv as it stands; a row named by a drone's photo index in the
// formats that name every photo; an exiftool altitude without the word that
// it is ellipsoidal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 -35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 -139.3 45.3\n";

constexpr char kExiftoolHeader[] =
    "SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
    "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n";

std::string Ellipsoidal(const std::string& output) {
  return "Epochsieve: warning: " + output +
         ": GPSAltitude is the height above the WGS84 ellipsoid, not above sea level as EXIF has "
         "it: off by the geoid's height, tens of metres in places\n";
}

// The warning of a timestamp file with a CR that no LF follows.
const std::string kLoneCr =
    "Epochsieve: warning: t.txt: a CR not followed by LF ends no line: lines parted by CR alone "
    "are read as one; tr '\\r' '\\n' <t.txt >t-lf.txt converts it\n";

// A line of a drone's timestamp file; 29730 s of week 2149 is 08:15:30 GPST.
std::string Mrk(const std::string& index, const std::string& seconds) {
  return index + "\t" + seconds +
         "\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, 0.02\t50,Q\n";
}

const std::string kMrk =
    Mrk("1", "29730.000000") + Mrk("2", "29731.000000") + Mrk("3", "29732.000000");

// What a run writes and says.
struct Case {
  std::vector<std::string> options;
  std::string output;
  std::string err;
};

class OutputSafetyCli : public Cli {
 protected:
  // Runs with `options` on the log and `events`, into out.txt.
  Result RunOn(const std::string& events, std::vector<std::string> options) {
    WriteInputs(kLog, events);
    options.insert(options.end(), {"a.pos", "t.txt", "out.txt"});
    return Run(options);
  }

  std::string Output() { return ReadFile(Path("out.txt")); }

  // Runs with the case's options and more, and checks what it gives.
  void Check(const std::string& events, const Case& c, const std::vector<std::string>& more = {}) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), more.begin(), more.end());
    const Result result = RunOn(events, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), Text(c.output));
    EXPECT_EQ(result.err, Text(c.err));
  }

  void Photos(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(Path(folder));
    for (const std::string& name : names)
      WriteFile(Path(folder) / name, "");
  }
};

TEST_F(OutputSafetyCli, ExiftoolSaysOnceThatItsAltitudesAreEllipsoidal) {
  const std::string stamps = "2021/03/14 08:15:30.000 a.jpg\n2021/03/14 08:15:32.000 b.jpg\n";
  Check(stamps,
        {{"--format", "exiftool"},
         std::string(kExiftoolHeader) + "a.jpg,35.1,S,139.1,E,45.1,0,2021:03:14,08:15:12.000\n"
                                        "b.jpg,35.3,N,139.3,W,45.3,0,2021:03:14,08:15:14.000\n",
         Ellipsoidal("out.txt")});
  // Even with no row; the other formats say nothing of it.
  Check("2020/01/01 00:00:00.000 far.jpg\n",
        {{"--format", "exiftool"},
         kExiftoolHeader,
         Ellipsoidal("out.txt") +
             "Epochsieve: warning: 0 of 1 event matched: event 2020/01/01 00:00:00.000, log "
             "2021/03/14 08:15:30.000 to 08:15:32.000 (GPST)\n"});
  Check(stamps, {{"--format", "pix4d"},
                 "a.jpg,-35.1,139.1,45.1,0,0,0,,\n"
                 "b.jpg,35.3,-139.3,45.3,0,0,0,,\n",
                 ""});
}

TEST_F(OutputSafetyCli, CsvWritesANameThatStartsLikeAFormulaAsText) {
  // A table, whose label column may start with a tab; the negative
  // numbers stay numbers.
  const std::string table =
      "time,photo\n"
      "2021/03/14 08:15:30.000,=HYPERLINK(\"x\")\n"
      "2021/03/14 08:15:31.000,\"\t@a.jpg\"\n"
      "2021/03/14 08:15:32.000,a=b-c.jpg\n";
  Check(table, {{"--format", "csv"},
                "name,time(GPST),latitude,longitude,height\n"
                "\"'=HYPERLINK(\"\"x\"\")\",2021/03/14 08:15:30.000,-35.1,139.1,45.1\n"
                "\"'\t@a.jpg\",2021/03/14 08:15:31.000,35.2,139.2,45.2\n"
                "a=b-c.jpg,2021/03/14 08:15:32.000,35.3,-139.3,45.3\n",
                ""});
  const std::string stamps =
      "2021/03/14 08:15:30.000 +1.jpg\n"
      "2021/03/14 08:15:31.000 -1.jpg\n"
      "2021/03/14 08:15:32.000 @1.jpg\n";
  Check(stamps, {{"--format", "csv"},
                 "name,time(GPST),latitude,longitude,height\n"
                 "\"'+1.jpg\",2021/03/14 08:15:30.000,-35.1,139.1,45.1\n"
                 "\"'-1.jpg\",2021/03/14 08:15:31.000,35.2,139.2,45.2\n"
                 "\"'@1.jpg\",2021/03/14 08:15:32.000,35.3,-139.3,45.3\n",
                 ""});
}

TEST_F(OutputSafetyCli, MetashapeAndPix4dKeepSuchANameAndWarnOnce) {
  const std::string stamps =
      "2021/03/14 08:15:30.000 =1.jpg\n"
      "2021/03/14 08:15:31.000 -2.jpg\n"
      "2021/03/14 08:15:32.000 3.jpg\n";
  Check(stamps,
        {{"--format", "metashape"},
         "#CoordinateSystem: WGS 84 (EPSG::4326)\n"
         "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n"
         "=1.jpg,139.1,-35.1,45.1,,,\n"
         "-2.jpg,139.2,35.2,45.2,,,\n"
         "3.jpg,-139.3,35.3,45.3,,,\n",
         "Epochsieve: warning: out.txt: the name '=1.jpg' and 1 more start with =, +, -, @, a tab "
         "or a CR, which a spreadsheet runs as a formula; the metashape file keeps the photos' "
         "names as they are\n"});
  Check("2021/03/14 08:15:31.000 @2.jpg\n",
        {{"--format", "pix4d"},
         "@2.jpg,35.2,139.2,45.2,0,0,0,,\n",
         "Epochsieve: warning: out.txt: the name '@2.jpg' starts with =, +, -, @, a tab or a CR, "
         "which a spreadsheet runs as a formula; the pix4d file keeps the photos' names as they "
         "are\n"});
}

// A photo whose file name holds a line break, paired with the second event
// of a table: its row would be two lines, the second one of the attacker's.
TEST_F(OutputSafetyCli, APhotoNameWithALineBreakIsLeftOutOfEveryOutput) {
  Photos("p", {"a.jpg", "b.jpg\nevil.jpg 0 0 0.jpg"});
  const std::string table =
      "time,photo\n"
      "2021/03/14 08:15:30.000,x\n"
      "2021/03/14 08:15:32.000,y\n";
  const auto left_out = [](const std::string& format) {
    return "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:32.000,y' left "
           "out of the " +
           format + " file: the name 'b.jpg\\nevil.jpg 0 0 0.jpg' holds a control character\n";
  };
  const Case cases[] = {
      {{"--label"}, "2021/03/14 08:15:30.000 -35.1 139.1 45.1 a.jpg\n", left_out("records")},
      {{"--label", "--nearest", "--threads", "2"},
       "2021/03/14 08:15:30.000 -35.1 139.1 45.1 a.jpg\n",
       left_out("records")},
      {{"--format", "odm"}, "EPSG:4326\na.jpg 139.1 -35.1 45.1\n", left_out("odm")},
      {{"--format", "exiftool"},
       std::string(kExiftoolHeader) + "p/a.jpg,35.1,S,139.1,E,45.1,0,2021:03:14,08:15:12.000\n",
       left_out("exiftool") + Ellipsoidal("out.txt")},
      {{"--format", "metashape"},
       "#CoordinateSystem: WGS 84 (EPSG::4326)\n"
       "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n"
       "a.jpg,139.1,-35.1,45.1,,,\n",
       left_out("metashape")},
      {{"--format", "pix4d"}, "a.jpg,-35.1,139.1,45.1,0,0,0,,\n", left_out("pix4d")},
      {{"--format", "csv"},
       "name,time(GPST),latitude,longitude,height\n"
       "a.jpg,2021/03/14 08:15:30.000,-35.1,139.1,45.1\n",
       left_out("csv")},
      {{"--format", "geojson"},
       "{\"type\": \"FeatureCollection\", \"features\": [\n"
       "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [139.1, "
       "-35.1, 45.1]}, \"properties\": {\"name\": \"a.jpg\", \"time\": "
       "\"2021-03-14T08:15:12.000Z\", \"latitude\": -35.1, \"longitude\": 139.1, \"height\": "
       "45.1}}\n"
       "]}\n",
       left_out("geojson")},
      {{"--format", "kml"},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
       "<Document>\n"
       "<Placemark><name>a.jpg</name><description>ellipsoidal height: 45.1 m; latitude: -35.1; "
       "longitude: 139.1</description><TimeStamp><when>2021-03-14T08:15:12.000Z"
       "</when></TimeStamp><Point><altitudeMode>clampToGround</altitudeMode><coordinates>139.1,"
       "-35.1,45.1</coordinates></Point></Placemark>\n"
       "</Document>\n"
       "</kml>\n",
       left_out("kml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] == "--label" ? c.options.back() : c.options[1]);
    Check(table, c, {"--photos", "p"});
  }
  // The summary counts the record written, not the one left out.
  const Result summary = RunOn(table, {"--label", "--summary", "--photos", "p"});
  EXPECT_EQ(Lines(summary.err).back(),
            "Epochsieve: 4 pos lines, 2 events listed, 1 records written, 0 events unmatched, 0 "
            "unreadable events, 0 unreadable stamps");
}

// Labels of a list of stamps and of a table, and a photo list's names: a
// control character (C0, DEL) leaves the record out wherever the name would
// be written; a tab is no such character; without --label the records are
// as they always were.
TEST_F(OutputSafetyCli, LabelsWithControlCharactersFromEveryReaderAreLeftOut) {
  const std::string stamps =
      "2021/03/14 08:15:30.000 a\x1b[2Jb\n"
      "2021/03/14 08:15:31.000 x\ty\n"
      "2021/03/14 08:15:32.000 c\rd\x7f\n";
  const std::string escape =
      "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:30.000 a\\x1b[2Jb' "
      "left out of the %s file: the name 'a\\x1b[2Jb' holds a control character\n"
      "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:32.000 c\\rd\\x7f' "
      "left out of the %s file: the name 'c\\rd\\x7f' holds a control character\n";
  const auto warnings = [&](const std::string& format) {
    std::string text = kLoneCr + escape;
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
      text.replace(at, 2, format);
    return text;
  };
  Check(stamps,
        {{"--label"}, "2021/03/14 08:15:31.000 35.2 139.2 45.2 x\ty\n", warnings("records")});
  Check(stamps, {{"--label", "--interpolate", "--tolerance", "0.5"},
                 "2021/03/14 08:15:31.000 35.2 139.2 45.2 x\ty\n",
                 warnings("records")});
  Check(stamps, {{"--format", "csv"},
                 "name,time(GPST),latitude,longitude,height\n"
                 "x\ty,2021/03/14 08:15:31.000,35.2,139.2,45.2\n",
                 warnings("csv")});
  Check(stamps, {{},
                 "2021/03/14 08:15:30.000 -35.1 139.1 45.1\n"
                 "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
                 "2021/03/14 08:15:32.000 35.3 -139.3 45.3\n",
                 kLoneCr});
  // A table's label with a CR, and an event without a label that csv would
  // name by its line, which holds a control character.
  const std::string table =
      "time,photo,note\n"
      "2021/03/14 08:15:30.000,a\rb.jpg,x\n"
      "2021/03/14 08:15:31.000,,n\x01te\n"
      "2021/03/14 08:15:32.000,\"c\td.jpg\",y\n";
  Check(
      table,
      {{"--format", "csv"},
       "name,time(GPST),latitude,longitude,height\n"
       "c\td.jpg,2021/03/14 08:15:32.000,35.3,-139.3,45.3\n",
       kLoneCr +
           "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 "
           "08:15:30.000,a\\rb.jpg,x' "
           "left out of the csv file: the name 'a\\rb.jpg' holds a control character\n"
           "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:31.000,,n\\x01te' "
           "left out of the csv file: the name '2021/03/14 08:15:31.000,,n\\x01te' holds a control "
           "character\n"});
  // A folder of photos, one of whose names holds a CR. (A list of photos
  // names no photo by such a line: the run-outcome tests show it.)
  Photos("p", {"one.jpg", "two\r.jpg", "three.jpg"});
  Check(
      "time,photo\n2021/03/14 08:15:30.000,a\n2021/03/14 08:15:31.000,b\n"
      "2021/03/14 08:15:32.000,c\n",
      {{"--format", "pix4d", "--photos", "p"},
       "one.jpg,-35.1,139.1,45.1,0,0,0,,\n"
       "three.jpg,35.2,139.2,45.2,0,0,0,,\n",
       "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:32.000,c' left out "
       "of the pix4d file: the name 'two\\r.jpg' holds a control character\n"});
}

TEST_F(OutputSafetyCli, TheUnmatchedFileLeavesOutALineWithAControlCharacter) {
  const std::string stamps =
      "2021/03/14 08:15:30.000 a.jpg\n"
      "2021/03/14 08:16:00.000 \x1b]0;pwned\x07\n"
      "2021/03/14 08:16:01.000\tb\tc\n"
      "2021/03/14 08:16:02.000 d\re\n";
  const Result result = RunOn(stamps, {"--unmatched", "missed.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 -35.1 139.1 45.1\n"));
  EXPECT_EQ(ReadFile(Path("missed.txt")), Text("2021/03/14 08:16:01.000\tb\tc\n"));
  EXPECT_EQ(result.err,
            Text(kLoneCr +
                 "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:16:00.000 "
                 "\\x1b]0;pwned\\x07' left out of the unmatched file: the line holds a control "
                 "character\n"
                 "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:16:02.000 "
                 "d\\re' left out of the unmatched file: the line holds a control character\n"
                 "Epochsieve: warning: 1 of 4 events matched: events 2021/03/14 08:15:30.000 to "
                 "08:16:02.000, log 2021/03/14 08:15:30.000 to 08:15:32.000 (GPST); epochs 1 s "
                 "apart, window 0.1 s: try --interpolate --tolerance 1\n"));
}

// Paired by index, the drone's second photo is missing: its event keeps
// its index, which names no photo.
TEST_F(OutputSafetyCli, AnEventWithoutItsPhotoIsLeftOutOfTheFormatsThatNameEveryPhoto) {
  Photos("p", {"DJI_0001.JPG", "DJI_0003.JPG"});
  const std::string unpaired =
      "Epochsieve: warning: t.txt:2: no photo of 'p' has the index 2; the event keeps 2 as its "
      "label\n";
  const auto left_out = [&](const std::string& format) {
    // The event's line as a message quotes it.
    std::string line = Mrk("2", "29731.000000");
    line.pop_back();
    for (std::size_t at; (at = line.find('\t')) != std::string::npos;)
      line.replace(at, 1, "\\t");
    return unpaired + "Epochsieve: warning: timestamp file 't.txt': event '" + line +
           "' left out of the " + format + " file: the event has no photo\n";
  };
  const Case cases[] = {
      {{"--format", "odm", "--summary"},
       "EPSG:4326\nDJI_0001.JPG 139.1 -35.1 45.1\nDJI_0003.JPG -139.3 35.3 45.3\n",
       left_out("odm") +
           "Epochsieve: 4 pos lines, 3 events listed, 2 records written, 0 events unmatched, 0 "
           "unreadable events, 0 unreadable stamps, 1 left out\n"},
      {{"--format", "exiftool"},
       std::string(kExiftoolHeader) +
           "p/DJI_0001.JPG,35.1,S,139.1,E,45.1,0,2021:03:14,08:15:12.000\n"
           "p/DJI_0003.JPG,35.3,N,139.3,W,45.3,0,2021:03:14,08:15:14.000\n",
       left_out("exiftool") + Ellipsoidal("out.txt")},
      {{"--format", "metashape"},
       "#CoordinateSystem: WGS 84 (EPSG::4326)\n"
       "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n"
       "DJI_0001.JPG,139.1,-35.1,45.1,,,\n"
       "DJI_0003.JPG,-139.3,35.3,45.3,,,\n",
       left_out("metashape")},
      {{"--format", "pix4d"},
       "DJI_0001.JPG,-35.1,139.1,45.1,0,0,0,,\n"
       "DJI_0003.JPG,35.3,-139.3,45.3,0,0,0,,\n",
       left_out("pix4d")},
      // The index stays where no photo is named.
      {{"--format", "csv"},
       "name,time(GPST),latitude,longitude,height\n"
       "DJI_0001.JPG,2021/03/14 08:15:30.000,-35.1,139.1,45.1\n"
       "2,2021/03/14 08:15:31.000,35.2,139.2,45.2\n"
       "DJI_0003.JPG,2021/03/14 08:15:32.000,35.3,-139.3,45.3\n",
       unpaired},
      {{"--label"},
       "2021/03/14 08:15:30.000 -35.1 139.1 45.1 DJI_0001.JPG\n"
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 2\n"
       "2021/03/14 08:15:32.000 35.3 -139.3 45.3 DJI_0003.JPG\n",
       unpaired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] == "--label" ? "records" : c.options[1]);
    Check(kMrk, c, {"--photos", "p"});
  }
}

TEST_F(OutputSafetyCli, ADronesEventsWithoutPhotosGetOneWarningAndNoRowNamedByIndex) {
  const std::string warning =
      "Epochsieve: warning: timestamp file 't.txt': 3 events left out of the odm file: without "
      "--photos their names would be the drone's photo indices; --photos names each after its "
      "photo\n";
  Check(kMrk,
        {{"--format", "odm", "--summary"},
         "EPSG:4326\n",
         warning +
             "Epochsieve: 4 pos lines, 3 events listed, 0 records written, 0 events unmatched, 0 "
             "unreadable events, 0 unreadable stamps, 3 left out\n"});
  Check(Mrk("1", "29730.000000"),
        {{"--format", "metashape"},
         "#CoordinateSystem: WGS 84 (EPSG::4326)\n"
         "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n",
         "Epochsieve: warning: timestamp file 't.txt': 1 event left out of the metashape file: "
         "without --photos their names would be the drone's photo indices; --photos names each "
         "after its photo\n"});
  // The index stays in the records and in the formats that need no photo.
  Check(kMrk, {{"--label"},
               "2021/03/14 08:15:30.000 -35.1 139.1 45.1 1\n"
               "2021/03/14 08:15:31.000 35.2 139.2 45.2 2\n"
               "2021/03/14 08:15:32.000 35.3 -139.3 45.3 3\n",
               ""});
  Check(Mrk("2", "29731.000000"), {{"--format", "csv"},
                                   "name,time(GPST),latitude,longitude,height\n"
                                   "2,2021/03/14 08:15:31.000,35.2,139.2,45.2\n",
                                   ""});
}

}  // namespace
}  // namespace epochsieve
