// Runs the real executable on files in a temporary folder and checks its exit
// status and the bytes it writes (see cli_helpers.h for how it is started).
// Inputs and outputs that the tool cannot use, and the warnings for
// unreadable stamps, are rows of the table in bad_input_test.cc; bad options
// and option values are rows of the parser's table in run_test.cc.
// Under EPOCHSIEVE_TEXT_MODE=windows a Ctrl-Z also ends the reading of an
// input. EPOCHSIEVE_HOLD_FILE names the Windows helper that holds a file open
// while the tool runs; without it the tests of file sharing are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kUsage = "Epochsieve [pos file] [timestamp file] [output file]";

TEST_F(Cli, FewerThanThreeArgumentsPrintTheUsageLine) {
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {"a.pos"}, {"a.pos", "t.txt"}}) {
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(Cli, WritesTheMatchingRecordsSilently) {
  WriteInputs();
  const Result result = Run({"a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
}

TEST_F(Cli, ArgumentsAfterTheOutputFileAreIgnoredWithAWarning) {
  WriteInputs();
  const Result result = Run({"a.pos", "t.txt", "out.txt", "ignored", "also ignored"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            Text("Epochsieve: warning: argument 'ignored' after the output file is ignored\n"
                 "Epochsieve: warning: argument 'also ignored' after the output file is "
                 "ignored\n"));
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
}

TEST_F(Cli, ResultsDoNotDependOnTheTimeZone) {
  // The clocks went forward at 02:00 in New York on this day.
  WriteFile(Path("a.pos"),
            "2021/03/14 01:30:00.000 1 2 3\n"
            "2021/03/14 03:30:00.000 4 5 6\n"
            "2021/11/07 01:30:00.050 7 8 9\n");
  WriteFile(Path("t.txt"), "2021/03/14 03:30:00.050\n2021/11/07 01:30:00.000\n");
  for (const char* zone : {"TZ=UTC", "TZ=America/New_York", "TZ=Australia/Lord_Howe"}) {
    Invocation how;
    how.environment = zone;
    const Result result = Run({"a.pos", "t.txt", "out.txt"}, how);
    EXPECT_EQ(result.status, 0) << zone;
    EXPECT_EQ(ReadFile(Path("out.txt")),
              Text("2021/03/14 03:30:00.000 4 5 6\n2021/11/07 01:30:00.050 7 8 9\n"))
        << zone;
  }
}

TEST_F(Cli, TheTimestampFileMayBeTheOutput) {
  WriteInputs();
  const Result result = Run({"a.pos", "t.txt", "t.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("t.txt")), Text(kRecords));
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
  EXPECT_EQ(ReadFile(Path(folder + "/" + name + ".out")), Text(kRecords));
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

TEST_F(Cli, HelpAndVersionAreAnsweredWhereverTheyStandBeforeTheDoubleDash) {
  WriteFile(Path("a.pos"), kPos);
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"--help", "a.pos", "t.txt", "out.txt"}}) {
    const Result help = Run(arguments);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part :
         {"[pos file] [timestamp file] [output file]", "Epochsieve --help | --version",
          "Pos file:", "Timestamp file:", "Output file:", "Exit status:", " - "}) {
      EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // Every line of the help ends in the platform's line end.
    EXPECT_EQ(help.out, Text(Lf(help.out)));
    EXPECT_TRUE(help.out.ends_with(Text("\n")));
  }
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--version"}, {"--version", "a.pos", "t.txt", "out.txt"}}) {
    const Result version = Run(arguments);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, Text("Epochsieve " EPOCHSIEVE_VERSION "\n"));
    EXPECT_EQ(version.err, "");
  }
  EXPECT_FALSE(fs::exists(Path("out.txt")));

  // Options count anywhere before "--", as -h does; after it they are names.
  const Result later = Run({"a.pos", "-h", "out.txt"});
  EXPECT_EQ(later.status, 0);
  EXPECT_TRUE(later.out.starts_with("Epochsieve: ")) << later.out;
  const Result version = Run({"a.pos", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, Text("Epochsieve " EPOCHSIEVE_VERSION "\n"));
  // Beside a bad option they are not answered (see
  // AUsageErrorGivesItsMessageAndTheUsageLineAndTouchesNoFile).
  const Result name = Run({"a.pos", "--", "--help", "out.txt"});
  EXPECT_EQ(name.status, 2);
  EXPECT_EQ(name.err,
            Text("Epochsieve: cannot open timestamp file '--help': No such file or directory\n"));
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(Cli, CrLfAndLfInputsReadTheSame) {
  struct Case {
    std::string pos;
    std::string stamps;
  };
  std::string mixed_pos;
  bool is_crlf = false;
  for (std::size_t start = 0; start < kPos.size();) {
    const std::size_t end = kPos.find('\n', start) + 1;
    const std::string line = kPos.substr(start, end - start);
    mixed_pos += is_crlf ? CrLf(line) : line;
    is_crlf = !is_crlf;
    start = end;
  }
  const Case cases[] = {{CrLf(kPos), kStamps},
                        {kPos, CrLf(kStamps)},
                        {CrLf(kPos), CrLf(kStamps)},
                        {mixed_pos, kStamps}};
  for (const auto& c : cases) {
    WriteFile(Path("a.pos"), c.pos);
    WriteFile(Path("t.txt"), c.stamps);
    const Result result = Run({"a.pos", "t.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords)) << c.pos << c.stamps;
  }
}

TEST_F(Cli, ACtrlZEndsAnInputInWindowsTextModeOnly) {
  // Each Ctrl-Z stands where it changes nothing for a reader that takes it as
  // a character: past a stamp's 23 characters, or after a record's values.
  const std::string pos =
      "% header\n"
      "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10\x1a\n"
      "2021/03/14 08:15:32.000 35.4 139.4 45.4 1 10\n";
  const std::string stamps = "2021/03/14 08:15:30.000\x1a\n2021/03/14 08:15:32.000\n";
  WriteInputs();
  WriteFile(Path("z.pos"), pos);
  WriteFile(Path("z.txt"), stamps);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case cases[] = {
      {{"z.pos", "t.txt", "out.txt"}, ""},
      {{"a.pos", "z.txt", "out.txt"}, ""},
      {{"-", "t.txt", "out.txt"}, "z.pos"},
  };
  const std::string expected =
      IsWindowsTextMode() ? Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n") : kRecords;
  for (const auto& c : cases) {
    Invocation how;
    how.input = c.input;
    const Result result = Run(c.arguments, how);
    EXPECT_EQ(result.status, 0) << c.arguments[0] << c.arguments[1];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), expected) << c.arguments[0] << c.arguments[1];
  }
  // A Ctrl-Z that ends the reading ends the last line too; elsewhere it is
  // the last line's last character.
  WriteFile(Path("end.pos"), kPos.substr(0, kPos.size() - 1) + "\x1a");
  const Result end = Run({"end.pos", "t.txt", "out.txt"});
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.err, IsWindowsTextMode()
                         ? ""
                         : Text("Epochsieve: warning: end.pos: the last line has no line end\n"));
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
}

TEST_F(Cli, ADashIsStandardInputAsThePosFileAndStandardOutputAsTheOutput) {
  WriteFile(Path("a.pos"), kPos);
  WriteFile(Path("crlf.pos"), CrLf(kPos));
  WriteFile(Path("t.txt"), kStamps);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    bool is_piped;
    bool is_output_standard;
  };
  const Case cases[] = {
      {{"-", "t.txt", "out.txt"}, "a.pos", false, false},
      {{"-", "t.txt", "out.txt"}, "crlf.pos", true, false},
      {{"a.pos", "t.txt", "-"}, "", false, true},
      {{"a.pos", "t.txt", "-"}, "", true, true},
      {{"-", "t.txt", "-"}, "crlf.pos", false, true},
      {{"-", "t.txt", "-"}, "a.pos", true, true},
  };
  for (const auto& c : cases) {
    fs::remove(Path("out.txt"));
    Invocation how;
    how.input = c.input;
    how.is_piped = c.is_piped;
    const Result result = Run(c.arguments, how);
    const std::string name =
        c.arguments[0] + " " + c.arguments[2] + " < " + c.input + (c.is_piped ? " piped" : "");
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    if (c.is_output_standard) {
      EXPECT_EQ(result.out, Text(kRecords)) << name;
      EXPECT_FALSE(fs::exists(Path("out.txt"))) << name;
    } else {
      EXPECT_EQ(result.out, "") << name;
      EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords)) << name;
    }
    EXPECT_FALSE(fs::exists(Path("-"))) << name;
  }
}

TEST_F(Cli, StandardInputRedirectedFromThePosFileIsNeverTheOutput) {
  WriteInputs();
  Invocation how;
  how.input = "a.pos";
  const Result output = Run({"-", "t.txt", "a.pos"}, how);
  EXPECT_EQ(output.status, 2);
  EXPECT_EQ(output.err, Text("Epochsieve: cannot open output file 'a.pos': it is the pos file\n"));
  const Result unmatched = Run({"--unmatched", "a.pos", "-", "t.txt", "out.txt"}, how);
  EXPECT_EQ(unmatched.status, 2);
  EXPECT_EQ(unmatched.err,
            Text("Epochsieve: cannot open unmatched file 'a.pos': it is the pos file\n"));
  EXPECT_EQ(ReadFile(Path("a.pos")), kPos);
  // Another file is still fine as the output.
  const Result fine = Run({"-", "t.txt", "out.txt"}, how);
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
}

TEST_F(Cli, OnlyADashAloneNamesAStandardStream) {
  WriteInputs();
  WriteFile(Path("none.txt"), "2000/01/01 00:00:00.000\n");
  // The timestamp file "-" is standard input, and "./-" a file of that name.
  WriteFile(Path("-"), kStamps);
  Invocation how;
  how.input = "none.txt";
  Result result = Run({"a.pos", "-", "out.txt"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  result = Run({"a.pos", "./-", "out.txt"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));

  WriteFile(Path("-"), kPos);
  result = Run({"./-", "t.txt", "out.txt"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
  result = Run({"./-", "t.txt", "./-"}, how);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, Text("Epochsieve: cannot open output file './-': it is the pos file\n"));

  // Standard input and output are never taken for the file named "-".
  how.input = "a.pos";
  result = Run({"-", "t.txt", "-"}, how);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, Text(kRecords));
  EXPECT_EQ(ReadFile(Path("-")), kPos);
}

TEST_F(Cli, NonAsciiNamesWork) {
  fs::create_directories(Path("Überflug"));
  fs::create_directories(Path("飛行"));
  WriteFile(Path("飛行/位置.pos"), kPos);
  WriteFile(Path("Überflug/Ereignisse.txt"), kStamps + "Zeitpunkt ü\n");
  const std::string warning =
      "Epochsieve: warning: Überflug/Ereignisse.txt:3: cannot read time stamp 'Zeitpunkt ü'\n";
  const Result result = Run({"飛行/位置.pos", "Überflug/Ereignisse.txt", "Überflug/結果.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Text(warning));
  EXPECT_EQ(ReadFile(Path("Überflug/結果.txt")), Text(kRecords));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("Überflug"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ereignisse.txt", "結果.txt"}));

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"飛行/無い.pos", "Überflug/Ereignisse.txt", "out.txt"},
       "Epochsieve: cannot open pos file '飛行/無い.pos': No such file or directory\n"},
      {{"飛行/位置.pos", "Überflug/Ereignisse.txt", "Ärger/out.txt"},
       warning +
           "Epochsieve: cannot open output file 'Ärger/out.txt': No such file or directory\n"},
      {{"飛行/位置.pos", "Überflug/Ereignisse.txt", "飛行/位置.pos"},
       warning + "Epochsieve: cannot open output file '飛行/位置.pos': it is the pos file\n"},
  };
  for (const auto& c : cases) {
    const Result failed = Run(c.arguments);
    EXPECT_EQ(failed.status, 2) << c.message;
    EXPECT_EQ(failed.err, Text(c.message));
  }
  EXPECT_EQ(ReadFile(Path("飛行/位置.pos")), kPos);
}

TEST_F(Cli, FilesThatAnotherProgramHoldsOpenAreStillOpened) {
  const std::string hold_file = Environment("EPOCHSIEVE_HOLD_FILE");
  if (hold_file.empty()) {
    GTEST_SKIP() << "sharing a file is a Windows matter; EPOCHSIEVE_HOLD_FILE is not set";
  }
  // How a program holds the file: writing to it and letting others read it,
  // as a logger does, or reading it and letting others read and write it, as
  // a viewer does.
  struct Case {
    std::string mode;
    std::string file;
  };
  const Case cases[] = {{"writing", "a.pos"}, {"writing", "t.txt"}, {"reading", "out.txt"}};
  for (const auto& c : cases) {
    WriteInputs();
    WriteFile(Path("out.txt"), "old\n");
    Invocation how;
    how.wrapper = {hold_file, c.mode, c.file};
    const Result result = Run({"a.pos", "t.txt", "out.txt"}, how);
    EXPECT_EQ(result.status, 0) << c.mode << " " << c.file;
    EXPECT_EQ(result.err, "") << c.mode << " " << c.file;
    EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords)) << c.mode << " " << c.file;
  }

  // A program that lets no one else open the file does keep it closed.
  Invocation how;
  how.wrapper = {hold_file, "alone", "a.pos"};
  const Result result = Run({"a.pos", "t.txt", "out.txt"}, how);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, Text("Epochsieve: cannot open pos file 'a.pos': Permission denied\n"));
  EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords));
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
            Text(kRecords.substr(0, 40) + "2021/03/14 08:15:30.100 35.2 139.2 45.2\n" +
                 kRecords.substr(40)));

  const Result wide = Run({"--tolerance=2.5", "a.pos", "t.txt", "wide.txt"});
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(ReadFile(Path("wide.txt")), Text("2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
                                             "2021/03/14 08:15:30.100 35.2 139.2 45.2\n"
                                             "2021/03/14 08:15:30.200 35.3 139.3 45.3\n"
                                             "2021/03/14 08:15:32.000 35.4 139.4 45.4\n"));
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
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.000 a 1 1\n"
                                            "2021/03/14 08:15:30.080 c 3 3\n"
                                            "2021/03/14 08:15:30.080 c 3 3\n"
                                            "2021/03/14 08:15:31.000 d 4 4\n"));
  const Result first = Run({"a.pos", "t.txt", "first.txt"});
  EXPECT_EQ(ReadFile(Path("first.txt")), Text("2021/03/14 08:15:30.000 a 1 1\n"
                                              "2021/03/14 08:15:30.040 b 2 2\n"
                                              "2021/03/14 08:15:30.080 c 3 3\n"
                                              "2021/03/14 08:15:31.000 d 4 4\n"));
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
    EXPECT_EQ(ReadFile(Path("out.txt")), Text(kRecords)) << mode;
    EXPECT_EQ(ReadFile(Path("missed.txt")),
              Text("2021/03/14 08:15:40.000\ntime\n2021/03/14 08:15:31.000\n"))
        << mode;
  }
}

TEST_F(Cli, SummaryCountsTheRun) {
  WriteFile(Path("a.pos"), kPos + "2021/03/14 08:xx:30.000 1 2 3\n");
  WriteFile(Path("t.txt"), kStamps + "\ntime\n2021/03/14 08:15:40.000\n");
  const Result result = Run({"--summary", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            Text("Epochsieve: warning: t.txt:4: cannot read time stamp 'time'\n"
                 "Epochsieve: warning: a.pos:6: cannot read time stamp '2021/03/14 08:xx:30.000'\n"
                 "Epochsieve: 6 pos lines, 4 stamps listed, 2 records written, 2 stamps "
                 "unmatched, 2 unreadable stamps\n"));
}

// The names and bytes of the files in a folder, the runs' own .stdout and
// .stderr aside.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (name == ".stdout" || name == ".stderr") continue;
    files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
  }
  return files;
}

// A usage error is reported the same way wherever it stands and whatever it
// is: its message and the usage line on standard error, status 1, and no file
// created, emptied or changed. Which arguments are usage errors, and their
// messages, is the parser's table in run_test.cc.
TEST_F(Cli, AUsageErrorGivesItsMessageAndTheUsageLineAndTouchesNoFile) {
  WriteInputs();
  WriteFile(Path("out.txt"), kPrecious);
  const auto files = FilesIn(dir_);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--tolerance", "0", "--unmatched", "m.txt", "a.pos", "t.txt", "out.txt"},
       "bad value '0' for option '--tolerance': seconds, more than 0 and at most 86400"},
      {{"a.pos", "t.txt", "new.txt", "--values", "0"},
       "bad value '0' for option '--values': positions from 1 to 1000 such as 1-3,7-9 or 4-"},
      // A request beside a bad option is not answered.
      {{"--version", "--bogus"}, "unknown option '--bogus'"},
      {{"--help", "a.pos", "--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, Text("Epochsieve: " + c.message + "\n" + kUsage + "\n"));
    EXPECT_EQ(FilesIn(dir_), files) << c.message;
  }
}

TEST_F(Cli, TheUnmatchedFileIsNeverThePosFileNorTheOutput) {
  WriteInputs();
  const Result on_pos = Run({"--unmatched", "./a.pos", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(on_pos.status, 2);
  EXPECT_EQ(on_pos.err,
            Text("Epochsieve: cannot open unmatched file './a.pos': it is the pos file\n"));
  EXPECT_EQ(ReadFile(Path("a.pos")), kPos);
  const Result on_output = Run({"--unmatched", "new.txt", "a.pos", "t.txt", "new.txt"});
  EXPECT_EQ(on_output.status, 2);
  EXPECT_EQ(on_output.err,
            Text("Epochsieve: cannot open unmatched file 'new.txt': it is the output file\n"));
  const Result missing = Run({"--unmatched", "no/such/dir/m.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            Text("Epochsieve: cannot open unmatched file 'no/such/dir/m.txt': No such file or "
                 "directory\n"));
}

TEST_F(Cli, TheReadmeExampleGivesEachPhotoItsPosition) {
  const std::string examples = EPOCHSIEVE_EXAMPLES;
  const Result result =
      Run({"--offset", "17.983", "--interpolate", "--label", "--values", "1-3,6-8",
           examples + "/flight.pos", examples + "/photos.txt", "photos.pos"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(Path("photos.pos")), Text(ReadFile(examples + "/photos.expected")));
}

TEST_F(Cli, OptionsForPhotoPositions) {
  WriteFile(Path("a.pos"),
            "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10 0.01 0.02 0.03\n"
            "2021/03/14 08:15:30.100 35.2 139.2 45.2 2 9 0.04 0.05 0.06\n");
  WriteFile(Path("utc.txt"),
            "% events in UTC\n2021/03/14 08:15:12.020 DSC1.JPG\n2021/03/14 08:15:12.090;DSC2.JPG\n"
            "2021/03/14 08:15:40.000 far.jpg\n");
  struct Case {
    std::vector<std::string> options;
    std::string records;
    std::string err = "";
  };
  const Case cases[] = {
      {{"--offset", "18"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1\n2021/03/14 08:15:30.100 35.2 139.2 45.2\n"},
      {{"--offset=18", "--label", "--values", "1-3,7-9"},
       "2021/03/14 08:15:30.000 35.1 139.1 45.1 0.02 0.03 DSC1.JPG\n"
       "2021/03/14 08:15:30.100 35.2 139.2 45.2 0.05 0.06 DSC2.JPG\n"},
      {{"--offset", "+18.000", "--values", "5,4", "--nearest", "--label"},
       "2021/03/14 08:15:30.000 10 1 DSC1.JPG\n2021/03/14 08:15:30.100 9 2 DSC2.JPG\n"},
      {{"--offset", "18", "--interpolate", "--values", "1-", "--label"},
       // r = 0.2 and 0.9; the integers come from the nearer epoch.
       "2021/03/14 08:15:30.020 35.1 139.1 45.1 1 10 0.02 0.03 0.04 DSC1.JPG\n"
       "2021/03/14 08:15:30.090 35.2 139.2 45.2 2 9 0.04 0.05 0.06 DSC2.JPG\n"},
      // The sign forgotten: nothing matches, and a warning shows why.
      {{"--offset", "-0.017"},
       "",
       "Epochsieve: warning: 0 of 3 events matched: events 2021/03/14 08:15:12.003 to "
       "08:15:39.983, log 2021/03/14 08:15:30.000 to 08:15:30.100; epochs 0.1 s apart, window "
       "0.1 s\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"a.pos", "utc.txt", "out.txt", "--unmatched", "missed.txt"});
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0) << c.options[0];
    EXPECT_EQ(result.err, Text(c.err)) << c.options[0];
    EXPECT_EQ(ReadFile(Path("out.txt")), Text(c.records)) << c.options[1];
  }
  // The stamps that took nothing, as they stood; the comment line is none.
  EXPECT_EQ(ReadFile(Path("missed.txt")),
            Text("2021/03/14 08:15:12.020 DSC1.JPG\n2021/03/14 08:15:12.090;DSC2.JPG\n"
                 "2021/03/14 08:15:40.000 far.jpg\n"));
}

TEST_F(Cli, SaysSoWhenARunCannotBeWhatTheUserMeant) {
  WriteInputs();
  WriteFile(Path("spaced.txt"), "  2015/12/14 17:25:02.000\n");
  WriteFile(Path("whole.txt"), "2015/12/14 17:25:20 3\n");
  WriteFile(Path("tenths.pos"), "2021/03/14 08:15:30.0 35.1 139.1 45.1\n");
  WriteFile(Path("tabs.pos"), "2021/03/14\t08:15:30.000\t35.1\n");
  // Windows takes no control characters in a file name.
  const std::string odd = IsWindowsTextMode() ? "odd.txt" : "\x1b[2Jodd.txt";
  const std::string quoted_odd = IsWindowsTextMode() ? "odd.txt" : "\\x1b[2Jodd.txt";
  WriteFile(Path(odd), "time\x1b]0;x\x07\n");
  // A right-to-left override would show the rest of the line reversed.
  WriteFile(Path("rlo.txt"),
            "txt.\xe2\x80\xae"
            "exe\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string layout = "' is not laid out as 2021/03/14 08:15:30.123; read as ";
  const std::string no_group = ": no line holds a date and time such as 2021/03/14 08:15:30.123\n";
  const Case cases[] = {
      {{"a.pos", "spaced.txt", "out.txt"},
       0,
       "Epochsieve: warning: spaced.txt:1: stamp '  2015/12/14 17:25:02.000" + layout +
           "0020/05/02 04:07:07.000\n"
           "Epochsieve: warning: 0 of 1 event matched: event 0020/05/02 04:07:07.000, log "
           "2021/03/14 08:15:30.000 to 08:15:32.000 (GPST)\n"},
      {{"a.pos", "whole.txt", "out.txt"},
       0,
       "Epochsieve: warning: whole.txt:1: stamp '2015/12/14 17:25:20 3" + layout +
           "2015/12/14 17:25:23.000\n"
           "Epochsieve: warning: 0 of 1 event matched: event 2015/12/14 17:25:23.000, log "
           "2021/03/14 08:15:30.000 to 08:15:32.000 (GPST)\n"},
      {{"tenths.pos", "t.txt", "out.txt"}, 0, "Epochsieve: warning: tenths.pos" + no_group},
      {{"tabs.pos", "t.txt", "out.txt"}, 0, "Epochsieve: warning: tabs.pos" + no_group},
      {{"a.pos", odd, "out.txt"},
       0,
       "Epochsieve: warning: " + quoted_odd + ":1: cannot read time stamp 'time\\x1b]0;x\\x07'\n" +
           "Epochsieve: warning: " + quoted_odd + ": no line holds a readable time stamp\n"},
      {{"a.pos", "rlo.txt", "out.txt"},
       0,
       "Epochsieve: warning: rlo.txt:1: cannot read time stamp 'txt.\\xe2\\x80\\xaeexe'\n"
       "Epochsieve: warning: rlo.txt: no line holds a readable time stamp\n"},
      {{"a.pos", "t.txt", "--summary"}, 1, ""},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[1];
    EXPECT_EQ(result.err, Text(c.err)) << c.arguments[1];
  }
  EXPECT_FALSE(fs::exists(Path("--summary")));
}

TEST_F(Cli, AnOptionAfterThePathsCountsAndADashReadsTheStampsFromStandardInput) {
  WriteInputs();
  WriteFile(Path("near.txt"), "2021/03/14 08:15:30.090\n");
  Invocation how;
  how.input = "near.txt";
  const Result nearest = Run({"a.pos", "-", "out.txt", "--nearest"}, how);
  EXPECT_EQ(nearest.status, 0);
  EXPECT_EQ(nearest.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), Text("2021/03/14 08:15:30.100 35.2 139.2 45.2\n"));
}

TEST_F(Cli, SeveralThreadsGiveWhatOnePassGives) {
  // About 6 MB: several blocks of a megabyte, with lines across their edges,
  // unreadable and oddly laid out stamps among them, and CR LF line ends.
  std::string pos = "% header\r\n";
  std::string stamps;
  for (int i = 0; i < 60000; ++i) {
    const int second = i / 10;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2021/03/%02d %02d:%02d:%02d.%d00", 14 + second / 86400,
                  second / 3600 % 24, second / 60 % 60, second % 60, i % 10);
    pos += std::string(stamp) + " 35." + std::to_string(i) + " 139.1 45.1 1 10 " +
           std::string(static_cast<std::size_t>(i % 7), 'x') + (i % 2 ? "\r\n" : "\n");
    if (i % 997 == 0) pos += "2021/03/14 08:15:xx.000 bad\n";
    if (i % 1999 == 0) pos += "2021/3/14  08:15:30.100 odd\n";
    if (i % 37 == 0)
      stamps += std::string(stamp).substr(0, 21) + "40 photo" + std::to_string(i) + "\n";
  }
  stamps += "unreadable\n";
  WriteFile(Path("a.pos"), pos);
  WriteFile(Path("t.txt"), stamps);
  for (const std::vector<std::string>& mode :
       std::vector<std::vector<std::string>>{{}, {"--nearest"}, {"--interpolate", "--label"}}) {
    std::vector<std::string> options = mode;
    options.insert(options.end(), {"--tolerance", "0.08", "--summary"});
    const auto run = [&](const std::string& threads, const std::string& name) {
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.end(), {"--threads", threads, "--unmatched", name + ".missed",
                                         "a.pos", "t.txt", name + ".out"});
      return Run(arguments);
    };
    const Result one = run("1", "one");
    const Result four = run("4", "four");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(four.status, 0);
    EXPECT_EQ(four.err, one.err);
    EXPECT_NE(one.err.find("more time stamps that are unreadable or not laid out"),
              std::string::npos);
    EXPECT_NE(ReadFile(Path("one.out")), "") << mode.size();
    EXPECT_TRUE(ReadFile(Path("four.out")) == ReadFile(Path("one.out"))) << mode.size();
    EXPECT_TRUE(ReadFile(Path("four.missed")) == ReadFile(Path("one.missed")));
  }
}

// A shell pipeline around the tool, which the script runs as "$@". The
// runner (wine) cannot start a shell, so these run on a POSIX build only.
Invocation Shell(const std::string& script) {
  Invocation how;
  how.wrapper = {"sh", "-c", script, "sh"};
  return how;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EPOCHSIEVE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define EPOCHSIEVE_SANITIZED 1
#endif

TEST_F(Cli, ALivePipeIsFilteredAsItsLinesArrive) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "needs a POSIX shell around the tool";
  WriteFile(Path("t.txt"), kStamps);
  // The writer sends the second line only once the first record is in the
  // output file, or gives up after 30 s; a tool that waits for more input
  // before it filters would only ever write after that.
  const Result result =
      Run({"-", "t.txt", "out.txt"},
          Shell("{ echo '2021/03/14 08:15:30.000 1 2 3'; i=0; "
                "while [ $i -lt 300 ] && ! grep -q 30.000 out.txt 2>/dev/null; do "
                "sleep 0.1; i=$((i+1)); done; "
                "grep -q 30.000 out.txt && echo seen >seen.txt; "
                "echo '2021/03/14 08:15:32.000 4 5 6'; } | \"$@\""));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::exists(Path("seen.txt"))) << "the first record came only after the pipe ended";
  EXPECT_EQ(ReadFile(Path("out.txt")),
            "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:32.000 4 5 6\n");
}

TEST_F(Cli, MemoryStaysBoundedByTheLinesThatMatter) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "needs a POSIX shell around the tool";
#ifdef EPOCHSIEVE_SANITIZED
  GTEST_SKIP() << "a memory limit and AddressSanitizer do not mix";
#endif
  WriteFile(Path("t.txt"), kStamps);
  // 600 MB of NULs in one line, under a limit of about 300 MB: nothing after
  // the first NUL of a line is kept.
  const Result nuls = Run({"-", "t.txt", "out.txt"},
                          Shell("head -c 600000000 /dev/zero | (ulimit -v 300000; exec \"$@\")"));
  EXPECT_EQ(nuls.status, 0);
  EXPECT_EQ(nuls.err,
            "Epochsieve: warning: -:1: the line holds a NUL byte: nothing from it on is read\n"
            "Epochsieve: warning: -: the last line has no line end\n"
            "Epochsieve: warning: -: no line holds a date and time such as 2021/03/14 "
            "08:15:30.123\n");
  // A line that truly does not fit gives one message, not an abort.
  const Result long_line =
      Run({"-", "t.txt", "out.txt"},
          Shell("head -c 300000000 /dev/zero | tr '\\0' a | (ulimit -v 200000; exec \"$@\")"));
  EXPECT_EQ(long_line.status, 2);
  EXPECT_EQ(long_line.err,
            "Epochsieve: cannot read pos file '-': Cannot allocate memory; output file 'out.txt' "
            "is incomplete\n");
}

// A line of 100 MB in a regular file, under a limit that one pass runs in:
// the block where the line starts holds it, the workers inside it only look
// for its end, and the run fits as one pass does.
TEST_F(Cli, ALongLineInAFileFitsWithWorkersWhereOnePassFits) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "needs a POSIX shell around the tool";
#ifdef EPOCHSIEVE_SANITIZED
  GTEST_SKIP() << "a memory limit and AddressSanitizer do not mix";
#endif
  WriteFile(Path("t.txt"), kStamps);
  const std::string kLimit = "ulimit -v 500000; exec \"$@\"";
  const struct {
    const char* name;
    const char* make;
  } rows[] = {
      {"one line of 100 MB with a record",
       "{ printf '2021/03/14 08:15:30.000 1 2 3 '; head -c 100000000 /dev/zero | tr '\\0' x; "
       "printf '\\n2021/03/14 08:15:32.000 4 5 6\\n'; } >a.pos"},
      {"100 MB of lines ended by CR alone, which is one line",
       "yes '2021/03/14 08:15:30.000 1 2 3' | head -c 100000000 | tr '\\n' '\\r' >a.pos; "
       "printf '\\n2021/03/14 08:15:32.000 4 5 6\\n' >>a.pos"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(std::system(("cd " + Quote(dir_.string()) + " && " + row.make).c_str()), 0);
    const Result one =
        Run({"--threads", "1", "--summary", "a.pos", "t.txt", "one.out"}, Shell(kLimit));
    const Result four =
        Run({"--threads", "4", "--summary", "a.pos", "t.txt", "four.out"}, Shell(kLimit));
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(four.err, one.err);
    EXPECT_NE(ReadFile(Path("one.out")), "");
    EXPECT_TRUE(ReadFile(Path("four.out")) == ReadFile(Path("one.out")));
    fs::remove(Path("a.pos"));
  }
}

// A system that gives the run no thread, or only a few: the workers that
// start do the work, or with none the run reads the blocks itself, and the
// outputs, emptied once the inputs were read, are what one pass writes. A
// stack for each thread larger than the address space left makes the
// system refuse them, as one short of memory or processes does.
TEST_F(Cli, ARunWhoseWorkersCannotStartGivesWhatOnePassGives) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "needs a POSIX shell around the tool";
#ifdef EPOCHSIEVE_SANITIZED
  GTEST_SKIP() << "a memory limit and AddressSanitizer do not mix";
#endif
  if (std::system("sh -c 'ulimit -s 1000000 && ulimit -v 600000' 2>/dev/null") != 0) {
    GTEST_SKIP() << "the shell cannot raise the stack limit";
  }
  // About 6 MB, several blocks, a record in every 37th line, an unreadable
  // stamp now and then.
  std::string pos = "% header\n";
  std::string stamps;
  for (int i = 0; i < 100000; ++i) {
    const int second = 8 * 3600 + 15 * 60 + 30 + i / 10;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.%d00", second / 3600,
                  second / 60 % 60, second % 60, i % 10);
    pos += std::string(stamp) + " 35." + std::to_string(i) + " 139.1 45.1 1 10\n";
    if (i % 997 == 0) pos += "2021/03/14 08:15:xx.000 bad\n";
    if (i % 37 == 0) stamps += std::string(stamp) + "\n";
  }
  WriteFile(Path("a.pos"), pos);
  WriteFile(Path("t.txt"), stamps);
  const auto run = [&](const std::string& threads, const std::string& name, const Invocation& how) {
    WriteFile(Path(name + ".out"), "old\n");
    WriteFile(Path(name + ".missed"), "old\n");
    return Run({"--threads", threads, "--summary", "--unmatched", name + ".missed", "a.pos",
                "t.txt", name + ".out"},
               how);
  };
  const Result one = run("1", "one", {});
  ASSERT_EQ(one.status, 0);
  ASSERT_NE(ReadFile(Path("one.out")), "");
  const struct {
    const char* name;
    const char* limits;
  } rows[] = {
      {"no thread can start", "ulimit -s 1000000; ulimit -v 500000"},
      {"room for a thread or two", "ulimit -s 200000; ulimit -v 600000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Result eight = run("8", "eight", Shell(std::string(row.limits) + "; exec \"$@\""));
    EXPECT_EQ(eight.status, 0);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_TRUE(ReadFile(Path("eight.out")) == ReadFile(Path("one.out")));
    EXPECT_TRUE(ReadFile(Path("eight.missed")) == ReadFile(Path("one.missed")));
  }
}

}  // namespace
}  // namespace epochsieve
