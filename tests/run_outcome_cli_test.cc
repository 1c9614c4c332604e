// What a run's outcome says of its files: an event left out of a format's
// file is unmatched, a failed run removes the outputs it created and names
// those it leaves incomplete, a log the formats cannot place is refused, the
// swapped paths are named before an error, and a list of photos is neither
// input nor a list of lines with tabs. The real executable runs on files in
// a temporary folder (see cli_helpers.h); the exit status, every output's
// bytes and every message are checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

const std::string kWarning = "Epochsieve: warning: ";

const std::string kLog =
    "%  GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n";

// Photos at two of the log's epochs, the list a camera gives.
const std::string kPhotoStamps =
    "2021/03/14 08:15:30.000 a.jpg\n"
    "2021/03/14 08:15:31.000 b.jpg\n";

const std::string kSwapped = kWarning +
                             "the first two paths look swapped: the timestamp file 'a.pos' holds "
                             "epochs of a solution log and the pos file 'p.txt' does not\n";
const std::string kNoCoordinates =
    kWarning +
    "p.txt: the header names no coordinates; values 1 to 3 are taken as latitude, longitude and "
    "height\n";
const std::string kNoPosition =
    "Epochsieve: cannot write positions from pos file 'p.txt': values 1 to 3 of the epoch at "
    "2021/03/14 08:15:30.000 are no latitude, longitude and height";

class RunOutcome : public Cli {
 protected:
  // The photo list as the pos file and the log as the timestamp file.
  void WriteSwapped() {
    WriteFile(Path("p.txt"), kPhotoStamps);
    WriteFile(Path("a.pos"), kLog);
  }
  bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(Path(name))); }
};

// Of three stamps, one names a photo that odm can take: the other two took a
// record each and are left out of the file, and so are in no way matched.
TEST_F(RunOutcome, AnEventLeftOutOfTheFileIsUnmatched) {
  WriteInputs(kLog,
              "2021/03/14 08:15:30.000\n"
              "2021/03/14 08:15:31.000 b.jpg\n"
              "2021/03/14 08:15:32.000 c d.jpg\n");
  const std::string left_out =
      kWarning +
      "timestamp file 't.txt': event '2021/03/14 08:15:30.000' left out of the odm file: the "
      "event has no label\n" +
      kWarning +
      "timestamp file 't.txt': event '2021/03/14 08:15:32.000 c d.jpg' left out of the odm file: "
      "the name holds white space\n";
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, {"--nearest"}, {"--interpolate"}}) {
    SCOPED_TRACE(mode.empty() ? "first match" : mode[0]);
    std::vector<std::string> arguments = mode;
    for (const char* argument : {"--format", "odm", "--min-matched", "100", "--unmatched", "u.txt",
                                 "a.pos", "t.txt", "geo.txt"})
      arguments.emplace_back(argument);
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, left_out +
                              "Epochsieve: 1 of 3 events matched, fewer than the 100% that "
                              "--min-matched asks for\n");
    EXPECT_EQ(ReadFile(Path("geo.txt")), Text("EPSG:4326\nb.jpg 139.2 35.2 45.2\n"));
    EXPECT_EQ(ReadFile(Path("u.txt")),
              Text("2021/03/14 08:15:30.000\n2021/03/14 08:15:32.000 c d.jpg\n"));
  }
  // A table's event without a label and one beyond the log, in the file
  // order of the unmatched file.
  WriteFile(Path("e.csv"),
            "time,name\n"
            "2021/03/14 08:15:30.000,\n"
            "2021/03/14 08:15:31.000,b.jpg\n"
            "2021/03/14 08:15:40.000,z.jpg\n");
  const Result table = Run({"--format", "odm", "--min-matched", "50", "--unmatched", "u.txt",
                            "a.pos", "e.csv", "geo.txt"});
  EXPECT_EQ(table.status, 3);
  EXPECT_EQ(table.err, kWarning +
                           "timestamp file 'e.csv': event '2021/03/14 08:15:30.000,' left out of "
                           "the odm file: the event has no label\n"
                           "Epochsieve: 1 of 3 events matched, fewer than the 50% that "
                           "--min-matched asks for\n");
  EXPECT_EQ(ReadFile(Path("u.txt")),
            Text("2021/03/14 08:15:30.000,\n2021/03/14 08:15:40.000,z.jpg\n"));
}

// A baseline without its reference position gives no degrees, for a format
// as for --geodetic: refused before any output is opened.
TEST_F(RunOutcome, AFormatRefusesABaselineWithoutItsReference) {
  WriteInputs(
      "% ref pos   :\n"
      "%  GPST                  e-baseline(m) n-baseline(m) u-baseline(m)   Q  ns\n"
      "2021/03/14 08:15:30.000 1.0 2.0 3.0 1 10\n"
      "2021/03/14 08:15:31.000 1.0 2.0 3.0 1 10\n",
      kPhotoStamps);
  WriteFile(Path("kept.csv"), kPrecious);
  const std::string refused =
      "Epochsieve: cannot give positions in degrees from pos file 'a.pos': its header gives no "
      "reference position for the baseline\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--format", "csv", "a.pos", "t.txt", "o.csv"},
        {"--format", "kml", "--unmatched", "u.txt", "a.pos", "t.txt", "o.csv"},
        {"--geodetic", "a.pos", "t.txt", "o.csv"}}) {
    SCOPED_TRACE(arguments[1]);
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, refused);
    EXPECT_FALSE(Exists("o.csv"));
    EXPECT_FALSE(Exists("u.txt"));
  }
  const Result kept = Run({"--format", "geojson", "a.pos", "t.txt", "kept.csv"});
  EXPECT_EQ(kept.status, 2);
  EXPECT_EQ(kept.err, refused);
  EXPECT_EQ(ReadFile(Path("kept.csv")), kPrecious);
  // The warnings of a format run name the log's coordinates.
  WriteInputs(
      "%  GPST  x-ecef(m)  y-ecef(m)  z-ecef(m)  Q  ns\n"
      "2021/03/14 08:15:30.000 -3959000.1 3352000.2 3697000.3 1 10\n"
      "2021/03/14 08:15:31.000 -3959000.1 x 3697000.3 1 10\n",
      kPhotoStamps);
  const Result ecef = Run({"--format", "csv", "a.pos", "t.txt", "o.csv"});
  EXPECT_EQ(ecef.status, 0);
  EXPECT_EQ(ecef.err, kWarning +
                          "a.pos:3: cannot read ECEF coordinates at '2021/03/14 08:15:31.000'; the "
                          "epoch is passed over\n");
}

// A run that stops once its outputs are open removes each that it created;
// one that existed keeps what was written and is named incomplete, unless
// the failure is the writing of it.
TEST_F(RunOutcome, AFailedRunRemovesTheOutputsItCreated) {
  WriteSwapped();
  const std::string csv_header = Text("name,time(GPST),value1,value2,value3\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> existing;  // outputs that hold kPrecious before the run
    std::string message;                // the error line, after the warnings
    std::string out;                    // standard output
  };
  const Case cases[] = {
      {"a new csv file", {"--format", "csv", "p.txt", "a.pos", "o.csv"}, {}, kNoPosition, ""},
      {"a new kml file and a new unmatched file",
       {"--format", "kml", "--unmatched", "u.txt", "p.txt", "a.pos", "o.csv"},
       {},
       kNoPosition,
       ""},
      {"both existed",
       {"--format", "csv", "--unmatched", "u.txt", "p.txt", "a.pos", "o.csv"},
       {"o.csv", "u.txt"},
       kNoPosition + "; output file 'o.csv' and unmatched file 'u.txt' are incomplete",
       ""},
      {"the unmatched file existed",
       {"--format", "csv", "--unmatched", "u.txt", "p.txt", "a.pos", "o.csv"},
       {"u.txt"},
       kNoPosition + "; unmatched file 'u.txt' is incomplete",
       ""},
      {"the null device", {"--format", "csv", "p.txt", "a.pos", "/dev/null"}, {}, kNoPosition, ""},
      {"standard output",
       {"--format", "csv", "--unmatched", "u.txt", "p.txt", "a.pos", "-"},
       {},
       kNoPosition + "; output file '-' is incomplete",
       csv_header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"o.csv", "u.txt"})
      fs::remove(Path(name));
    for (const std::string& name : c.existing)
      WriteFile(Path(name), kPrecious);
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, Text(kNoCoordinates + kSwapped + c.message + "\n"));
    EXPECT_EQ(result.out, c.out);
    const auto existed = [&c](const std::string& name) {
      return std::find(c.existing.begin(), c.existing.end(), name) != c.existing.end();
    };
    EXPECT_EQ(Exists("o.csv"), existed("o.csv"));
    if (existed("o.csv")) {
      EXPECT_EQ(ReadFile(Path("o.csv")), csv_header);
    }
    EXPECT_EQ(Exists("u.txt"), existed("u.txt"));
    if (existed("u.txt")) {
      EXPECT_EQ(ReadFile(Path("u.txt")), "");
    }
  }
  EXPECT_EQ(ReadFile(Path("p.txt")), kPhotoStamps);
  EXPECT_EQ(ReadFile(Path("a.pos")), kLog);

  // A dangling link: the file it created goes, the link stays.
  fs::remove(Path("o.csv"));
  fs::create_directory(Path("d"));
  fs::create_symlink("d/made.csv", Path("link.csv"));
  const Result linked = Run({"--format", "csv", "p.txt", "a.pos", "link.csv"});
  EXPECT_EQ(linked.status, 2);
  EXPECT_EQ(linked.err, Text(kNoCoordinates + kSwapped + kNoPosition + "\n"));
  EXPECT_TRUE(fs::is_symlink(Path("link.csv")));
  EXPECT_FALSE(Exists("d/made.csv"));
}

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

// The two paths the other way round: the warning that says so comes before
// the error that it explains, and a run that is not swapped gets none.
TEST_F(RunOutcome, SwappedPathsAreNamedBeforeTheError) {
  WriteSwapped();
  fs::create_directory(Path("photos"));
  WriteFile(Path("photos/a.jpg"), "");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"--photos",
       {"--photos", "photos", "p.txt", "a.pos", "o.txt"},
       kSwapped +
           "Epochsieve: cannot pair photos with timestamp file 'a.pos': it is a list of stamps; "
           "'--events table' reads it as a table of events\n"},
      {"--format",
       {"--format", "csv", "p.txt", "a.pos", "o.txt"},
       kNoCoordinates + kSwapped + kNoPosition + "\n"},
      {"--geodetic",
       {"--geodetic", "p.txt", "a.pos", "o.txt"},
       kSwapped +
           "Epochsieve: cannot give positions in degrees from pos file 'p.txt': its header names "
           "no coordinates\n"},
      {"--photos, the log from standard input",
       {"--photos", "photos", "p.txt", "-", "o.txt"},
       kWarning +
           "the first two paths look swapped: the timestamp file '-' holds epochs of a solution "
           "log and the pos file 'p.txt' does not\n"
           "Epochsieve: cannot pair photos with timestamp file '-': it is a list of stamps; "
           "'--events table' reads it as a table of events\n"},
      {"not swapped",
       {"--photos", "photos", "a.pos", "p.txt", "o.txt"},
       "Epochsieve: cannot pair photos with timestamp file 'p.txt': it is a list of stamps; "
       "'--events table' reads it as a table of events\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation how;
    how.input = "a.pos";
    const Result result = Run(c.arguments, how);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, Text(c.err));
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(Exists("o.txt"));
  }
}

// --photos naming an input under any name or link is refused; a line of a
// list that holds a tab or another control character names no photo.
TEST_F(RunOutcome, APhotoListIsNoInputAndNoLineOfTabs) {
  const std::string mrk =
      "1\t29730.000000\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, "
      "0.02\t50,Q\n"
      "2\t29731.000000\t[2149]\t0,N\t0,E\t0,V\t35.2,Lat\t139.2,Lon\t45.2,Ellh\t0.01, 0.01, "
      "0.02\t50,Q\n";
  WriteInputs(kLog, mrk);
  fs::create_directory(Path("sub"));
  fs::create_symlink("../t.txt", Path("sub/link.txt"));
  fs::create_hard_link(Path("a.pos"), Path("sub/hard.pos"));
  struct Case {
    std::string list;
    std::string reason;
  };
  const Case cases[] = {
      {"t.txt", "it is the timestamp file"},
      {"./t.txt", "it is the timestamp file"},
      {"sub/link.txt", "it is the timestamp file"},
      {Path("t.txt").string(), "it is the timestamp file"},
      {"a.pos", "it is the pos file"},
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
  // The timestamp file from standard input, named again by the list.
  Invocation from_input;
  from_input.input = "t.txt";
  const Result standard = Run({"--photos", "t.txt", "a.pos", "-", "o.csv"}, from_input);
  EXPECT_EQ(standard.status, 2);
  EXPECT_EQ(standard.err, "Epochsieve: cannot open photo list 't.txt': it is the timestamp file\n");

  // Two events, and a list of four lines of which two name no photo: the
  // pairing goes on with the other two.
  WriteFile(Path("list.txt"),
            "DJI_0001.JPG\n"
            "DJI\t0009.JPG\n"
            "DJI_0008\x1b[2J.JPG\n"
            "  DJI_0002.JPG\t\n");
  const Result listed = Run({"--photos", "list.txt", "--label", "a.pos", "t.txt", "o.txt"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err, kWarning +
                            "list.txt:2: the line 'DJI\\t0009.JPG' holds a tab or a control "
                            "character and names no photo\n" +
                            kWarning +
                            "list.txt:3: the line 'DJI_0008\\x1b[2J.JPG' holds a tab or a control "
                            "character and names no photo\n");
  EXPECT_EQ(ReadFile(Path("o.txt")),
            Text("2021/03/14 08:15:30.000 35.1 139.1 45.1 DJI_0001.JPG\n"
                 "2021/03/14 08:15:31.000 35.2 139.2 45.2 DJI_0002.JPG\n"));
}

}  // namespace
}  // namespace epochsieve
