// A folder of pos files read as the day's logs, through the real executable:
// two logs with a gap between them, one in degrees and one in ECEF, named
// against their time order, give in every mode the records that each log
// gives alone; logs that overlap are refused, then taken with each
// --logs-overlap choice; logs of two coordinate forms need --geodetic for
// the records; a folder without logs, and an output that is one of the logs,
// are refused before any output is opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

// "2021/03/14 HH:MM:SS.sss" for a moment in milliseconds of the day.
std::string StampAt(long long ms) {
  char stamp[96];
  // The hours are not wrapped at 24, so `ms` must be from 0 to below one day. For 8 * kHour +
  // 59'870 the divisions give 08, 00, 59 and 870, hence "08:00:59.870".
  std::snprintf(stamp, sizeof stamp, "2021/03/14 %02lld:%02lld:%02lld.%03lld", ms / 3'600'000,
                ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
  return stamp;
}

constexpr long long kHour = 3'600'000;

// A 10 Hz log in degrees of `epochs` epochs from `start_ms`, its latitude
// starting at `latitude` degrees.
std::string DegreesLog(long long start_ms, int epochs, int latitude) {
  // Two header lines come first, so epoch i stands on line i + 3 of the file and a log of 600
  // epochs has 602 lines. The line counts and the line number in the expected messages below rest
  // on this.
  std::string log =
      "% program   : test\n%  GPST  latitude(deg) longitude(deg)  height(m)   Q  ns\n";
  for (int i = 0; i < epochs; ++i) {
    char line[128];
    // The epoch number is written into all three coordinates, so a record shows which epoch it
    // came from: epoch 50 at latitude 10 gives 10.000050, 139.999949 and 45.0050. The height has
    // room for four digits, which holds for i up to 9999.
    std::snprintf(line, sizeof line, "%s %d.%06d 139.%06d 45.%04d 1 12\n",
                  StampAt(start_ms + 100LL * i).c_str(), latitude, i, 999999 - i, i);
    log += line;
  }
  return log;
}

// A 10 Hz log in ECEF of `epochs` epochs from `start_ms`.
std::string EcefLog(long long start_ms, int epochs) {
  std::string log = "% program   : test\n%  GPST  x-ecef(m) y-ecef(m) z-ecef(m)   Q  ns\n";
  constexpr double kA = 6378137.0;
  constexpr double kF = 1 / 298.257223563;
  // The square of the ellipsoid's eccentricity, from its flattening. It is needed twice below: in
  // the radius of curvature `n`, and to shorten `n` for the z coordinate.
  const double e2 = kF * (2 - kF);
  for (int i = 0; i < epochs; ++i) {
    const double latitude = (35.5 + i * 1e-6) * M_PI / 180;
    const double longitude = (139.5 + i * 1e-6) * M_PI / 180;
    const double height = 60 + i * 0.01;
    // The usual conversion from geodetic to earth-centred coordinates: `n` is the distance from
    // the surface to the polar axis along the normal, and it changes with the latitude, so it is
    // worked out anew for every epoch.
    const double n = kA / std::sqrt(1 - e2 * std::sin(latitude) * std::sin(latitude));
    char line[160];
    std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f 1 12\n",
                  StampAt(start_ms + 100LL * i).c_str(),
                  (n + height) * std::cos(latitude) * std::cos(longitude),
                  (n + height) * std::cos(latitude) * std::sin(longitude),
                  (n * (1 - e2) + height) * std::sin(latitude));
    log += line;
  }
  return log;
}

// Files are made through Path, while the runs name them relative to the same folder ("day",
// "t.txt"), which is why the expected messages can hold short, fixed names.
class DayLogsCli : public Cli {
 protected:
  // The morning's log, in degrees, from 08:00 for a minute, and the
  // afternoon's, in ECEF, from 09:00; the ECEF one's name comes first.
  // Events in both, between epochs and on them, one in the gap and one
  // after the day.
  void SetUp() override {
    Cli::SetUp();
    std::filesystem::create_directory(Path("day"));
    // Both logs have 600 epochs 100 ms apart, so they end at 09:00:59.900 and 08:00:59.900. The
    // other one's suffix is in capitals and must be found in the folder all the same.
    WriteFile(Path("day/a-afternoon.pos"), EcefLog(9 * kHour, 600));
    WriteFile(Path("day/b-morning.POS"), DegreesLog(8 * kHour, 600, 35));
    std::string stamps;
    int number = 0;
    // In order: 30 ms past epoch 10, on epoch 200, between epochs 598 and 599, in the gap, midway
    // between epochs 1 and 2, between 333 and 334, on the last epoch, and an hour after the start
    // of the afternoon's log. They become p1 to p8, of which p4 and p8 have no epoch near them.
    for (const long long ms :
         {8 * kHour + 1030, 8 * kHour + 20'000, 8 * kHour + 59'870, 8 * kHour + kHour / 2,
          9 * kHour + 150, 9 * kHour + 33'333, 9 * kHour + 59'900, 10 * kHour}) {
      stamps += StampAt(ms) + " p" + std::to_string(++number) + "\n";
    }
    WriteFile(Path("t.txt"), stamps);
    // The same moments as a drone's events: GPS week 2149 began on
    // 2021/03/14 at 00:00.
    std::string mrk;
    number = 0;
    // This list must stay equal to the one above, since the tests expect six matched and two
    // unmatched events from either file.
    for (const long long ms :
         {8 * kHour + 1030, 8 * kHour + 20'000, 8 * kHour + 59'870, 8 * kHour + kHour / 2,
          9 * kHour + 150, 9 * kHour + 33'333, 9 * kHour + 59'900, 10 * kHour}) {
      char line[200];
      // The week began at this day's midnight, so the milliseconds of the day serve directly as
      // time of the week: 8 * kHour + 1030 is written as 28801.030000. Another date would need its
      // whole days added.
      std::snprintf(line, sizeof line,
                    "%d\t%lld.%03lld000\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t"
                    "0.01, 0.01, 0.02\t16,Q\n",
                    ++number, ms / 1000, ms % 1000);
      mrk += line;
    }
    WriteFile(Path("e.MRK"), mrk);
  }

  // The lines of a text.
  static std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      // Without a final line end, `end` is npos: substr then takes the rest of the text and `at`
      // moves to its end, which stops the loop. A final line end adds no empty line, and an empty
      // text gives no lines.
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
};

TEST_F(DayLogsCli, EveryModeAcrossTwoLogsGivesTheRecordsOfEachLogAlone) {
  // The empty list stands for the run without a mode option. With epochs 100 ms apart, an event
  // between two of them is less than 0.1 s from both, so the tolerance given to --interpolate
  // reaches either neighbour.
  const std::vector<std::vector<std::string>> modes = {
      {}, {"--nearest"}, {"--interpolate", "--tolerance", "0.1"}};
  // The text records need --geodetic here because the two logs have different coordinate forms;
  // the csv is taken without it.
  const std::vector<std::vector<std::string>> forms = {{"--geodetic", "--label"},
                                                       {"--format", "csv"}};
  for (const auto& mode : modes) {
    for (const auto& form : forms) {
      SCOPED_TRACE((mode.empty() ? "first" : mode.front()) + " " + form.front());
      // The output and the unmatched file are both named after `name`, so the three runs of one
      // round do not overwrite each other's results before they are compared.
      const auto run = [&](const std::string& pos, const std::string& name) {
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), form.begin(), form.end());
        arguments.insert(arguments.end(),
                         {"--summary", "--unmatched", name + ".missed", pos, "t.txt", name});
        return Run(arguments);
      };
      const Result day = run("day", "day.out");
      const Result morning = run("day/b-morning.POS", "morning.out");
      const Result afternoon = run("day/a-afternoon.pos", "afternoon.out");
      ASSERT_EQ(day.status, 0) << day.err;
      ASSERT_EQ(morning.status, 0) << morning.err;
      ASSERT_EQ(afternoon.status, 0) << afternoon.err;
      std::string records = ReadFile(Path("afternoon.out"));
      // The csv's header line comes once, before the morning's rows.
      if (form.front() == "--format") records.erase(0, records.find('\n') + 1);
      const std::string expected = ReadFile(Path("morning.out")) + records;
      // The morning's records must come first although the afternoon's file name sorts first: the
      // logs are joined by time, not by name.
      EXPECT_EQ(ReadFile(Path("day.out")), expected);
      // Three records from each log; the event in the gap and the one after
      // the day are unmatched.
      EXPECT_EQ(ReadFile(Path("day.out.missed")),
                Text(StampAt(8 * kHour + kHour / 2) + " p4\n" + StampAt(10 * kHour) + " p8\n"));
      const std::string left_out = form.front() == "--format" ? ", 0 left out" : "";
      // The 1204 lines are twice 602, headers included, and the 8 stamps split into 6 records and
      // 2 unmatched. The count of those left out ends the summary in the csv form alone.
      EXPECT_EQ(day.err,
                "Epochsieve: 1204 pos lines, 8 stamps listed, 6 records written, 2 stamps "
                "unmatched, 0 unreadable stamps" +
                    left_out + "\n");
    }
  }
}

TEST_F(DayLogsCli, EveryModeOnADronesEventsAcrossTwoLogsGivesTheRecordsOfEachLogAlone) {
  const std::vector<std::vector<std::string>> modes = {{}, {"--nearest"}, {"--interpolate"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.empty() ? "first" : mode.front());
    const auto run = [&](const std::vector<std::string>& more, const std::string& pos,
                         const std::string& name) {
      std::vector<std::string> arguments = mode;
      arguments.insert(arguments.end(), more.begin(), more.end());
      arguments.insert(arguments.end(), {"--format", "csv", "--also", "kml=" + name + ".kml",
                                         "--unmatched", name + ".missed", pos, "e.MRK", name});
      return Run(arguments);
    };
    const Result day = run({}, "day", "day.out");
    // The same folder read with one thread must give the same bytes as with the default number, in
    // the csv and in the kml.
    const Result one_thread = run({"--threads", "1"}, "day", "one.out");
    const Result morning = run({}, "day/b-morning.POS", "morning.out");
    const Result afternoon = run({}, "day/a-afternoon.pos", "afternoon.out");
    ASSERT_EQ(day.status, 0) << day.err;
    ASSERT_EQ(one_thread.status, 0) << one_thread.err;
    ASSERT_EQ(morning.status, 0) << morning.err;
    ASSERT_EQ(afternoon.status, 0) << afternoon.err;
    std::string rows = ReadFile(Path("afternoon.out"));
    rows.erase(0, rows.find('\n') + 1);
    EXPECT_EQ(ReadFile(Path("day.out")), ReadFile(Path("morning.out")) + rows);
    EXPECT_EQ(ReadFile(Path("one.out")), ReadFile(Path("day.out")));
    EXPECT_EQ(ReadFile(Path("one.out.kml")), ReadFile(Path("day.out.kml")));
    // The placemarks of both logs, in one file.
    const std::string kml = ReadFile(Path("day.out.kml"));
    std::size_t placemarks = 0;
    for (std::size_t at = kml.find("<Placemark>"); at != std::string::npos;
         at = kml.find("<Placemark>", at + 1))
      ++placemarks;
    EXPECT_EQ(placemarks, 6U);
    // Unmatched: the events that neither log took.
    std::string missed;
    const std::vector<std::string> afternoon_missed =
        LinesOf(ReadFile(Path("afternoon.out.missed")));
    // Alone, the morning's log misses p4 to p8 and the afternoon's p1 to p4 and p8. The lines
    // found in both files are p4 and p8, kept in the morning file's order, which is what the run
    // over the folder must leave.
    for (const std::string& line : LinesOf(ReadFile(Path("morning.out.missed")))) {
      if (std::find(afternoon_missed.begin(), afternoon_missed.end(), line) !=
          afternoon_missed.end())
        missed += line + "\n";
    }
    EXPECT_EQ(ReadFile(Path("day.out.missed")), missed);
    EXPECT_EQ(LinesOf(missed).size(), 2U);
  }
}

TEST_F(DayLogsCli, TheReportsTrackIsThatOfEveryLog) {
  const auto tracks = [this](const std::string& pos) {
    // The check in this lambda has to be an EXPECT: a gtest ASSERT returns without a value and
    // does not compile in a function that returns a count.
    const Result run = Run({"--geodetic", "--report", "r.html", pos, "t.txt", "out.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = ReadFile(Path("r.html"));
    std::size_t count = 0;
    for (std::size_t at = page.find("<polyline class=\"track\""); at != std::string::npos;
         at = page.find("<polyline class=\"track\"", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(tracks("day/b-morning.POS"), 1U);
  // Each log's track, apart across the hour between them.
  EXPECT_EQ(tracks("day"), 2U);
}

TEST_F(DayLogsCli, LogsOfTwoCoordinateFormsAreRefusedForTheRecordsAndTakenWithGeodetic) {
  // An output that already has contents shows that the refusal comes before the file is opened, as
  // opening it for writing would empty it.
  WriteFile(Path("kept.txt"), kPrecious);
  const Result plain = Run({"day", "t.txt", "kept.txt"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err,
            "Epochsieve: cannot write the records from pos file 'day/a-afternoon.pos': its "
            "coordinates are ECEF, those of 'day/b-morning.POS' degrees; --geodetic gives both in "
            "degrees\n");
  EXPECT_EQ(ReadFile(Path("kept.txt")), kPrecious);
  const Result geodetic = Run({"--geodetic", "day", "t.txt", "-"});
  EXPECT_EQ(geodetic.status, 0) << geodetic.err;
  EXPECT_EQ(geodetic.err, "");
  // A stamp has 23 characters, ten for the date, a space and twelve for the time. The first event,
  // at 08:00:01.030, takes the epoch at 08:00:01.000.
  EXPECT_EQ(geodetic.out.substr(0, 23), StampAt(8 * kHour + 1000));
}

TEST_F(DayLogsCli, LogsOfOneFormButOtherColumnsAreRefusedForTheRecords) {
  std::string other = DegreesLog(10 * kHour, 10, 36);
  // Both texts have five characters and the rows stay as they are, so the header's order of the
  // last two columns is the one difference. Values 1-5 in the run below include both of them.
  other.replace(other.find("Q  ns"), 5, "ns  Q");
  WriteFile(Path("day/c.pos"), other);
  // The ECEF log has to go, or the differing coordinate forms would be a second reason to refuse
  // the folder.
  std::filesystem::remove(Path("day/a-afternoon.pos"));
  const Result run = Run({"--values", "1-5", "day", "t.txt", "out.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "Epochsieve: cannot write the records from pos file 'day/c.pos': its columns differ "
            "from those of 'day/b-morning.POS', and the records would mix their values\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

TEST_F(DayLogsCli, LogsOfTwoTimeScalesAreRefused) {
  std::string utc = DegreesLog(10 * kHour, 10, 36);
  // The blank after UTC keeps the header's width. The run passes --geodetic so that the mixed
  // coordinate forms are not what stops it.
  utc.replace(utc.find("GPST"), 4, "UTC ");
  WriteFile(Path("day/c.pos"), utc);
  const Result run = Run({"--geodetic", "day", "t.txt", "out.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "Epochsieve: cannot read pos file 'day/c.pos': its times are UTC, those of "
            "'day/a-afternoon.pos' GPST; the day's logs need one time scale\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

class OverlapCli : public Cli {
 protected:
  // Log A from 08:00:00 to 08:00:19.9, log B from 08:00:15 to 08:00:34.9;
  // events before, inside and after the overlap.
  void SetUp() override {
    Cli::SetUp();
    std::filesystem::create_directory(Path("day"));
    WriteFile(Path("day/A.pos"), DegreesLog(8 * kHour, 200, 10));
    WriteFile(Path("day/B.pos"), DegreesLog(8 * kHour + 15'000, 200, 20));
    // All four events lie exactly on epochs, so the three modes must give the same records. The
    // event at 16 s is epoch 160 of A and epoch 10 of B, the one at 18 s epoch 180 of A and 30 of
    // B.
    WriteFile(Path("t.txt"), StampAt(8 * kHour + 5000) + "\n" + StampAt(8 * kHour + 16'000) + "\n" +
                                 StampAt(8 * kHour + 18'000) + "\n" + StampAt(8 * kHour + 25'000) +
                                 "\n");
    WriteFile(Path("kept.txt"), kPrecious);
  }

  // The record of log A's (latitude 10) or log B's (latitude 20) epoch i.
  static std::string Record(char log, int i) {
    const long long start = log == 'A' ? 8 * kHour : 8 * kHour + 15'000;
    char record[160];
    // This must follow the line format of DegreesLog, less its last two values. Record('B', 10) is
    // the epoch at 08:00:16.000 with 20.000010, 139.999989 and 45.0010.
    std::snprintf(record, sizeof record, "%s %d.%06d 139.%06d 45.%04d\n",
                  StampAt(start + 100LL * i).c_str(), log == 'A' ? 10 : 20, i, 999999 - i, i);
    return record;
  }
};

TEST_F(OverlapCli, OverlappingLogsAreRefusedThenTakenWithEachChoice) {
  const Result refused = Run({"--unmatched", "new.txt", "day", "t.txt", "kept.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "Epochsieve: cannot read pos file 'day/A.pos': it overlaps 'day/B.pos' from "
            "2021/03/14 08:00:15.000 to 2021/03/14 08:00:19.900; --logs-overlap later or earlier "
            "says whose epochs count\n");
  EXPECT_EQ(ReadFile(Path("kept.txt")), kPrecious);
  EXPECT_FALSE(std::filesystem::exists(Path("new.txt")));

  for (const std::string mode : {"", "--nearest", "--interpolate"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> arguments;
    // An empty mode must be left out, not passed on as an empty argument, which would count as one
    // more argument of the run.
    if (!mode.empty()) arguments.push_back(mode);
    arguments.insert(arguments.end(), {"--logs-overlap", "later", "day", "t.txt", "-"});
    const Result later = Run(arguments);
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.out,
              Text(Record('A', 50) + Record('B', 10) + Record('B', 30) + Record('B', 100)));
    // The five arguments added last are the option, its choice, the folder, the stamps and the
    // output, so the choice is fourth from the end whether or not a mode stands before them.
    arguments[arguments.size() - 4] = "earlier";
    const Result earlier = Run(arguments);
    EXPECT_EQ(earlier.status, 0) << earlier.err;
    EXPECT_EQ(earlier.out,
              Text(Record('A', 50) + Record('A', 160) + Record('A', 180) + Record('B', 100)));
  }
}

TEST_F(OverlapCli, ALogWithinAnotherIsReadAroundItAndItsWarningsKeepTheirLines) {
  // A from 08:00:00 for 40 s, B from 08:00:15 for 20 s within it; a
  // stamp not laid out on A's line 373 (epoch 370), after B's end.
  std::string a = DegreesLog(8 * kHour, 400, 10);
  std::size_t at = 0;
  for (int line = 1; line < 373; ++line)
    at = a.find('\n', at) + 1;
  a.replace(at + 17, 2, "6x");
  WriteFile(Path("day/A.pos"), a);
  WriteFile(Path("t.txt"), StampAt(8 * kHour + 5000) + "\n" + StampAt(8 * kHour + 25'000) + "\n" +
                               StampAt(8 * kHour + 36'000) + "\n");
  const Result later = Run({"--logs-overlap", "later", "--summary", "day", "t.txt", "-"});
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(later.out, Text(Record('A', 50) + Record('B', 100) + Record('A', 360)));
  // The warning must count lines from the start of A's file even though the part that B covers is
  // passed over. The summary counts that part too: 402 lines of A and 202 of B make 604.
  EXPECT_EQ(
      later.err,
      "Epochsieve: warning: day/A.pos:373: stamp '2021/03/14 08:00:6x.000' is not laid out as "
      "2021/03/14 08:15:30.123; read as 2021/03/14 08:00:06.000\n"
      "Epochsieve: 604 pos lines, 3 stamps listed, 3 records written, 0 stamps unmatched, 0 "
      "unreadable stamps\n");
  // Here A's epochs count throughout, so the event at 25 s takes A's epoch 250 and B gives no
  // record.
  const Result earlier = Run({"--logs-overlap", "earlier", "day", "t.txt", "-"});
  EXPECT_EQ(earlier.status, 0);
  EXPECT_EQ(earlier.out, Text(Record('A', 50) + Record('A', 250) + Record('A', 360)));
}

TEST_F(OverlapCli, ALogUnderTwoNamesIsReadOnce) {
  std::filesystem::remove(Path("day/B.pos"));
  // A symbolic link's relative target is resolved from the link's own folder, hence "A.pos"
  // without "day/". The hard link has no target to follow, so only the identity of the file shows
  // that it is A again.
  std::filesystem::create_symlink("A.pos", Path("day/C.pos"));
  std::filesystem::create_hard_link(Path("day/A.pos"), Path("day/D.pos"));
  // Without --logs-overlap, the three names taken as separate logs would overlap entirely and be
  // refused. Read once, A gives 202 lines, and the event at 25 s lies past its end at 19.9 s and
  // stays unmatched.
  const Result run = Run({"--summary", "day", "t.txt", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Text(Record('A', 50) + Record('A', 160) + Record('A', 180)));
  EXPECT_EQ(run.err,
            "Epochsieve: 202 pos lines, 4 stamps listed, 3 records written, 1 stamps "
            "unmatched, 0 unreadable stamps\n");
}

TEST_F(OverlapCli, AFolderWithoutAPosFileIsRefused) {
  // Four near misses, none of which may count as a log: another suffix, a hidden file, a log in a
  // subfolder, and a file named "pos" without a dot.
  std::filesystem::create_directories(Path("empty/sub"));
  WriteFile(Path("empty/notes.txt"), "x\n");
  WriteFile(Path("empty/.hidden.pos"), DegreesLog(8 * kHour, 10, 10));
  WriteFile(Path("empty/sub/inner.pos"), DegreesLog(8 * kHour, 10, 10));
  WriteFile(Path("empty/pos"), DegreesLog(8 * kHour, 10, 10));
  const Result run = Run({"empty/", "t.txt", "kept.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "Epochsieve: cannot open pos file 'empty/': it is a folder that holds no pos file "
            "(*.pos)\n");
  EXPECT_EQ(ReadFile(Path("kept.txt")), kPrecious);
}

TEST_F(OverlapCli, AnOutputThatIsOneOfTheLogsIsRefused) {
  const std::string log = ReadFile(Path("day/B.pos"));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The second row spells the path with "./", so comparing the names as text would not find that
  // it is one of the logs.
  const std::vector<Case> cases = {
      {{"day", "t.txt", "day/B.pos"},
       "Epochsieve: cannot open output file 'day/B.pos': it is the pos file\n"},
      {{"--unmatched", "day/./B.pos", "day", "t.txt", "out.txt"},
       "Epochsieve: cannot open unmatched file 'day/./B.pos': it is the pos file\n"},
      {{"--also", "csv=day/B.pos", "day", "t.txt", "out.txt"},
       "Epochsieve: cannot open csv file 'day/B.pos': it is the pos file\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.message);
    // The overlap is settled by an option, as these two logs would otherwise be refused for it and
    // the check of the outputs would go untested.
    std::vector<std::string> arguments = {"--logs-overlap", "later"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const Result run = Run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, row.message);
    EXPECT_EQ(ReadFile(Path("day/B.pos")), log);
    // In the last two rows out.txt is a valid output by itself, yet it must not be created when
    // another output of the same run is refused.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
  }
}

}  // namespace
}  // namespace epochsieve
