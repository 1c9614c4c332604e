// The formats' files fed to the programs that read them: exiftool writes
// the GPS tags of small JPEG files from its CSV, GDAL's ogrinfo reads the
// GeoJSON and the KML, and Python's csv, json and xml modules read the CSV
// files, the GeoJSON and the KML. Each must give back the names, the
// positions and the times of the awkward cases.
//
// A reader that is missing skips its test, but not in CI (CI set in the
// environment), where .ci/install has installed them all.

#include "format_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "format_cases.h"
#include "output/format_writer.h"
#include "output/text_escape.h"
#include "shell_quote.h"
#include "temp_folder.h"
#include "tiny_jpeg.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace epochsieve {
namespace {

// What every reader must give back of the awkward cases, in their order:
// the name shown (the stamp for the event without a label), the position
// and the UTC time.
struct Expected {
  std::string_view name;
  bool is_labelled;
  double latitude;
  double longitude;
  double height;
  std::string_view utc;
};

constexpr Expected kExpected[] = {
    {"DSC 0001.JPG", true, -34.603722123, -58.381592456, -12.3456, "2021-03-14T08:15:12.214Z"},
    {EPOCHSIEVE_ZURICH, true, 47.376886789, 8.541694123, 408.1234, "2021-03-14T08:15:13.000Z"},
    {"2021/03/14 23:59:52.500", false, 35.1, 139.1, 45.1, "2021-03-14T23:59:52.500Z"},
    {"#7.jpg", true, 0.0, -0.000000001, 0.0, "2021-06-30T12:00:00.000Z"},
    {"IMG_0005.JPG", true, 51.477928, -0.001545, 45.9, "2016-12-31T23:59:59.750Z"},
};

constexpr std::string_view kLineEnds[] = {"\n", "\r\n"};

struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

class FormatReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = MakeTempFolder("epochsieve-readers", info->name());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Runs a shell command in the temporary folder.
  Output Run(const std::string& command) {
    const std::string line =
        "cd " + Quote(dir_.string()) + " && { " + command + "; } >.stdout 2>.stderr </dev/null";
    const int raw = std::system(line.c_str());
    Output output;
    output.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    output.out = ReadFile(Path(".stdout"));
    output.err = ReadFile(Path(".stderr"));
    return output;
  }

  // Writes the records in a format to `name`; returns the records written.
  std::size_t Write(OutputFormat format, const std::vector<PhotoRecord>& records,
                    std::string_view line_end, const std::string& name) {
    const AwkwardCases layout_source;
    const auto writer = MakeFormatWriter(format, layout_source.Layout(line_end));
    std::string out;
    writer->AppendBegin(out);
    for (const PhotoRecord& record : records)
      writer->AppendRecord(out, record);
    writer->AppendEnd(out);
    WriteFile(Path(name), out);
    return writer->rows();
  }

  std::filesystem::path dir_;
};

// "HH:MM:SS", optionally a point and up to three digits (exiftool leaves
// trailing zeros out: "08:15:13", "23:59:59.75"), in milliseconds of the day.
long ClockMilliseconds(std::string_view text) {
  const std::vector<std::string> parts = Split(text, ':');
  EXPECT_EQ(parts.size(), 3u) << text;
  if (parts.size() != 3) return -1;
  const double seconds = Number(parts[2]);
  return std::stol(parts[0]) * 3600000 + std::stol(parts[1]) * 60000 + std::lround(seconds * 1000);
}

void ExpectPosition(const std::vector<double>& point, const Expected& expected) {
  ASSERT_EQ(point.size(), 3u) << expected.name;
  EXPECT_NEAR(point[0], expected.longitude, kDegreeTolerance) << expected.name;
  EXPECT_NEAR(point[1], expected.latitude, kDegreeTolerance) << expected.name;
  EXPECT_NEAR(point[2], expected.height, kMetreTolerance) << expected.name;
}

TEST_F(FormatReaders, ExiftoolWritesTheGpsTagsOfEachPhoto) {
  REQUIRE_READER("exiftool");
  const std::string jpeg = TinyJpeg();
  for (const std::string_view line_end : kLineEnds) {
    // In the photo folder with plain names, and from outside it with paths.
    for (const bool is_from_outside : {false, true}) {
      SCOPED_TRACE(std::string(is_from_outside ? "paths" : "names") +
                   (line_end == "\n" ? ", LF" : ", CR LF"));
      std::filesystem::remove_all(Path("photos"));
      std::filesystem::create_directories(Path("photos"));
      AwkwardCases cases;
      std::vector<std::string> paths;
      paths.reserve(cases.records.size());
      for (PhotoRecord& record : cases.records) {
        paths.push_back(is_from_outside ? "photos/" + std::string(record.name) : "");
        record.path = record.name.empty() ? "" : std::string_view(paths.back());
        if (!record.name.empty()) WriteFile(Path("photos") / std::string(record.name), jpeg);
      }
      ASSERT_EQ(Write(OutputFormat::kExiftool, cases.records, line_end, "gps.csv"), 4u);

      const Output written =
          Run(is_from_outside ? "exiftool -n -overwrite_original -csv=gps.csv photos"
                              : "cd photos && exiftool -n -overwrite_original -csv=../gps.csv .");
      ASSERT_EQ(written.status, 0) << written.out << written.err;
      // Its summary, and no warning ("No SourceFile ... in imported CSV").
      EXPECT_EQ(written.out + written.err,
                "    1 directories scanned\n    4 image files updated\n");

      const Output read =
          Run("exiftool -n -f -q -p "
              "'$FileName|$GPS:GPSLatitude|$GPS:GPSLatitudeRef|$GPS:GPSLongitude|"
              "$GPS:GPSLongitudeRef|$GPS:GPSAltitude|$GPS:GPSAltitudeRef|$GPS:GPSDateStamp|"
              "$GPS:GPSTimeStamp|$Composite:GPSLatitude|$Composite:GPSLongitude|"
              "$Composite:GPSAltitude' -ext jpg photos");
      ASSERT_EQ(read.status, 0) << read.err;
      std::map<std::string, std::vector<std::string>> tags;
      for (const std::string& line : Lines(read.out)) {
        std::vector<std::string> fields = Split(line, '|');
        ASSERT_EQ(fields.size(), 12u) << line;
        tags[fields[0]] = fields;
      }
      ASSERT_EQ(tags.size(), 4u) << read.out;
      for (const Expected& expected : kExpected) {
        if (!expected.is_labelled) continue;
        SCOPED_TRACE(std::string(expected.name));
        ASSERT_EQ(tags.count(std::string(expected.name)), 1u);
        const std::vector<std::string>& f = tags[std::string(expected.name)];
        // The stored tags: unsigned, with their references.
        EXPECT_NEAR(Number(f[1]), std::fabs(expected.latitude), kDegreeTolerance);
        EXPECT_EQ(f[2], expected.latitude < 0 ? "S" : "N");
        EXPECT_NEAR(Number(f[3]), std::fabs(expected.longitude), kDegreeTolerance);
        EXPECT_EQ(f[4], expected.longitude < 0 ? "W" : "E");
        EXPECT_NEAR(Number(f[5]), std::fabs(expected.height), kMetreTolerance);
        EXPECT_EQ(f[6], expected.height < 0 ? "1" : "0");
        // "2021-03-14T08:15:12.214Z" is "2021:03:14" and "08:15:12.214".
        std::string date(expected.utc.substr(0, 10));
        for (char& c : date) {
          if (c == '-') c = ':';
        }
        EXPECT_EQ(f[7], date);
        EXPECT_EQ(ClockMilliseconds(f[8]), ClockMilliseconds(expected.utc.substr(11, 12)));
        // The signed position exiftool reads back from them.
        EXPECT_NEAR(Number(f[9]), expected.latitude, kDegreeTolerance);
        EXPECT_NEAR(Number(f[10]), expected.longitude, kDegreeTolerance);
        EXPECT_NEAR(Number(f[11]), expected.height, kMetreTolerance);
      }
    }
  }
}

TEST_F(FormatReaders, OgrinfoReadsTheGeojsonAndTheKml) {
  REQUIRE_READER("ogrinfo");
  const AwkwardCases cases;
  for (const std::string_view line_end : kLineEnds) {
    for (const OutputFormat format : {OutputFormat::kGeojson, OutputFormat::kKml}) {
      const std::string name = format == OutputFormat::kGeojson ? "photos.geojson" : "photos.kml";
      SCOPED_TRACE(name + (line_end == "\n" ? ", LF" : ", CR LF"));
      ASSERT_EQ(Write(format, cases.records, line_end, name), 5u);
      const Output read = Run("ogrinfo -ro -al -q " + name);
      ASSERT_EQ(read.status, 0) << read.err;
      EXPECT_EQ(read.err, "");
      const std::vector<OgrFeature> features = OgrFeatures(read.out);
      ASSERT_EQ(features.size(), std::size(kExpected)) << read.out;
      const std::string name_field = format == OutputFormat::kGeojson ? "name" : "Name";
      const std::string time_field = format == OutputFormat::kGeojson ? "time" : "timestamp";
      for (std::size_t i = 0; i < features.size(); ++i) {
        const Expected& expected = kExpected[i];
        const auto& fields = features[i].fields;
        ASSERT_EQ(fields.count(name_field), 1u) << read.out;
        EXPECT_EQ(fields.at(name_field), expected.name);
        ASSERT_EQ(fields.count(time_field), 1u) << read.out;
        EXPECT_EQ(OgrTimeAsIso(fields.at(time_field)), expected.utc) << expected.name;
        ExpectPosition(features[i].point, expected);
      }
      if (format == OutputFormat::kGeojson) {
        // The values by their names, as numbers where they are numbers.
        EXPECT_EQ(features[0].fields.at("Q"), "1");
        EXPECT_EQ(features[1].fields.at("ns"), "07");
        EXPECT_EQ(features[1].fields.at("sdn"), "(null)");
      } else {
        EXPECT_EQ(features[0].fields.at("altitudeMode"), "clampToGround");
        EXPECT_EQ(features[1].fields.at("description"),
                  "ellipsoidal height: 408.1234 m; latitude: 47.376886789; longitude: "
                  "8.541694123; height: 408.1234; Q: 2; ns: 07");
      }
    }
  }
}

// An interpolated event's time is written to the microsecond: exiftool keeps
// the microseconds in the photo's GPS time stamp, and GDAL reads the
// GeoJSON's and the KML's times, to the millisecond it keeps, rounded.
TEST_F(FormatReaders, AnEventsTimeToTheMicrosecondIsRead) {
  REQUIRE_READER("exiftool");
  REQUIRE_READER("ogrinfo");
  AwkwardCases cases;
  // 2021-03-14T08:15:12.214Z moved on to 08:15:12.213789.
  PhotoRecord record = cases.records[0];
  record.utc.microseconds = 213789;
  record.utc.decimals = 6;
  const std::vector<PhotoRecord> records = {record};

  std::filesystem::create_directories(Path("photos"));
  WriteFile(Path("photos") / std::string(record.name), TinyJpeg());
  ASSERT_EQ(Write(OutputFormat::kExiftool, records, "\n", "gps.csv"), 1u);
  const Output written = Run("cd photos && exiftool -n -overwrite_original -csv=../gps.csv .");
  ASSERT_EQ(written.status, 0) << written.out << written.err;
  const Output read = Run("exiftool -n -q -p '$GPS:GPSTimeStamp' -ext jpg photos");
  ASSERT_EQ(read.status, 0) << read.err;
  // Stored as rationals, so read back within half a microsecond.
  const std::vector<std::string> clock = Split(Lines(read.out).at(0), ':');
  ASSERT_EQ(clock.size(), 3u) << read.out;
  EXPECT_EQ(clock[0] + ":" + clock[1], "08:15");
  EXPECT_NEAR(Number(clock[2]), 12.213789, 0.5e-6) << read.out;

  for (const OutputFormat format : {OutputFormat::kGeojson, OutputFormat::kKml}) {
    const std::string name = format == OutputFormat::kGeojson ? "photo.geojson" : "photo.kml";
    SCOPED_TRACE(name);
    ASSERT_EQ(Write(format, records, "\n", name), 1u);
    const Output features = Run("ogrinfo -ro -al -q " + name);
    ASSERT_EQ(features.status, 0) << features.err;
    const std::vector<OgrFeature> read_features = OgrFeatures(features.out);
    ASSERT_EQ(read_features.size(), 1u) << features.out;
    const std::string time_field = format == OutputFormat::kGeojson ? "time" : "timestamp";
    ASSERT_EQ(read_features[0].fields.count(time_field), 1u) << features.out;
    EXPECT_EQ(OgrTimeAsIso(read_features[0].fields.at(time_field)), "2021-03-14T08:15:12.214Z");
  }
}

// Prints each row of a CSV file as Python's csv module reads it, its
// fields separated by U+001F.
constexpr std::string_view kPythonCsv = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        sys.stdout.buffer.write(('\x1f'.join(row) + '\n').encode('utf-8'))
)";

TEST_F(FormatReaders, PythonsCsvModuleReadsTheCsvFiles) {
  REQUIRE_READER("python3");
  WriteFile(Path("read_csv.py"), std::string(kPythonCsv));
  const AwkwardCases cases;
  struct Shape {
    OutputFormat format;
    std::size_t header_rows;
    // The columns of the name, the latitude, the longitude and the height.
    std::size_t name, latitude, longitude, height;
    std::size_t fields;
  };
  const Shape shapes[] = {
      {OutputFormat::kMetashape, 2, 0, 2, 1, 3, 7},
      {OutputFormat::kPix4d, 0, 0, 1, 2, 3, 9},
      // The chosen values start with the position.
      {OutputFormat::kCsv, 1, 0, 2, 3, 4, 8},
  };
  for (const std::string_view line_end : kLineEnds) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(OutputFormatName(shape.format)) +
                   (line_end == "\n" ? ", LF" : ", CR LF"));
      const std::size_t written = Write(shape.format, cases.records, line_end, "photos.csv");
      const Output read = Run("python3 read_csv.py photos.csv");
      ASSERT_EQ(read.status, 0) << read.err;
      const std::vector<std::string> lines = Lines(read.out);
      ASSERT_EQ(lines.size(), shape.header_rows + written) << read.out;
      std::size_t row = shape.header_rows;
      for (const Expected& expected : kExpected) {
        if (!expected.is_labelled && shape.format != OutputFormat::kCsv) continue;
        const std::vector<std::string> fields = Split(lines[row++], '\x1f');
        ASSERT_EQ(fields.size(), shape.fields) << expected.name;
        EXPECT_EQ(fields[shape.name], expected.name);
        EXPECT_NEAR(Number(fields[shape.latitude]), expected.latitude, kDegreeTolerance);
        EXPECT_NEAR(Number(fields[shape.longitude]), expected.longitude, kDegreeTolerance);
        EXPECT_NEAR(Number(fields[shape.height]), expected.height, kMetreTolerance);
      }
    }
    // csv's header and times, on the log's scale.
    Write(OutputFormat::kCsv, cases.records, line_end, "photos.csv");
    const std::vector<std::string> lines = Lines(Run("python3 read_csv.py photos.csv").out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "name\x1ftime(GPST)\x1flatitude\x1flongitude\x1fheight\x1fQ\x1fns\x1fsdn");
    const std::string_view times[] = {"2021/03/14 08:15:30.214", "2021/03/14 08:15:31.000",
                                      "2021/03/15 00:00:10.500", "2021/06/30 12:00:18.000",
                                      "1930 16.750"};
    for (std::size_t i = 0; i < std::size(times); ++i)
      EXPECT_EQ(Split(lines[i + 1], '\x1f')[1], times[i]);
  }
}

// Prints each feature of a GeoJSON file as Python's json module reads it:
// its name, its time as datetime reads it, its coordinates, and each
// property as key=type:value.
constexpr std::string_view kPythonJson = R"(
import datetime, json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    collection = json.load(f)
assert collection['type'] == 'FeatureCollection'
for feature in collection['features']:
    assert feature['type'] == 'Feature' and feature['geometry']['type'] == 'Point'
    properties = feature['properties']
    time = datetime.datetime.fromisoformat(properties['time'].replace('Z', '+00:00'))
    assert time.utcoffset() == datetime.timedelta(0)
    fields = [properties['name'], time.strftime('%Y-%m-%dT%H:%M:%S.%f')[:-3] + 'Z']
    fields += [repr(c) for c in feature['geometry']['coordinates']]
    fields += ['%s=%s:%s' % (k, type(v).__name__, v) for k, v in properties.items()]
    sys.stdout.buffer.write(('\x1f'.join(fields) + '\n').encode('utf-8'))
)";

TEST_F(FormatReaders, PythonsJsonModuleReadsTheGeojson) {
  REQUIRE_READER("python3");
  WriteFile(Path("read_json.py"), std::string(kPythonJson));
  const AwkwardCases cases;
  for (const std::string_view line_end : kLineEnds) {
    SCOPED_TRACE(line_end == "\n" ? "LF" : "CR LF");
    Write(OutputFormat::kGeojson, cases.records, line_end, "photos.geojson");
    const Output read = Run("python3 read_json.py photos.geojson");
    ASSERT_EQ(read.status, 0) << read.err;
    const std::vector<std::string> lines = Lines(read.out);
    ASSERT_EQ(lines.size(), std::size(kExpected)) << read.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Split(lines[i], '\x1f');
      ASSERT_EQ(fields.size(), 13u) << lines[i];
      EXPECT_EQ(fields[0], kExpected[i].name);
      EXPECT_EQ(fields[1], kExpected[i].utc);
      ExpectPosition({Number(fields[2]), Number(fields[3]), Number(fields[4])}, kExpected[i]);
    }
    // The properties' types: numbers where the text is a JSON number.
    const std::vector<std::string> awkward = Split(lines[3], '\x1f');
    EXPECT_EQ(awkward[7], "latitude=float:-0.0");
    EXPECT_EQ(awkward[10], "Q=str:+1");
    EXPECT_EQ(awkward[11], "ns=float:100000.0");
    EXPECT_EQ(awkward[12], "sdn=str:nan");
    const std::vector<std::string> quoted = Split(lines[1], '\x1f');
    EXPECT_EQ(quoted[10], "Q=int:2");
    EXPECT_EQ(quoted[11], "ns=str:07");
    EXPECT_EQ(quoted[12], "sdn=NoneType:None");
  }
}

// Prints each Placemark of a KML file as Python's XML parser reads it: its
// name, its time and its coordinates.
constexpr std::string_view kPythonKml = R"(
import sys
import xml.etree.ElementTree as ElementTree
ns = {'kml': 'http://www.opengis.net/kml/2.2'}
document = ElementTree.parse(sys.argv[1]).getroot().find('kml:Document', ns)
for placemark in document.findall('kml:Placemark', ns):
    point = placemark.find('kml:Point', ns)
    assert point.find('kml:altitudeMode', ns).text == 'clampToGround'
    fields = [placemark.find('kml:name', ns).text,
              placemark.find('kml:TimeStamp/kml:when', ns).text]
    fields += point.find('kml:coordinates', ns).text.split(',')
    sys.stdout.buffer.write(('\x1f'.join(fields) + '\n').encode('utf-8'))
)";

TEST_F(FormatReaders, PythonsXmlParserReadsTheKml) {
  REQUIRE_READER("python3");
  WriteFile(Path("read_kml.py"), std::string(kPythonKml));
  const AwkwardCases cases;
  for (const std::string_view line_end : kLineEnds) {
    SCOPED_TRACE(line_end == "\n" ? "LF" : "CR LF");
    Write(OutputFormat::kKml, cases.records, line_end, "photos.kml");
    const Output read = Run("python3 read_kml.py photos.kml");
    ASSERT_EQ(read.status, 0) << read.err;
    const std::vector<std::string> lines = Lines(read.out);
    ASSERT_EQ(lines.size(), std::size(kExpected)) << read.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Split(lines[i], '\x1f');
      ASSERT_EQ(fields.size(), 5u) << lines[i];
      EXPECT_EQ(fields[0], kExpected[i].name);
      EXPECT_EQ(fields[1], kExpected[i].utc);
      ExpectPosition({Number(fields[2]), Number(fields[3]), Number(fields[4])}, kExpected[i]);
    }
  }
}

// OpenDroneMap has no Debian package; its geo.txt is split by Python's
// str.split(), whose white space must be the one LeaveOutOf keeps out of it.
TEST_F(FormatReaders, OdmsWhiteSpaceIsPythons) {
  REQUIRE_READER("python3");
  const Output read =
      Run("python3 -c 'import sys; print(\" \".join(str(c) for c in range(0x110000) if "
          "chr(c).isspace() and len(\"a{}b\".format(chr(c)).split()) == 2))'");
  ASSERT_EQ(read.status, 0) << read.err;
  std::string ours;
  for (char32_t code = 0; code < 0x110000; ++code) {
    if (!IsPythonWhiteSpace(code)) continue;
    // Appended in two steps: "" + std::string&& makes g++ 12 at -O3 warn of
    // an overlapping copy (-Wrestrict) that cannot happen.
    if (!ours.empty()) ours += ' ';
    ours += std::to_string(code);
  }
  EXPECT_EQ(read.out, ours + "\n");
}

}  // namespace
}  // namespace epochsieve
