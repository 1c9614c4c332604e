// What a run's outcome says of its files, where a run needs code: an output
// that fails under a limit on the size of files, and a photo list named by
// a hard link or by its full path. The other runs of this kind (events left
// out of a format's file, the outputs of a failed run, swapped paths, photo
// lists) are rows of tests/cli/outcomes.txt. The real executable runs on
// files in a temporary folder (see cli_helpers.h); the exit status, every
// output's bytes and every message are checked.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kLog =
    "%  GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n";

class RunOutcome : public Cli {
 protected:
  bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(Path(name))); }
};

// The unmatched file fails to be written under a limit on the size of
// files: the output file, new and complete, goes with it.
TEST_F(RunOutcome, AFailedWriteRemovesTheOtherNewOutputToo) {
  std::string stamps;
  for (int i = 0; i < 1000; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 09:%02d:%02d.000\n", i / 60, i % 60);
    stamps += stamp;
  }
  WriteInputs(kLog, stamps);
  Invocation limited;
  limited.wrapper = {"bash", "-c", "ulimit -f 10 && exec \"$0\" \"$@\""};
  const Result result =
      Run({"--unmatched", "u.txt", "--summary", "a.pos", "t.txt", "out.txt"}, limited);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Epochsieve: cannot write unmatched file 'u.txt': File too large\n");
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_FALSE(Exists("u.txt"));
}

// --photos naming an input by a hard link or by its full path is refused.
TEST_F(RunOutcome, APhotoListIsNoInputUnderAHardLinkOrItsFullPath) {
  const std::string mrk =
      "1\t29730.000000\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, "
      "0.02\t50,Q\n"
      "2\t29731.000000\t[2149]\t0,N\t0,E\t0,V\t35.2,Lat\t139.2,Lon\t45.2,Ellh\t0.01, 0.01, "
      "0.02\t50,Q\n";
  WriteInputs(kLog, mrk);
  fs::create_directory(Path("sub"));
  fs::create_hard_link(Path("a.pos"), Path("sub/hard.pos"));
  struct Case {
    std::string list;
    std::string reason;
  };
  const Case cases[] = {
      {Path("t.txt").string(), "it is the timestamp file"},
      {"sub/hard.pos", "it is the pos file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Result result =
        Run({"--photos", c.list, "--format", "exiftool", "a.pos", "t.txt", "o.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "Epochsieve: cannot open photo list '" + c.list + "': " + c.reason + "\n");
    EXPECT_FALSE(Exists("o.csv"));
  }
}

}  // namespace
}  // namespace epochsieve
