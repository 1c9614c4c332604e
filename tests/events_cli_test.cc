// Event files through the real executable: a drone's timestamp file, a
// receiver's event marks and a camera's table, as their first line shows them
// or --events names them; the table options; the scales of their times;
// unreadable events; --photos from a folder and from a list; the camera's
// position and --no-lever-arm; the real-time check in the summary.
// The stamp lists of today are the rest of the suite's.
//
// The events lie well inside the window of the epochs they match, and far
// from every other epoch, so that any comparison of their moments agrees.

#include <gtest/gtest.h>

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

// A log on GPS time, one epoch a second; GPS week 2149, 29730 s is
// 2021/03/14 08:15:30.
const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n"
    "2021/03/14 08:15:33.000 35.4 139.4 45.4\n";

// The same log on UTC.
const std::string kUtcLog =
    "% UTC latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n"
    "2021/03/14 08:15:33.000 35.4 139.4 45.4\n";

// The records of the epochs at 30 s and at 32 s, labelled.
std::string Records(const std::string& first, const std::string& second) {
  return "2021/03/14 08:15:30.000 35.1 139.1 45.1" + (first.empty() ? "" : " " + first) +
         "\n2021/03/14 08:15:32.000 35.3 139.3 45.3" + (second.empty() ? "" : " " + second) + "\n";
}

// A line of a drone's timestamp file.
std::string Mrk(const std::string& index, const std::string& seconds,
                const std::string& week = "2149", const std::string& offset = "0,N\t0,E\t0,V") {
  return index + "\t" + seconds + "\t[" + week + "]\t" + offset +
         "\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, 0.02\t50,Q\n";
}

const std::string kMrkZeros =
    "2\t0.000000\t[0]\t0,N\t0,E\t0,V\t0.00000000,Lat\t0.00000000,Lon\t0.000,Ellh\t0.000000, "
    "0.000000, 0.000000\t0,Q\n";

// Events at 30.02 s and at 32.03 s, and one beyond the log.
const std::string kMrkFile =
    Mrk("1", "29730.020000") + Mrk("2", "29732.030000") + Mrk("3", "29740.000000");

// A RINEX header line: its content in columns 1 to 60, its label after.
std::string Header(std::string content, const std::string& label) {
  content.resize(60, ' ');
  return content + label + "\n";
}

std::string RinexStart(const std::string& version, const std::string& system) {
  return Header("     " + version + "           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
         Header("G    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES") +
         Header("  2021     3    14     8    15   29.0000000     " + system, "TIME OF FIRST OBS") +
         Header("", "END OF HEADER");
}

// RINEX 3 or 4: an epoch of observations, an event at 30.02 s, a header
// record among the epochs, an event at 32.03 s.
std::string Rinex3(const std::string& version, const std::string& system,
                   const std::string& first = "30.0200000",
                   const std::string& second = "32.0300000") {
  return RinexStart(version, system) +
         "> 2021 03 14 08 15 29.0000000  0  1\n"
         "G01  21000000.000   110000000.000          -100.000          45.000\n"
         "> 2021 03 14 08 15 " +
         first +
         "  5  0\n"
         "> 2021 03 14 08 15 31.0000000  4  1\n" +
         Header("a comment", "COMMENT") + "> 2021 03 14 08 15 " + second + "  5  0\n";
}

// RINEX 2, with more than 12 satellites in an epoch.
std::string Rinex2() {
  return Header("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") +
         Header("     2    C1    L1", "# / TYPES OF OBSERV") +
         Header("  2021     3    14     8    15   29.0000000     GPS", "TIME OF FIRST OBS") +
         Header("", "END OF HEADER") +
         " 21  3 14  8 15 29.0000000  0 13G01G02G03G04G05G06G07G08G09G10G11G12\n"
         "                                G13\n" +
         [] {
           // One line for each satellite's two observations.
           std::string lines;
           for (int i = 0; i < 13; ++i)
             lines += "  21000000.000   110000000.000\n";
           return lines;
         }() +
         " 21  3 14  8 15 30.0200000  5  0\n"
         " 21  3 14  8 15 32.0300000  5  0\n";
}

const std::string kCsv =
    "time,photo,altitude\n"
    "2021/03/14 08:15:30.020,IMG_1.JPG,100\n"
    "2021/03/14 08:15:32.030,IMG_2.JPG,100\n";

// A run and what it gives.
struct Row {
  std::string name;
  std::string events;
  std::vector<std::string> options;
  std::string records;
  std::string err;
  int status = 0;
  std::string log = kLog;
};

class EventsCli : public Cli {
 protected:
  // Runs on kLog (or `log`) and the event file `events`, named t.txt; the
  // records are read from out.txt.
  Result RunOn(const std::string& events, std::vector<std::string> options,
               const std::string& log = kLog) {
    WriteInputs(log, events);
    options.insert(options.end(), {"a.pos", "t.txt", "out.txt"});
    return Run(options);
  }

  std::string Output() { return ReadFile(Path("out.txt")); }

  void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const Result result = RunOn(row.events, row.options, row.log);
      EXPECT_EQ(result.status, row.status);
      EXPECT_EQ(result.err, Text(row.err));
      if (row.status == 0) {
        EXPECT_EQ(Output(), Text(row.records));
      }
    }
  }
};

TEST_F(EventsCli, EachFormatIsReadAsItsFirstLineShows) {
  RunRows({
      {"a drone's timestamp file", kMrkFile, {"--label"}, Records("1", "2"), ""},
      {"with a line of zeros and CR LF line ends after a byte order mark",
       CrLf("\xef\xbb\xbf" + Mrk("1", "29730.020000") + kMrkZeros + Mrk("3", "29732.030000")),
       {"--label"},
       Records("1", "3"),
       "Epochsieve: warning: t.txt:2: unreadable event: a line of zeros: the drone had no time "
       "for this photo\n"},
      {"comments and blank lines before the first line",
       "# flight 3\n\n% camera\n" + kMrkFile,
       {"--label"},
       Records("1", "2"),
       ""},
      {"RINEX 3", Rinex3("3.04", "GPS"), {"--label"}, Records("1", "2"), ""},
      {"RINEX 4", Rinex3("4.01", "GPS"), {"--label"}, Records("1", "2"), ""},
      {"RINEX 2, thirteen satellites", Rinex2(), {"--label"}, Records("1", "2"), ""},
      {"a CSV table", kCsv, {"--label"}, Records("IMG_1.JPG", "IMG_2.JPG"), ""},
      {"a tab-separated table",
       "time\tphoto\n2021/03/14 08:15:30.020\tA\n2021/03/14 08:15:32.030\tB\n",
       {"--label"},
       Records("A", "B"),
       ""},
      // A header row of names only: a stamp list's note is no table.
      {"a stamp list whose first line is a note",
       "flight 3 photos\n2021/03/14 08:15:30.020 A\n2021/03/14 08:15:32.030 B\n",
       {"--label"},
       Records("A", "B"),
       "Epochsieve: warning: t.txt:1: cannot read time stamp 'flight 3 photos'\n"},
      {"a stamp list whose labels hold commas",
       "2021/03/14 08:15:30.020,A,x\n2021/03/14 08:15:32.030;B;y\n",
       {"--label"},
       Records("A,x", "B;y"),
       ""},
  });
}

TEST_F(EventsCli, EventsNamesTheFormatWhateverTheFirstLine) {
  RunRows({
      {"a table read as stamps, as it always was",
       kCsv,
       {"--events", "stamps", "--label"},
       Records("IMG_1.JPG,100", "IMG_2.JPG,100"),
       "Epochsieve: warning: t.txt:1: cannot read time stamp 'time,photo,altitude'\n"},
      {"a stamp list read as a table without a header row",
       "2021/03/14 08:15:30.020 A\n2021/03/14 08:15:32.030 B\n",
       {"--events", "table", "--label"},
       Records("A", "B"),
       ""},
      {"a table read as a drone's timestamp file",
       kCsv,
       {"--events", "mrk"},
       "",
       "Epochsieve: warning: t.txt:1: unreadable event: the line starts with "
       "'time,photo,altitude', "
       "not a photo index\n"
       "Epochsieve: warning: t.txt:2: unreadable event: the line starts with '2021/03/14', not "
       "a "
       "photo index\n"
       "Epochsieve: warning: t.txt:3: unreadable event: the line starts with '2021/03/14', not "
       "a "
       "photo index\n"
       "Epochsieve: warning: t.txt: no line holds a readable event\n"},
      {"a stamp list read as RINEX",
       "2021/03/14 08:15:30.020 A\n",
       {"--events", "rinex"},
       "",
       "Epochsieve: cannot read timestamp file 't.txt': the first line is no RINEX VERSION / "
       "TYPE\n",
       2},
      {"a table option for a file that is no table",
       kMrkFile,
       {"--delimiter", "tab", "--time-column", "2", "--label"},
       Records("1", "2"),
       "Epochsieve: warning: t.txt: read as a drone's timestamp file (mrk), not a table: "
       "--time-column and --delimiter are ignored\n"},
      {"a table option for a table not taken for one",
       "photo,1st time\nA,2021/03/14 08:15:30.020\n",
       {"--label-column", "1"},
       "",
       "Epochsieve: warning: t.txt: read as a list of stamps, not a table: --label-column is "
       "ignored ('--events table' reads it as a table)\n"
       "Epochsieve: warning: t.txt:1: cannot read time stamp 'photo,1st time'\n"
       "Epochsieve: warning: t.txt:2: cannot read time stamp 'A,2021/03/14 08:15:30.020'\n"
       "Epochsieve: warning: t.txt: no line holds a readable time stamp\n"},
      {"the same, named a table",
       "photo,1st time\nA,2021/03/14 08:15:30.020\n",
       {"--events", "table", "--label-column", "1", "--time-column", "2", "--label"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A\n",
       ""},
      {"a stamp list after a note that looks like a header row",
       "Flight 3, camera A\n2021/03/14 08:15:30.020 A\n",
       {"--label"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A\n",
       "Epochsieve: warning: t.txt:1: cannot read time stamp 'Flight 3, camera A'\n"},
      {"a table whose rows hold no delimiter: the time alone",
       "Flight 3, camera A\n2021/03/14 08:15:30.020 A\n",
       {"--events", "table"},
       "",
       "Epochsieve: warning: t.txt:2: unreadable event: cannot read the time '2021/03/14 "
       "08:15:30.020 A' in column 1\n"
       "Epochsieve: warning: t.txt: no line holds a readable event\n"},
      {"the same, read as stamps",
       "Flight 3, camera A\n2021/03/14 08:15:30.020 A\n",
       {"--events", "stamps", "--label"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 A\n",
       "Epochsieve: warning: t.txt:1: cannot read time stamp 'Flight 3, camera A'\n"},
      {"RINEX navigation data",
       Header("     3.04           N: GNSS NAV DATA    M", "RINEX VERSION / TYPE"),
       {"--events", "rinex"},
       "",
       "Epochsieve: cannot read timestamp file 't.txt': the file is RINEX of type 'N', not "
       "observation data\n",
       2},
      {"RINEX whose header never ends",
       Header("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE"),
       {},
       "",
       "Epochsieve: cannot read timestamp file 't.txt': the header has no END OF HEADER\n",
       2},
      {"RINEX without an event",
       RinexStart("3.04", "GPS"),
       {},
       "",
       "Epochsieve: warning: t.txt: read as a receiver's observation file (rinex), it holds no "
       "event\n"},
  });
}

TEST_F(EventsCli, TablesTakeTheirTimesAndLabelsFromTheColumnsNamed) {
  RunRows({
      {"Z is UTC, 18 s behind GPS time",
       "time,name\n2021-03-14T08:15:12.020Z,A\n2021-03-14T08:15:14.030Z,B\n",
       {"--label"},
       Records("A", "B"),
       ""},
      {"+02:00, and a time with two decimals",
       "time,name\n2021-03-14 10:15:12.02+02:00,A\n2021-03-14T10:15:14.03+0200,B\n",
       {"--label"},
       Records("A", "B"),
       ""},
      {"EXIF's whole seconds",
       "time;name\n2021:03:14 08:15:30;A\n2021:03:14 08:15:32;B\n",
       {"--label"},
       Records("A", "B"),
       ""},
      {"--time-scale for times without a zone, a zone before it",
       "time,name\n2021/03/14 17:15:12.020,A\n2021-03-14T08:15:14.030Z,B\n",
       {"--label", "--time-scale", "utc+09:00"},
       Records("A", "B"),
       ""},
      {"a zone on a log on UTC",
       "time,name\n2021-03-14T09:15:30.020+01:00,A\n2021/03/14 08:15:32.030,B\n",
       {"--label"},
       Records("A", "B"),
       "",
       0,
       kUtcLog},
      {"a date, then the time",
       "date,time,name\n2021-03-14,08:15:30.020,A\n2021-03-14,8:15:32.03,B\n",
       {"--label"},
       Records("A", "B"),
       ""},
      {"a GPS week, then its seconds",
       "week,seconds,name\n2149,29730.02,A\n2149,29732.030000,B\n",
       {"--label"},
       Records("A", "B"),
       ""},
      {"quoted fields",
       "\"time\",\"name, quoted\"\n\"2021/03/14 08:15:30.020\",\"DSC \"\"1\"\", a.jpg\"\n"
       "2021/03/14 08:15:32.030 , \"B\"\n",
       {"--label"},
       Records("DSC \"1\", a.jpg", "B"),
       ""},
      {"a semicolon before the comma",
       "time;name\n2021/03/14 08:15:30.020;a,b.jpg\n2021/03/14 08:15:32.030;c,d.jpg\n",
       {"--label"},
       Records("a,b.jpg", "c,d.jpg"),
       ""},
      {"--delimiter space",
       "time name\n2021/03/14 08:15:30.020   A\n2021/03/14\t08:15:32.030 B\n",
       {"--label", "--events", "table", "--delimiter", "space"},
       Records("A", "B"),
       ""},
      {"--label-column and --time-column",
       "name,time,altitude\nA,2021/03/14 08:15:30.020,100\nB,2021/03/14 08:15:32.030,100\n",
       {"--label", "--label-column", "1", "--time-column", "2"},
       Records("A", "B"),
       ""},
      {"rows without a label column",
       "time,name\n2021/03/14 08:15:30.020\n2021/03/14 08:15:32.030,B\n",
       {"--label"},
       Records("", "B"),
       ""},
      {"rows without the time column",
       "name,time\nA,2021/03/14 08:15:30.020\nB\n\"C,2021/03/14 08:15:32.030\n"
       "D,08:15:32\nE,\n",
       {"--label", "--time-column", "2"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1\n",
       "Epochsieve: warning: t.txt:3: unreadable event: the row has 1 fields, no time in "
       "column 2\n"
       "Epochsieve: warning: t.txt:4: unreadable event: the quote that opens field 1 does not "
       "close\n"
       "Epochsieve: warning: t.txt:5: unreadable event: cannot read the time '08:15:32' in "
       "column "
       "2\n"
       "Epochsieve: warning: t.txt:6: unreadable event: the time in column 2 is empty\n"},
  });
}

TEST_F(EventsCli, DroneAndReceiverTimesKeepTheirScaleAndTakeTheOffset) {
  const std::string ignored_mrk =
      "Epochsieve: warning: t.txt: --time-scale is ignored: the times of a drone's timestamp "
      "file are GPS time\n";
  const std::string ignored_rinex =
      "Epochsieve: warning: t.txt: --time-scale is ignored: the times of a RINEX file are on "
      "the scale its header names ";
  RunRows({
      {"GPS time against a log on UTC",
       Mrk("1", "29748.020000") + Mrk("2", "29750.030000"),
       {"--label"},
       Records("1", "2"),
       "",
       0,
       kUtcLog},
      {"--time-scale, once",
       kMrkFile,
       {"--label", "--time-scale", "utc"},
       Records("1", "2"),
       ignored_mrk},
      {"--offset on top",
       Mrk("1", "29730.520000") + Mrk("2", "29732.530000"),
       {"--label", "--offset", "-0.5", "--time-scale", "utc+01:00"},
       Records("1", "2"),
       ignored_mrk},
      {"the week's end",
       Mrk("1", "634530.020000", "2148") + Mrk("2", "29732.030000"),
       {"--label"},
       Records("1", "2"),
       ""},
      {"RINEX on GPS time, --time-scale ignored",
       Rinex3("3.04", "GPS"),
       {"--label", "--time-scale", "utc"},
       Records("1", "2"),
       ignored_rinex + "(GPST)\n"},
      {"RINEX on BeiDou time, 14 s behind",
       Rinex3("3.04", "BDT", "16.0200000", "18.0300000"),
       {"--label"},
       Records("1", "2"),
       ""},
      {"RINEX on GLONASS's UTC",
       Rinex3("3.04", "GLO", "12.0200000", "14.0300000"),
       {"--label", "--time-scale", "gpst"},
       Records("1", "2"),
       ignored_rinex + "(UTC)\n"},
      {"RINEX with --offset",
       Rinex3("3.04", "GAL", "29.0200000", "31.0300000"),
       {"--label", "--offset", "1"},
       Records("1", "2"),
       ""},
  });
}

TEST_F(EventsCli, UnreadableEventsAreWarnedOfWithTheirLineAndKeptAsUnmatched) {
  std::string table = "time,name\n";
  for (int i = 1; i <= 13; ++i)
    table += "08:15:3" + std::to_string(i % 10) + ",P" + std::to_string(i) + "\n";
  table += "2021/03/14 08:15:30.020,A\n";
  const Result many = RunOn(table, {"--label", "--summary"});
  EXPECT_EQ(many.status, 0);
  std::string warnings;
  for (int i = 1; i <= 10; ++i) {
    warnings += "Epochsieve: warning: t.txt:" + std::to_string(i + 1) +
                ": unreadable event: cannot read the time '08:15:3" + std::to_string(i % 10) +
                "' in column 1\n";
  }
  EXPECT_EQ(many.err,
            Text(warnings + "Epochsieve: warning: t.txt: 3 more unreadable events\n"
                            "Epochsieve: 5 pos lines, 14 events listed, 1 records written, 13 "
                            "events unmatched, 13 unreadable events, 0 unreadable stamps\n"));
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 A\n"));

  // The events that took no record, unreadable ones too, as they stood.
  const std::string mrk = "# flight\n" + Mrk("1", "29730.020000") + kMrkZeros +
                          "7\t29731.5x\t[2149]\t0,N\t0,E\t0,V\n" + Mrk("4", "29740.000000");
  const Result unmatched = RunOn(mrk, {"--unmatched", "missed.txt", "--summary"});
  EXPECT_EQ(unmatched.status, 0);
  EXPECT_EQ(unmatched.err,
            Text("Epochsieve: warning: t.txt:3: unreadable event: a line of zeros: the drone had "
                 "no time for this photo\n"
                 "Epochsieve: warning: t.txt:4: unreadable event: the seconds of the week "
                 "'29731.5x' are no number\n"
                 "Epochsieve: 5 pos lines, 4 events listed, 1 records written, 3 events "
                 "unmatched, 2 unreadable events, 0 unreadable stamps\n"));
  EXPECT_EQ(ReadFile(Path("missed.txt")),
            Text(kMrkZeros + "7\t29731.5x\t[2149]\t0,N\t0,E\t0,V\n" + Mrk("4", "29740.000000")));
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"));
}

TEST_F(EventsCli, AnEventFileIsReadFromAPipe) {
  WriteFile(Path("a.pos"), kLog);
  WriteFile(Path("events"), "\xef\xbb\xbftime,name\r\n2021/03/14 08:15:30.020,A\r\n");
  Invocation how;
  how.input = "events";
  how.is_piped = true;
  const Result result = Run({"--label", "a.pos", "-", "-"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 A\n"));
}

// A log whose positions have the decimals that show the camera's offset.
const std::string kFineLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.100000000 139.100000000 45.1000\n"
    "2021/03/14 08:15:31.000 35.200000000 139.200000000 45.2000\n"
    "2021/03/14 08:15:32.000 35.300000000 139.300000000 45.3000\n"
    "2021/03/14 08:15:33.000 35.400000000 139.400000000 45.4000\n";

TEST_F(EventsCli, TheCameraIsWhereTheOffsetPutsItUnlessNoLeverArm) {
  // 1 m north at 35.1 degrees, 2 m west and 0.5 m down at 35.3 degrees, by
  // hand: 1 / (M + h) and -2 / ((N + h) cos phi) radians on WGS84.
  const std::string mrk = Mrk("1", "29730.020000", "2149", "1000,N\t0,E\t0,V") +
                          Mrk("2", "29732.030000", "2149", "0,N\t-2000,E\t500,V");
  const Result camera = RunOn(mrk, {"--label"}, kFineLog);
  EXPECT_EQ(camera.status, 0);
  EXPECT_EQ(camera.err, "");
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.100009014 139.100000000 45.1000 1\n"
                           "2021/03/14 08:15:32.000 35.300000000 139.299978011 44.8000 2\n"));
  const Result antenna = RunOn(mrk, {"--no-lever-arm", "--label"}, kFineLog);
  EXPECT_EQ(antenna.status, 0);
  EXPECT_EQ(antenna.err, "");
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.100000000 139.100000000 45.1000 1\n"
                           "2021/03/14 08:15:32.000 35.300000000 139.300000000 45.3000 2\n"));
}

TEST_F(EventsCli, TheSummaryGivesTheRealTimeCheckAndAWarningAboveHalfAMetre) {
  // Interpolated at 30.5, 32.25 and 31.5 s: the drone's own positions there,
  // or 0.0001 degrees north of them, 11.0944, 11.0947 and 11.0946 m by hand
  // at those latitudes; the third line's status is 16 or 50.
  const auto mrk = [](const std::string& north, const std::string& status) {
    return "1\t29730.500000\t[2149]\t0,N\t0,E\t0,V\t35.15" + north +
           ",Lat\t139.15,Lon\t45.15,Ellh\t0.01, 0.01, 0.02\t50,Q\n"
           "2\t29732.250000\t[2149]\t0,N\t0,E\t0,V\t35.325" +
           north +
           ",Lat\t139.325,Lon\t45.325,Ellh\t0.01, 0.01, 0.02\t50,Q\n"
           "3\t29731.500000\t[2149]\t0,N\t0,E\t0,V\t35.2501,Lat\t139.25,Lon\t45.25,Ellh\t0.01, "
           "0.01, 0.02\t" +
           status + ",Q\n";
  };
  const std::string counts =
      "Epochsieve: 5 pos lines, 3 events listed, 3 records written, 0 events unmatched, 0 "
      "unreadable events, 0 unreadable stamps, window 1 s (the log's epoch interval), median ";
  struct Case {
    std::string events;
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {mrk("", "16"),
       {"--interpolate", "--summary"},
       counts + "0.000 m from the drone's real-time positions over 2 fixed photos\n"},
      // One of three fixed photos far off: the median is the others'.
      {mrk("0", "50"),
       {"--interpolate", "--summary"},
       counts + "0.000 m from the drone's real-time positions over 3 fixed photos\n"},
      {mrk("1", "50"),
       {"--interpolate", "--summary"},
       "Epochsieve: warning: the positions written lie a median 11.095 m from the drone's "
       "real-time positions of 3 fixed photos, more than 0.5 m: check the time scale (the log's "
       "header, --time-scale) and --offset\n" +
           counts + "11.095 m from the drone's real-time positions over 3 fixed photos\n"},
      // Without --summary the warning alone; without --interpolate no check.
      {mrk("1", "50"),
       {"--interpolate"},
       "Epochsieve: warning: the positions written lie a median 11.095 m from the drone's "
       "real-time positions of 3 fixed photos, more than 0.5 m: check the time scale (the log's "
       "header, --time-scale) and --offset\n"},
      {mrk("1", "50"),
       {"--summary", "--tolerance", "0.6"},
       "Epochsieve: 5 pos lines, 3 events listed, 3 records written, 0 events unmatched, 0 "
       "unreadable events, 0 unreadable stamps\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result result = RunOn(c.events, c.options, kFineLog);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Text(c.err));
  }
}

class PhotosCli : public EventsCli {
 protected:
  void Photos(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(Path(folder));
    for (const std::string& name : names)
      WriteFile(Path(folder) / name, TinyJpeg());
  }
};

TEST_F(PhotosCli, PhotosOfAFolderPairByTheIndexOfADronesFile) {
  // Photo 2's line is a line of zeros; photo 3 is missing; the folder holds
  // other files too, and a Mac's hidden copy.
  Photos("pics", {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0004.jpeg", "._DJI_0001.JPG", "notes.txt",
                  "DJI_0005.mov"});
  fs::create_directories(Path("pics") / "DJI_0009.JPG");
  const std::string mrk =
      Mrk("1", "29730.020000") + kMrkZeros + Mrk("3", "29731.020000") + Mrk("4", "29732.030000");
  const Result result = RunOn(mrk, {"--label", "--photos", "pics"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            Text("Epochsieve: warning: t.txt:2: unreadable event: a line of zeros: the drone had "
                 "no time for this photo\n"
                 "Epochsieve: warning: t.txt:3: no photo of 'pics' has the index 3; the event "
                 "keeps 3 as its label\n"
                 "Epochsieve: warning: pics/DJI_0002.JPG: its event, t.txt:2, cannot be read; "
                 "the photo gets no record\n"));
  EXPECT_EQ(Output(), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 DJI_0001.JPG\n"
                           "2021/03/14 08:15:31.000 35.2 139.2 45.2 3\n"
                           "2021/03/14 08:15:32.000 35.3 139.3 45.3 DJI_0004.jpeg\n"));
}

TEST_F(PhotosCli, PhotosPairInOrderOtherwise) {
  // Names without the indices, a list with comments and CR LF, RINEX's and
  // a table's events.
  Photos("p", {"b.JPG", "a.tif"});
  Photos("stray", {"DJI_0001.JPG", "DJI_0300.JPG"});
  WriteFile(Path("list.txt"), "# photos\r\n  c/x.JPG \r\n\r\nd.jpg\r\n");
  const std::vector<Row> rows = {
      {"a folder, in name order, with a drone's file",
       Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
       {"--label", "--photos", "p"},
       Records("a.tif", "b.JPG"),
       ""},
      {"a list, in its order, with RINEX",
       Rinex3("3.04", "GPS"),
       {"--label", "--photos", "list.txt"},
       Records("x.JPG", "d.jpg"),
       ""},
      {"a drone's photos with a stray one among them: said so",
       Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
       {"--label", "--photos", "stray"},
       Records("DJI_0001.JPG", "DJI_0300.JPG"),
       "Epochsieve: warning: stray/DJI_0300.JPG: its number is no photo index of 't.txt', so "
       "the photos are paired with the events in order, not by their numbers\n"},
      {"a folder named with its slash, with a table",
       kCsv,
       {"--label", "--photos", "p/"},
       Records("a.tif", "b.JPG"),
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(Path("t.txt"), row.events);
    WriteFile(Path("a.pos"), kLog);
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {"a.pos", "t.txt", "out.txt"});
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Text(row.err));
    EXPECT_EQ(Output(), Text(row.records));
  }
}

TEST_F(PhotosCli, APhotoListIsReadFromStandardInput) {
  WriteInputs(kLog, kCsv);
  WriteFile(Path("list"), "/card/DCIM/1.JPG\n/card/DCIM/2.JPG\n");
  Invocation how;
  how.input = "list";
  how.is_piped = true;
  const Result result = Run({"--label", "--photos", "-", "a.pos", "t.txt", "-"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, Text(Records("1.JPG", "2.JPG")));
}

TEST_F(PhotosCli, PhotosThatCannotBePairedLeaveTheOutputsAlone) {
  Photos("p", {"a.JPG", "b.JPG", "c.JPG"});
  Photos("empty", {});
  Photos("extra", {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG", "DJI_0009.JPG"});
  WriteFile(Path("list.txt"), "a.JPG\n");
  struct Case {
    std::vector<std::string> options;
    std::string events;
    std::string err;
  };
  const Case cases[] = {
      {{"--photos", "p"},
       kCsv,
       "Epochsieve: cannot pair the photos of 'p' with timestamp file 't.txt': 3 photos but 2 "
       "events, which are paired in order\n"},
      {{"--photos", "list.txt"},
       Rinex3("3.04", "GPS"),
       "Epochsieve: cannot pair the photos of 'list.txt' with timestamp file 't.txt': 1 photo "
       "but 2 events, which are paired in order\n"},
      // A drone's file whose photos' names hold no index of it.
      {{"--photos", "empty"},
       kMrkFile,
       "Epochsieve: cannot pair the photos of 'empty' with timestamp file 't.txt': 0 photos but "
       "3 events, which are paired in order\n"},
      // A photo whose index is no line of the drone's file: in order.
      {{"--photos", "extra"},
       kMrkFile,
       "Epochsieve: cannot pair the photos of 'extra' with timestamp file 't.txt': 4 photos but "
       "3 events, which are paired in order\n"},
      {{"--photos", "p"},
       kStamps,
       "Epochsieve: cannot pair photos with timestamp file 't.txt': it is a list of stamps; "
       "'--events table' reads it as a table of events\n"},
      {{"--photos", "none"},
       kCsv,
       "Epochsieve: cannot open photo list 'none': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    WriteInputs(kLog, c.events);
    WriteFile(Path("out.txt"), kPrecious);
    WriteFile(Path("missed.txt"), kPrecious);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, Text(c.err));
    EXPECT_EQ(ReadFile(Path("out.txt")), kPrecious);
    EXPECT_EQ(ReadFile(Path("missed.txt")), kPrecious);
  }
  // Nor is an output created.
  fs::remove(Path("out.txt"));
  EXPECT_EQ(Run({"--photos", "p", "a.pos", "t.txt", "out.txt"}).status, 2);
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(PhotosCli, ExiftoolFindsThePhotosByTheirPaths) {
  REQUIRE_READER("exiftool");
  Photos("flight 3", {"DJI_0001.JPG", "DJI_0002.JPG"});
  const Result result = RunOn(Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
                              {"--format", "exiftool", "--photos", "flight 3"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Output(),
            Text("SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
                 "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n"
                 "flight 3/DJI_0001.JPG,35.1,N,139.1,E,45.1,0,2021:03:14,08:15:12.000\n"
                 "flight 3/DJI_0002.JPG,35.3,N,139.3,E,45.3,0,2021:03:14,08:15:14.000\n"));
  // The folder named with its slash names the same files.
  const std::string written = Output();
  ASSERT_EQ(RunOn(Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
                  {"--format", "exiftool", "--photos", "flight 3/"})
                .status,
            0);
  EXPECT_EQ(Output(), written);
  const std::string folder = Quote(dir_.string());
  ASSERT_EQ(std::system(("cd " + folder +
                         " && exiftool -q -n -overwrite_original -csv=out.txt 'flight 3' "
                         ">.sh-out 2>&1 && exiftool -q -n -p '$FileName $GPSLatitude "
                         "$GPSLongitude' 'flight 3' >tags.txt 2>>.sh-out")
                            .c_str()),
            0)
      << ReadFile(Path(".sh-out"));
  const std::vector<std::string> tags = Lines(ReadFile(Path("tags.txt")));
  ASSERT_EQ(tags.size(), 2u) << ReadFile(Path("tags.txt"));
  const std::vector<std::vector<double>> expected = {{35.1, 139.1}, {35.3, 139.3}};
  for (std::size_t photo = 0; photo < tags.size(); ++photo) {
    const std::vector<std::string> fields = Split(tags[photo], ' ');
    ASSERT_EQ(fields.size(), 3u) << tags[photo];
    EXPECT_EQ(fields[0], "DJI_000" + std::to_string(photo + 1) + ".JPG");
    EXPECT_NEAR(Number(fields[1]), expected[photo][0], kDegreeTolerance);
    EXPECT_NEAR(Number(fields[2]), expected[photo][1], kDegreeTolerance);
  }
}

TEST_F(EventsCli, FormatsGiveAnInterpolatedEventsTimeToTheMicrosecond) {
  // 29730.020017 s of GPS week 2149 is 08:15:30.020017 GPST, 08:15:12.020017
  // UTC; a stamp list's records keep their three decimals. The drone's
  // position is single, so not checked.
  std::string mrk = Mrk("1", "29730.020017");
  mrk.replace(mrk.find("50,Q"), 4, "16,Q");
  struct Case {
    std::string format;
    std::string time;
    std::string err;
  };
  // exiftool names the photo, which --photos gives.
  fs::create_directories(Path("p"));
  WriteFile(Path("p") / "DJI_0001.JPG", "");
  for (const Case& c :
       {Case{"geojson", "2021-03-14T08:15:12.020017Z", ""},
        Case{"kml", "2021-03-14T08:15:12.020017Z", ""},
        Case{"exiftool", ",2021:03:14,08:15:12.020017",
             "Epochsieve: warning: out.txt: GPSAltitude is the height above the WGS84 ellipsoid, "
             "not above sea level as EXIF has it: off by the geoid's height, tens of metres in "
             "places\n"}}) {
    std::vector<std::string> options = {"--interpolate", "--format", c.format};
    if (c.format == "exiftool") options.insert(options.end(), {"--photos", "p"});
    const Result run = RunOn(mrk, options, kFineLog);
    EXPECT_EQ(run.status, 0) << c.format;
    EXPECT_EQ(run.err, c.err) << c.format;
    EXPECT_NE(ReadFile(Path("out.txt")).find(c.time), std::string::npos)
        << c.format << ": " << ReadFile(Path("out.txt"));
  }
  const Result stamps =
      RunOn("2021/03/14 08:15:30.020\n", {"--interpolate", "--format", "geojson"}, kFineLog);
  EXPECT_EQ(stamps.status, 0);
  EXPECT_NE(ReadFile(Path("out.txt")).find("\"2021-03-14T08:15:12.020Z\""), std::string::npos)
      << ReadFile(Path("out.txt"));
}

}  // namespace
}  // namespace epochsieve
