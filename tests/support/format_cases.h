/*
 * Pairs five hand-made photo records with the exact bytes expected of each output format.
 * Constructing AwkwardCases fills `records` and then gives each one its row of `values`; Layout()
 * supplies the column names, time scale and line end that go with them. kAwkwardFiles holds the
 * expected text with LF line ends, and CrLf turns that text into its CR LF form. Records and texts
 * are tied by nothing but their literals, so a changed digit in a record has to be changed in each
 * format's text as well.
 */
#pragma once

// Photo records of the awkward cases, and the file each format writes of
// them: a southern and western position below the ellipsoid, a name with a
// space, one with a comma, quotes, an ampersand and non-ASCII letters, an
// event without a label whose record lies across midnight UTC, a name that
// starts with '#' at latitude -0, and a record just before the leap second
// at the end of 2016 with its time as a GPS week.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/format_writer.h"
#include "output/photo_record.h"
#include "output/utc_time.h"
#include "stamps/calendar.h"

namespace epochsieve {

// The same lines with CR LF line ends.
inline std::string CrLf(std::string_view lines) {
  // Puts a CR before each LF, so the input must have bare LF line ends: a line that already ends
  // in CR LF would come out with two CRs.
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// Z\u00fcrich,"\u03a9"&1.jpg
#define EPOCHSIEVE_ZURICH "Z\xc3\xbcrich,\"\xce\xa9\"&1.jpg"
// The same name as a CSV field: the comma and the quotes force quotes around it, and each inner
// quote is doubled. Both names are macros because adjacent string literals join at compile time,
// which lets them stand inside the expected texts below.
#define EPOCHSIEVE_ZURICH_CSV "\"Z\xc3\xbcrich,\"\"\xce\xa9\"\"&1.jpg\""

// Owns the records together with the value tokens they are given. Numbers are stored as a value
// and as the text they were written with, so that trailing zeros such as those of "0.0300" can be
// checked in the output.
struct AwkwardCases {
  static constexpr std::string_view kValueNames[] = {"latitude", "longitude", "height",
                                                     "Q",        "ns",        "sdn"};

  // The UTC instant of a GPS time.
  static UtcTime Utc(std::int64_t year, int month, int day, int hour, int minute, int second,
                     int milliseconds) {
    // The arguments are a GPS date and time, not UTC; UtcTimeOf takes off the leap seconds. In
    // 2021 these are 18, so 08:15:30.214 becomes 08:15:12.214 UTC.
    const std::int64_t gps =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return UtcTimeOf(Moment{gps, milliseconds}, kGpsTime);
  }

  AwkwardCases() {
    // Sized once before the references below are taken; growing the vector after that would leave
    // them dangling.
    records.resize(5);
    PhotoRecord& south_west = records[0];
    south_west.name = "DSC 0001.JPG";
    // The stamp and the record's own time are 17 ms apart on purpose of the check: 08:15:30.214
    // GPS is 08:15:12.214 UTC, while the stamp says 12.197. The expected GeoJSON, KML and exiftool
    // texts show 12.214, so a writer that used the stamp as the time would be caught.
    south_west.stamp = "2021/03/14 08:15:12.197";
    south_west.time = "2021/03/14 08:15:30.214";
    south_west.utc = Utc(2021, 3, 14, 8, 15, 30, 214);
    south_west.latitude = {-34.603722123, "-34.603722123"};
    south_west.longitude = {-58.381592456, "-58.381592456"};
    south_west.height = {-12.3456, "-12.3456"};
    // Three different accuracies show up a swapped axis: Metashape expects east, north, up as
    // 0.0456, 0.0123, 0.0789. Pix4D expects one horizontal figure, the root of 0.0123² + 0.0456²,
    // which rounds to 0.0472.
    south_west.sdn = WrittenNumber{0.0123, "0.0123"};
    south_west.sde = WrittenNumber{0.0456, "0.0456"};
    south_west.sdu = WrittenNumber{0.0789, "0.0789"};
    values[0] = {"-34.603722123", "-58.381592456", "-12.3456", "1", "10", "0.0123"};

    // The missing accuracies become three empty fields for Metashape and two for Pix4D. The
    // missing sixth value becomes an empty last field in CSV and null in GeoJSON, and is left out
    // of the KML description. The "07" is a string in GeoJSON, since a JSON number may not start
    // with a zero.
    PhotoRecord& quoted = records[1];
    quoted.name = EPOCHSIEVE_ZURICH;
    quoted.stamp = "2021/03/14 08:15:13.000";
    quoted.time = "2021/03/14 08:15:31.000";
    quoted.utc = Utc(2021, 3, 14, 8, 15, 31, 0);
    quoted.latitude = {47.376886789, "47.376886789"};
    quoted.longitude = {8.541694123, "8.541694123"};
    quoted.height = {408.1234, "408.1234"};
    // No accuracies, and one value fewer than the names.
    values[1] = {"47.376886789", "8.541694123", "408.1234", "2", "07"};

    // With no name set, CSV, GeoJSON and KML show the stamp in its place, and the formats that
    // need a photo's name drop the record. Its time is 00:00:10.500 on the 15th in GPS time but
    // 23:59:52.500 on the 14th in UTC, so the date has to change with the hour.
    PhotoRecord& unlabelled = records[2];
    unlabelled.stamp = "2021/03/14 23:59:52.500";
    unlabelled.time = "2021/03/15 00:00:10.500";
    unlabelled.utc = Utc(2021, 3, 15, 0, 0, 10, 500);
    unlabelled.latitude = {35.1, "35.1"};
    unlabelled.longitude = {139.1, "139.1"};
    unlabelled.height = {45.1, "45.1"};
    unlabelled.sdn = WrittenNumber{0.03, "0.0300"};
    unlabelled.sde = WrittenNumber{0.04, "0.0400"};
    unlabelled.sdu = WrittenNumber{0.05, "0.0500"};
    values[2] = {"35.1", "139.1", "45.1", "1", "12", "0.0300"};

    PhotoRecord& comment = records[3];
    comment.name = "#7.jpg";
    comment.stamp = "2021/06/30 12:00:00.000";
    comment.time = "2021/06/30 12:00:18.000";
    comment.utc = Utc(2021, 6, 30, 12, 0, 18, 0);
    // The exiftool text splits the sign off into a reference letter: -0 gives 0.000000000 with N,
    // while -0.000000001 gives W. The other formats keep the minus of the text as written.
    comment.latitude = {-0.0, "-0.000000000"};
    comment.longitude = {-0.000000001, "-0.000000001"};
    comment.height = {0.0, "0.0000"};
    // Tokens at the edge of what JSON accepts as a number: "+1" and "nan" are expected as strings,
    // "1e5" as a bare number.
    values[3] = {"-0.000000000", "-0.000000001", "0.0000", "+1", "1e5", "nan"};

    PhotoRecord& leap = records[4];
    leap.name = "IMG_0005.JPG";
    leap.path = "photos/IMG_0005.JPG";
    leap.stamp = "2016/12/31 23:59:59.750";
    // Week 1930 begins on 2017/01/01, so this is 00:00:16.750 GPS time. The offset is still 17 s
    // at that moment, which gives 23:59:59.750 UTC on the last day of 2016; using 18 s would give
    // 58.750.
    leap.time = "1930 16.750";
    leap.utc = Utc(2017, 1, 1, 0, 0, 16, 750);
    leap.latitude = {51.477928, "51.477928000"};
    leap.longitude = {-0.001545, "-0.001545000"};
    leap.height = {45.9, "45.9000"};
    leap.sdn = WrittenNumber{0.003, "0.0030"};
    leap.sde = WrittenNumber{0.004, "0.0040"};
    leap.sdu = WrittenNumber{0.01, "0.0100"};
    values[4] = {"51.477928000", "-0.001545000", "45.9000", "1", "9", "0.0030"};

    // Comes last, when each row of `values` is complete, so that no record is given a row that is
    // still to be filled.
    for (std::size_t i = 0; i < records.size(); ++i)
      records[i].values = values[i];
  }
  // Deleting the copy also leaves the class without a move, so the records stay in the same object
  // as the rows they were filled from.
  AwkwardCases(const AwkwardCases&) = delete;
  AwkwardCases& operator=(const AwkwardCases&) = delete;

  // The value names are in the order of the tokens in each row of `values`. The scale name appears
  // in the CSV heading as "time(GPST)". For a CR LF line end the text to compare with is
  // CrLf(text).
  FormatLayout Layout(std::string_view line_end) const {
    FormatLayout layout;
    layout.line_end = std::string(line_end);
    layout.scale_name = "GPST";
    for (std::string_view name : kValueNames)
      layout.value_names.emplace_back(name);
    return layout;
  }

  std::vector<PhotoRecord> records;
  // One row of tokens for each record, at the same index. The tokens are views of string literals,
  // which last for the whole program.
  std::vector<std::string_view> values[5];
};

// One format's expected result for the five records of AwkwardCases.
struct FormatCase {
  OutputFormat format;
  // The records written.
  std::size_t rows;
  // The whole file, with any heading and closing lines, which `rows` does not count.
  std::string_view text;
};

// A format that lists fewer than five rows leaves records out, and the rest keep their order. The
// exiftool text names the last photo by its path, the others by its name. Names that start with
// '#' are quoted in the comma-separated formats, and both ODM and Pix4D expect 0.0050 for the last
// record, the root of 0.003² + 0.004².
inline constexpr FormatCase kAwkwardFiles[] = {
    // No name with white space, a '#' first, or none at all.
    {OutputFormat::kOdm, 2,
     "EPSG:4326\n" EPOCHSIEVE_ZURICH " 8.541694123 47.376886789 408.1234\n"
     "IMG_0005.JPG -0.001545000 51.477928000 45.9000 0 0 0 0.0050 0.0100\n"},
    {OutputFormat::kExiftool, 4,
     "SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
     "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n"
     "DSC "
     "0001.JPG,34.603722123,S,58.381592456,W,12.3456,1,2021:03:14,08:15:12."
     "214\n" EPOCHSIEVE_ZURICH_CSV
     ",47.376886789,N,8.541694123,E,408.1234,0,2021:03:14,08:15:13.000\n"
     "\"#7.jpg\",0.000000000,N,0.000000001,W,0.0000,0,2021:06:30,12:00:00.000\n"
     "photos/IMG_0005.JPG,51.477928000,N,0.001545000,W,45.9000,0,2016:12:31,23:59:59.750\n"},
    {OutputFormat::kMetashape, 4,
     "#CoordinateSystem: WGS 84 (EPSG::4326)\n"
     "#Label,Longitude,Latitude,Altitude,Accuracy_X,Accuracy_Y,Accuracy_Z\n"
     "DSC "
     "0001.JPG,-58.381592456,-34.603722123,-12.3456,0.0456,0.0123,0.0789\n" EPOCHSIEVE_ZURICH_CSV
     ",8.541694123,47.376886789,408.1234,,,\n"
     "\"#7.jpg\",-0.000000001,-0.000000000,0.0000,,,\n"
     "IMG_0005.JPG,-0.001545000,51.477928000,45.9000,0.0040,0.0030,0.0100\n"},
    {OutputFormat::kPix4d, 4,
     "DSC 0001.JPG,-34.603722123,-58.381592456,-12.3456,0,0,0,0.0472,0.0789\n" EPOCHSIEVE_ZURICH_CSV
     ",47.376886789,8.541694123,408.1234,0,0,0,,\n"
     "\"#7.jpg\",-0.000000000,-0.000000001,0.0000,0,0,0,,\n"
     "IMG_0005.JPG,51.477928000,-0.001545000,45.9000,0,0,0,0.0050,0.0100\n"},
    {OutputFormat::kCsv, 5,
     "name,time(GPST),latitude,longitude,height,Q,ns,sdn\n"
     "DSC 0001.JPG,2021/03/14 "
     "08:15:30.214,-34.603722123,-58.381592456,-12.3456,1,10,0.0123\n" EPOCHSIEVE_ZURICH_CSV
     ",2021/03/14 08:15:31.000,47.376886789,8.541694123,408.1234,2,07,\n"
     "2021/03/14 23:59:52.500,2021/03/15 00:00:10.500,35.1,139.1,45.1,1,12,0.0300\n"
     "\"#7.jpg\",2021/06/30 12:00:18.000,-0.000000000,-0.000000001,0.0000,+1,1e5,nan\n"
     "IMG_0005.JPG,1930 16.750,51.477928000,-0.001545000,45.9000,1,9,0.0030\n"},
    {OutputFormat::kGeojson, 5,
     "{\"type\": \"FeatureCollection\", \"features\": [\n"
     "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
     "[-58.381592456, -34.603722123, -12.3456]}, \"properties\": {\"name\": \"DSC 0001.JPG\", "
     "\"time\": \"2021-03-14T08:15:12.214Z\", \"latitude\": -34.603722123, \"longitude\": "
     "-58.381592456, \"height\": -12.3456, \"Q\": 1, \"ns\": 10, \"sdn\": 0.0123}},\n"
     "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
     "[8.541694123, 47.376886789, 408.1234]}, \"properties\": {\"name\": "
     "\"Z\xc3\xbcrich,\\\"\xce\xa9\\\"&1.jpg\", \"time\": \"2021-03-14T08:15:13.000Z\", "
     "\"latitude\": 47.376886789, \"longitude\": 8.541694123, \"height\": 408.1234, \"Q\": 2, "
     "\"ns\": \"07\", \"sdn\": null}},\n"
     "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
     "[139.1, 35.1, 45.1]}, \"properties\": {\"name\": \"2021/03/14 23:59:52.500\", "
     "\"time\": \"2021-03-14T23:59:52.500Z\", \"latitude\": 35.1, \"longitude\": 139.1, "
     "\"height\": 45.1, \"Q\": 1, \"ns\": 12, \"sdn\": 0.0300}},\n"
     "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
     "[-0.000000001, -0.000000000, 0.0000]}, \"properties\": {\"name\": \"#7.jpg\", "
     "\"time\": \"2021-06-30T12:00:00.000Z\", \"latitude\": -0.000000000, \"longitude\": "
     "-0.000000001, \"height\": 0.0000, \"Q\": \"+1\", \"ns\": 1e5, \"sdn\": \"nan\"}},\n"
     "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
     "[-0.001545000, 51.477928000, 45.9000]}, \"properties\": {\"name\": \"IMG_0005.JPG\", "
     "\"time\": \"2016-12-31T23:59:59.750Z\", \"latitude\": 51.477928000, \"longitude\": "
     "-0.001545000, \"height\": 45.9000, \"Q\": 1, \"ns\": 9, \"sdn\": 0.0030}}\n"
     "]}\n"},
    {OutputFormat::kKml, 5,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
     "<Document>\n"
     "<Placemark><name>DSC 0001.JPG</name><description>ellipsoidal height: -12.3456 m; "
     "latitude: -34.603722123; longitude: -58.381592456; height: -12.3456; Q: 1; ns: 10; sdn: "
     "0.0123</description><TimeStamp><when>2021-03-14T08:15:12.214Z</when></TimeStamp><Point>"
     "<altitudeMode>clampToGround</altitudeMode><coordinates>-58.381592456,-34.603722123,"
     "-12.3456</coordinates></Point></Placemark>\n"
     "<Placemark><name>Z\xc3\xbcrich,&quot;\xce\xa9&quot;&amp;1.jpg</name><description>"
     "ellipsoidal height: 408.1234 m; latitude: 47.376886789; longitude: 8.541694123; height: "
     "408.1234; Q: 2; ns: 07</description><TimeStamp><when>2021-03-14T08:15:13.000Z</when>"
     "</TimeStamp><Point><altitudeMode>clampToGround</altitudeMode><coordinates>8.541694123,"
     "47.376886789,408.1234</coordinates></Point></Placemark>\n"
     "<Placemark><name>2021/03/14 23:59:52.500</name><description>ellipsoidal height: 45.1 m; "
     "latitude: 35.1; longitude: 139.1; height: 45.1; Q: 1; ns: 12; sdn: 0.0300</description>"
     "<TimeStamp><when>2021-03-14T23:59:52.500Z</when></TimeStamp><Point><altitudeMode>"
     "clampToGround</altitudeMode><coordinates>139.1,35.1,45.1</coordinates></Point>"
     "</Placemark>\n"
     "<Placemark><name>#7.jpg</name><description>ellipsoidal height: 0.0000 m; latitude: "
     "-0.000000000; longitude: -0.000000001; height: 0.0000; Q: +1; ns: 1e5; sdn: nan"
     "</description><TimeStamp><when>2021-06-30T12:00:00.000Z</when></TimeStamp><Point>"
     "<altitudeMode>clampToGround</altitudeMode><coordinates>-0.000000001,-0.000000000,0.0000"
     "</coordinates></Point></Placemark>\n"
     "<Placemark><name>IMG_0005.JPG</name><description>ellipsoidal height: 45.9000 m; "
     "latitude: 51.477928000; longitude: -0.001545000; height: 45.9000; Q: 1; ns: 9; sdn: "
     "0.0030</description><TimeStamp><when>2016-12-31T23:59:59.750Z</when></TimeStamp><Point>"
     "<altitudeMode>clampToGround</altitudeMode><coordinates>-0.001545000,51.477928000,45.9000"
     "</coordinates></Point></Placemark>\n"
     "</Document>\n"
     "</kml>\n"},
};

}  // namespace epochsieve
