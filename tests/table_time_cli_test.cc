// The times of stamp lists and tables through the real executable: a stamp
// list's line written as a table writes its times, a table without a header
// row, a table's GPS weeks, UTC's leap second, quoted fields that hold line
// breaks, and a note before a stamp list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

// A log on GPS time with an epoch at 08:15:12.2 and one 18 s later, at
// 08:15:30.2: a time on UTC at 08:15:12.18 is GPS time 08:15:30.18.
const std::string kGpsLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:12.200 35.1 139.1 45.1\n"
    "2021/03/14 08:15:30.200 35.2 139.2 45.2\n";
// The record lines as the log has them, without a line end, so that a test can append a label to
// them. Both logs hold the same two lines, so they serve for either; what differs is the instant
// that a line stands for.
const std::string kAt12 = "2021/03/14 08:15:12.200 35.1 139.1 45.1";
const std::string kAt30 = "2021/03/14 08:15:30.200 35.2 139.2 45.2";

// The same epochs on UTC.
const std::string kUtcLog =
    "% UTC latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:12.200 35.1 139.1 45.1\n"
    "2021/03/14 08:15:30.200 35.2 139.2 45.2\n";

// A run on one log and one event file, named t.txt.
struct Row {
  // Shown with a failure, to tell which run of the table it belongs to.
  std::string name;
  std::string log;
  std::string events;
  // Placed before the three file names on the command line.
  std::vector<std::string> options;
  // The expected text of out.txt, with a line end after each record.
  std::string records;
  // The whole of standard error, compared exactly, so an empty string means that no warning may
  // appear.
  std::string err;
  // Stays 0 in the runs below that warn: an unreadable or unmatched event does not make the run
  // fail.
  int status = 0;
};

class TableTimeCli : public Cli {
 protected:
  // Runs the program once for each row and compares its exit status, both output streams and the
  // records file.
  void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      WriteInputs(row.log, row.events);
      // The runs of one test share a directory. Without this, a run that writes nothing could pass
      // on the records of the run before it. Removing a file that is not there is no error.
      std::filesystem::remove(Path("out.txt"));
      std::vector<std::string> arguments = row.options;
      arguments.insert(arguments.end(), {"a.pos", "t.txt", "out.txt"});
      const Result result = Run(arguments);
      EXPECT_EQ(result.status, row.status);
      // Records go to the file and messages to standard error, so standard output stays empty,
      // with --summary too.
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, row.err);
      EXPECT_EQ(ReadFile(Path("out.txt")), Text(row.records));
    }
  }
};

TEST_F(TableTimeCli, AStampListsLineWithAZoneOrTheTFormIsWarnedOf) {
  RunRows({
      {"a zone on a list without a header row: the list's records, and a warning",
       kGpsLog,
       "2021-03-14T08:15:12.180Z,x\n",
       {"--label"},
       kAt12 + " x\n",
       "Epochsieve: warning: t.txt:1: stamp '2021-03-14T08:15:12.180Z,x' names a zone, which a "
       "list of stamps does not read: it is taken on GPST ('--events table' reads the zone)\n"},
      {"'--events table' reads the zone",
       kGpsLog,
       "2021-03-14T08:15:12.180Z,x\n",
       {"--label", "--events", "table"},
       kAt30 + " x\n",
       ""},
      {"the first such line is named, once; a zone without the T; --time-scale's scale",
       kGpsLog,
       "2021/03/14 08:14:54.180 a\n# UTC\n2021-03-14 08:15:12.18+02:00 b\n"
       "2021-03-14T08:15:12.180Z c\n",
       {"--label", "--time-scale", "utc"},
       kAt12 + " a\n" + kAt30 + " b\n",
       "Epochsieve: warning: t.txt:3: stamp '2021-03-14 08:15:12.18+02:00 b' names a zone, "
       "which a list of stamps does not read: it is taken on UTC ('--events table' reads the "
       "zone)\n"},
      {"the T form without a zone",
       kGpsLog,
       "2021-03-14T08:15:12.180123\n2021-03-14T08:15:30.180Z\n",
       {},
       kAt12 + "\n" + kAt30 + "\n",
       "Epochsieve: warning: t.txt:1: stamp '2021-03-14T08:15:12.180123' is written as a "
       "table's time: a list of stamps reads its date and time to the millisecond, on GPST "
       "('--events table' reads it as a table)\n"},
      {"an unreadable stamp in the T form, with a zone",
       kUtcLog,
       "2021-03-14T08:15:12Z\n2021/03/14 08:15:30.180\n",
       {},
       kAt30 + "\n",
       "Epochsieve: warning: t.txt:1: cannot read time stamp '2021-03-14T08:15:12Z'\n"
       "Epochsieve: warning: t.txt:1: stamp '2021-03-14T08:15:12Z' names a zone, which a list "
       "of stamps does not read: it is taken on UTC ('--events table' reads the zone)\n"},
      {"no warning for a zone after a space, a T in the label, or a comment",
       kGpsLog,
       "# 2021-03-14T08:15:12.180Z\n2021/03/14 08:15:12.180 +02:00\n"
       "2021/03/14 08:15:30.180 T08:15:30Z\n",
       {"--label"},
       kAt12 + " +02:00\n" + kAt30 + " T08:15:30Z\n",
       ""},
  });
}

// Records follow the order of the log, not of the events: y at 08:15:12 comes out before x, which
// stands first in the file. In the summary an unreadable event is counted as listed and as
// unmatched too, and the log's header line is among its 3 lines.
TEST_F(TableTimeCli, TableReadsAFileWithoutAHeaderRow) {
  RunRows({
      {"each row an event, by the columns given",
       kGpsLog,
       "x,2021-03-14T08:15:12.180Z,A\ny,2021/03/14 08:15:12.180,B\n",
       {"--label", "--events", "table", "--time-column", "2", "--label-column", "1"},
       kAt12 + " y\n" + kAt30 + " x\n",
       ""},
      {"a date and its time cut by spaces",
       kGpsLog,
       "2021-03-14 08:15:12.18Z DSC1.JPG\n",
       {"--label", "--events", "table"},
       kAt30 + " DSC1.JPG\n",
       ""},
      // A first row whose time is a value that cannot be read is an event,
      // not a header row of names.
      {"a first row whose time cannot be read",
       kGpsLog,
       "2021/13/14 08:15:12.180,A\n2021/03/14 08:15:12.180,B\n",
       {"--label", "--events", "table", "--summary"},
       kAt12 + " B\n",
       "Epochsieve: warning: t.txt:1: unreadable event: cannot read the time '2021/13/14 "
       "08:15:12.180' in column 1\n"
       "Epochsieve: 3 pos lines, 2 events listed, 1 records written, 1 events unmatched, 1 "
       "unreadable events, 0 unreadable stamps\n"},
      {"a header row of names is still one",
       kGpsLog,
       "time,photo\n2021/03/14 08:15:12.180,B\n",
       {"--label", "--events", "table", "--summary"},
       kAt12 + " B\n",
       "Epochsieve: 3 pos lines, 1 events listed, 1 records written, 0 events unmatched, 0 "
       "unreadable events, 0 unreadable stamps\n"},
  });
}

TEST_F(TableTimeCli, ATablesGpsWeekAndSecondsAreGpsTime) {
  // GPS week 2149, 29748.180123 s is GPS time 2021/03/14 08:15:48.180123,
  // UTC 08:15:30.180123; a log on UTC has it at 08:15:30.
  const std::string utc_log =
      "% UTC latitude(deg) longitude(deg) height(m)\n"
      "2021/03/14 08:15:30.200 35.1 139.1 45.1\n"
      "2021/03/14 08:15:48.200 35.2 139.2 45.2\n";
  // The log has an epoch at 08:15:30 and another 18 s later, so a time left on the wrong scale
  // would match the other epoch and give a wrong record instead of none.
  const std::string at30 = "2021/03/14 08:15:30.200 35.1 139.1 45.1";
  const std::string gps_log =
      "% GPST latitude(deg) longitude(deg) height(m)\n"
      "2021/03/14 08:15:30.200 35.1 139.1 45.1\n"
      "2021/03/14 08:15:48.200 35.2 139.2 45.2\n";
  const std::string at48 = "2021/03/14 08:15:48.200 35.2 139.2 45.2";
  // 29748 s is 8 h 15 min 48 s into the week, and 18 s less on UTC. In the last run the date
  // 08:15:30.180 is moved to GPS time 08:15:48.180, while the week row already is that time. Both
  // fall on one epoch, which is written once, with the label of the first.
  RunRows({
      {"without a header row, a log on UTC",
       utc_log,
       "2149,29748.180123,A\n",
       {"--label", "--events", "table"},
       at30 + " A\n",
       ""},
      {"with a header row",
       utc_log,
       "week,seconds,photo\n2149,29748.180123,A\n",
       {"--label"},
       at30 + " A\n",
       ""},
      {"a drone's timestamp file says the same",
       utc_log,
       "1\t29748.180123\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, "
       "0.02\t50,Q\n",
       {"--label"},
       at30 + " 1\n",
       ""},
      {"--time-scale moves the dates, not the weeks",
       gps_log,
       "date,time,photo\n2021-03-14,08:15:30.180,A\n2149,29748.180123,B\n",
       {"--label", "--time-scale", "utc", "--events", "table", "--time-column", "1"},
       at48 + " A\n",
       "Epochsieve: warning: t.txt: --time-scale is ignored for the times given as a GPS week "
       "and its seconds: they are GPS time\n"},
  });
}

TEST_F(TableTimeCli, UtcsLeapSecondIsTheSecondBeforeTheCountChanges) {
  // UTC 2016/12/31 23:59:60.5 is GPS time 2017/01/01 00:00:17.5; UTC
  // 2017/01/01 00:00:00.5 is GPS time 00:00:18.5.
  const std::string log =
      "% GPST latitude(deg) longitude(deg) height(m)\n"
      "2017/01/01 00:00:16.500 35.100 139.100 45.100\n"
      "2017/01/01 00:00:17.500 35.200 139.200 45.200\n"
      "2017/01/01 00:00:18.500 35.300 139.300 45.300\n";
  // The two expected records are one second apart. If second 60 were simply folded into the next
  // minute's 0, the stamp at 23:59:60.5 would get the record at 18.5 and not this one.
  const std::string at17 = "2017/01/01 00:00:17.500 35.200 139.200 45.200";
  const std::string at18 = "2017/01/01 00:00:18.500 35.300 139.300 45.300";
  // 08:59:60.5 at +09:00 is the same instant as 23:59:60.5 on UTC, so a leap second must be known
  // in zones where it does not fall at midnight. In the last run 23:59:60.75 is GPS time
  // 00:00:17.75, a quarter of the way between two epochs: 35.200 + 0.25 * 0.100 = 35.225.
  RunRows({
      {"a list of stamps on UTC",
       log,
       "2016/12/31 23:59:60.500\n2017/01/01 00:00:00.500\n",
       {"--time-scale", "utc"},
       at17 + "\n" + at18 + "\n",
       ""},
      {"a list of stamps on Japan time, nearest",
       log,
       "2017/01/01 08:59:60.500\n",
       {"--time-scale", "utc+09:00", "--nearest"},
       at17 + "\n",
       ""},
      {"a table's zone",
       log,
       "time,photo\n2016-12-31T23:59:60.5Z,A\n2017-01-01T09:00:00.5+09:00,B\n",
       {"--label"},
       at17 + " A\n" + at18 + " B\n",
       ""},
      {"interpolated at the leap second",
       log,
       "2016/12/31 23:59:60.750\n",
       {"--time-scale", "utc", "--interpolate", "--tolerance", "1"},
       "2017/01/01 00:00:17.750 35.225 139.225 45.225\n",
       ""},
  });
}

// A log on GPS time, one epoch a second from 08:15:30.
const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n";
// The first and the last epoch of the log. The one between them is left for rows that must come
// out separately when a quote does not close.
const std::string kAt30s = "2021/03/14 08:15:30.000 35.1 139.1 45.1";
const std::string kAt32s = "2021/03/14 08:15:32.000 35.3 139.3 45.3";
// The 4 lines are the log's header line and its three epochs. A row that spans two lines still
// counts as one event.
const std::string kSummaryOfTwo =
    "Epochsieve: 4 pos lines, 2 events listed, 2 records written, 0 events unmatched, 0 "
    "unreadable events, 0 unreadable stamps\n";

// A line break does no harm in a column that is not used, but a label that holds one would break
// the record's line, so with --label that event is left out with a warning. It is then neither
// written nor counted as unmatched. The warning shows the breaks as \n, whether the file has LF or
// CR LF. Where a quote does not close properly, its row alone is lost and the rows after it are
// read as usual.
TEST_F(TableTimeCli, AQuotedFieldMayHoldLineBreaks) {
  RunRows({
      {"a note over two lines",
       kLog,
       "time,photo,note\n2021/03/14 08:15:30.020,A,\"line one\nline two\"\n"
       "2021/03/14 08:15:32.030,B,x\n",
       {"--label", "--summary"},
       kAt30s + " A\n" + kAt32s + " B\n",
       kSummaryOfTwo},
      {"the label over three lines, a blank and a comment among them, CR LF",
       kLog,
       CrLf("time,photo\n2021/03/14 08:15:30.020,\"DSC 1\n\n# \"\"x\"\", y\",z\n"
            "2021/03/14 08:15:32.030,B\n"),
       {"--label", "--summary"},
       kAt32s + " B\n",
       "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:30.020,\"DSC "
       "1\\n\\n# \"\"x\"\", y\",z' left out of the records file: the name 'DSC 1\\n\\n# \"x\", y' "
       "holds a control character\n"
       "Epochsieve: 4 pos lines, 2 events listed, 1 records written, 0 events unmatched, 0 "
       "unreadable events, 0 unreadable stamps\n"},
      // The first line gives the delimiter, which this one does not hold.
      {"the header row's name, the delimiter given",
       kLog,
       "\"time\nUTC+1\",photo\n2021/03/14 09:15:12.020+01:00,A\n2021/03/14 09:15:14.030+01:00,B\n",
       {"--label", "--summary", "--events", "table", "--delimiter", "comma"},
       kAt30s + " A\n" + kAt32s + " B\n",
       kSummaryOfTwo},
      {"a quote that no line closes costs its own row",
       kLog,
       "time,photo\n2021/03/14 08:15:30.020,\"A\n2021/03/14 08:15:31.020,B\n"
       "2021/03/14 08:15:32.030,C\n",
       {"--label"},
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B\n" + kAt32s + " C\n",
       "Epochsieve: warning: t.txt:2: unreadable event: the quote that opens field 2 does not "
       "close\n"},
      {"a quote closed by a later row that cannot then be cut",
       kLog,
       "time,photo\n2021/03/14 08:15:30.020,\"A\n2021/03/14 08:15:31.020,\"B\"\n"
       "2021/03/14 08:15:32.030,\"C\nD\"\n",
       {"--label"},
       "2021/03/14 08:15:31.000 35.2 139.2 45.2 B\n",
       "Epochsieve: warning: t.txt:2: unreadable event: the quote that opens field 2 does not "
       "close\n"
       "Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 08:15:32.030,\"C\\nD\"' "
       "left out of the records file: the name 'C\\nD' holds a control character\n"},
  });
}

// 08:15:40 lies 8 s after the last epoch, so the second event finds no record. The file of
// unmatched events gets the row as it was written, with its quotes and its line break, so that it
// can be read as a table row again.
TEST_F(TableTimeCli, AnUnmatchedRowKeepsItsLines) {
  WriteInputs(kLog,
              "time,photo\n2021/03/14 08:15:30.020,\"A\nB\"\n2021/03/14 08:15:40.000,\"C\nD\"\n");
  const Result result = Run({"--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  // No warning here although the matched event's name holds a line break: without --label the name
  // is not written, so it does no harm.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kAt30s + "\n"));
  EXPECT_EQ(ReadFile(Path("missed.txt")), Text("2021/03/14 08:15:40.000,\"C\nD\"\n"));
}

// The comma in the note could pass for the delimiter of a header row. What follows the times
// settles it: a blank or tab after one and a comma after another is no table, so the lines are
// stamps. If the times are followed by the comma, or end their line, the file stays a table, even
// with one time that cannot be read.
TEST_F(TableTimeCli, ANoteBeforeStampsCutBySpacesAndCommasIsAStampList) {
  // As a stamp list has no header row, the note is itself taken for a stamp that cannot be read,
  // and the summary counts it: 3 stamps listed, 1 unmatched and 1 unreadable.
  const std::string kNoteWarning =
      "Epochsieve: warning: t.txt:1: cannot read time stamp 'Flight 3, camera A'\n";
  RunRows({
      {"a space on one line, a comma on the other",
       kLog,
       "Flight 3, camera A\n2021/03/14 08:15:30.020 DSC1.JPG\n2021/03/14 08:15:32.030,DSC2.JPG\n",
       {"--label", "--summary"},
       kAt30s + " DSC1.JPG\n" + kAt32s + " DSC2.JPG\n",
       kNoteWarning +
           "Epochsieve: 4 pos lines, 3 stamps listed, 2 records written, 1 stamps unmatched, 1 "
           "unreadable stamps\n"},
      {"a tab, then a comment, then a comma",
       kLog,
       "Flight 3, camera A\n2021/03/14 08:15:30.020\tDSC1.JPG\n# B\n"
       "2021/03/14 08:15:32.030,DSC2.JPG\n",
       {"--label"},
       kAt30s + " DSC1.JPG\n" + kAt32s + " DSC2.JPG\n",
       kNoteWarning},
      // The rows of a table hold the delimiter right after the time, even
      // where one of them cannot be read.
      {"a table, one row's time mistyped",
       kLog,
       "time,photo,yaw\n2021/03/14 08:15:30.020,A,87.5\n2021/03/14 08:15:31.0x0,B,88.0\n"
       "2021/03/14 08:15:32.030,C,88.5\n",
       {"--label"},
       kAt30s + " A\n" + kAt32s + " C\n",
       "Epochsieve: warning: t.txt:3: unreadable event: cannot read the time '2021/03/14 "
       "08:15:31.0x0' in column 1\n"},
      {"a table whose first row has no label",
       kLog,
       "time,photo,yaw\n2021/03/14 08:15:30.020\n2021/03/14 08:15:32.030,C,88.5\n",
       {"--label"},
       kAt30s + "\n" + kAt32s + " C\n",
       ""},
  });
}

}  // namespace
}  // namespace epochsieve
