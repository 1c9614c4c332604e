/*
 * Checks how photo records turn into the text of the output formats: which names a format takes,
 * how a stamp becomes a UTC time, which digits a number keeps, and the exact text a writer
 * appends. The writer tests share one path: MakeFormatWriter builds a writer from a format and a
 * layout, then AppendBegin, AppendRecord and AppendEnd add to a string the caller holds.
 * AppendRecord returns false and adds nothing for a record the format has to leave out, and
 * LeaveOutOfFile gives the reason. A writer also keeps counts from record to record, so the tests
 * start from a new writer for every case.
 */
#include "output/format_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format_cases.h"
#include "output/photo_paths.h"
#include "output/photo_record.h"
#include "output/utc_time.h"
#include "stamps/calendar.h"

namespace epochsieve {
namespace {

// The seconds of a calendar moment, as the stamps count them.
std::int64_t Seconds(std::int64_t year, int month, int day, int hour, int minute, int second) {
  // Each day counts 86,400 seconds, so a leap second has no number of its own: 23:59:60 gives
  // 82,800 + 3,540 + 60 = 86,400, the same as 00:00:00 of the next day. The expected times in the
  // leap second cases rest on this.
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string Iso(const UtcTime& time) {
  std::string out;
  AppendIsoUtc(out, time);
  return out;
}

// Joins the date and the time, which are appended by separate functions, so that one expected
// string covers both.
std::string Exif(const UtcTime& time) {
  std::string out;
  AppendExifDate(out, time);
  out += ' ';
  AppendExifTime(out, time);
  return out;
}

TEST(ReadOutputFormat, KnowsEachNameInLowerCase) {
  const std::pair<std::string_view, OutputFormat> names[] = {
      {"records", OutputFormat::kRecords},   {"odm", OutputFormat::kOdm},
      {"exiftool", OutputFormat::kExiftool}, {"metashape", OutputFormat::kMetashape},
      {"pix4d", OutputFormat::kPix4d},       {"csv", OutputFormat::kCsv},
      {"geojson", OutputFormat::kGeojson},   {"kml", OutputFormat::kKml},
  };
  for (const auto& [name, format] : names) {
    EXPECT_EQ(ReadOutputFormat(name), format) << name;
    EXPECT_EQ(OutputFormatName(format), name);
    // A count of exactly 1 fails both for a name missing from the list and for one listed twice.
    EXPECT_EQ(std::ranges::count(OutputFormatNames(), name), 1) << name;
  }
  // The whole name has to match, case included: prefixes, near names and names with a space at
  // either end give no format rather than a close guess.
  for (const std::string_view name :
       {"", "ODM", "Kml", "record", "json", "geo.json", " csv", "csv ", "exif", "pix4D", "txt"}) {
    EXPECT_EQ(ReadOutputFormat(name), std::nullopt) << name;
  }
}

TEST(MakeFormatWriter, GivesAWriterForEachFormatButTheRecords) {
  // The records format has no writer, so a caller has to expect a null pointer for it.
  EXPECT_EQ(MakeFormatWriter(OutputFormat::kRecords, {}), nullptr);
  for (const OutputFormat format :
       {OutputFormat::kOdm, OutputFormat::kExiftool, OutputFormat::kMetashape, OutputFormat::kPix4d,
        OutputFormat::kCsv, OutputFormat::kGeojson, OutputFormat::kKml}) {
    const auto writer = MakeFormatWriter(format, {});
    // ASSERT rather than EXPECT, since the next line dereferences the writer.
    ASSERT_NE(writer, nullptr) << OutputFormatName(format);
    EXPECT_EQ(writer->format(), format);
  }
}

TEST(LeaveOutOf, LeavesOutWhatEachFormatCannotName) {
  struct Case {
    std::string_view name;
    LeaveOut odm;
    LeaveOut named;  // exiftool, metashape, pix4d
  };
  // The non-ASCII names are spelled in bytes: c2 a0 is the no-break space, e3 80 80 the
  // ideographic space, c2 85 the next-line control, and a lone fc is not UTF-8. Some literals are
  // split because a hex escape takes every hex digit after it: unsplit, "\xa0" would swallow the
  // 0001 that follows. A '#' matters to odm only as the first character, so "7#.jpg" passes.
  const Case cases[] = {
      {"DSC00017.JPG", LeaveOut::kNo, LeaveOut::kNo},
      {"", LeaveOut::kNoLabel, LeaveOut::kNoLabel},
      {"DSC 0001.JPG", LeaveOut::kWhiteSpace, LeaveOut::kNo},
      {"DSC\t0001.JPG", LeaveOut::kWhiteSpace, LeaveOut::kNo},
      {"DSC\xc2\xa0"
       "0001.JPG",
       LeaveOut::kWhiteSpace, LeaveOut::kNo},
      {"DSC\xe3\x80\x80"
       "0001.JPG",
       LeaveOut::kWhiteSpace, LeaveOut::kNo},
      {"DSC\xc2\x85"
       "0001.JPG",
       LeaveOut::kWhiteSpace, LeaveOut::kNo},
      {"#7.jpg", LeaveOut::kCommentMark, LeaveOut::kNo},
      {"7#.jpg", LeaveOut::kNo, LeaveOut::kNo},
      {"Z\xfcrich.jpg", LeaveOut::kNotUtf8, LeaveOut::kNo},
      {"Z\xc3\xbcrich,\"\xce\xa9\"&1.jpg", LeaveOut::kNo, LeaveOut::kNo},
      {"DSC\xe2\x80\x8b"
       "0001.JPG",
       LeaveOut::kNo, LeaveOut::kNo},  // a zero-width space
  };
  for (const Case& c : cases) {
    // Shows unprintable bytes as escapes, so that a failure tells which name it was.
    const std::string shown = testing::PrintToString(c.name);
    EXPECT_EQ(LeaveOutOf(OutputFormat::kOdm, c.name), c.odm) << shown;
    EXPECT_EQ(LeaveOutOf(OutputFormat::kExiftool, c.name), c.named) << shown;
    EXPECT_EQ(LeaveOutOf(OutputFormat::kMetashape, c.name), c.named) << shown;
    EXPECT_EQ(LeaveOutOf(OutputFormat::kPix4d, c.name), c.named) << shown;
    // These formats find no reason in any of the names above, not even in the empty one. For csv,
    // geojson and kml a writer can still refuse such an event by its log line, which this function
    // does not see.
    for (const OutputFormat format :
         {OutputFormat::kRecords, OutputFormat::kCsv, OutputFormat::kGeojson, OutputFormat::kKml}) {
      EXPECT_EQ(LeaveOutOf(format, c.name), LeaveOut::kNo) << shown;
    }
  }
  EXPECT_EQ(LeaveOutReason(LeaveOut::kNo), "");
  EXPECT_EQ(LeaveOutReason(LeaveOut::kNoLabel), "the event has no label");
  EXPECT_EQ(LeaveOutReason(LeaveOut::kWhiteSpace), "the name holds white space");
  EXPECT_EQ(LeaveOutReason(LeaveOut::kCommentMark), "the name starts with '#'");
  EXPECT_EQ(LeaveOutReason(LeaveOut::kNotUtf8), "the name is not valid UTF-8");
}

TEST(UtcTimeOf, TakesTheLeapSecondsInForceAtTheUtcInstant) {
  struct Case {
    std::int64_t seconds;
    int milliseconds;
    TimeScale scale;
    const char* utc;
  };
  // The offset has to be picked by the UTC instant, not by the GPS date. GPS 2017-01-01
  // 00:00:16.750 is still before UTC midnight, so 17 s come off and give 23:59:59.750; taking 18 s
  // because the GPS date is already January 1 would give 23:59:58.750. From GPS 00:00:18 on, 18 s
  // come off, so 00:00:19 gives 00:00:01.
  const Case cases[] = {
      // Before the first leap second GPS time is UTC.
      {Seconds(1981, 6, 30, 23, 59, 59), 500, kGpsTime, "1981-06-30T23:59:59.500Z"},
      // GPS 1981-07-01 00:00:00 is UTC's first leap second, 1981-06-30
      // 23:59:60, which is written as the next day's first second, like GPS
      // 00:00:01.
      {Seconds(1981, 7, 1, 0, 0, 0), 0, kGpsTime, "1981-07-01T00:00:00.000Z"},
      {Seconds(1981, 7, 1, 0, 0, 1), 0, kGpsTime, "1981-07-01T00:00:00.000Z"},
      {Seconds(1981, 7, 1, 0, 0, 2), 0, kGpsTime, "1981-07-01T00:00:01.000Z"},
      // 16 s up to 2015-06-30, 17 s from 2015-07-01 on, 18 s from 2017-01-01
      // on; GPS 00:00:16 and 00:00:17 of those days are the leap seconds.
      {Seconds(2015, 7, 1, 0, 0, 15), 999, kGpsTime, "2015-06-30T23:59:59.999Z"},
      {Seconds(2015, 7, 1, 0, 0, 16), 500, kGpsTime, "2015-07-01T00:00:00.500Z"},
      {Seconds(2015, 7, 1, 0, 0, 17), 0, kGpsTime, "2015-07-01T00:00:00.000Z"},
      {Seconds(2015, 7, 1, 0, 0, 18), 0, kGpsTime, "2015-07-01T00:00:01.000Z"},
      {Seconds(2017, 1, 1, 0, 0, 16), 750, kGpsTime, "2016-12-31T23:59:59.750Z"},
      {Seconds(2017, 1, 1, 0, 0, 17), 250, kGpsTime, "2017-01-01T00:00:00.250Z"},
      {Seconds(2017, 1, 1, 0, 0, 18), 250, kGpsTime, "2017-01-01T00:00:00.250Z"},
      {Seconds(2017, 1, 1, 0, 0, 19), 0, kGpsTime, "2017-01-01T00:00:01.000Z"},
      // Across midnight and the end of a month and a year.
      {Seconds(2021, 3, 15, 0, 0, 10), 500, kGpsTime, "2021-03-14T23:59:52.500Z"},
      {Seconds(2021, 1, 1, 0, 0, 5), 0, kGpsTime, "2020-12-31T23:59:47.000Z"},
      {Seconds(2020, 3, 1, 0, 0, 0), 1, kGpsTime, "2020-02-29T23:59:42.001Z"},
      // A UTC log as it is; JST nine hours ahead of UTC.
      {Seconds(2016, 12, 31, 23, 59, 59), 999, kUtcTime, "2016-12-31T23:59:59.999Z"},
      {Seconds(2021, 3, 15, 8, 59, 59), 123, kJapanTime, "2021-03-14T23:59:59.123Z"},
  };
  for (const Case& c : cases) {
    const UtcTime time = UtcTimeOf(Moment{c.seconds, c.milliseconds}, c.scale);
    EXPECT_EQ(time.decimals, 3);
    // The scales differ from UTC by whole seconds, so the fraction passes through unchanged: 500
    // ms stay 500,000 microseconds.
    EXPECT_EQ(time.microseconds, c.milliseconds * 1000);
    EXPECT_EQ(Iso(time), c.utc) << FormatMoment(Moment{c.seconds, c.milliseconds});
  }
}

TEST(UtcTimeOf, WritesTheDigitsOfItsDecimals) {
  const std::int64_t gps = Seconds(2020, 10, 14, 9, 48, 21);
  // In 2020 GPS time is 18 s ahead, so 09:48:21 becomes 09:48:03.
  EXPECT_EQ(Iso(UtcTimeOf(gps, 441229, kGpsTime, 6)), "2020-10-14T09:48:03.441229Z");
  EXPECT_EQ(Exif(UtcTimeOf(gps, 441229, kGpsTime, 6)), "2020:10:14 09:48:03.441229");
  // Three decimals cut the microseconds.
  EXPECT_EQ(Iso(UtcTimeOf(gps, 441999, kGpsTime, 3)), "2020-10-14T09:48:03.441Z");
  // The fraction is padded on the left: 7 microseconds are .000007, not .7.
  EXPECT_EQ(Iso(UtcTimeOf(gps, 7, kGpsTime, 6)), "2020-10-14T09:48:03.000007Z");
  // A Moment counts milliseconds, so this overload takes no number of decimals and writes three.
  EXPECT_EQ(Exif(UtcTimeOf(Moment{gps, 0}, kGpsTime)), "2020:10:14 09:48:03.000");
  EXPECT_EQ(Exif(UtcTimeOf(Moment{Seconds(2021, 3, 15, 0, 0, 10), 500}, kGpsTime)),
            "2021:03:14 23:59:52.500");
  // The fields are seconds, microseconds and decimals, so 6000 is .006. Years are padded to four
  // digits, with a minus sign in front of the padding.
  EXPECT_EQ(Iso(UtcTime{Seconds(999, 1, 2, 3, 4, 5), 6000, 3}), "0999-01-02T03:04:05.006Z");
  EXPECT_EQ(Iso(UtcTime{Seconds(-1, 12, 31, 0, 0, 0), 0, 3}), "-0001-12-31T00:00:00.000Z");
}

TEST(LogNumber, KeepsTheLogsDigitsWhereEveryFormatCanHoldThem) {
  struct Case {
    std::string_view token;
    double value;
    int decimals;
    std::string_view text;
  };
  // A token keeps its digits if it is an optional minus, an integer part without a needless
  // leading zero and, after a point, at least one digit. That is also a valid JSON number. A
  // single leading plus is dropped. Other tokens give way to the value, written with the given
  // decimals: "040.5" with 9 becomes 40.500000000, and "4.05e1" does too.
  const Case cases[] = {
      {"40.086179918", 40.086179918, 9, "40.086179918"},
      {"-105.206044414", -105.206044414, 9, "-105.206044414"},
      {"1575.6355", 1575.6355, 4, "1575.6355"},
      {"35", 35.0, 9, "35"},
      {"0.5", 0.5, 9, "0.5"},
      {"-0.000000000", -0.0, 9, "-0.000000000"},  // as the log writes it
      {"+40.5", 40.5, 9, "40.5"},
      {"+-40.5", 0.0, 9, "0.000000000"},
      {"040.5", 40.5, 9, "40.500000000"},
      {"40.", 40.0, 9, "40.000000000"},
      {".5", 0.5, 4, "0.5000"},
      {"4.05e1", 40.5, 9, "40.500000000"},
      {"-", 0.0, 4, "0.0000"},
      {"", 1.25, 4, "1.2500"},
      {"40,5", 40.0, 9, "40.000000000"},
  };
  for (const Case& c : cases) {
    const WrittenNumber number = LogNumber(c.token, c.value, c.decimals);
    EXPECT_EQ(number.text, c.text) << c.token;
    // The value is handed through as given and not read again from the token: the empty token
    // keeps 1.25.
    EXPECT_EQ(number.value, c.value) << c.token;
  }
  // A computed number that rounds to zero loses its minus sign, unlike the log's own
  // "-0.000000000" above, which is kept as written.
  EXPECT_EQ(ComputedNumber(-1e-12, 9).text, "0.000000000");
  EXPECT_EQ(ComputedNumber(-33.8567841234, 9).text, "-33.856784123");
}

TEST(Accuracy, IsTheRootSumOfSquaresHorizontallyAndSduVertically) {
  PhotoRecord record;
  EXPECT_EQ(HorizontalAccuracy(record), std::nullopt);
  EXPECT_EQ(VerticalAccuracy(record), std::nullopt);
  record.sdn = WrittenNumber{0.03, "0.0300"};
  EXPECT_EQ(HorizontalAccuracy(record), std::nullopt);  // sde missing
  // The sign drops out in the squares: 0.03 and -0.04 give 0.0009 + 0.0016 = 0.0025, whose root is
  // 0.05.
  record.sde = WrittenNumber{-0.04, "-0.0400"};
  EXPECT_EQ(HorizontalAccuracy(record), (WrittenNumber{0.05, "0.0500"}));
  record.sdn = WrittenNumber{0.0123, "0.0123"};
  record.sde = WrittenNumber{0.0456, "0.0456"};
  // sqrt(0.00015129 + 0.00207936) = 0.04722975...
  EXPECT_EQ(HorizontalAccuracy(record)->text, "0.0472");
  record.sdu = WrittenNumber{0.0789, "0.0789"};
  EXPECT_EQ(VerticalAccuracy(record), (WrittenNumber{0.0789, "0.0789"}));
  // The square would be 1e600, beyond the largest double of about 1.8e308. The result is then no
  // accuracy at all, not an infinity in the file.
  record.sde = WrittenNumber{1e300, "1e300"};
  EXPECT_EQ(HorizontalAccuracy(record), std::nullopt);  // overflows
}

// Writes a whole file of the awkward cases and checks on the way that the writer refuses exactly
// the records whose names LeaveOutOf refuses.
std::string WriteFile(OutputFormat format, std::string_view line_end) {
  const AwkwardCases cases;
  const auto writer = MakeFormatWriter(format, cases.Layout(line_end));
  std::string out;
  writer->AppendBegin(out);
  for (const PhotoRecord& record : cases.records) {
    // The size before the call shows whether a refused record left part of a row behind, which
    // would spoil the rows after it.
    const std::size_t size = out.size();
    const bool is_written = writer->AppendRecord(out, record);
    EXPECT_EQ(is_written, LeaveOutOf(format, record.name) == LeaveOut::kNo);
    if (!is_written) {
      EXPECT_EQ(out.size(), size) << "a left-out record wrote something";
    }
  }
  writer->AppendEnd(out);
  return out;
}

TEST(FormatWriter, WritesTheAwkwardCasesAsEachFormatHoldsThem) {
  for (const FormatCase& c : kAwkwardFiles) {
    SCOPED_TRACE(OutputFormatName(c.format));
    EXPECT_EQ(WriteFile(c.format, "\n"), c.text);
    // Every line end is the layout's.
    EXPECT_EQ(WriteFile(c.format, "\r\n"), CrLf(c.text));
  }
}

TEST(FormatWriter, CountsTheRowsWritten) {
  const AwkwardCases cases;
  for (const FormatCase& c : kAwkwardFiles) {
    const auto writer = MakeFormatWriter(c.format, cases.Layout("\n"));
    std::string out;
    std::size_t written = 0;
    for (const PhotoRecord& record : cases.records) {
      // The result is a bool, so a written record adds 1 and a left-out one 0. The writer's own
      // count has to agree with this sum and with the table.
      written += writer->AppendRecord(out, record);
    }
    EXPECT_EQ(writer->rows(), written) << OutputFormatName(c.format);
    EXPECT_EQ(written, c.rows) << OutputFormatName(c.format);
  }
}

TEST(FormatWriter, WritesAnEmptyFileThatItsReaderTakes) {
  // A file without records still has its header and closing parts: the GeoJSON array is closed and
  // the KML document ended. For pix4d, which has no header, the file is empty. The csv header
  // takes the time scale and the value names from the layout.
  const struct {
    OutputFormat format;
    const char* text;
  } cases[] = {
      {OutputFormat::kOdm, "EPSG:4326\n"},
      {OutputFormat::kExiftool,
       "SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
       "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n"},
      {OutputFormat::kPix4d, ""},
      {OutputFormat::kCsv, "name,time(UTC),value1,value4\n"},
      {OutputFormat::kGeojson, "{\"type\": \"FeatureCollection\", \"features\": [\n]}\n"},
      {OutputFormat::kKml,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n</Document>\n</kml>\n"},
  };
  for (const auto& c : cases) {
    const auto writer = MakeFormatWriter(c.format, FormatLayout{"\n", "UTC", {"value1", "value4"}});
    std::string out;
    writer->AppendBegin(out);
    writer->AppendEnd(out);
    EXPECT_EQ(out, c.text) << OutputFormatName(c.format);
  }
}

TEST(GeojsonWriter, GivesEveryPropertyAKeyOfItsOwn) {
  // Many JSON readers keep just one of two equal keys, so a repeated key would lose a value. The
  // record's own "name" and "time" come first, which turns the chosen values of those names into
  // name_2 and time_2. The second Q becomes Q_2, so the value really called Q_2 has to move on to
  // Q_2_2.
  const auto writer = MakeFormatWriter(
      OutputFormat::kGeojson, FormatLayout{"\n", "GPST", {"name", "time", "Q", "Q", "Q_2", "ns"}});
  // One value fewer than there are names: the last name, ns, is written as null instead of being
  // dropped.
  const std::string_view values[] = {"a", "b", "1", "2", "3"};
  PhotoRecord record;
  record.name = "p.jpg";
  record.latitude = {1.0, "1"};
  record.longitude = {2.0, "2"};
  record.height = {3.0, "3"};
  record.values = values;
  std::string out;
  // Without AppendBegin the string holds the record alone. It opens with a line end and, being the
  // first, has no comma before it. GeoJSON puts the longitude first, hence [2, 1, 3].
  writer->AppendRecord(out, record);
  EXPECT_EQ(out,
            "\n{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": "
            "[2, 1, 3]}, \"properties\": {\"name\": \"p.jpg\", \"time\": "
            "\"1970-01-01T00:00:00.000Z\", \"name_2\": \"a\", \"time_2\": \"b\", \"Q\": 1, "
            "\"Q_2\": 2, \"Q_2_2\": 3, \"ns\": null}}");
}

TEST(KmlWriter, GivesTheHeightOnceInItsDescription) {
  // Value 3, the height, chosen twice, as --values 3,1-4 chooses it.
  FormatLayout layout{"\n", "GPST", {"height", "latitude", "longitude", "height", "Q"}};
  // These are positions in the layout's list of names, counted from 0, and not the value numbers
  // of the command line. Both columns are folded into the single "ellipsoidal height" entry, so
  // five values give four entries.
  layout.height_values = {0, 3};
  const auto writer = MakeFormatWriter(OutputFormat::kKml, layout);
  const std::string_view values[] = {"45.1", "35.1", "139.1", "45.1", "1"};
  PhotoRecord record;
  record.name = "p.jpg";
  record.latitude = {35.1, "35.1"};
  record.longitude = {139.1, "139.1"};
  record.height = {45.1, "45.1"};
  record.values = values;
  std::string out;
  writer->AppendRecord(out, record);
  EXPECT_EQ(out,
            "<Placemark><name>p.jpg</name><description>ellipsoidal height: 45.1 m; latitude: "
            "35.1; longitude: 139.1; Q: 1</description><TimeStamp><when>1970-01-01T00:00:00.000Z"
            "</when></TimeStamp><Point><altitudeMode>clampToGround</altitudeMode><coordinates>"
            "139.1,35.1,45.1</coordinates></Point></Placemark>\n");
}

// Includes the records format, for which MakeFormatWriter returns null: a loop that builds writers
// from this list has to skip it.
constexpr OutputFormat kEveryFormat[] = {
    OutputFormat::kRecords, OutputFormat::kOdm, OutputFormat::kExiftool, OutputFormat::kMetashape,
    OutputFormat::kPix4d,   OutputFormat::kCsv, OutputFormat::kGeojson,  OutputFormat::kKml,
};

TEST(LeaveOutOf, LeavesANameWithAControlCharacterOutOfEveryFormat) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal. As a plain C string, "a\0b.jpg" would end at
  // the zero byte and be tested as just "a".
  for (const std::string_view name :
       {"b.jpg\nevil.jpg"sv, "a\rb.jpg"sv, "\x1b[2J.jpg"sv, "a\x7f.jpg"sv,
        "DSC\x1f"
        "0001.JPG"sv,
        "a\0b.jpg"sv, "\x01"sv, "a.jpg\x0b"sv}) {
    for (const OutputFormat format : kEveryFormat) {
      // The control character is reported ahead of a format's own reasons: a line feed is white
      // space as well, yet odm gives kControl for it.
      EXPECT_EQ(LeaveOutOf(format, name), LeaveOut::kControl)
          << testing::PrintToString(name) << " " << OutputFormatName(format);
    }
  }
  // A tab is no such character; nor are the C1 controls, which are UTF-8 text.
  for (const std::string_view name : {"a\tb.jpg"sv,
                                      "DSC\xc2\x85"
                                      "0001.JPG"sv}) {
    EXPECT_EQ(LeaveOutOf(OutputFormat::kCsv, name), LeaveOut::kNo);
    EXPECT_EQ(LeaveOutOf(OutputFormat::kPix4d, name), LeaveOut::kNo);
    EXPECT_EQ(LeaveOutOf(OutputFormat::kOdm, name), LeaveOut::kWhiteSpace);
  }
  EXPECT_EQ(LeaveOutReason(LeaveOut::kControl), "the name holds a control character");
  EXPECT_EQ(LeaveOutReason(LeaveOut::kNoPhoto), "the event has no photo");
}

// Makes a record with a fixed time and position, so that a test varies only the name and the log
// line. With an empty layout no further values are written, and a csv row is just the name and the
// time.
PhotoRecord RecordAt(std::string_view name, std::string_view stamp) {
  PhotoRecord record;
  record.name = name;
  record.stamp = stamp;
  record.time = "2021/03/14 08:15:30.000";
  record.latitude = {-1.5, "-1.5"};
  record.longitude = {2.5, "2.5"};
  record.height = {-3.5, "-3.5"};
  return record;
}

TEST(FormatWriter, LeavesOutAnEventNamedByALineWithAControlCharacter) {
  // With an empty name these formats call the event by its log line, so a control character in
  // that line counts as one in a name.
  const PhotoRecord record = RecordAt("", "2021/03/14 08:15:30.000,,n\x01te");
  for (const OutputFormat format :
       {OutputFormat::kCsv, OutputFormat::kGeojson, OutputFormat::kKml}) {
    const auto writer = MakeFormatWriter(format, {});
    std::string out;
    EXPECT_FALSE(writer->AppendRecord(out, record)) << OutputFormatName(format);
    EXPECT_EQ(out, "");
    EXPECT_EQ(writer->LeaveOutOfFile(record), LeaveOut::kControl);
  }
  // pix4d does not fall back on the line, so the missing label is the reason here and not the
  // control character.
  EXPECT_EQ(MakeFormatWriter(OutputFormat::kPix4d, {})->LeaveOutOfFile(record), LeaveOut::kNoLabel);
  // A name of its own is written whatever the line holds.
  const auto csv = MakeFormatWriter(OutputFormat::kCsv, {});
  std::string out;
  EXPECT_TRUE(csv->AppendRecord(out, RecordAt("a.jpg", "2021/03/14 08:15:30.000 \x01")));
  EXPECT_EQ(out, "a.jpg,2021/03/14 08:15:30.000\n");
}

TEST(CsvWriter, WritesANameThatStartsLikeAFormulaAsText) {
  // Spreadsheets may run a cell that starts with =, +, - or @ as a formula. Such names, and those
  // starting with a tab, get an apostrophe in front and are quoted, with inner quotes doubled:
  // ="a",b becomes "'=""a"",b". A name starting with a space is quoted but gets no apostrophe.
  const struct {
    std::string_view name;
    std::string_view field;
  } cases[] = {
      {"=1+1.jpg", "\"'=1+1.jpg\""}, {"+1.jpg", "\"'+1.jpg\""},
      {"-1.jpg", "\"'-1.jpg\""},     {"@SUM(A1).jpg", "\"'@SUM(A1).jpg\""},
      {"\t=1.jpg", "\"'\t=1.jpg\""}, {"=\"a\",b", "\"'=\"\"a\"\",b\""},
      {"a=1.jpg", "a=1.jpg"},        {" =1.jpg", "\" =1.jpg\""},
  };
  for (const auto& c : cases) {
    const auto writer = MakeFormatWriter(OutputFormat::kCsv, {});
    std::string out;
    ASSERT_TRUE(writer->AppendRecord(out, RecordAt(c.name, "")));
    EXPECT_EQ(out, std::string(c.field) + ",2021/03/14 08:15:30.000\n");
    // The count is for names written unchanged; csv has altered these, so it stays at 0.
    EXPECT_EQ(writer->formula_like_names(), 0u);
  }
  EXPECT_TRUE(StartsLikeFormula("\r1"));
  EXPECT_FALSE(StartsLikeFormula(""));
  EXPECT_FALSE(StartsLikeFormula("1-2"));
}

TEST(FormatWriter, MetashapeAndPix4dKeepANameThatStartsLikeAFormulaAndCountIt) {
  for (const OutputFormat format : {OutputFormat::kMetashape, OutputFormat::kPix4d}) {
    const auto writer = MakeFormatWriter(format, {});
    std::string out;
    for (const std::string_view name : {"a.jpg", "-1.jpg", "=2.jpg"})
      writer->AppendRecord(out, RecordAt(name, ""));
    // AppendBegin was not called, so the first line is the row of a.jpg and the text after its
    // line end is the second row. Its first six characters are the name, with no apostrophe or
    // quote before it.
    EXPECT_EQ(out.substr(out.find('\n') + 1, 6), "-1.jpg") << out;
    EXPECT_EQ(writer->formula_like_names(), 2u);
    // The first such name is held on to; "=2.jpg" raises the count but does not replace it.
    EXPECT_EQ(writer->first_formula_like_name(), "-1.jpg");
  }
}

TEST(PhotoPathWriter, LeavesOutAnEventWithoutAPhotoWhereEveryPhotoIsNamed) {
  for (const OutputFormat format : kEveryFormat) {
    // There is no writer to wrap for the records format.
    if (format == OutputFormat::kRecords) continue;
    PhotoPathWriter writer(MakeFormatWriter(format, {}));
    // Only "event 1" is given a photo, so the record whose stamp is "event 2" stands for an event
    // without one.
    writer.AddPhoto("event 1", "DJI_0001.JPG", "p/DJI_0001.JPG");
    // Formats that name every photo have to drop such an event; the others still write it under
    // its own name, "2".
    const LeaveOut expected = NamesEveryPhoto(format) ? LeaveOut::kNoPhoto : LeaveOut::kNo;
    EXPECT_EQ(writer.LeaveOutOfFile(RecordAt("2", "event 2")), expected)
        << OutputFormatName(format);
    EXPECT_EQ(writer.LeaveOutOfFile(RecordAt("DJI_0001.JPG", "event 1")), LeaveOut::kNo);
    std::string out;
    // AppendRecord has to reach the same decision as LeaveOutOfFile, or the reason reported would
    // not match the file.
    EXPECT_EQ(writer.AppendRecord(out, RecordAt("2", "event 2")), expected == LeaveOut::kNo);
  }
}

}  // namespace
}  // namespace epochsieve
