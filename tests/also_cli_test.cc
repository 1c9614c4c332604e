// --also through the real executable, where a run needs code: each file of
// --also byte for byte the file that a run of its own writes in that
// format, for every format, in each mode, from a list of stamps and from a
// drone's timestamp file with and without its photos, the output file as its
// own run writes it beside them; a write that fails. The refusals, the bad
// values, the warnings that name each file and the clean-up of a failed run
// are rows of tests/cli/also.txt (tests/cli_rows_test.cc).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFormats = {"odm", "exiftool", "metashape", "pix4d",
                                           "csv", "geojson",  "kml"};

const std::vector<std::vector<std::string>> kModes = {
    {}, {"--nearest"}, {"--interpolate"}, {"--interpolate", "--tolerance", "0.6"}};

// A 1 Hz log with the accuracies, southern and western, across a date.
const std::string kLog =
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
    "sde(m)   sdu(m)\n"
    "2021/03/14 08:15:30.000  -34.603722123  -58.381592456  -12.3456   1   9   0.0030   0.0040   "
    "0.0100\n"
    "2021/03/14 08:15:31.000   47.376886789    8.541694123  408.1234   2   7   0.0300   0.0400   "
    "0.0500\n"
    "2021/03/14 08:15:32.000   35.100000000  139.100000000   45.1000   1   8   0.0030   0.0040   "
    "0.0100\n"
    "2021/03/14 08:15:33.000   35.200000000  139.200000000   46.1000   1   8   0.0030   0.0040   "
    "0.0100\n";

// Stamps on and between the epochs: a name with a space (which odm leaves
// out), one without a label (which the formats that name every photo leave
// out), one that starts like a formula, one a control character leaves out
// of every file, and one that matches nothing.
const std::string kStamps =
    "2021/03/14 08:15:30.000 DSC 0001.JPG\n"
    "2021/03/14 08:15:30.550 a,b \"Z\xc3\xbcrich\" & 1.jpg\n"
    "2021/03/14 08:15:31.000\n"
    "2021/03/14 08:15:31.500 =1+1.jpg\n"
    "2021/03/14 08:15:32.000 IMG\x01.JPG\n"
    "2021/03/14 08:15:32.700 IMG_0006.JPG\n"
    "2021/03/14 09:00:00.000 far.jpg\n";

// A line of a drone's timestamp file, the camera 10 cm north of the
// antenna.
std::string Mrk(const std::string& index, const std::string& seconds) {
  return index + "\t" + seconds + "\t[2149]\t100,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t" +
         "0.01, 0.01, 0.02\t50,Q\n";
}

// GPS week 2149, 29730 s is 2021/03/14 08:15:30.
const std::string kMrk = Mrk("1", "29730.020000") + Mrk("2", "29731.400000") +
                         Mrk("3", "29732.030000") + Mrk("4", "29732.600000");

class AlsoCli : public Cli {
 protected:
  // Runs `options` on the inputs, the output file `output`; fails the test
  // unless the run succeeds.
  void RunTo(const std::vector<std::string>& options, const std::string& output) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"a.pos", "t.txt", output});
    const Result result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // Every format of --also beside the output file in `main` (records or a
  // format), with `options`, then each file alone in a run of its own:
  // each file of --also, and the output file, holds what its own run wrote.
  void ExpectAsOwnRuns(const std::string& main, const std::vector<std::string>& options) {
    const std::string what = main + " " + ::testing::PrintToString(options);
    std::vector<std::string> together = options;
    together.insert(together.end(), {"--format", main});
    for (const std::string& format : kFormats)
      together.push_back("--also=" + format + "=also." + format);
    RunTo(together, "together");
    std::vector<std::string> alone = options;
    alone.insert(alone.end(), {"--format", main});
    RunTo(alone, "alone");
    EXPECT_EQ(ReadFile(Path("together")), ReadFile(Path("alone"))) << what;
    bool is_any_row = false;
    for (const std::string& format : kFormats) {
      std::vector<std::string> own = options;
      own.insert(own.end(), {"--format", format});
      RunTo(own, "own." + format);
      const std::string written = ReadFile(Path("own." + format));
      EXPECT_EQ(ReadFile(Path("also." + format)), written) << format << " beside " << what;
      is_any_row = is_any_row || std::count(written.begin(), written.end(), '\n') > 3;
    }
    EXPECT_TRUE(is_any_row) << what;
  }
};

TEST_F(AlsoCli, EachFileIsItsFormatsOwnRunFromStamps) {
  WriteInputs(kLog, kStamps);
  for (const std::vector<std::string>& mode : kModes) {
    ExpectAsOwnRuns("records", mode);
    ExpectAsOwnRuns("kml", mode);
    std::vector<std::string> labelled = mode;
    labelled.insert(labelled.end(), {"--label", "--values", "1-2,6-8"});
    ExpectAsOwnRuns("records", labelled);
    ExpectAsOwnRuns("odm", labelled);
  }
}

TEST_F(AlsoCli, EachFileIsItsFormatsOwnRunFromADronesFileWithPhotosAndWithout) {
  WriteInputs(kLog, kMrk);
  fs::create_directories(Path("p"));
  for (const std::string name : {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG", "DJI_0004.JPG"})
    WriteFile(Path("p") / name, "");
  for (const std::vector<std::string>& mode : kModes) {
    std::vector<std::string> photos = mode;
    photos.insert(photos.end(), {"--photos", "p"});
    ExpectAsOwnRuns("records", photos);
    ExpectAsOwnRuns("exiftool", photos);
    // Named by their indices, the formats that name every photo leave out
    // every event.
    ExpectAsOwnRuns("records", mode);
    ExpectAsOwnRuns("geojson", mode);
    std::vector<std::string> antenna = photos;
    antenna.push_back("--no-lever-arm");
    ExpectAsOwnRuns("metashape", antenna);
  }
}

TEST_F(AlsoCli, AFileOnStandardOutputIsItsFormatsOwnRun) {
  WriteInputs(kLog, kStamps);
  const Result together =
      Run({"--interpolate", "--also", "kml=-", "--also", "csv=c.csv", "a.pos", "t.txt", "out"});
  ASSERT_EQ(together.status, 0) << together.err;
  const Result own = Run({"--interpolate", "--format", "kml", "a.pos", "t.txt", "-"});
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out, "");
  EXPECT_EQ(together.out, own.out);
}

TEST_F(AlsoCli, EachRowIsInItsFileAsSoonAsItIsMade) {
  WriteFile(Path("t.txt"), "2021/03/14 08:15:30.000\n2021/03/14 08:15:32.000\n");
  // The writer sends the second line only once the first row is in every
  // file, or gives up after 30 s; rows held back until the end would only
  // come after that.
  Invocation how;
  how.wrapper = {"sh", "-c",
                 "{ echo '2021/03/14 08:15:30.000 1 2 3'; i=0; "
                 "while [ $i -lt 300 ] && ! { grep -q 30.000 out.txt && grep -q 30.000 k.kml && "
                 "grep -q 30.000 c.csv; } 2>/dev/null; do sleep 0.1; i=$((i+1)); done; "
                 "grep -q 30.000 out.txt && grep -q 30.000 k.kml && grep -q 30.000 c.csv && "
                 "echo seen >seen.txt; echo '2021/03/14 08:15:32.000 4 5 6'; } | \"$@\"",
                 "sh"};
  const Result result =
      Run({"--also", "kml=k.kml", "--also", "csv=c.csv", "-", "t.txt", "out.txt"}, how);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(Path("seen.txt"))) << "a first row came only after the pipe ended";
  EXPECT_EQ(ReadFile(Path("c.csv")),
            "name,time(GPST),value1,value2,value3\n"
            "2021/03/14 08:15:30.000,2021/03/14 08:15:30.000,1,2,3\n"
            "2021/03/14 08:15:32.000,2021/03/14 08:15:32.000,4,5,6\n");
}

TEST_F(AlsoCli, AWriteThatFailsEndsTheRunAndRemovesTheNewFiles) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string& format : kFormats) {
    WriteInputs(kLog, kStamps);
    const Result result = Run({"--also", "geojson=new.geojson", "--also", format + "=/dev/full",
                               "--unmatched", "missed.txt", "a.pos", "t.txt", "out.txt"});
    EXPECT_EQ(result.status, 2) << format;
    // odm's first line, csv's header and the others' openings fill it.
    EXPECT_EQ(result.err,
              "Epochsieve: cannot write " + format + " file '/dev/full': No space left on device\n")
        << format;
    for (const std::string name : {"new.geojson", "missed.txt", "out.txt"})
      EXPECT_FALSE(fs::exists(Path(name))) << name << " beside " << format;
  }
}

}  // namespace
}  // namespace epochsieve
