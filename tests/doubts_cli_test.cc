// Runs that cannot be what was meant, though every file is read and written:
// a camera clock in another zone, a window too narrow for the log, the two
// input files swapped, records interpolated across an outage; and the window
// that interpolation takes from the log when none is given. The real
// executable runs on files in a temporary folder (see cli_helpers.h); the
// exit status and every byte of the messages are checked. The runs of small
// files written out (the spans of the files, --min-matched, the options' bad
// values) are rows of tests/cli/doubts.txt (tests/cli_rows_test.cc); these
// need code: generated logs, runs compared, the example files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

const std::string kWarning = "Epochsieve: warning: ";

// A moment of 2015/12/14 (or of `date`) as a stamp, from milliseconds of the
// day.
std::string Stamp(std::int64_t ms, const char* date = "2015/12/14") {
  char text[40];
  const std::int64_t s = ms / 1000;
  std::snprintf(text, sizeof text, "%s %02d:%02d:%02d.%03d", date, static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                static_cast<int>(ms % 1000));
  return text;
}

constexpr std::int64_t HoursMinutesSeconds(int h, int m, int s) {
  return ((h * 60 + m) * 60 + s) * std::int64_t{1000};
}

const std::string kHeader =
    "% program   : RTKPOST ver.2.4.3\n"
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)"
    "   sdu(m)\n";

// A solution log with its header: `count` epochs `step_ms` apart from
// `first_ms`, those numbered [outage_from, outage_to) left out.
std::string Log(std::int64_t first_ms, int count, std::int64_t step_ms, int outage_from = 0,
                int outage_to = 0, const char* date = "2015/12/14") {
  std::string log = kHeader;
  for (int i = 0; i < count; ++i) {
    if (i >= outage_from && i < outage_to) continue;
    char values[96];
    std::snprintf(values, sizeof values,
                  "   35.%09d  139.%09d    40.%04d   1  12   0.0021   0.0018   0.0052\n", i, 2 * i,
                  i % 10000);
    log += Stamp(first_ms + step_ms * i, date) + values;
  }
  return log;
}

// Photo events with their names, `step_ms` apart from `first_ms`.
std::string Photos(std::int64_t first_ms, int count, std::int64_t step_ms,
                   const char* date = "2015/12/14") {
  std::string photos;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, " DSC%05d.JPG\n", 19 + i);
    photos += Stamp(first_ms + step_ms * i, date) + name;
  }
  return photos;
}

// A 1 Hz log of ten minutes from 17:24:57 GPS time, and a hundred photos
// taken 5.317 s apart from 17:24:40 UTC, so 17:24:58 GPS time on.
const std::int64_t kLogStart = HoursMinutesSeconds(17, 24, 57);
const std::string kLog1Hz = Log(kLogStart, 600, 1000);
const std::string kPhotosUtc = Photos(HoursMinutesSeconds(17, 24, 40), 100, 5317);
// The same photos with the camera's clock on local time, UTC-7.
const std::string kPhotosLocal = Photos(HoursMinutesSeconds(10, 24, 40), 100, 5317);
const std::string kLogSpan = "log 2015/12/14 17:24:57.000 to 17:34:56.000 (GPST)";

class Doubts : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    WriteFile(Path("flight.pos"), kLog1Hz);
    WriteFile(Path("photos.txt"), kPhotosUtc);
    WriteFile(Path("local.txt"), kPhotosLocal);
  }
};

struct Row {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string err;
};

TEST_F(Doubts, TheTrialsMistakesEachGetAWarning) {
  const Row rows[] = {
      {"the right options: silent",
       {"--offset", "18", "--interpolate", "--tolerance", "1", "flight.pos", "photos.txt",
        "out.txt"},
       0,
       ""},
      {"a camera clock in local time: the spans do not overlap",
       {"--offset", "18", "--interpolate", "--tolerance", "1", "flight.pos", "local.txt",
        "out.txt"},
       0,
       kWarning + "0 of 100 events matched: events 2015/12/14 10:24:58.000 to 10:33:44.383, " +
           kLogSpan + "\n"},
      {"the default window on a 1 Hz log, first match",
       {"--offset", "18", "flight.pos", "photos.txt", "out.txt"},
       0,
       kWarning + "20 of 100 events matched: events 2015/12/14 17:24:58.000 to 17:33:44.383, " +
           kLogSpan + "; epochs 1 s apart, window 0.1 s: try --interpolate --tolerance 1\n"},
      {"the default window on a 1 Hz log, interpolated: the log's interval, silent",
       {"--offset", "18", "--interpolate", "flight.pos", "photos.txt", "out.txt"},
       0,
       ""},
      {"a window of 0.1 s given on a 1 Hz log, interpolated",
       {"--offset", "18", "--interpolate", "--tolerance", "0.1", "flight.pos", "photos.txt",
        "out.txt"},
       0,
       kWarning + "1 of 100 events matched: events 2015/12/14 17:24:58.000 to 17:33:44.383, " +
           kLogSpan + "; epochs 1 s apart, window 0.1 s: try --tolerance 1\n"},
      {"the default window on a 1 Hz log, nearest",
       {"--offset", "18", "--nearest", "flight.pos", "photos.txt", "out.txt"},
       0,
       kWarning + "20 of 100 events matched: events 2015/12/14 17:24:58.000 to 17:33:44.383, " +
           kLogSpan + "; epochs 1 s apart, window 0.1 s: try --interpolate --tolerance 1\n"},
      {"the files swapped: the photo list read as the log",
       {"photos.txt", "flight.pos", "out.txt"},
       0,
       kWarning +
           "the first two paths look swapped: the timestamp file 'flight.pos' holds epochs of a "
           "solution log and the pos file 'photos.txt' does not\n" +
           kWarning +
           "18 of 600 events matched: events 2015/12/14 17:24:57.000 to 17:34:56.000, log "
           "2015/12/14 17:24:40.000 to 17:33:26.383; epochs 5.317 s apart, window 0.1 s: try "
           "--interpolate --tolerance 5.317\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Run(row.arguments);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, Text(row.err));
  }
  // The records of the right run: one per photo, on GPS time.
  Run({"--offset", "18", "--interpolate", "--tolerance", "1", "flight.pos", "photos.txt",
       "out.txt"});
  const std::string records = ReadFile(Path("out.txt"));
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 100);
  EXPECT_TRUE(
      records.starts_with(Text("2015/12/14 17:24:58.000 35.000000001 139.000000002 "
                               "40.0001\n2015/12/14 17:25:03.317 ")))
      << records.substr(0, 100);
}

// Stamps at these milliseconds of 2015/12/14, one a line.
std::string Events(const std::vector<std::int64_t>& ms) {
  std::string events;
  for (const std::int64_t at : ms)
    events += Stamp(at) + "\n";
  return events;
}

std::int64_t Lines(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

// Without --tolerance, --interpolate takes the log's usual epoch interval
// (the median of its first hundred) as its window: each run gives the very
// bytes that the run with that --tolerance gives, and --summary names it.
TEST_F(Doubts, InterpolationWithoutToleranceTakesTheLogsEpochInterval) {
  struct WindowRow {
    const char* name;
    std::string pos;
    std::string events;
    const char* window;  // the window the log gives; empty for the default
    std::int64_t records;
  };
  // One epoch, then more than the start of the log that is looked at, then
  // epochs 1 s apart: the start holds one epoch only.
  std::string padded = Log(kLogStart, 1, 1000);
  for (int i = 0; i < 70000; ++i)
    padded += "no epoch on this line\n";
  padded += Log(kLogStart + 1000, 600, 1000).substr(kHeader.size());
  std::vector<std::int64_t> every_2_s;
  for (int k = 0; k < 200; ++k)
    every_2_s.push_back(kLogStart + 2000 * k + 250);
  const WindowRow rows[] = {
      {"1 Hz, photos between the epochs", kLog1Hz, Photos(kLogStart + 1000, 100, 5317), "1", 100},
      {"1 Hz, events just between two epochs and at epochs", kLog1Hz,
       Events({kLogStart, kLogStart + 500, kLogStart + 1500, kLogStart + 10000, kLogStart + 598500,
               kLogStart + 599000}),
       "1", 6},
      {"5 Hz, events between the epochs", Log(kLogStart, 3000, 200),
       Photos(kLogStart + 37, 100, 5317), "0.2", 100},
      {"1 Hz with an outage of 30 s: the 15 events inside it unmatched",
       Log(kLogStart, 600, 1000, 100, 130), Events(every_2_s), "1", 185},
      {"10 Hz: the default window", Log(kLogStart, 1000, 100), Photos(kLogStart + 50, 20, 4321),
       "0.1", 20},
      {"intervals of 1 s and a few of 3 s: the median", Log(kLogStart, 600, 1000, 10, 12),
       Photos(kLogStart + 20000, 50, 5317), "1", 50},
      {"a log of one epoch: the default window", Log(kLogStart, 1, 1000),
       Events({kLogStart, kLogStart + 50}), "", 1},
      {"one epoch at the start of the log: the default window", padded,
       Photos(kLogStart + 1000, 100, 5317), "", 1},
  };
  for (const WindowRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(Path("a.pos"), row.pos);
    WriteFile(Path("t.txt"), row.events);
    const Result chosen = Run(
        {"--interpolate", "--summary", "--unmatched", "auto.missed", "a.pos", "t.txt", "auto.out"});
    const std::string window = *row.window != '\0' ? row.window : "0.1";
    const Result given = Run({"--interpolate", "--tolerance", window, "--summary", "--unmatched",
                              "given.missed", "a.pos", "t.txt", "given.out"});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_EQ(given.status, 0);
    const std::string records = ReadFile(Path("auto.out"));
    EXPECT_EQ(Lines(records), row.records);
    EXPECT_EQ(records, ReadFile(Path("given.out")));
    EXPECT_EQ(ReadFile(Path("auto.missed")), ReadFile(Path("given.missed")));
    std::string err = given.err;
    if (*row.window != '\0') {
      err.insert(err.size() - Text("\n").size(),
                 ", window " + window + " s (the log's epoch interval)");
    }
    EXPECT_EQ(chosen.err, err);
    // No outage is bridged, and the summary ends the messages.
    EXPECT_EQ(chosen.err.find("interpolated across"), std::string::npos) << chosen.err;
    EXPECT_NE(chosen.err.find(", " + std::to_string(Lines(row.events) - row.records) +
                              " stamps unmatched"),
              std::string::npos)
        << chosen.err;
  }
  // The 1 Hz log's summary in full.
  WriteFile(Path("a.pos"), kLog1Hz);
  WriteFile(Path("t.txt"), Photos(kLogStart + 1000, 100, 5317));
  EXPECT_EQ(Run({"--interpolate", "--summary", "a.pos", "t.txt", "out.txt"}).err,
            Text("Epochsieve: 602 pos lines, 100 stamps listed, 100 records written, 0 stamps "
                 "unmatched, 0 unreadable stamps, window 1 s (the log's epoch interval)\n"));
  // With a window given, or in the other modes, the summary is as it was.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--interpolate", "--tolerance", "1"},
        std::vector<std::string>{"--nearest"}, std::vector<std::string>{}}) {
    std::vector<std::string> arguments = mode;
    for (const char* argument : {"--summary", "a.pos", "t.txt", "out.txt"})
      arguments.push_back(argument);
    const Result result = Run(arguments);
    EXPECT_TRUE(result.err.ends_with(Text(", 0 unreadable stamps\n"))) << result.err;
  }
}

// The window that the log's start gives is the same whether the pos file is
// read from a pipe, in one pass or by several workers.
TEST_F(Doubts, TheLogsWindowIsTheSameFromAPipeAndWithAnyThreads) {
  // 5 Hz for more than an hour: more than one block of the pre-pass.
  const std::string log = Log(kLogStart, 20000, 200);
  ASSERT_GT(log.size(), std::size_t{1} << 20);
  WriteFile(Path("a.pos"), log);
  WriteFile(Path("t.txt"), Photos(kLogStart + 37, 500, 7919));
  const std::vector<std::string> options = {"--interpolate", "--summary", "--label"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const Result one = Run(with({"--threads", "1", "a.pos", "t.txt", "-"}));
  const Result four = Run(with({"--threads", "4", "a.pos", "t.txt", "-"}));
  Invocation piped;
  piped.input = "a.pos";
  piped.is_piped = true;
  const Result pipe = Run(with({"-", "t.txt", "-"}), piped);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(Lines(one.out), 500);
  EXPECT_EQ(one.err, Text("Epochsieve: 20002 pos lines, 500 stamps listed, 500 records written, "
                          "0 stamps unmatched, 0 unreadable stamps, window 0.2 s (the log's "
                          "epoch interval)\n"));
  for (const Result* other : {&four, &pipe}) {
    EXPECT_EQ(other->status, 0);
    EXPECT_EQ(other->out, one.out);
    EXPECT_EQ(other->err, one.err);
  }
}

TEST_F(Doubts, AnOutageBridgedIsCountedAndMaxGapLeavesItsEventsUnmatched) {
  // 10 Hz from 08:15:30, the epochs from 08:16:30.000 to 08:17:28.600 lost:
  // the epochs on either side lie 58.8 s apart. An event every 2 s.
  const std::int64_t start = HoursMinutesSeconds(8, 15, 30);
  WriteFile(Path("a.pos"), Log(start, 3000, 100, 600, 1187, "2021/03/14"));
  std::string events;
  for (int k = 0; k < 150; ++k)
    events += Stamp(start + 2000 * k + 37, "2021/03/14") + "\n";
  WriteFile(Path("t.txt"), events);
  const Result bridged =
      Run({"--interpolate", "--tolerance", "60", "--summary", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(bridged.status, 0);
  EXPECT_EQ(bridged.err,
            Text(kWarning +
                 "30 events interpolated across gaps of up to 58.8 s; epochs are 0.1 s apart\n"
                 "Epochsieve: 2415 pos lines, 150 stamps listed, 150 records written, 0 stamps "
                 "unmatched, 0 unreadable stamps\n"));

  const Result limited = Run({"--interpolate", "--tolerance", "60", "--max-gap", "1", "--summary",
                              "--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.err, Text("Epochsieve: 2415 pos lines, 150 stamps listed, 120 records "
                              "written, 30 stamps unmatched, 0 unreadable stamps\n"));
  // The events inside the outage, 08:16:30.037 to 08:17:28.037.
  std::string missed;
  for (int k = 30; k < 60; ++k)
    missed += Stamp(start + 2000 * k + 37, "2021/03/14") + "\n";
  EXPECT_EQ(ReadFile(Path("missed.txt")), Text(missed));

  // A limit above the outage bridges it, silently: it was asked for.
  const Result wide =
      Run({"--interpolate", "--tolerance", "60", "--max-gap", "58.8", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(wide.err, "");
  const std::string all = ReadFile(Path("out.txt"));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 150);
  const Result just_below = Run({"--interpolate", "--tolerance", "60", "--max-gap", "58.799",
                                 "--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(just_below.err, "");
  EXPECT_EQ(ReadFile(Path("missed.txt")), Text(missed));

  // One event across a gap of 0.3 s, three epoch intervals: more than twice
  // the usual one.
  WriteFile(Path("one.pos"), Log(start, 20, 100, 5, 7, "2021/03/14"));
  WriteFile(Path("one.txt"),
            Stamp(start + 550, "2021/03/14") + "\n" + Stamp(start + 1250, "2021/03/14") + "\n");
  const Result one = Run({"--interpolate", "--tolerance", "0.5", "one.pos", "one.txt", "out.txt"});
  EXPECT_EQ(one.err, Text(kWarning +
                          "1 event interpolated across a gap of 0.3 s; epochs are 0.1 s apart\n"));
  // A missing epoch alone is twice the usual interval, which is no outage.
  WriteFile(Path("two.pos"), Log(start, 20, 100, 5, 6, "2021/03/14"));
  const Result two = Run({"--interpolate", "--tolerance", "0.5", "two.pos", "one.txt", "out.txt"});
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.err, "");
}

// Their bad values are rows of tests/cli/doubts.txt and of the parser's table
// (run_test.cc).
TEST_F(Doubts, TheNewOptionsAreNamedInTheHelp) {
  // Both options are named in the help, and so is the status of their own.
  const Result help = Run({"--help"});
  for (const char* part : {"--max-gap SECONDS", "--min-matched PERCENT", "3 fewer events"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

TEST_F(Doubts, TheSwappedWarningQuotesItsPathsAndSparesEveryOtherPairing) {
  const std::string examples = EPOCHSIEVE_EXAMPLES;
  // The README's photo example the other way round.
  const Result swapped =
      Run({examples + "/photos.txt", examples + "/flight.pos", "out.txt", "--threads", "1"});
  EXPECT_EQ(swapped.status, 0);
  EXPECT_TRUE(swapped.err.starts_with(
      Text(kWarning + "the first two paths look swapped: the timestamp file '" + examples +
           "/flight.pos' holds epochs of a solution log and the pos file '" + examples +
           "/photos.txt' does not\n")))
      << swapped.err;
  // Every pairing of the example files: only a log (or records, which look
  // like one) as the timestamp file with a list of events as the pos file
  // looks swapped; the log as the pos file never does.
  const std::vector<std::string> logs = {"flight.pos", "flight.expected", "photos.expected"};
  const std::vector<std::string> lists = {"events.txt", "photos.txt"};
  for (const std::vector<std::string>* pos_files : {&logs, &lists}) {
    for (const std::string& pos : *pos_files) {
      for (const std::vector<std::string>* timestamp_files : {&logs, &lists}) {
        for (const std::string& stamps : *timestamp_files) {
          const Result result = Run({examples + "/" + pos, examples + "/" + stamps, "out.txt"});
          EXPECT_EQ(result.status, 0) << pos << " " << stamps;
          const bool is_swapped = pos_files == &lists && timestamp_files == &logs;
          EXPECT_EQ(result.err.find("swapped") != std::string::npos, is_swapped)
              << pos << " " << stamps << ": " << result.err;
        }
      }
    }
  }
  if (IsWindowsTextMode()) return;  // Windows takes no control characters in a file name
  WriteFile(Path("ph\x1b[2Jotos.txt"), kPhotosUtc);
  const Result quoted = Run({"ph\x1b[2Jotos.txt", "flight.pos", "out.txt"});
  EXPECT_TRUE(quoted.err.starts_with(
      kWarning +
      "the first two paths look swapped: the timestamp file 'flight.pos' holds epochs "
      "of a solution log and the pos file 'ph\\x1b[2Jotos.txt' does not\n"))
      << quoted.err;
}

TEST_F(Doubts, SeveralThreadsGiveTheWarningsOfOnePass) {
  // About 2.5 MB, several blocks for the workers: 10 Hz for an hour and a
  // half with an outage of 59.9 s, events 2 s apart, some across it.
  const std::int64_t start = HoursMinutesSeconds(8, 15, 30);
  WriteFile(Path("a.pos"), Log(start, 54000, 100, 30000, 30600, "2021/03/14"));
  std::string events;
  for (int k = 0; k < 2600; ++k)
    events += Stamp(start + 2000 * k + 37, "2021/03/14") + "\n";
  WriteFile(Path("t.txt"), events);
  const Row rows[] = {
      {"an outage bridged",
       {"--interpolate", "--tolerance", "60"},
       0,
       kWarning + "30 events interpolated across gaps of up to 60.1 s; epochs are 0.1 s apart\n"},
      {"the spans apart",
       {"--offset", "7200"},
       0,
       kWarning + "0 of 2600 events matched: events 2021/03/14 10:15:30.037 to 11:42:08.037, log "
                  "2021/03/14 08:15:30.000 to 09:45:29.900 (GPST)\n"},
      {"a window too narrow",
       {"--interpolate", "--tolerance", "0.05", "--min-matched", "10"},
       3,
       kWarning + "0 of 2600 events matched: events 2021/03/14 08:15:30.037 to 09:42:08.037, log "
                  "2021/03/14 08:15:30.000 to 09:45:29.900 (GPST); epochs 0.1 s apart, window "
                  "0.05 s: try --tolerance 0.1\n"
                  "Epochsieve: 0 of 2600 events matched, fewer than the 10% that --min-matched "
                  "asks for\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* threads : {"1", "4"}) {
      std::vector<std::string> arguments = row.arguments;
      arguments.insert(arguments.end(),
                       {"--threads", threads, "--unmatched", std::string(threads) + ".missed",
                        "a.pos", "t.txt", std::string(threads) + ".out"});
      const Result result = Run(arguments);
      EXPECT_EQ(result.status, row.status) << threads;
      EXPECT_EQ(result.err, Text(row.err)) << threads;
    }
    EXPECT_TRUE(ReadFile(Path("1.out")) == ReadFile(Path("4.out")));
    EXPECT_TRUE(ReadFile(Path("1.missed")) == ReadFile(Path("4.missed")));
  }
}

}  // namespace
}  // namespace epochsieve
