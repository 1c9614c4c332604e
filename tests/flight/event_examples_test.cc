// The README's worked examples, from a camera's list of events, from events
// as a drone, a receiver and a camera write them, and from a folder of
// photos alone: the text of each, run as the README writes it where it says,
// gives the records of its .expected file, and the README shows those
// records.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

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

// The README's shell blocks, each its lines.
std::vector<std::vector<std::string>> ShellBlocks(const std::string& readme) {
  std::vector<std::vector<std::string>> blocks;
  bool is_in_block = false;
  for (const std::string& line : Lines(readme)) {
    if (is_in_block && line == "```") {
      is_in_block = false;
    } else if (is_in_block) {
      blocks.back().push_back(line);
    } else if (line == "```sh") {
      is_in_block = true;
      blocks.emplace_back();
    }
  }
  return blocks;
}

// Every file under a folder, by its path from there, and its bytes, or the
// target of a link (the tool may be one).
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink()) {
      files[name] = "a link to " + fs::read_symlink(entry.path()).string();
    } else if (!entry.is_directory()) {
      files[name] = ReadFile(entry.path());
    }
  }
  return files;
}

// Each worked example of the README is a shell block that says where it runs,
// the repository's root once the Quick start has built build/release/Epochsieve,
// and its very text runs there: in a root of the test's own, which holds a copy
// of examples/ and, as build/release/Epochsieve, the tool under test. Each
// writes one file of its own, there and not in examples/, with the records of
// its .expected file, and the README shows them.
TEST_F(EventExample, EachCommandOfTheReadmeGivesTheRecordsItShows) {
  const std::string where = "# in the repository's root, after the Quick start";
  const std::string tool = "build/release/Epochsieve";
  struct Case {
    const char* output;
    const char* expected;
    // How many of the expected records the README shows.
    std::size_t shown;
    std::string err = "";
    int runs = 0;
  };
  Case cases[] = {
      {"photos.pos", "photos.expected", 1},
      {"100_0001.pos", "100_0001.expected", 3,
       "Epochsieve: 65 pos lines, 3 events listed, 3 records written, 0 events unmatched, 0 "
       "unreadable events, 0 unreadable stamps, window 0.1 s (the log's epoch interval), median "
       "0.007 m from the drone's real-time positions over 3 fixed photos\n"},
      {"100_0002.pos", "100_0002.expected", 3,
       "Epochsieve: warning: examples/100_0001_Timestamp.MRK:2: no photo of 'examples/100_0002' "
       "has the index 2; the event keeps 2 as its label\n"
       "Epochsieve: warning: examples/100_0002/DJI_0181.JPG: its number is no photo index of "
       "'examples/100_0001_Timestamp.MRK'; the photo gets no record\n"},
      {"rover.pos", "rover.expected", 3},
      {"camera.pos", "camera.expected", 1},
      {"camera_photos.pos", "camera_photos.expected", 3},
      {"card.csv", "card.expected", 7,
       "Epochsieve: --offset auto: flight 'examples/card/DCIM/100_0001': 0.001 s, the log's "
       "positions then a median 0.007 m from the drone's real-time positions of 3 fixed photos\n"
       "Epochsieve: --offset auto: flight 'examples/card/DCIM/101_0002': -1.300 s, the log's "
       "positions then a median 0.000 m from the photos' own GPS positions of 3 photos\n"
       "Epochsieve: warning: card.csv: GPSAltitude is the height above the WGS84 ellipsoid, not "
       "above sea level as EXIF has it: off by the geoid's height, tens of metres in places\n"},
      {"drone_camera.pos", "drone_camera.expected", 3,
       "Epochsieve: --offset auto: -1.300 s, the log's positions then a median 0.000 m from the "
       "photos' own GPS positions of 3 photos\n"},
  };
  const fs::path examples = EPOCHSIEVE_EXAMPLES;
  const fs::path root = Path("root");
  const std::vector<std::vector<std::string>> blocks = ShellBlocks(readme_);
  // The Quick start, the first block, builds the release preset, whose tool is
  // build/release/Epochsieve.
  ASSERT_FALSE(blocks.empty() || blocks.front().empty());
  EXPECT_NE(blocks.front().front().find("cmake --build --preset release && " + tool + " "),
            std::string::npos)
      << blocks.front().front();
  for (const std::vector<std::string>& block : blocks) {
    std::string text;
    bool is_example = false;
    for (const std::string& line : block) {
      text += line + "\n";
      // The Quick start puts no Epochsieve on the PATH.
      EXPECT_FALSE(line.starts_with("Epochsieve ")) << "a bare name in the README: " << line;
      is_example = is_example || line.starts_with(tool + " ");
    }
    if (!is_example) continue;
    SCOPED_TRACE(text);
    EXPECT_EQ(block.front(), where) << "the example does not say where it runs";

    // The root after the Quick start, afresh for each example.
    fs::remove_all(root);
    fs::create_directories(root / "build" / "release");
    fs::copy(examples, root / "examples", fs::copy_options::recursive);
    const fs::path executable = fs::absolute(Executable());
    const std::string runner = Environment("EPOCHSIEVE_RUNNER");
    if (runner.empty()) {
      fs::create_symlink(executable, root / tool);
    } else {
      WriteFile(root / tool,
                "#!/bin/sh\nexec " + runner + " " + Quote(executable.string()) + " \"$@\"\n");
      fs::permissions(root / tool, fs::perms::owner_all, fs::perm_options::add);
    }
    const std::map<std::string, std::string> before = FilesUnder(root);
    WriteFile(Path("example.sh"), text);
    const std::string command = "cd " + Quote(root.string()) + " && timeout " +
                                std::to_string(kRunLimitSeconds) +
                                " sh ../example.sh </dev/null >../.stdout 2>../.stderr";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
    EXPECT_EQ(ReadFile(Path(".stdout")), "");
    const std::string err = ReadFile(Path(".stderr"));

    std::vector<std::string> written;
    for (const auto& [name, bytes] : FilesUnder(root)) {
      const auto was = before.find(name);
      if (was == before.end()) {
        written.push_back(name);
      } else {
        EXPECT_TRUE(was->second == bytes) << name << " changed";
      }
    }
    ASSERT_EQ(written.size(), 1u) << "the example does not write one file";
    Case* found = nullptr;
    for (Case& c : cases) {
      if (written[0] == c.output) found = &c;
    }
    ASSERT_NE(found, nullptr) << "no case expects the file " << written[0];
    const Case& c = *found;
    ++found->runs;
    EXPECT_EQ(err, Text(c.err));
    if (!c.err.empty()) {
      EXPECT_NE(readme_.find("\n" + c.err), std::string::npos) << "the README does not show it";
    }
    const std::string expected = ReadFile(examples / c.expected);
    EXPECT_EQ(ReadFile(root / c.output), Text(expected));
    const std::vector<std::string> records = Lines(expected);
    ASSERT_GE(records.size(), c.shown);
    for (std::size_t i = 0; i < c.shown; ++i)
      EXPECT_NE(readme_.find("\n" + records[i] + "\n"), std::string::npos)
          << "the README does not show '" << records[i] << "'";
  }
  // Each example once: no two of them write the same file.
  for (const Case& c : cases)
    EXPECT_EQ(c.runs, 1) << "the examples that write " << c.output;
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
