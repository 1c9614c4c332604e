// Runs the real executable on files in a temporary folder and checks its exit
// status and the bytes it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kUsage = "Epochsieve [pos file] [timestamp file] [output file]";

std::string Executable() {
  if (const char* path = std::getenv("EPOCHSIEVE_EXE")) return path;
  return EPOCHSIEVE_EXE;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("epochsieve-cli-" + std::string(info->name()) + "-" +
            std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs the executable with the given arguments, from the temporary folder.
  Result Run(const std::vector<std::string>& arguments, const std::string& environment = "") {
    std::string command = "cd " + Quote(dir_.string()) + " && " + environment + " " +
                          Quote(Executable());
    for (const auto& argument : arguments) command += " " + Quote(argument);
    command += " >" + Quote(Path(".stdout").string()) + " 2>" + Quote(Path(".stderr").string());
    Result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(Path(".stdout"));
    result.err = ReadFile(Path(".stderr"));
    return result;
  }

  fs::path dir_;
};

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
  EXPECT_NE(help.out.find("[pos file] [timestamp file] [output file]"), std::string::npos);
  EXPECT_NE(help.out.find("--nearest"), std::string::npos);
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Epochsieve ", 0), 0u);
}

// Options.

TEST_F(Cli, ToleranceOfOneTenthGivesTheSameBytes) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps + "2021/03/14 08:15:30.150\n2021/03/14 08:15:32.100\n");
  const Result plain = Run({"a.pos", "t.txt", "plain.txt"});
  const Result tenth = Run({"--tolerance", "0.1", "a.pos", "t.txt", "tenth.txt"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(tenth.status, 0);
  EXPECT_EQ(ReadFile(Path("tenth.txt")), ReadFile(Path("plain.txt")));
  EXPECT_EQ(ReadFile(Path("plain.txt")),
            kRecords.substr(0, 40) + "2021/03/14 08:15:30.100 35.2 139.2 45.2\n" +
                kRecords.substr(40));

  const Result wide = Run({"--tolerance=2.5", "a.pos", "t.txt", "wide.txt"});
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(ReadFile(Path("wide.txt")),
            "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
            "2021/03/14 08:15:30.100 35.2 139.2 45.2\n"
            "2021/03/14 08:15:30.200 35.3 139.3 45.3\n"
            "2021/03/14 08:15:32.000 35.4 139.4 45.4\n");
}

TEST_F(Cli, NearestTakesTheClosestLineAndTheEarlierOnATie) {
  WriteFile(Path("a.pos"),
            "2021/03/14 08:15:30.000 a 1 1\n"
            "2021/03/14 08:15:30.040 b 2 2\n"
            "2021/03/14 08:15:30.080 c 3 3\n"
            "2021/03/14 08:15:31.000 d 4 4\n"
            "2021/03/14 08:15:31.100 e 5 5\n");
  // 30.070 is closest to c; 30.020 lies exactly between a and b, so a wins;
  // 30.075 also takes c; 31.050 ties d and e, so d wins; 35.000 takes nothing.
  WriteFile(Path("t.txt"),
            "2021/03/14 08:15:30.070\n2021/03/14 08:15:31.050\n2021/03/14 08:15:30.020\n"
            "2021/03/14 08:15:35.000\n2021/03/14 08:15:30.075\n");
  const Result result = Run({"--nearest", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")),
            "2021/03/14 08:15:30.000 a 1 1\n"
            "2021/03/14 08:15:30.080 c 3 3\n"
            "2021/03/14 08:15:30.080 c 3 3\n"
            "2021/03/14 08:15:31.000 d 4 4\n");
  const Result first = Run({"a.pos", "t.txt", "first.txt"});
  EXPECT_EQ(ReadFile(Path("first.txt")),
            "2021/03/14 08:15:30.000 a 1 1\n"
            "2021/03/14 08:15:30.040 b 2 2\n"
            "2021/03/14 08:15:30.080 c 3 3\n"
            "2021/03/14 08:15:31.000 d 4 4\n");
}

TEST_F(Cli, UnmatchedStampsGoToTheirFileInFileOrder) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"),
            "2021/03/14 08:15:40.000\r\n"
            "2021/03/14 08:15:30.000\n"
            "\n"
            "time\n"
            "2021/03/14 08:15:32.000\n"
            "2021/03/14 08:15:31.000");
  for (const char* mode : {"--summary", "--nearest"}) {
    const Result result = Run({mode, "--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
    EXPECT_EQ(result.status, 0) << mode;
    EXPECT_EQ(ReadFile(Path("out.txt")), kRecords) << mode;
    EXPECT_EQ(ReadFile(Path("missed.txt")),
              "2021/03/14 08:15:40.000\ntime\n2021/03/14 08:15:31.000\n")
        << mode;
  }
}

TEST_F(Cli, SummaryCountsTheRun) {
  WriteFile(Path("a.pos"), kPos + "2021/03/14 08:xx:30.000 1 2 3\n");
  WriteFile(Path("t.txt"), kStamps + "\ntime\n2021/03/14 08:15:40.000\n");
  const Result result = Run({"--summary", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:4: cannot read time stamp 'time'\n"
            "Epochsieve: warning: a.pos:6: cannot read time stamp '2021/03/14 08:xx:30.000'\n"
            "Epochsieve: 6 pos lines, 4 stamps listed, 2 records written, 2 stamps unmatched, "
            "2 unreadable stamps\n");
}

TEST_F(Cli, BadOptionsGiveAMessageAndTheUsageLine) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  WriteFile(Path("out.txt"), "precious\n");
  const Result result = Run({"--tolerance", "0", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Epochsieve: bad value '0' for option '--tolerance': seconds, more than 0 and at most "
            "86400\n" + kUsage + "\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), "precious\n");
}

TEST_F(Cli, TheUnmatchedFileIsNeverThePosFileNorTheOutput) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("t.txt"), kStamps);
  const Result on_pos = Run({"--unmatched", "./a.pos", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(on_pos.status, 2);
  EXPECT_EQ(on_pos.err, "Epochsieve: cannot open unmatched file './a.pos': it is the pos file\n");
  EXPECT_EQ(ReadFile(Path("a.pos")), kPos);
  const Result on_output = Run({"--unmatched", "new.txt", "a.pos", "t.txt", "new.txt"});
  EXPECT_EQ(on_output.status, 2);
  EXPECT_EQ(on_output.err,
            "Epochsieve: cannot open unmatched file 'new.txt': it is the output file\n");
  const Result missing = Run({"--unmatched", "no/such/dir/m.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "Epochsieve: cannot open unmatched file 'no/such/dir/m.txt': No such file or "
            "directory\n");
}

}  // namespace
