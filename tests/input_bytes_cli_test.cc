// Input files whose bytes are not the text lines they seem, through the real
// executable: compressed files, line ends of CR alone, NUL bytes in pos
// lines, RINEX records cut short. Each run is checked whole: the status,
// every output's bytes and the messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

// The bytes gzip writes for "2021/03/14 08:15:30.000 35.1 139.1 45.1\n": the
// magic bytes, the deflated text, its CRC and size.
const std::string kGzip(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x33\x32\x30\x32\xd4\x37\x30\xd6\x37\x34\x51\x30"
    "\xb0\xb0\x32\x34\xb5\x32\x36\xd0\x33\x30\x30\x50\x30\x36\xd5\x33\x54\x30\x34\xb6\x04\x92"
    "\x26\x40\x26\x17\x00\xd2\x3f\xfe\x02\x28\x00\x00\x00",
    57);

class InputBytes : public Cli {};

TEST_F(InputBytes, AGzipCompressedInputIsRefusedBeforeAnyOutputIsTouched) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"flight.pos.gz", "t.txt", "out.txt"},
       "Epochsieve: cannot read pos file 'flight.pos.gz': it is gzip-compressed; gzip -dc "
       "flight.pos.gz | Epochsieve - t.txt out.txt\n"},
      {{"a.pos", "stamps.txt.gz", "out.txt"},
       "Epochsieve: cannot read timestamp file 'stamps.txt.gz': it is gzip-compressed; gzip -dc "
       "stamps.txt.gz | Epochsieve a.pos - out.txt\n"},
      // Paths a shell would split are quoted as one word.
      {{"my flight.gz", "t.txt", "it's out.txt"},
       "Epochsieve: cannot read pos file 'my flight.gz': it is gzip-compressed; gzip -dc 'my "
       "flight.gz' | Epochsieve - t.txt 'it'\\''s out.txt'\n"},
      // Both compressed: the pos file is named first.
      {{"flight.pos.gz", "stamps.txt.gz", "out.txt", "--nearest", "--unmatched", "u.txt"},
       "Epochsieve: cannot read pos file 'flight.pos.gz': it is gzip-compressed; gzip -dc "
       "flight.pos.gz | Epochsieve - stamps.txt.gz out.txt\n"},
  };
  WriteInputs();
  WriteFile(Path("flight.pos.gz"), kGzip);
  WriteFile(Path("my flight.gz"), kGzip);
  WriteFile(Path("stamps.txt.gz"), kGzip);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    WriteFile(Path("out.txt"), kPrecious);
    WriteFile(Path("it's out.txt"), kPrecious);
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(ReadFile(Path("out.txt")), kPrecious);
    EXPECT_EQ(ReadFile(Path("it's out.txt")), kPrecious);
    EXPECT_FALSE(std::filesystem::exists(Path("u.txt")));
  }
  // The first magic byte alone, and both later in the file, are read as
  // they always were.
  WriteFile(Path("a.pos"), kPos + "\x1f\x8b\n");
  WriteFile(Path("one.txt"), "\x1f" + kStamps);
  Result result = Run({"a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
  result = Run({"a.pos", "one.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: one.txt:1: cannot read time stamp "
            "'\\x1f2021/03/14 08:15:30.000'\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:32.000 35.4 139.4 45.4\n"));
}

TEST_F(InputBytes, AGzipCompressedStandardInputIsRefused) {
  WriteInputs();
  WriteFile(Path("flight.pos.gz"), kGzip);
  for (const bool is_piped : {false, true}) {
    for (const std::string which : {"pos", "timestamp"}) {
      Invocation how;
      how.input = "flight.pos.gz";
      how.is_piped = is_piped;
      how.output = "o.txt";
      const Result result = Run(which == "pos" ? std::vector<std::string>{"-", "t.txt", "out.txt"}
                                               : std::vector<std::string>{"a.pos", "-", "out.txt"},
                                how);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, "Epochsieve: cannot read " + which +
                                " file '-': it is gzip-compressed; pipe it through gzip -dc\n");
      EXPECT_EQ(ReadFile(Path("o.txt")), "");
      EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    }
  }
}

// The warning of a file with a CR that no LF follows.
std::string LoneCr(const std::string& path, const std::string& converted) {
  return "Epochsieve: warning: " + path +
         ": a CR not followed by LF ends no line: lines parted by CR alone are read as one; tr "
         "'\\r' '\\n' <" +
         path + " >" + converted + " converts it\n";
}

TEST_F(InputBytes, ATimestampFileWithLineEndsOfCrAloneIsOneStampAndSaysSo) {
  // Three stamps read as one, labelled by the rest of the file.
  WriteInputs(kPos, "2021/03/14 08:15:30.000\r2021/03/14 08:15:30.100\r2021/03/14 08:15:32.000\r");
  // Its label holds the CRs, which no record may: the one event is left
  // out, and --min-matched says so.
  const Result result = Run({"--min-matched", "100", "--label", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            LoneCr("t.txt", "t-lf.txt") +
                Text("Epochsieve: warning: timestamp file 't.txt': event '2021/03/14 "
                     "08:15:30.000\\r2021/03/14 08:15:30.100\\r2021/03/14 08:15:32.000\\r' left "
                     "out of the records file: the name '08:15:30.100\\r2021/03/14 08:15:32.000' "
                     "holds a control character\n"
                     "Epochsieve: 0 of 1 event matched, fewer than the 100% that --min-matched "
                     "asks for\n"));
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  // Without --label the record holds no CR.
  EXPECT_EQ(Run({"--min-matched", "100", "a.pos", "t.txt", "out.txt"}).status, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"));
}

TEST_F(InputBytes, APosFileWithLineEndsOfCrAloneIsOneLineAndSaysSoOnce) {
  // One line of epochs parted by CR alone: its first group is the one at
  // 30.000; the CR glues each epoch's last value to the next date. With workers and without,
  // in a file of several blocks, the warning comes once.
  std::string pos;
  for (int i = 0; i < 60000; ++i)
    pos += "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10\r";
  pos += "\n" + kPos;
  WriteInputs(pos, kStamps);
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Result result = Run({"--threads", threads, "a.pos", "t.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, LoneCr("a.pos", "a-lf.pos"));
    EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
                                              "2021/03/14 08:15:32.000 35.4 139.4 45.4\n"));
  }
}

TEST_F(InputBytes, CrLfAndACrAtTheEndAreNoLoneCr) {
  // CR LF is a line end; a CR that ends the file is followed by nothing;
  // a folder's path keeps its folder in the converted name.
  std::filesystem::create_directories(Path("d.x"));
  WriteInputs(CrLf(kPos), CrLf(kStamps) + "\r");
  WriteFile(Path("d.x/cr"), "2021/03/14 08:15:30.000\r2021/03/14 08:15:32.000\n");
  Result result = Run({"a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
  result = Run({"a.pos", "d.x/cr", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, LoneCr("d.x/cr", "d.x/cr-lf"));
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"));
}

TEST_F(InputBytes, AnEventFileWithALoneCrSaysSo) {
  WriteInputs();
  WriteFile(Path("events.csv"),
            "time,name\r2021/03/14 08:15:30.000,a\n2021/03/14 08:15:32.000,b\rc\n");
  const Result result =
      Run({"--events", "table", "--time-column", "1", "a.pos", "events.csv", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, LoneCr("events.csv", "events-lf.csv"));
}

TEST_F(InputBytes, ALoneCrOnStandardInputSaysHowToConvertIt) {
  WriteInputs();
  WriteFile(Path("in.txt"), "2021/03/14 08:15:30.000\r2021/03/14 08:15:32.000\n");
  Invocation how;
  how.input = "in.txt";
  const Result result = Run({"a.pos", "-", "out.txt"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: -: a CR not followed by LF ends no line: lines parted by CR "
            "alone are read as one; pipe it through tr '\\r' '\\n'\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"));
}

// A RINEX header line: its content in columns 1 to 60, its label after.
std::string Header(std::string content, const std::string& label) {
  content.resize(60, ' ');
  return content + label + "\n";
}

const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n"
    "2021/03/14 08:15:33.000 35.4 139.4 45.4\n";

// RINEX 2 with two observation types, a line for each satellite: an epoch
// of three satellites that holds the lines of two, then events at 30.02 s,
// 31.01 s and 32.03 s.
std::string ShortRinex2(const std::string& count = "3") {
  return Header("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") +
         Header("     2    C1    L1", "# / TYPES OF OBSERV") +
         Header("  2021     3    14     8    15   29.0000000     GPS", "TIME OF FIRST OBS") +
         Header("", "END OF HEADER") + " 21  3 14  8 15 29.0000000  0  " + count +
         "G01G02G03\n"
         "  21000000.000   110000000.000\n"
         "  21000001.000   110000001.000\n"
         " 21  3 14  8 15 30.0200000  5  0\n"
         " 21  3 14  8 15 31.0100000  5  0\n"
         " 21  3 14  8 15 32.0300000  5  0\n";
}

TEST_F(InputBytes, ARinex2RecordShortOfItsLinesEndsAtTheNextEpochRecord) {
  // The event at 30.02 s was the short record's third satellite: now it is
  // event 1, and the labels are those of the events' places in the file.
  WriteFile(Path("a.pos"), kLog);
  WriteFile(Path("obs.21o"), ShortRinex2());
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Result result =
        Run({"--label", "--threads", threads, "--summary", "a.pos", "obs.21o", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "Epochsieve: warning: obs.21o:5: the epoch record has 2 of the 3 lines it "
              "announces; the epoch record of line 8 ends it\n"
              "Epochsieve: 5 pos lines, 3 events listed, 3 records written, 0 events unmatched, "
              "0 unreadable events, 0 unreadable stamps\n");
    EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 1\n"
                                              "2021/03/14 08:15:31.000 35.2 139.2 45.2 2\n"
                                              "2021/03/14 08:15:32.000 35.3 139.3 45.3 3\n"));
  }
  // A record that holds the lines it announces is read as it always was.
  WriteFile(Path("obs.21o"), ShortRinex2("2"));
  const Result result = Run({"--label", "a.pos", "obs.21o", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 1\n"
                                            "2021/03/14 08:15:31.000 35.2 139.2 45.2 2\n"
                                            "2021/03/14 08:15:32.000 35.3 139.3 45.3 3\n"));
}

TEST_F(InputBytes, ShortRinex2RecordsAreWarnedOfTenInFullThenCounted) {
  // Twelve records each a satellite short, between two events; each record
  // that ends at an unreadable event comes before that event's warning.
  std::string rinex =
      Header("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") +
      Header("     2    C1    L1", "# / TYPES OF OBSERV") + Header("", "END OF HEADER") +
      " 21  3 14  8 15 29.0000000  0  2G01G02\n"
      "  21000000.000   110000000.000\n"
      " 21  3 14  8 15 29.5000000  5  0\n"  // ends the record, an event of 61 s:
      " 21  3 14  8 15 61.0000000  5  0\n";
  for (int i = 0; i < 11; ++i) {
    rinex +=
        " 21  3 14  8 15 29.0000000  0  2G01G02\n"
        "  21000000.000   110000000.000\n";
  }
  rinex += " 21  3 14  8 15 32.0300000  5  0\n";
  WriteFile(Path("a.pos"), kLog);
  WriteFile(Path("obs.21o"), rinex);
  const Result result = Run({"--label", "a.pos", "obs.21o", "out.txt"});
  EXPECT_EQ(result.status, 0);
  std::string warnings =
      "Epochsieve: warning: obs.21o:4: the epoch record has 1 of the 2 lines it announces; the "
      "epoch record of line 6 ends it\n"
      "Epochsieve: warning: obs.21o:7: unreadable event: cannot read the time of event 2\n";
  for (int i = 0; i < 8; ++i) {
    const int line = 8 + 2 * i;
    warnings += "Epochsieve: warning: obs.21o:" + std::to_string(line) +
                ": the epoch record has 1 of the 2 lines it announces; the epoch record of line " +
                std::to_string(line + 2) + " ends it\n";
  }
  warnings += "Epochsieve: warning: obs.21o: 3 more short epoch records\n";
  EXPECT_EQ(result.err, warnings);
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:32.000 35.3 139.3 45.3 3\n"));
}

// A log of 30000 epochs a second apart from midnight, more than a block of
// the workers: the epoch at 05:33:20 is cut by NULs in its longitude, and
// the one at 06:56:40 after its third value.
std::string LogWithNuls() {
  std::string pos = "% GPST latitude(deg) longitude(deg) height(m)\n";
  for (int i = 0; i < 30000; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.000", i / 3600, i / 60 % 60,
                  i % 60);
    if (i == 20000) {
      pos += std::string(stamp) + " 35.6895 139.7671" + std::string(5, '\0') + "23 40.0 1 10\n";
    } else if (i == 25000) {
      pos += std::string(stamp) + " 35.6 139.7 40.0 1" + std::string(1, '\0') + "\n";
    } else {
      pos += std::string(stamp) + " 35.6 139.7 40.0 1 10\n";
    }
  }
  return pos;
}

TEST_F(InputBytes, APosLineCutByNulsIsWarnedOfAndGivesNoRecordShortOfItsValues) {
  WriteFile(Path("a.pos"), LogWithNuls());
  WriteFile(Path("t.txt"),
            "2021/03/14 00:01:40.020 a\n2021/03/14 05:33:20.020 b\n2021/03/14 06:56:40.020 c\n");
  const std::string warnings =
      "Epochsieve: warning: a.pos:20002: the line holds a NUL byte: nothing from it on is read\n"
      "Epochsieve: warning: a.pos:25002: the line holds a NUL byte: nothing from it on is read\n";
  struct Case {
    std::vector<std::string> options;
    std::string records;
    std::string unmatched;
    std::string more_warnings = "";
  };
  const std::vector<Case> cases = {
      // The epoch cut in its longitude gives no record; the other has the
      // three values a record takes.
      {{},
       "2021/03/14 00:01:40.000 35.6 139.7 40.0 a\n2021/03/14 06:56:40.000 35.6 139.7 40.0 c\n",
       "2021/03/14 05:33:20.020 b\n"},
      {{"--nearest"},
       "2021/03/14 00:01:40.000 35.6 139.7 40.0 a\n2021/03/14 06:56:40.000 35.6 139.7 40.0 c\n",
       "2021/03/14 05:33:20.020 b\n"},
      // The event between the cut epoch and the next is not interpolated
      // from the longitude's first digits.
      {{"--interpolate", "--tolerance", "1"},
       "2021/03/14 00:01:40.020 35.6 139.7 40.0 a\n2021/03/14 06:56:40.020 35.6 139.7 40.0 c\n",
       "2021/03/14 05:33:20.020 b\n"},
      // A fourth value taken: the epoch cut after its third gives none.
      {{"--values", "1-4"},
       "2021/03/14 00:01:40.000 35.6 139.7 40.0 1 a\n",
       "2021/03/14 05:33:20.020 b\n2021/03/14 06:56:40.020 c\n",
       "Epochsieve: warning: 1 of 3 events matched: events 2021/03/14 00:01:40.020 to "
       "06:56:40.020, log 2021/03/14 00:00:00.000 to 08:19:59.000 (GPST); epochs 1 s apart, "
       "window 0.1 s: try --interpolate --tolerance 1\n"},
  };
  for (const Case& c : cases) {
    for (const std::string threads : {"1", "4"}) {
      SCOPED_TRACE((c.options.empty() ? "" : c.options[0]) + " --threads " + threads);
      std::vector<std::string> arguments = c.options;
      arguments.insert(arguments.end(), {"--label", "--threads", threads, "--unmatched", "u.txt",
                                         "a.pos", "t.txt", "out.txt"});
      const Result result = Run(arguments);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, warnings + c.more_warnings);
      EXPECT_EQ(ReadFile(Path("out.txt")), Text(c.records));
      EXPECT_EQ(ReadFile(Path("u.txt")), Text(c.unmatched));
    }
  }
}

TEST_F(InputBytes, NulLinesAreWarnedOfTenInFullThenCounted) {
  // Twelve lines with a NUL, the first ending in one after its values, and
  // an unreadable stamp among them.
  std::string pos = "2021/03/14 08:15:30.000 1 2 3 " + std::string(1, '\0') + "\n";
  for (int i = 0; i < 10; ++i)
    pos += std::string(3, '\0') + "\n";
  pos += "2021/03/14 08:15:xx.000 1 2 3\n";
  pos += "x" + std::string(1, '\0') + "\n2021/03/14 08:15:32.000 4 5 6\n";
  WriteInputs(pos, kStamps);
  const Result result = Run({"a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  std::string warnings;
  for (int line = 1; line <= 10; ++line) {
    warnings += "Epochsieve: warning: a.pos:" + std::to_string(line) +
                ": the line holds a NUL byte: nothing from it on is read\n";
  }
  warnings += "Epochsieve: warning: a.pos: 3 more warnings of time stamps and NUL bytes\n";
  EXPECT_EQ(result.err, warnings);
  EXPECT_EQ(ReadFile(Path("out.txt")),
            Text("2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:32.000 4 5 6\n"));
  // NULs alone: the count names them.
  pos = "";
  for (int i = 0; i < 12; ++i)
    pos += std::string(1, '\0') + "\n";
  WriteInputs(pos + kPos, kStamps);
  const Result nuls = Run({"a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(nuls.status, 0);
  warnings.clear();
  for (int line = 1; line <= 10; ++line) {
    warnings += "Epochsieve: warning: a.pos:" + std::to_string(line) +
                ": the line holds a NUL byte: nothing from it on is read\n";
  }
  EXPECT_EQ(nuls.err, warnings + "Epochsieve: warning: a.pos: 2 more lines that hold a NUL byte\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
}

}  // namespace
}  // namespace epochsieve
