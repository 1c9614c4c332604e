// Photos paired with events by what they show of themselves, through the
// real executable: a drone's folder with a copy, a stray and a deleted
// photo, a camera's table whose counter rolled over, and photos paired in
// order whose own times show an extra one. Each photo must take its own
// event's position or none, and the warnings name the photos and events
// that go without.
//
// The log has one epoch a second, each at a position of its own, so that a
// photo given another event's position shows in its record.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "tiff_builder.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// 08:15:30 to 08:15:44 GPST; GPS week 2149, 29730 s is 2021/03/14
// 08:15:30.
std::string Log() {
  std::string log = "% GPST latitude(deg) longitude(deg) height(m)\n";
  for (int s = 30; s <= 44; ++s) {
    log += "2021/03/14 08:15:" + std::to_string(s) + ".000 35." + std::to_string(s) + " 139." +
           std::to_string(s) + " 45." + std::to_string(s) + "\n";
  }
  return log;
}

// The record of the epoch at 08:15:SS, labelled `label`.
std::string Record(int second, const std::string& label) {
  const std::string s = std::to_string(second);
  return "2021/03/14 08:15:" + s + ".000 35." + s + " 139." + s + " 45." + s + " " + label + "\n";
}

// Event k (from 1) of the flight is taken at 08:15:30 + 2 (k - 1) s + 20 ms
// GPST.
int SecondOf(int k) {
  return 30 + 2 * (k - 1);
}

std::string MrkLine(int k) {
  return std::to_string(k) + "\t" + std::to_string(29700 + SecondOf(k)) +
         ".020000\t[2149]\t0,N\t0,E\t0,V\t35.1,Lat\t139.1,Lon\t45.1,Ellh\t0.01, 0.01, 0.02\t50,Q\n";
}

// A photo whose camera, on UTC+02:00 and 1.3 s fast, took it at 08:15:SS
// GPST plus `extra_ms`: 18 s behind on UTC, then two hours and 1.3 s on.
std::string PhotoAt(int second, int extra_ms = 20) {
  int ms = (second - 18 + 3600 * 2) * 1000 + 1300 + extra_ms;  // of 08:00:00 UTC
  const int hour = 8 + ms / 3'600'000;
  ms %= 3'600'000;
  char time[32];
  std::snprintf(time, sizeof time, "2021:03:14 %02d:%02d:%02d", hour, ms / 60'000, ms / 1000 % 60);
  char sub_seconds[8];
  std::snprintf(sub_seconds, sizeof sub_seconds, "%03d", ms % 1000);
  TiffBuilder tiff;
  tiff.Ascii(TiffBuilder::kExif, 0x9003, time).Ascii(TiffBuilder::kExif, 0x9291, sub_seconds);
  tiff.Ascii(TiffBuilder::kExif, 0x9011, "+02:00");
  return JpegWithExif(tiff.Build());
}

class PairingCli : public Cli {
 protected:
  void Photo(const std::string& name, const std::string& bytes) {
    fs::create_directories(Path("p"));
    WriteFile(Path("p") / name, bytes);
  }
  // The photos of events `ks` under DJI's names.
  void DronePhotos(const std::vector<int>& ks) {
    for (const int k : ks) {
      char name[32];
      std::snprintf(name, sizeof name, "DJI_%04d.JPG", k);
      Photo(name, PhotoAt(SecondOf(k)));
    }
  }
  std::string Mrk(int events) {
    std::string mrk;
    for (int k = 1; k <= events; ++k)
      mrk += MrkLine(k);
    return mrk;
  }
  std::string Output(const std::string& name = "out.txt") { return ReadFile(Path(name)); }
};

TEST_F(PairingCli, ACopyAndADeletedPhotoCostOnlyThemselves) {
  WriteInputs(Log(), Mrk(6));
  DronePhotos({1, 2, 3, 5, 6});
  Photo("DJI_0002 (1).JPG", PhotoAt(SecondOf(2)));
  const Result result = Run({"--label", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:2: p/DJI_0002 (1).JPG and p/DJI_0002.JPG claim its index "
            "2: p/DJI_0002 (1).JPG keeps it, its own time fitting the event's; p/DJI_0002.JPG gets "
            "no record\n"
            "Epochsieve: warning: t.txt:4: no photo of 'p' has the index 4; the event keeps 4 as "
            "its label\n");
  EXPECT_EQ(Output(), Text(Record(30, "DJI_0001.JPG") + Record(32, "DJI_0002 (1).JPG") +
                           Record(34, "DJI_0003.JPG") + Record(36, "4") +
                           Record(38, "DJI_0005.JPG") + Record(40, "DJI_0006.JPG")));
}

TEST_F(PairingCli, OfTwoPhotosOfOneIndexTheOneWhoseOwnTimeFitsKeepsIt) {
  WriteInputs(Log(), Mrk(4));
  DronePhotos({1, 2, 4});
  // A photo of event 2 renamed as a copy of photo 3: its time is event 2's.
  Photo("DJI_0003 (1).JPG", PhotoAt(SecondOf(2)));
  Photo("DJI_0003.JPG", PhotoAt(SecondOf(3)));
  const Result result = Run({"--label", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:3: p/DJI_0003 (1).JPG and p/DJI_0003.JPG claim its index "
            "3: p/DJI_0003.JPG keeps it, its own time fitting the event's; p/DJI_0003 (1).JPG gets "
            "no record\n");
  EXPECT_EQ(Output(), Text(Record(30, "DJI_0001.JPG") + Record(32, "DJI_0002.JPG") +
                           Record(34, "DJI_0003.JPG") + Record(36, "DJI_0004.JPG")));
}

TEST_F(PairingCli, AStrayAndADeletedPhotoShiftNoOther) {
  WriteInputs(Log(), Mrk(6));
  DronePhotos({1, 2, 3, 5, 6});
  Photo("DJI_0181.JPG", PhotoAt(SecondOf(4) + 1));
  const Result result = Run({"--label", "--summary", "--min-matched", "90", "--unmatched",
                             "missed.txt", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:4: no photo of 'p' has the index 4; the event keeps 4 as "
            "its label\n"
            "Epochsieve: warning: p/DJI_0181.JPG: its number is no photo index of 't.txt'; the "
            "photo gets no record\n"
            "Epochsieve: 16 pos lines, 6 events listed, 6 records written, 0 events unmatched, 0 "
            "unreadable events, 0 unreadable stamps, 1 photo without an event\n"
            "Epochsieve: 6 of 7 events matched, fewer than the 90% that --min-matched asks for\n");
  EXPECT_EQ(Output(), Text(Record(30, "DJI_0001.JPG") + Record(32, "DJI_0002.JPG") +
                           Record(34, "DJI_0003.JPG") + Record(36, "4") +
                           Record(38, "DJI_0005.JPG") + Record(40, "DJI_0006.JPG")));
  EXPECT_EQ(Output("missed.txt"), Text("# a photo without an event: p/DJI_0181.JPG\n"));
}

TEST_F(PairingCli, ACameraTableOfNamesPairsByThemWhateverTheirOrder) {
  // The counter rolled over between the second photo and the third.
  WriteInputs(Log(),
              "time,photo\n"
              "2021/03/14 08:15:30.020,DSC09998.JPG\n"
              "2021/03/14 08:15:32.020,DSC09999.JPG\n"
              "2021/03/14 08:15:34.020,DSC00001.JPG\n"
              "2021/03/14 08:15:36.020,DSC00002.JPG\n"
              "2021/03/14 08:15:38.020,DSC00003.JPG\n");
  for (const char* name :
       {"DSC09998.JPG", "DSC09999.JPG", "DSC00001.JPG", "DSC00002.JPG", "DSC00007.JPG"})
    Photo(name, TinyJpeg());
  const Result result = Run({"--label", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:6: no photo of 'p' is named DSC00003.JPG; the event keeps "
            "DSC00003.JPG as its label\n"
            "Epochsieve: warning: p/DSC00007.JPG: no row of 't.txt' names it; the photo gets no "
            "record\n");
  EXPECT_EQ(Output(), Text(Record(30, "DSC09998.JPG") + Record(32, "DSC09999.JPG") +
                           Record(34, "DSC00001.JPG") + Record(36, "DSC00002.JPG") +
                           Record(38, "DSC00003.JPG")));
}

// A table of times without the photos' names, on the log's GPS time; its
// altitude is taken for the label.
std::string TimesTable(int events) {
  std::string table = "time,altitude\n";
  for (int k = 1; k <= events; ++k)
    table += "2021/03/14 08:15:" + std::to_string(SecondOf(k)) + ".020,100\n";
  return table;
}

TEST_F(PairingCli, AnExtraPhotoInOrderIsNamedByItsOwnTime) {
  WriteInputs(Log(), TimesTable(6));
  for (int k = 1; k <= 6; ++k)
    Photo("IMG_" + std::to_string(k) + ".JPG", PhotoAt(SecondOf(k)));
  // Taken by hand between the third and the fourth.
  Photo("IMG_3b.JPG", PhotoAt(SecondOf(3), 900));
  const Result result = Run({"--label", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: p/IMG_3b.JPG: its own time fits no event of 't.txt'; the photo "
            "gets no record\n");
  EXPECT_EQ(Output(),
            Text(Record(30, "IMG_1.JPG") + Record(32, "IMG_2.JPG") + Record(34, "IMG_3.JPG") +
                 Record(36, "IMG_4.JPG") + Record(38, "IMG_5.JPG") + Record(40, "IMG_6.JPG")));
}

TEST_F(PairingCli, AMissingPhotoInOrderIsNamedByTheOwnTimes) {
  WriteInputs(Log(), TimesTable(6));
  for (const int k : {1, 2, 3, 5, 6})
    Photo("IMG_" + std::to_string(k) + ".JPG", PhotoAt(SecondOf(k)));
  const Result result = Run({"--label", "--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Epochsieve: warning: t.txt:5: the own time of no photo of 'p' fits this event's; the "
            "event keeps 100 as its label\n");
  EXPECT_EQ(Output(),
            Text(Record(30, "IMG_1.JPG") + Record(32, "IMG_2.JPG") + Record(34, "IMG_3.JPG") +
                 Record(36, "100") + Record(38, "IMG_5.JPG") + Record(40, "IMG_6.JPG")));
}

TEST_F(PairingCli, DifferentCountsThatTheOwnTimesFitTwoWaysStopTheRun) {
  // At a steady 2 s, a photo missing first or last leaves the same times.
  WriteInputs(Log(), TimesTable(4));
  WriteFile(Path("out.txt"), "precious\n");
  for (const int k : {2, 3, 4})
    Photo("IMG_" + std::to_string(k) + ".JPG", PhotoAt(SecondOf(k), 0));
  const Result result = Run({"--photos", "p", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot pair the photos of 'p' with timestamp file 't.txt': 3 photos but 4 "
            "events, which are paired in order; their own times fit the events in more than one "
            "way from p/IMG_2.JPG on\n");
  EXPECT_EQ(Output(), "precious\n");
}

}  // namespace
}  // namespace epochsieve

namespace epochsieve {
namespace {

// A list of photos may name anything; a pipe among them is not opened, for
// its open would wait for a writer: the photo has no own time, and the rest
// pair as ever.
TEST_F(PairingCli, APipeNamedAsAPhotoIsNotWaitedFor) {
  WriteInputs(Log(), Mrk(3));
  DronePhotos({1, 3});
  ASSERT_EQ(::mkfifo(Path("p/DJI_0002.JPG").c_str(), 0600), 0);
  WriteFile(Path("list.txt"), "p/DJI_0001.JPG\np/DJI_0002.JPG\np/DJI_0003.JPG\n");
  const Result result = Run({"--label", "--photos", "list.txt", "a.pos", "t.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Output(), Text(Record(30, "DJI_0001.JPG") + Record(32, "DJI_0002.JPG") +
                           Record(34, "DJI_0003.JPG")));
}

}  // namespace
}  // namespace epochsieve
