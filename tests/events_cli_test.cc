// Event files through the real executable, where a run needs code: photos
// whose paths exiftool is fed and reads back. The runs that are only files,
// arguments, status, bytes and messages (each format of event file, the table
// options, the scales of their times, unreadable events, --photos, the
// camera's position, the real-time check, the times in each format's file)
// are rows of tests/cli/events.txt (tests/cli_rows_test.cc).
//
// The events lie well inside the window of the epochs they match, and far
// from every other epoch, so that any comparison of their moments agrees.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// A log on GPS time, one epoch a second; GPS week 2149, 29730 s is
// 2021/03/14 08:15:30.
const std::string kLog =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n"
    "2021/03/14 08:15:32.000 35.3 139.3 45.3\n"
    "2021/03/14 08:15:33.000 35.4 139.4 45.4\n";

// A line of a drone's timestamp file.
std::string Mrk(const std::string& index, const std::string& seconds,
                const std::string& week = "2149", const std::string& offset = "0,N\t0,E\t0,V") {
  // The fields are separated by tabs, and `offset` itself spans three of them: north, east and
  // vertical, in millimetres. The week begins on the Sunday that is 2021/03/14, so the seconds are
  // also the time of day: 29730 = 8 * 3600 + 15 * 60 + 30. The position is that of the log's first
  // epoch whatever the seconds say, and its status 50 marks it as fixed, which matters once a test
  // interpolates.
  return index + "\t" + seconds + "\t[" + week + "]\t" + offset +
         "\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, 0.02\t50,Q\n";
}

class EventsCli : public Cli {
 protected:
  // Runs on kLog (or `log`) and the event file `events`, named t.txt; the
  // records are read from out.txt.
  Result RunOn(const std::string& events, std::vector<std::string> options,
               const std::string& log = kLog) {
    // Inputs are written anew for each call, so a test can call this repeatedly with other events.
    // The file names are appended last because the options must come before them, and `options` is
    // a copy, so the caller's list stays as it was.
    WriteInputs(log, events);
    options.insert(options.end(), {"a.pos", "t.txt", "out.txt"});
    return Run(options);
  }

  std::string Output() { return ReadFile(Path("out.txt")); }
};

// Adds photos on disk to the fixture; the runs and the names of their files stay those of
// EventsCli.
class PhotosCli : public EventsCli {
 protected:
  // Makes the folder inside the test's directory, then a small JPEG under each name. An empty list
  // gives an empty folder. A name such as notes.txt gets a JPEG's bytes as well, so a test that
  // expects it to be passed over shows that the name decides, not the content.
  void Photos(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(Path(folder));
    for (const std::string& name : names)
      WriteFile(Path(folder) / name, TinyJpeg());
  }
};

// Follows the table all the way: the program writes it, exiftool writes its values into the
// photos, and the tags are read back from them. The folder's name has a space, which the paths and
// the shell commands must both survive.
TEST_F(PhotosCli, ExiftoolFindsThePhotosByTheirPaths) {
  REQUIRE_READER("exiftool");
  Photos("flight 3", {"DJI_0001.JPG", "DJI_0002.JPG"});
  const Result result = RunOn(Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
                              {"--format", "exiftool", "--photos", "flight 3"});
  ASSERT_EQ(result.status, 0) << result.err;
  // SourceFile is the folder as given on the command line and the photo's name. The times are UTC,
  // as GPS tags need: the epoch at 08:15:30 GPS time becomes 08:15:12.
  EXPECT_EQ(Output(),
            Text("SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
                 "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp\n"
                 "flight 3/DJI_0001.JPG,35.1,N,139.1,E,45.1,0,2021:03:14,08:15:12.000\n"
                 "flight 3/DJI_0002.JPG,35.3,N,139.3,E,45.3,0,2021:03:14,08:15:14.000\n"));
  // The folder named with its slash names the same files.
  const std::string written = Output();
  ASSERT_EQ(RunOn(Mrk("1", "29730.020000") + Mrk("2", "29732.030000"),
                  {"--format", "exiftool", "--photos", "flight 3/"})
                .status,
            0);
  EXPECT_EQ(Output(), written);
  // exiftool matches the rows of a CSV file to photos by the text of SourceFile. The command
  // therefore changes to the test's directory and names the folder just as the table does, 'flight
  // 3'; an absolute path would match no row. The second exiftool runs if the first succeeded, and
  // .sh-out gathers what both complain of for the failure message.
  const std::string folder = Quote(dir_.string());
  ASSERT_EQ(std::system(("cd " + folder +
                         " && exiftool -q -n -overwrite_original -csv=out.txt 'flight 3' "
                         ">.sh-out 2>&1 && exiftool -q -n -p '$FileName $GPSLatitude "
                         "$GPSLongitude' 'flight 3' >tags.txt 2>>.sh-out")
                            .c_str()),
            0)
      << ReadFile(Path(".sh-out"));
  const std::vector<std::string> tags = Lines(ReadFile(Path("tags.txt")));
  // Asserted, not just expected, because the loop below uses the position of each line as an index
  // into `expected`, which has two entries.
  ASSERT_EQ(tags.size(), 2u) << ReadFile(Path("tags.txt"));
  const std::vector<std::vector<double>> expected = {{35.1, 139.1}, {35.3, 139.3}};
  for (std::size_t photo = 0; photo < tags.size(); ++photo) {
    // Splitting on spaces works because the photos' own names hold none; the space in the folder's
    // name is not printed by $FileName.
    const std::vector<std::string> fields = Split(tags[photo], ' ');
    ASSERT_EQ(fields.size(), 3u) << tags[photo];
    EXPECT_EQ(fields[0], "DJI_000" + std::to_string(photo + 1) + ".JPG");
    EXPECT_NEAR(Number(fields[1]), expected[photo][0], kDegreeTolerance);
    EXPECT_NEAR(Number(fields[2]), expected[photo][1], kDegreeTolerance);
  }
}

}  // namespace
}  // namespace epochsieve
