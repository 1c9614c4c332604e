// --max-q through the real executable, where a run needs code: a log of
// several megabytes with epochs of every quality, read with workers and in
// one pass, from a list of stamps and from a drone's timestamp file, in every
// mode. The records kept are those of the run without --max-q whose Q is
// within it, byte for byte; the events refused are in the unmatched file
// beside those that matched nothing, in list order, and are counted in the
// summary and in the one warning. The rest, files and messages alone, are
// rows of tests/cli/quality.txt (tests/cli_rows_test.cc).

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The tokens of a line parted by spaces.
std::vector<std::string> TokensOf(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream in(line);
  for (std::string token; in >> token;)
    tokens.push_back(token);
  return tokens;
}

// The Q of epoch i: mostly fixed, runs of float and a few single epochs.
int QOf(int i) {
  if (i % 23 == 0) return 5;
  return i % 30 < 4 ? 2 : 1;
}

// An event of the list: its label in the records and its line.
struct Event {
  std::string label;
  std::string line;
};

class QualityCli : public Cli {
 protected:
  // A 10 Hz log from 2021/03/14 08:15:30 GPST of about 3 MB, and events
  // 30 ms after every 37th epoch and on every 101st, as stamps (each
  // labelled by its number) and as a drone's timestamp file (each
  // numbered), and a few that match nothing.
  void SetUp() override {
    Cli::SetUp();
    std::string pos = "%  GPST  latitude(deg) longitude(deg)  height(m)   Q  ns\n";
    for (int i = 0; i < 60000; ++i) {
      const int tenths = 30 * 10 + i;
      char line[128];
      std::snprintf(line, sizeof line,
                    "2021/03/14 %02d:%02d:%02d.%d00 35.%06d 139.%06d 45.%04d %d %d\n",
                    8 + (15 * 60 + tenths / 10) / 3600, (15 + tenths / 10 / 60) % 60,
                    tenths / 10 % 60, tenths % 10, i, 999999 - i, i % 10000, QOf(i), 5 + i % 7);
      pos += line;
    }
    WriteFile(Path("a.pos"), pos);
    std::string stamps;
    std::string mrk;
    int number = 0;
    const auto add = [&](int i, int milliseconds) {
      ++number;
      const int tenths = 30 * 10 + i;
      const int total_ms = tenths * 100 + milliseconds;
      const int seconds = total_ms / 1000;
      char stamp[64];
      std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.%03d",
                    8 + (15 * 60 + seconds) / 3600, (15 + seconds / 60) % 60, seconds % 60,
                    total_ms % 1000);
      const std::string label = std::string("p").append(std::to_string(number));
      stamps_.push_back(Event{label, std::string(stamp) + " " + label});
      stamps += stamps_.back().line + "\n";
      // GPS week 2149, 29730 s is 08:15:30; the drone's own positions are
      // single, compared with nothing.
      char seconds_of_week[32];
      std::snprintf(seconds_of_week, sizeof seconds_of_week, "%d.%03d000", 29700 + seconds,
                    total_ms % 1000);
      const std::string index = std::to_string(number);
      mrk_.push_back(Event{index, index + "\t" + seconds_of_week +
                                      "\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t"
                                      "0.01, 0.01, 0.02\t16,Q"});
      mrk += mrk_.back().line + "\n";
    };
    for (int i = 1; i + 1 < 60000; ++i) {
      if (i % 37 == 0) add(i, 30);
      if (i % 101 == 0) add(i, 0);
    }
    // After the log's end.
    add(70000, 0);
    add(70001, 0);
    WriteFile(Path("t.txt"), stamps);
    WriteFile(Path("e.MRK"), mrk);
  }

  std::vector<Event> stamps_;
  std::vector<Event> mrk_;
};

TEST_F(QualityCli, EveryModeKeepsTheRecordsWithinTheQualityWithWorkersAndInOnePass) {
  const std::vector<std::vector<std::string>> modes = {{}, {"--nearest"}, {"--interpolate"}};
  for (const bool is_mrk : {false, true}) {
    const std::vector<Event>& events = is_mrk ? mrk_ : stamps_;
    const std::string list = is_mrk ? "e.MRK" : "t.txt";
    const std::string entries = is_mrk ? "events" : "stamps";
    for (const std::vector<std::string>& mode : modes) {
      const std::string what = list + (mode.empty() ? "" : " " + mode.front());
      SCOPED_TRACE(what);
      const auto run = [&](const std::vector<std::string>& options, const std::string& name) {
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--values", "1-5", "--label", "--summary", "--unmatched",
                                           name + ".missed", "a.pos", list, name + ".out"});
        return Run(arguments);
      };
      const Result all = run({}, "all");
      ASSERT_EQ(all.status, 0) << all.err;
      const std::vector<std::string> records = LinesOf(Lf(ReadFile(Path("all.out"))));
      std::set<std::string> missed;
      for (const std::string& line : LinesOf(Lf(ReadFile(Path("all.missed")))))
        missed.insert(line);
      for (const unsigned max_q : {1u, 2u}) {
        SCOPED_TRACE("--max-q " + std::to_string(max_q));
        // The records of the run without --max-q whose Q (value 4) is
        // within it, as they stand; the others' events refused.
        std::string kept;
        std::set<std::string> refused;
        for (const std::string& record : records) {
          const std::vector<std::string> tokens = TokensOf(record);
          ASSERT_EQ(tokens.size(), 8u) << record;
          if (std::stoul(tokens[5]) <= max_q) {
            kept += record + "\n";
          } else {
            refused.insert(tokens[7]);
          }
        }
        ASSERT_GT(refused.size(), 50u);
        ASSERT_GT(kept.size(), 0u);
        std::string unmatched;
        for (const Event& event : events)
          if (refused.count(event.label) != 0 || missed.count(event.line) != 0)
            unmatched += event.line + "\n";
        const std::size_t written = records.size() - refused.size();
        const std::string q = std::to_string(max_q);
        for (const std::string threads : {"1", "4"}) {
          SCOPED_TRACE("--threads " + threads);
          const std::string name = "q" + q + "t" + threads;
          const Result result = run({"--max-q", q, "--threads", threads}, name);
          EXPECT_EQ(result.status, 0);
          EXPECT_TRUE(ReadFile(Path(name + ".out")) == Text(kept));
          EXPECT_TRUE(ReadFile(Path(name + ".missed")) == Text(unmatched));
          const std::string warning =
              "Epochsieve: warning: a.pos: " + std::to_string(refused.size()) +
              " events left unmatched: their epochs' Q is above " + q + " (--max-q)\n";
          const std::string counts = std::to_string(events.size()) + " " + entries + " listed, " +
                                     std::to_string(written) + " records written, " +
                                     std::to_string(events.size() - written) + " " + entries +
                                     " unmatched, ";
          // Beside the run without --max-q: the warning, then the same
          // messages with the summary's counts of the records refused.
          const std::string counts_of_all =
              std::to_string(events.size()) + " " + entries + " listed, " +
              std::to_string(records.size()) + " records written, " +
              std::to_string(events.size() - records.size()) + " " + entries + " unmatched, ";
          std::string expected = all.err;
          const std::size_t at = expected.find(counts_of_all);
          ASSERT_NE(at, std::string::npos) << all.err;
          expected.replace(at, counts_of_all.size(), counts);
          EXPECT_EQ(result.err, Text(warning) + expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace epochsieve
