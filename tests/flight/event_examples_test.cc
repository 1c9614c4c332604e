// The README's examples of events as a drone, a receiver and a camera write
// them: each command, as the README writes it, run on the files of examples/
// gives the records of its .expected file, and the README shows those
// records.

#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

class EventExample : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    const fs::path examples = EPOCHSIEVE_EXAMPLES;
    for (const char* name :
         {"flight.pos", "100_0001_Timestamp.MRK", "rover.obs", "camera.csv", "100_0001"}) {
      fs::copy(examples / name, Path(name), fs::copy_options::recursive);
    }
    readme_ = ReadFile(fs::path(EPOCHSIEVE_SOURCE_DIR) / "README.md");
    ASSERT_NE(readme_, "");
  }

  std::string readme_;
};

TEST_F(EventExample, EachCommandOfTheReadmeGivesTheRecordsItShows) {
  struct Case {
    std::vector<std::string> arguments;
    const char* expected;
    // How many of the expected records the README shows.
    std::size_t shown;
    std::string err = "";
  };
  const Case cases[] = {
      {{"--interpolate", "--photos", "100_0001", "--label", "--summary", "flight.pos",
        "100_0001_Timestamp.MRK", "camera.pos"},
       "100_0001.expected",
       3,
       "Epochsieve: 65 pos lines, 3 events listed, 3 records written, 0 events unmatched, 0 "
       "unreadable events, 0 unreadable stamps, window 0.1 s (the log's epoch interval), median "
       "0.007 m from the drone's real-time positions over 3 fixed photos\n"},
      {{"--interpolate", "--label", "flight.pos", "rover.obs", "events.pos"}, "rover.expected", 3},
      {{"--interpolate", "--label", "--time-column", "2", "--label-column", "1", "flight.pos",
        "camera.csv", "photos.pos"},
       "camera.expected",
       1},
  };
  for (const Case& c : cases) {
    std::string command = "Epochsieve";
    for (const std::string& argument : c.arguments)
      command += " " + argument;
    SCOPED_TRACE(command);
    EXPECT_NE(readme_.find("\n" + command + "\n"), std::string::npos) << "not in the README";
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Text(c.err));
    if (!c.err.empty()) {
      EXPECT_NE(readme_.find("\n" + c.err), std::string::npos) << "the README does not show it";
    }
    const std::string expected = ReadFile(fs::path(EPOCHSIEVE_EXAMPLES) / c.expected);
    EXPECT_EQ(ReadFile(Path(c.arguments.back())), Text(expected));
    const std::vector<std::string> records = Lines(expected);
    ASSERT_GE(records.size(), c.shown);
    for (std::size_t i = 0; i < c.shown; ++i)
      EXPECT_NE(readme_.find("\n" + records[i] + "\n"), std::string::npos)
          << "the README does not show '" << records[i] << "'";
  }
}

// The README's word on --format exiftool with the photo folder: each row
// names the photo's path, for exiftool run on the folder from the same place.
TEST_F(EventExample, ExiftoolsRowsNameThePhotosInTheirFolder) {
  const Result result = Run({"--format", "exiftool", "--interpolate", "--photos", "100_0001",
                             "flight.pos", "100_0001_Timestamp.MRK", "gps.csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: gps.csv: GPSAltitude is the height above the WGS84 ellipsoid, "
            "not above sea level as EXIF has it: off by the geoid's height, tens of metres in "
            "places\n");
  const std::vector<std::string> rows = Lines(Lf(ReadFile(Path("gps.csv"))));
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 1; i <= 3; ++i)
    EXPECT_TRUE(rows[i].starts_with("100_0001/DJI_000" + std::to_string(i) + ".JPG,")) << rows[i];
}

}  // namespace
}  // namespace epochsieve
