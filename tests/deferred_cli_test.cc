// The deferred modes (--nearest, --interpolate) through the real executable,
// where a run needs code: a log of a few megabytes, read with workers, whose
// records are written as soon as no line to come can change them, and whose
// run stops at the first record that cannot be written.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

// A 10 Hz log from 2021/03/14 08:00:00 of about 2.5 MB, one epoch five
// hours later, then three lines whose stamps cannot be read.
std::string LogWithUnreadableEnd() {
  std::string pos = "% header\n";
  char line[96];
  for (int i = 0; pos.size() < 2'500'000; ++i) {
    std::snprintf(line, sizeof line, "2021/03/14 %02d:%02d:%02d.%d00 35.%d 139.1 45.1 1 10\n",
                  8 + i / 36000, i / 600 % 60, i / 10 % 60, i % 10, i);
    pos += line;
  }
  pos += "2021/03/14 13:00:00.000 35.9 139.1 45.1 1 10\n";
  for (int k = 0; k < 3; ++k)
    pos += "2021/03/14 08:15:xx.000 bad\n";
  return pos;
}

using DeferredCli = Cli;

// The records of stamps early in the log are written, and the write fails,
// before the matcher reaches the lines at the end of the file: their
// warnings, which come after the failed record, are not written. One pass
// writes the deferred records only after the last line, and so after those
// warnings.
TEST_F(DeferredCli, AWriteThatFailsStopsTheRunBeforeTheWarningsOfTheLinesAfterIt) {
  WriteFile(Path("a.pos"), LogWithUnreadableEnd());
  WriteFile(Path("t.txt"),
            "2021/03/14 08:00:30.040\n2021/03/14 08:10:00.030\n2021/03/14 13:00:00.020\n");
  const std::string failed =
      "Epochsieve: cannot write output file '/dev/full': No space left on device\n";
  std::string warnings;
  for (int line = 51250; line <= 51252; ++line) {
    warnings += "Epochsieve: warning: a.pos:" + std::to_string(line) +
                ": cannot read time stamp '2021/03/14 08:15:xx.000'\n";
  }
  for (const char* mode : {"--nearest", "--interpolate"}) {
    SCOPED_TRACE(mode);
    const Result aside = Run({mode, "--threads", "2", "a.pos", "t.txt", "/dev/full"});
    EXPECT_EQ(aside.status, 2);
    EXPECT_EQ(aside.err, failed);
    EXPECT_EQ(aside.out, "");
    const Result one_pass = Run({mode, "--threads", "1", "a.pos", "t.txt", "/dev/full"});
    EXPECT_EQ(one_pass.status, 2);
    EXPECT_EQ(one_pass.err, warnings + failed);
  }
}

}  // namespace
}  // namespace epochsieve
