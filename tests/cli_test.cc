// Runs the real executable on files in a temporary folder and checks its exit
// status and the bytes it writes (see cli_helpers.h for how it is started):
// the runs that need code, for the help's parts, a program that holds a file
// open, generated inputs, pipes and limits. The runs that are only files,
// arguments, status, bytes and messages are rows of tests/cli/stamps.txt
// (tests/cli_rows_test.cc).
// Inputs and outputs that the tool cannot use, and the warnings for
// unreadable stamps, are rows of the table in bad_input_test.cc; bad options
// and option values are rows of the parser's table in run_test.cc.
// Under EPOCHSIEVE_TEXT_MODE=windows a Ctrl-Z also ends the reading of an
// input. EPOCHSIEVE_HOLD_FILE names the Windows helper that holds a file open
// while the tool runs; without it the tests of file sharing are skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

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
  // After "--" and beside a bad option they are not answered: rows of
  // tests/cli/stamps.txt.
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
