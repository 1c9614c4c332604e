#include "events/event_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {
namespace {

constexpr char kMrk[] =
    "12\t388123.456789\t[2310]\t   -15,N\t    8,E\t   148,V\t46.23456123,Lat\t6.56114450,Lon\t"
    "539.931,Ellh\t0.012, 0.011, 0.024\t50,Q";
// Week 0 and zero offsets still have the shape of a drone line, so a file that starts this way
// must be recognised.
constexpr char kMrkZeros[] =
    "1\t0.000000\t[0]\t     0,N\t     0,E\t     0,V\t0.00000000,Lat\t0.00000000,Lon\t"
    "0.000,Ellh\t0.000000, 0.000000, 0.000000\t0,Q";
constexpr char kRinex3[] =
    "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE";
constexpr char kRinex2[] =
    "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE";

TEST(ReadEventFormat, ReadsTheNamesOfTheCommandLine) {
  for (const EventFormat format : {EventFormat::kStamps, EventFormat::kMrk, EventFormat::kRinex,
                                   EventFormat::kTable, EventFormat::kExif})
    EXPECT_EQ(ReadEventFormat(EventFormatName(format)), format);
  EXPECT_EQ(ReadEventFormat("mrk"), EventFormat::kMrk);
  EXPECT_EQ(ReadEventFormat("rinex"), EventFormat::kRinex);
  EXPECT_EQ(ReadEventFormat("exif"), EventFormat::kExif);
  for (const char* name : {"", "MRK", "Table", "csv", "stamp", "rinex3", "EXIF", "jpeg"})
    EXPECT_FALSE(ReadEventFormat(name).has_value()) << name;
}

// The lines come without their line ends; an empty vector stands for an empty file.
struct DetectCase {
  std::vector<std::string_view> lines;
  EventFormat format;
};

TEST(DetectEventFormat, GoesByTheFirstLineThatIsNotBlankOrAComment) {
  // A header can be overruled by what follows: "time;photo" above a readable stamp that has no
  // semicolon is a note, not a header. A following line that is no such stamp, as 14/03/2021,
  // leaves the table standing, and so does a bare stamp when the line after it has the comma.
  const DetectCase cases[] = {
      {{}, EventFormat::kStamps},
      {{"", "  ", "# nothing but notes"}, EventFormat::kStamps},
      {{"2021/03/14 08:15:30.180"}, EventFormat::kStamps},
      {{"# camera 1, UTC", "2021/03/14 08:15:12.197 DSC00017.JPG"}, EventFormat::kStamps},
      {{"2021/03/14 08:15:13.990,DSC00018.JPG"}, EventFormat::kStamps},
      {{"2021-03-14T08:15:13.990;DSC00018.JPG"}, EventFormat::kStamps},
      // Unreadable stamps stay a stamp list, with their warnings.
      {{"garbage"}, EventFormat::kStamps},
      {{"photo times of flight three"}, EventFormat::kStamps},
      {{"21;03;14", "2021/03/14 08:15:30.180"}, EventFormat::kStamps},
      {{"time,"}, EventFormat::kStamps},
      {{"time,-5"}, EventFormat::kStamps},
      {{"14.03.2021,08:15:30"}, EventFormat::kStamps},
      // Header rows.
      {{"time,photo", "2021/03/14 08:15:30.180,A.JPG"}, EventFormat::kTable},
      {{"Date;Time;Name"}, EventFormat::kTable},
      {{"GPS week\tseconds\tphoto"}, EventFormat::kTable},
      {{"\"time\",\"photo name\""}, EventFormat::kTable},
      {{"time,photo,"}, EventFormat::kTable},
      {{"", "# exported by the camera", "  time , photo"}, EventFormat::kTable},
      {{"#Label,Longitude,Latitude", "time,photo"}, EventFormat::kTable},
      // Drone timestamp files, a line of zeros first or not.
      {{kMrk}, EventFormat::kMrk},
      {{kMrkZeros, kMrk}, EventFormat::kMrk},
      {{"", kMrk}, EventFormat::kMrk},
      {{"3 100.5 [2200] 1,N 2,E 3,V"}, EventFormat::kMrk},
      // RINEX.
      {{kRinex3}, EventFormat::kRinex},
      {{kRinex2}, EventFormat::kRinex},
      {{"", kRinex3}, EventFormat::kRinex},
      // A note before a stamp list: the next line is a stamp without the
      // note's delimiter.
      {{"Flight 3, camera A", "2021/03/14 08:15:30.180"}, EventFormat::kStamps},
      {{"Flight 3, camera A", "", "# UTC", "2021/03/14 08:15:30.180 DSC1.JPG"},
       EventFormat::kStamps},
      {{"time;photo", "2021/03/14 08:15:30.180 a, b"}, EventFormat::kStamps},
      {{"time,photo", "2021/03/14 08:15:30.180 a, b"}, EventFormat::kTable},
      {{"time\tphoto", "2021/03/14 08:15:30.180\tA.JPG"}, EventFormat::kTable},
      {{"time,photo", "14/03/2021 08:15:30"}, EventFormat::kTable},
      {{"time,photo", "2021/03/14 08:15:30.180", "2021/03/14 08:15:31.180,B.JPG"},
       EventFormat::kTable},
      {{"time,photo", ""}, EventFormat::kTable},
      // Only the first such line counts.
      {{"2021/03/14 08:15:30.180", kMrk}, EventFormat::kStamps},
      {{"time,photo", kMrk}, EventFormat::kTable},
  };
  for (const DetectCase& c : cases) {
    // The last line is printed to identify the case; the guard is needed because back() on an
    // empty vector is undefined.
    EXPECT_EQ(DetectEventFormat(c.lines), c.format)
        << (c.lines.empty() ? std::string_view("(none)") : c.lines.back());
  }
}

// A first line of names before stamps: a note when the stamps' labels are
// cut by the delimiter on some lines and by white space on others, as a
// stamp list may cut them and a table's rows never are.
TEST(DetectEventFormat, TellsANoteBeforeStampsByHowTheirLabelsAreCut) {
  const DetectCase cases[] = {
      {{"Flight 3, camera A", "2021/03/14 08:15:30.020 DSC1.JPG", "2021/03/14 08:15:32.030,DSC2"},
       EventFormat::kStamps},
      {{"Flight 3, camera A", "2021/03/14 08:15:32.030,DSC2", "", "2021/03/14 08:15:30.020\tD1"},
       EventFormat::kStamps},
      {{"time;photo", "2021/03/14 08:15:30.020 a;b", "2021/03/14 08:15:32.030;c"},
       EventFormat::kStamps},
      {{"a,b", "2021-03-14T08:15:30.020Z,A", "2021-03-14T08:15:31.020Z B"}, EventFormat::kStamps},
      // The delimiter right after every time, or after none: a table.
      {{"time,photo,yaw", "2021/03/14 08:15:30.020,A,1", "2021/03/14 08:15:32.030,B,2"},
       EventFormat::kTable},
      {{"time,photo", "2021/03/14 08:15:30.020 a,b", "2021/03/14 08:15:32.030 c,d"},
       EventFormat::kTable},
      // A row that no reading takes whole is cut by neither.
      {{"time,photo", "2021/03/14 08:15:30.020,A", "2021/03/14 08:15:31.0x0,B"},
       EventFormat::kTable},
      {{"time,photo", "2021/03/14 08:15:30.020,A", "2021/03/14 08:15:31.0x0 B"},
       EventFormat::kTable},
      {{"time,photo", "2021/03/14 08:15:30.020,A", "2021/03/14 08:15:31.020 B", "DSC3,x"},
       EventFormat::kTable},
  };
  for (const DetectCase& c : cases) {
    EXPECT_EQ(DetectEventFormat(c.lines), c.format) << c.lines[0] << " / " << c.lines[1];
  }
}

// Two names are the least. A delimiter at the end adds no name, so "time , photo , " passes and
// "time," does not. A comma inside quotes belongs to the name.
TEST(IsTableHeaderRow, WantsNamesCutByTabCommaOrSemicolon) {
  for (const char* row : {"time,photo", "a;b", "a\tb", "time , photo , ", "\"time, UTC\",\"photo\"",
                          "Zeit;Bild;Höhe"})
    EXPECT_TRUE(IsTableHeaderRow(row)) << row;
  // A name may not start with a digit, a sign or a point, as data would, and an unclosed quote
  // spoils the row. "H\xf6he" fails as a lone Latin-1 byte, while the same word in UTF-8 passes
  // above.
  for (const char* row :
       {"", "time", "time photo", "time,", ",", "time,1st", "time,+x", "time,.x", "\"time,photo",
        "2021/03/14 08:15:30.180,photo", kMrk,
        // Control characters and bytes that are not UTF-8.
        "time\x1b]0;x\x07", "time,photo\x7f", "time,ph\x01oto", "Zeit;H\xf6he", "time,\xc3"})
    EXPECT_FALSE(IsTableHeaderRow(row)) << row;
}

}  // namespace
}  // namespace epochsieve
