// Input files whose bytes are not the text lines they seem, where the input
// is too long to be written out: a pos file of epochs parted by CR alone over
// several blocks, and NUL bytes in a log of more than a block of the
// workers. The other runs of this kind (compressed files, line ends of CR
// alone, NUL lines, RINEX records cut short) are rows of tests/cli/bytes.txt.
// Each run is checked whole: the status, every output's bytes and the
// messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

class InputBytes : public Cli {};

// The warning of a file with a CR that no LF follows.
std::string LoneCr(const std::string& path, const std::string& converted) {
  return "Epochsieve: warning: " + path +
         ": a CR not followed by LF ends no line: lines parted by CR alone are read as one; tr "
         "'\\r' '\\n' <" +
         path + " >" + converted + " converts it\n";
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

}  // namespace
}  // namespace epochsieve
