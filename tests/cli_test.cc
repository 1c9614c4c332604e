// Runs the real executable on files in a temporary folder and checks its exit
// status and the bytes it writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kUsage = "Epochsieve [pos file] [timestamp file] [output file]";

const std::string kPos =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10\n"
    "2021/03/14 08:15:30.100 35.2 139.2 45.2 1 10\n"
    "2021/03/14 08:15:30.200 35.3 139.3 45.3 1 10\n"
    "2021/03/14 08:15:32.000 35.4 139.4 45.4 1 10\n";
const std::string kStamps =
    "2021/03/14 08:15:30.000\n"
    "2021/03/14 08:15:32.000\n";
const std::string kRecords =
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:32.000 35.4 139.4 45.4\n";

TEST_F(Cli, FewerThanThreeArgumentsPrintTheUsageLine) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"a.pos"}, {"a.pos", "t.txt"}}) {
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(Cli, WritesTheMatchingRecordsSilently) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  const Result result = Run({"a.pos", "t.txt", "out.txt", "ignored", "also ignored"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), kRecords);
}

TEST_F(Cli, ResultsDoNotDependOnTheTimeZone) {
  // The clocks went forward at 02:00 in New York on this day.
  WriteFile(Path("a.pos"),
            "2021/03/14 01:30:00.000 1 2 3\n"
            "2021/03/14 03:30:00.000 4 5 6\n"
            "2021/11/07 01:30:00.050 7 8 9\n");
  WriteFile(Path("t.txt"), "2021/03/14 03:30:00.050\n2021/11/07 01:30:00.000\n");
  std::string first;
  for (const char* zone : {"TZ=UTC", "TZ=America/New_York", "TZ=Australia/Lord_Howe"}) {
    const Result result = Run({"a.pos", "t.txt", "out.txt"}, zone);
    EXPECT_EQ(result.status, 0) << zone;
    EXPECT_EQ(ReadFile(Path("out.txt")),
              "2021/03/14 03:30:00.000 4 5 6\n2021/11/07 01:30:00.050 7 8 9\n")
        << zone;
  }
}

TEST_F(Cli, AMissingInputLeavesAnExistingOutputAlone) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  WriteFile(Path("out.txt"), "precious\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"missing.pos", "t.txt", "out.txt"},
       "Epochsieve: cannot open pos file 'missing.pos': No such file or directory\n"},
      {{"a.pos", "missing.txt", "out.txt"},
       "Epochsieve: cannot open timestamp file 'missing.txt': No such file or directory\n"},
      {{".", "t.txt", "out.txt"}, "Epochsieve: cannot open pos file '.': Is a directory\n"},
      {{"a.pos", ".", "out.txt"}, "Epochsieve: cannot open timestamp file '.': Is a directory\n"},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), "precious\n");
  }
}

TEST_F(Cli, AnOutputThatCannotBeWrittenIsReported) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {"no/such/folder/out.txt",
       "Epochsieve: cannot open output file 'no/such/folder/out.txt': No such file or directory\n"},
      {".", "Epochsieve: cannot open output file '.': Is a directory\n"},
      {"/dev/full", "Epochsieve: cannot write output file '/dev/full': No space left on device\n"},
  };
  for (const auto& c : cases) {
    const Result result = Run({"a.pos", "t.txt", c.output});
    EXPECT_EQ(result.status, 2) << c.output;
    EXPECT_EQ(result.err, c.message);
  }
}

TEST_F(Cli, ThePosFileIsNeverTheOutput) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  fs::create_hard_link(Path("a.pos"), Path("hard.pos"));
  fs::create_symlink(Path("a.pos"), Path("soft.pos"));
  for (const std::string& output : std::vector<std::string>{
           "a.pos", "./a.pos", "hard.pos", "soft.pos", Path("a.pos").string()}) {
    const Result result = Run({"a.pos", "t.txt", output});
    EXPECT_EQ(result.status, 2) << output;
    EXPECT_EQ(result.err,
              "Epochsieve: cannot open output file '" + output + "': it is the pos file\n");
    EXPECT_EQ(ReadFile(Path("a.pos")), kPos) << output;
  }
}

TEST_F(Cli, TheTimestampFileMayBeTheOutput) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  const Result result = Run({"a.pos", "t.txt", "t.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("t.txt")), kRecords);
}

TEST_F(Cli, LongPathsWork) {
  const std::string folder(200, 'f');
  const std::string name(100, 'n');
  fs::create_directories(Path(folder));
  const std::string pos = folder + "/" + name + ".pos";
  ASSERT_GT(pos.size(), 300u);
  WriteFile(Path(pos), kPos);
  WriteFile(Path(folder + "/" + name + ".txt"), kStamps);
  const Result result = Run({pos, folder + "/" + name + ".txt", folder + "/" + name + ".out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path(folder + "/" + name + ".out")), kRecords);
}

TEST_F(Cli, UnreadableStampsAreWarnedAboutWithoutChangingTheStatus) {
  WriteFile(Path("a.pos"), "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 xx:15:30.000 4 5 6\n");
  std::string stamps = "\xEF\xBB\xBFtime\n\n  \n2021/03/14 08:15:30.000\n";
  for (int i = 0; i < 12; ++i) stamps += "bad " + std::to_string(i) + "\n";
  WriteFile(Path("events.txt"), stamps);
  const Result result = Run({"a.pos", "events.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  std::string expected = "Epochsieve: warning: events.txt:1: cannot read time stamp 'time'\n";
  for (int i = 0; i < 9; ++i) {
    expected += "Epochsieve: warning: events.txt:" + std::to_string(5 + i) +
                ": cannot read time stamp 'bad " + std::to_string(i) + "'\n";
  }
  expected += "Epochsieve: warning: events.txt: 3 more unreadable time stamps\n";
  expected += "Epochsieve: warning: a.pos:2: cannot read time stamp '2021/03/14 xx:15:30.000'\n";
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(ReadFile(Path("out.txt")), "2021/03/14 08:15:30.000 1 2 3\n");
}

TEST_F(Cli, HelpAndVersionAnswerOnStandardOutput) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find(kUsage), std::string::npos);
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Epochsieve ", 0), 0u);
}

}  // namespace
}  // namespace epochsieve
