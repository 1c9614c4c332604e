// --format through the real executable: the awkward cases in each format's
// file fed to the program that reads it (exiftool on small JPEG files, GDAL's
// ogrinfo, Python's csv and json modules) and the records unchanged without
// it. Each format's file as a whole, the events a format leaves out, an
// interpolated record's moment, the logs of other forms and a log whose
// header names no coordinates are rows of tests/cli/formats.txt
// (tests/cli_rows_test.cc).
//
// A reader that is missing skips its test, but not in CI (CI set in the
// environment).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

// Runs the program on a small position log and event list, then checks what it wrote, mostly by
// handing the file to an outside reader and comparing the values that come back. One log and one
// event list feed most tests, and a table in the same order as the events holds the name, position
// and UTC time each event must come back with. The fixture writes both inputs, runs one format and
// returns the standard error, so a caller can require silence or exact warnings. Two tests use
// inputs of their own: an event no epoch matches, and positions inside a geoid grid.
constexpr char kHeader[] =
    "% program   : a test\n"
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
    "sde(m)   sdu(m)\n";

// Southern and western below the ellipsoid, a name with a space, a comma,
// quotes, an ampersand and non-ASCII letters, an event without a label, and
// an epoch just after midnight GPS time that is just before midnight UTC.
const std::string kAwkwardPos = std::string(kHeader) +
                                "2021/03/14 08:15:30.000  -34.603722123  -58.381592456  "
                                "-12.3456   1   9   0.0030   0.0040   0.0100\n"
                                "2021/03/14 08:15:31.000   47.376886789    8.541694123  "
                                "408.1234   2   7   0.0300   0.0400   0.0500\n"
                                "2021/03/14 08:15:32.000   35.100000000  139.100000000   "
                                "45.1000   1   8   0.0030   0.0040   0.0100\n"
                                "2021/03/15 00:00:10.000   51.477928000   -0.001545000   "
                                "45.9000   1  10   0.0030   0.0040   0.0100\n";

// A macro rather than a constant, because adjacent string literals are joined only at compile time
// and kAwkwardEvents needs the name between two others. The two escaped bytes are the UTF-8 form
// of the u with diaeresis; the r after them is no hexadecimal digit, so the escape ends where it
// should.
#define ZURICH "a,b \"Z\xc3\xbcrich\" & 1.jpg"

// Each time equals an epoch of kAwkwardPos, so the expected positions are the log's own rows. The
// order must stay that of kExpected, since several tests pair records with it by index.
const std::string kAwkwardEvents =
    "2021/03/14 08:15:30.000 DSC 0001.JPG\n"
    "2021/03/14 08:15:31.000 " ZURICH
    "\n"
    "2021/03/14 08:15:32.000\n"
    "2021/03/15 00:00:10.000 IMG_0005.JPG\n";

// What a reader must give back for one event. The formats for photos (exiftool, metashape, pix4d)
// leave out an event that is not labelled, so their tests skip those rows; csv, geojson and kml
// keep it under its stamp.
struct Expected {
  std::string name;  // the stamp for the event without a label
  bool is_labelled;
  double latitude;
  double longitude;
  double height;
  // Fixed layout, because the exiftool test cuts it by position: ten characters of date from 0,
  // and the clock's eight from 11.
  std::string utc;
};

// UTC is 18 s behind GPS time on these dates: 08:15:30 in the log is 08:15:12 here, and 00:00:10
// on 15 March becomes 23:59:52 on 14 March, so the last row catches a writer that shifts the clock
// but not the date.
const std::vector<Expected> kExpected = {
    {"DSC 0001.JPG", true, -34.603722123, -58.381592456, -12.3456, "2021-03-14T08:15:12.000Z"},
    {ZURICH, true, 47.376886789, 8.541694123, 408.1234, "2021-03-14T08:15:13.000Z"},
    {"2021/03/14 08:15:32.000", false, 35.1, 139.1, 45.1, "2021-03-14T08:15:14.000Z"},
    {"IMG_0005.JPG", true, 51.477928, -0.001545, 45.9, "2021-03-14T23:59:52.000Z"},
};

class FormatCli : public Cli {
 protected:
  // The awkward cases in `format` to `name`, with the standard error.
  std::string WriteAwkward(const std::string& format, const std::string& name,
                           std::vector<std::string> more = {}) {
    // The inputs are written again on every call, so a test can call this several times with
    // different formats and output names.
    WriteInputs(kAwkwardPos, kAwkwardEvents);
    std::vector<std::string> arguments = {"--format", format};
    // Extra options go before the three file names, after the format.
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {"a.pos", "t.txt", name});
    const Result result = Run(arguments);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a string cannot do. The caller therefore goes on after a failed run.
    EXPECT_EQ(result.status, 0) << result.err;
    return result.err;
  }
};

// Runs each mode twice, once without --format and once with --format records, and compares the
// record files, the unmatched files and the standard error of the two runs.
TEST_F(FormatCli, RecordsAreWrittenAsBeforeWithoutAFormatOrWithRecords) {
  // The first entry spells out its type because the element type of the braced list is deduced
  // from it; the entries in bare braces give the compiler nothing to deduce from.
  for (const std::vector<std::string>& mode : {std::vector<std::string>{},
                                               {"--nearest"},
                                               {"--interpolate", "--tolerance", "1"},
                                               {"--label", "--values", "1-6", "--summary"},
                                               {"--threads", "3", "--geodetic"}}) {
    WriteInputs(kAwkwardPos, kAwkwardEvents);
    std::vector<std::string> plain = mode;
    plain.insert(plain.end(), {"a.pos", "t.txt", "plain", "--unmatched", "plain.missed"});
    std::vector<std::string> named = {"--format", "records"};
    named.insert(named.end(), mode.begin(), mode.end());
    named.insert(named.end(), {"a.pos", "t.txt", "named", "--unmatched", "named.missed"});
    const Result a = Run(plain);
    const Result b = Run(named);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    // Without this, two empty outputs would pass the comparison below.
    EXPECT_NE(ReadFile(Path("plain")), "");
    EXPECT_EQ(ReadFile(Path("named")), ReadFile(Path("plain")));
    EXPECT_EQ(ReadFile(Path("named.missed")), ReadFile(Path("plain.missed")));
    std::string err = a.err;
    // Messages may name the output files, which differ between the runs, so each "plain" becomes
    // "named" before comparing; "plain.missed" turns into "named.missed" the same way. The loop
    // ends because the replacement does not contain the text searched for.
    for (std::size_t at; (at = err.find("plain")) != std::string::npos;)
      err.replace(at, 5, "named");
    EXPECT_EQ(b.err, err);
  }
  // The first record of the first mode, as the records always wrote it.
  WriteInputs(kAwkwardPos, kAwkwardEvents);
  ASSERT_EQ(Run({"--format", "records", "--label", "a.pos", "t.txt", "o"}).status, 0);
  // Comparing two runs cannot notice a change that affects both, so this pins the text of one
  // record. Where the output is in Windows text mode the line keeps a carriage return before its
  // end.
  EXPECT_EQ(Lines(ReadFile(Path("o")))[0],
            "2021/03/14 08:15:30.000 -34.603722123 -58.381592456 -12.3456 DSC 0001.JPG" +
                std::string(IsWindowsTextMode() ? "\r" : ""));
}

TEST_F(FormatCli, TheBeginningAndTheEndAreWrittenWithoutARecord) {
  // The only event is more than a year before the first epoch, so it goes to the unmatched file
  // and each format is left with just its beginning and end.
  WriteInputs(kAwkwardPos, "2020/01/01 00:00:00.000 far.jpg\n");
  const Result geojson =
      Run({"--format", "geojson", "--unmatched", "missed", "a.pos", "t.txt", "p.geojson"});
  ASSERT_EQ(geojson.status, 0) << geojson.err;
  EXPECT_EQ(ReadFile(Path("missed")), Text("2020/01/01 00:00:00.000 far.jpg\n"));
  const Result kml = Run({"--format", "kml", "a.pos", "t.txt", "p.kml"});
  ASSERT_EQ(kml.status, 0) << kml.err;
  const Result odm = Run({"--format", "odm", "a.pos", "t.txt", "geo.txt"});
  ASSERT_EQ(odm.status, 0) << odm.err;
  // With no photo, the odm file is its coordinate system line alone.
  EXPECT_EQ(ReadFile(Path("geo.txt")), Text("EPSG:4326\n"));
  // A condition rather than REQUIRE_READER, so that the checks above still count where Python is
  // missing.
  if (HasCommand("python3")) {
    const Result read = RunShell(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d[\"type\"], len(d[\"features\"]))' p.geojson && "
        "python3 -c 'import sys, xml.etree.ElementTree as E; "
        "print(E.parse(sys.argv[1]).getroot().tag)' p.kml");
    EXPECT_EQ(read.status, 0) << read.err;
    // No features, but still a collection with a features array. ElementTree puts the namespace in
    // braces before the tag, so the second line also checks the KML namespace.
    EXPECT_EQ(read.out, "FeatureCollection 0\n{http://www.opengis.net/kml/2.2}kml\n");
  }
}

TEST_F(FormatCli, ExiftoolWritesTheGpsTagsOfThePhotos) {
  REQUIRE_READER("exiftool");
  // The whole standard error is compared, so an additional warning fails the test as well as a
  // missing one.
  ASSERT_EQ(WriteAwkward("exiftool", "gps.csv"),
            "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:32.000' left "
            "out of the exiftool file: the event has no label\n"
            "Epochsieve: warning: gps.csv: GPSAltitude is the height above the WGS84 ellipsoid, "
            "not above sea level as EXIF has it: off by the geoid's height, tens of metres in "
            "places\n");
  std::filesystem::create_directories(Path("photos"));
  for (const Expected& expected : kExpected) {
    // The file names must equal the labels exactly, spaces, comma and quotes included, since
    // exiftool matches CSV rows to files by name.
    if (expected.is_labelled) WriteFile(Path("photos") / expected.name, TinyJpeg());
  }
  // Run from inside the photo folder because the CSV holds bare file names, not paths.
  const Result written = RunShell("cd photos && exiftool -n -overwrite_original -csv=../gps.csv .");
  ASSERT_EQ(written.status, 0) << written.out << written.err;
  // Standard error is joined on so that a warning about a row without a file fails the test. Three
  // files are updated: the four events less the one without a label.
  EXPECT_EQ(written.out + written.err, "    1 directories scanned\n    3 image files updated\n");
  // The single quotes keep the shell from expanding the dollar names. With -f a missing tag is
  // still printed, as a dash, so each line keeps its six fields; the Composite tags carry the sign
  // that EXIF stores in separate reference tags.
  const Result read = RunShell(
      "exiftool -n -f -q -p '$FileName|$Composite:GPSLatitude|$Composite:GPSLongitude|"
      "$Composite:GPSAltitude|$GPS:GPSDateStamp|$GPS:GPSTimeStamp' -ext jpg photos");
  ASSERT_EQ(read.status, 0) << read.err;
  // Keyed by file name, because exiftool lists the folder in an order that need not be that of the
  // events.
  std::map<std::string, std::vector<std::string>> tags;
  for (const std::string& line : Lines(read.out)) {
    const std::vector<std::string> fields = Split(line, '|');
    ASSERT_EQ(fields.size(), 6u) << line;
    tags[fields[0]] = fields;
  }
  ASSERT_EQ(tags.size(), 3u) << read.out;
  for (const Expected& expected : kExpected) {
    if (!expected.is_labelled) continue;
    SCOPED_TRACE(expected.name);
    ASSERT_EQ(tags.count(expected.name), 1u);
    const std::vector<std::string>& f = tags[expected.name];
    EXPECT_NEAR(Number(f[1]), expected.latitude, kDegreeTolerance);
    EXPECT_NEAR(Number(f[2]), expected.longitude, kDegreeTolerance);
    EXPECT_NEAR(Number(f[3]), expected.height, kMetreTolerance);
    // EXIF dates use colons: "2021-03-14" becomes "2021:03:14". For IMG_0005.JPG this is the UTC
    // day, one before the log's.
    std::string date = expected.utc.substr(0, 10);
    for (char& c : date) {
      if (c == '-') c = ':';
    }
    EXPECT_EQ(f[4], date);
    // exiftool leaves out the fraction's trailing zeros.
    EXPECT_EQ(f[5], expected.utc.substr(11, 8));
  }
}

TEST_F(FormatCli, OgrinfoReadsTheGeojsonAndTheKml) {
  REQUIRE_READER("ogrinfo");
  for (const std::string format : {"geojson", "kml"}) {
    SCOPED_TRACE(format);
    const std::string name = "photos." + format;
    // Nothing may be reported here: these formats keep the event without a label, so there is no
    // event left out to warn of.
    EXPECT_EQ(WriteAwkward(format, name, {"--values", "1-5"}), "");
    const Result read = RunShell("ogrinfo -ro -al -q " + name);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    const std::vector<OgrFeature> features = OgrFeatures(read.out);
    ASSERT_EQ(features.size(), kExpected.size()) << read.out;
    // GDAL's KML driver shows the name and time under field names of its own, while the GeoJSON
    // properties keep the names they have in the file.
    const std::string name_field = format == "geojson" ? "name" : "Name";
    const std::string time_field = format == "geojson" ? "time" : "timestamp";
    for (std::size_t i = 0; i < features.size(); ++i) {
      const Expected& expected = kExpected[i];
      SCOPED_TRACE(expected.name);
      const auto& fields = features[i].fields;
      // Checked before at(), which would throw on a missing field instead of printing what ogrinfo
      // read.
      ASSERT_EQ(fields.count(name_field), 1u) << read.out;
      EXPECT_EQ(fields.at(name_field), expected.name);
      ASSERT_EQ(fields.count(time_field), 1u) << read.out;
      EXPECT_EQ(OgrTimeAsIso(fields.at(time_field)), expected.utc);
      ASSERT_EQ(features[i].point.size(), 3u);
      // Points are x, y, z, so longitude comes before latitude.
      EXPECT_NEAR(features[i].point[0], expected.longitude, kDegreeTolerance);
      EXPECT_NEAR(features[i].point[1], expected.latitude, kDegreeTolerance);
      EXPECT_NEAR(features[i].point[2], expected.height, kMetreTolerance);
    }
    if (format == "geojson") {
      // Values 1-5 are latitude, longitude, height, Q and ns; the second record is the one whose Q
      // and ns differ from its neighbours', 2 and 7.
      EXPECT_EQ(features[1].fields.at("Q"), "2");
      EXPECT_EQ(features[1].fields.at("ns"), "7");
    } else {
      // Without a geoid the heights are ellipsoidal, and the KML does not place the point by them;
      // the geoid test below expects "absolute" instead.
      EXPECT_EQ(features[0].fields.at("altitudeMode"), "clampToGround");
    }
  }
}

// Heights above the geoid as the formats' readers take them: the grid of
// tests/geoid/tokyo.gtx puts the geoid 30.6 m above the ellipsoid at 35.1 N
// 139.1 E and 35 m at 35.8 N 139.9 E.
TEST_F(FormatCli, OgrinfoReadsHeightsAboveTheGeoidInTheGeojsonAndTheKml) {
  REQUIRE_READER("ogrinfo");
  std::filesystem::copy_file(EPOCHSIEVE_SOURCE_DIR "/tests/geoid/tokyo.gtx", Path("g.gtx"));
  WriteInputs(
      "% GPST latitude(deg) longitude(deg) height(m) Q\n"
      "2021/03/14 08:15:30.000 35.1 139.1 45.1000 1\n"
      "2021/03/14 08:15:32.000 35.8 139.9 20.0000 2\n",
      "2021/03/14 08:15:30.000 a.jpg\n2021/03/14 08:15:32.000 b.jpg\n");
  // Log height less the geoid's: 45.1 - 30.6 = 14.5, and 20 - 35 = -15, a point that is above the
  // ellipsoid but below the geoid.
  const double heights[] = {14.5, -15.0};
  for (const std::string format : {"geojson", "kml"}) {
    SCOPED_TRACE(format);
    const std::string name = "photos." + format;
    const Result run = Run({"--format", format, "--geoid", "g.gtx", "a.pos", "t.txt", name});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Result read = RunShell("ogrinfo -ro -al -q " + name);
    ASSERT_EQ(read.status, 0) << read.err;
    const std::vector<OgrFeature> features = OgrFeatures(read.out);
    ASSERT_EQ(features.size(), 2u) << read.out;
    for (std::size_t i = 0; i < features.size(); ++i) {
      ASSERT_EQ(features[i].point.size(), 3u) << read.out;
      EXPECT_NEAR(features[i].point[2], heights[i], kMetreTolerance) << read.out;
      if (format == "kml") {
        EXPECT_EQ(features[i].fields.at("altitudeMode"), "absolute") << read.out;
      } else {
        // The property's name tells a user of the GeoJSON which surface the height is measured
        // from.
        EXPECT_EQ(features[i].fields.count("height above geoid"), 1u) << read.out;
      }
    }
  }
}

// Each row of a CSV file as Python's csv module reads it, its fields
// separated by '|'.
constexpr char kPythonCsv[] =
    "python3 -c 'import csv,sys\n"
    "for row in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
    "    sys.stdout.buffer.write((\"|\".join(row) + \"\\n\").encode())' ";

TEST_F(FormatCli, PythonReadsTheCsvFilesAndTheGeojson) {
  REQUIRE_READER("python3");
  // csv: the name, the log's time, the position.
  EXPECT_EQ(WriteAwkward("csv", "photos.csv"), "");
  Result read = RunShell(std::string(kPythonCsv) + "photos.csv");
  ASSERT_EQ(read.status, 0) << read.err;
  std::vector<std::string> lines = Lines(read.out);
  // One more than the events, for the header row.
  ASSERT_EQ(lines.size(), kExpected.size() + 1) << read.out;
  EXPECT_EQ(lines[0], "name|time(GPST)|latitude|longitude|height");
  for (std::size_t i = 0; i < kExpected.size(); ++i) {
    const Expected& expected = kExpected[i];
    const std::vector<std::string> fields = Split(lines[i + 1], '|');
    ASSERT_EQ(fields.size(), 5u) << lines[i + 1];
    EXPECT_EQ(fields[0], expected.name);
    EXPECT_NEAR(Number(fields[2]), expected.latitude, kDegreeTolerance);
    EXPECT_NEAR(Number(fields[3]), expected.longitude, kDegreeTolerance);
    EXPECT_NEAR(Number(fields[4]), expected.height, kMetreTolerance);
  }
  EXPECT_EQ(Split(lines[4], '|')[1], "2021/03/15 00:00:10.000");
  // metashape and pix4d: the labelled photos.
  for (const std::string format : {"metashape", "pix4d"}) {
    SCOPED_TRACE(format);
    WriteAwkward(format, "ref.txt");
    read = RunShell(std::string(kPythonCsv) + "ref.txt");
    ASSERT_EQ(read.status, 0) << read.err;
    lines = Lines(read.out);
    // The metashape file starts with two header rows and the pix4d file with none.
    const std::size_t first = format == "metashape" ? 2 : 0;
    ASSERT_EQ(lines.size(), first + 3) << read.out;
    std::size_t row = first;
    for (const Expected& expected : kExpected) {
      if (!expected.is_labelled) continue;
      // The row moves on only for labelled events, which keeps it in step with a file that has no
      // row for the other one.
      const std::vector<std::string> fields = Split(lines[row++], '|');
      ASSERT_GE(fields.size(), 4u);
      EXPECT_EQ(fields[0], expected.name);
      // Metashape rows give longitude before latitude, pix4d rows the reverse; the height is
      // fourth in both.
      const bool is_longitude_first = format == "metashape";
      EXPECT_NEAR(Number(fields[is_longitude_first ? 2 : 1]), expected.latitude, kDegreeTolerance);
      EXPECT_NEAR(Number(fields[is_longitude_first ? 1 : 2]), expected.longitude, kDegreeTolerance);
      EXPECT_NEAR(Number(fields[3]), expected.height, kMetreTolerance);
    }
  }
  // geojson: names, times and coordinates as json reads them, the values
  // as numbers.
  WriteAwkward("geojson", "photos.geojson", {"--values", "1-5"});
  // repr() prints a number bare but a string in quotes, so it shows the JSON type as well as the
  // value.
  read = RunShell(
      "python3 -c 'import json,sys\n"
      "for f in json.load(open(sys.argv[1], encoding=\"utf-8\"))[\"features\"]:\n"
      "    p = f[\"properties\"]; c = f[\"geometry\"][\"coordinates\"]\n"
      "    sys.stdout.buffer.write((\"|\".join([p[\"name\"], p[\"time\"], repr(c[0]), "
      "repr(c[1]), repr(c[2]), repr(p[\"Q\"])]) + \"\\n\").encode())' photos.geojson");
  ASSERT_EQ(read.status, 0) << read.err;
  lines = Lines(read.out);
  ASSERT_EQ(lines.size(), kExpected.size()) << read.out;
  for (std::size_t i = 0; i < kExpected.size(); ++i) {
    const Expected& expected = kExpected[i];
    const std::vector<std::string> fields = Split(lines[i], '|');
    ASSERT_EQ(fields.size(), 6u) << lines[i];
    EXPECT_EQ(fields[0], expected.name);
    EXPECT_EQ(fields[1], expected.utc);
    EXPECT_NEAR(Number(fields[2]), expected.longitude, kDegreeTolerance);
    EXPECT_NEAR(Number(fields[3]), expected.latitude, kDegreeTolerance);
    EXPECT_NEAR(Number(fields[4]), expected.height, kMetreTolerance);
  }
  // A Q written as a JSON string would come back as '2' with its quotes and fail here.
  EXPECT_EQ(Split(lines[1], '|')[5], "2");
}

}  // namespace
}  // namespace epochsieve
