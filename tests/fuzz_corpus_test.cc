// Replays the fuzz corpora, and every input the fuzzer ever found failing, in
// the ordinary test builds: each must pass the same checks as under the
// fuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "event_check.h"
#include "events/event_file.h"
#include "events/photos.h"
#include "exif_check.h"
#include "file_bytes.h"
#include "pipeline_check.h"
#include "plain_scan.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// The seed corpus of the pipeline's targets and every input any fuzz target
// found failing (the deep checks copy those into regressions/, whose
// README.md is no input); or the folders named. A missing folder would drop
// its inputs unnoticed, so it fails the test.
std::vector<fs::path> FuzzInputs(std::initializer_list<const char*> folders = {"corpus",
                                                                               "regressions"}) {
  std::vector<fs::path> inputs;
  for (const char* folder : folders) {
    const fs::path path = fs::path(EPOCHSIEVE_FUZZ_DIR) / folder;
    EXPECT_TRUE(fs::is_directory(path)) << path << " is missing";
    if (!fs::is_directory(path)) continue;
    for (const auto& file : fs::directory_iterator(path)) {
      if (file.path().filename() != "README.md") inputs.push_back(file.path());
    }
  }
  return inputs;
}

TEST(FuzzCorpus, EveryInputPassesThePipelineCheck) {
  const std::vector<fs::path> inputs = FuzzInputs();
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckPipeline(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 10u);
}

TEST(FuzzCorpus, EveryInputPassesTheCheckWithWorkers) {
  const std::vector<fs::path> inputs = FuzzInputs();
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckWorkers(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 10u);
}

// The event files' own seeds, and the pipeline's, whose timestamp files are
// event files too.
TEST(FuzzCorpus, EveryInputPassesTheEventsCheck) {
  const std::vector<fs::path> inputs = FuzzInputs({"events_corpus", "corpus", "regressions"});
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckEvents(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 25u);
}

// The photos' seeds, and every other input, which is some photo too.
TEST(FuzzCorpus, EveryInputPassesTheExifCheck) {
  const std::vector<fs::path> inputs =
      FuzzInputs({"exif_corpus", "events_corpus", "corpus", "regressions"});
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckExif(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 35u);
}

TEST(FuzzCorpus, TheExifCheckCatchesTagsOutOfRange) {
  PhotoTags tags;
  EXPECT_EQ(DescribeTagsFault(tags), "");
  tags.latitude = 90.5;
  tags.longitude = -180;
  tags.sub_seconds = "5 ";
  EXPECT_EQ(DescribeTagsFault(tags), "latitude\nsub-seconds\n");
  EXPECT_EQ(DescribeTagsFault(UnreadablePhoto{"The photo is empty."}), "a reason in upper case\n");
  EXPECT_EQ(DescribeTagsFault(UnreadablePhoto{"the photo is empty."}),
            "a reason with a final period\n");
}

TEST(FuzzCorpus, TheMarkLinePartsAnInputIntoAnEventFileAndAPhotoList) {
  struct Case {
    std::string data;
    std::string event_file;
    std::string photo_list;
  };
  const Case cases[] = {
      {"e1\ne2\n--photos--\nDJI_0001.JPG\n", "e1\ne2\n", "DJI_0001.JPG\n"},
      {"--photos--\np1\n--photos--\n", "", "p1\n--photos--\n"},
      {"e1\n--photos--", "e1\n--photos--", "e1\n--photos--"},
      {"e1\n--pos--\np1\n", "e1\n--pos--\np1\n", "e1\n--pos--\np1\n"},
  };
  for (const auto& c : cases) {
    const EventFuzzFiles files = SplitEventFuzzInput(c.data);
    EXPECT_EQ(files.event_file, c.event_file) << Escaped(c.data);
    EXPECT_EQ(files.photo_list, c.photo_list) << Escaped(c.data);
  }
}

TEST(FuzzCorpus, TheEventsCheckCatchesAWrongPairing) {
  // Two events of an MRK by index, DJI_0001 and DJI_0002 paired with them,
  // and the photo of an unreadable line 3 left without.
  EventFile file;
  file.entries.resize(2);
  file.entries[0].label = "1";
  file.entries[1].label = "2";
  file.unreadable.push_back({3, "a line of zeros: the drone had no time for this photo", "3"});
  const std::vector<std::string> photos = {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG"};
  const PhotoPairing right = PairPhotos(photos, file.entries, file.unreadable, true);
  ASSERT_TRUE(right.is_by_index);
  EXPECT_EQ(DescribePairingFault(photos, file, true, right), "");

  PhotoPairing twice = right;
  twice.photo_of_event[1] = 0;
  EXPECT_EQ(DescribePairingFault(photos, file, true, twice),
            "photo \"DJI_0001.JPG\" is paired twice\n");
  PhotoPairing swapped = right;
  std::swap(swapped.photo_of_event[0], swapped.photo_of_event[1]);
  EXPECT_EQ(DescribePairingFault(photos, file, true, swapped),
            "photo \"DJI_0002.JPG\" is paired with event \"1\"\n");
  PhotoPairing unlisted = right;
  unlisted.photos_without_event.clear();
  EXPECT_EQ(DescribePairingFault(photos, file, true, unlisted),
            "the photos without an event are not those left unpaired\n");
  EXPECT_EQ(DescribePairingFault(photos, file, false, right),
            "paired by index where it may not be\n");
  // In order, three photos and two events are a mismatch, never a pairing.
  PhotoPairing in_order;
  in_order.photo_of_event = {0, 1};
  EXPECT_EQ(DescribePairingFault(photos, file, false, in_order),
            "in order, some photos or events go without\n");
}

TEST(FuzzCorpus, TheMarkLinePartsAnInputIntoItsTwoFiles) {
  struct Case {
    std::string data;
    std::string timestamp_file;
    std::string pos_file;
  };
  const Case cases[] = {
      {"t1\nt2\n--pos--\np1\n", "t1\nt2\n", "p1\n"},
      {"--pos--\np1\n--pos--\n", "", "p1\n--pos--\n"},
      {"t1\n--pos--", "t1\n--pos--", "t1\n--pos--"},  // no line end: no mark
      {"t1 --pos--\np1\n", "t1 --pos--\np1\n", "t1 --pos--\np1\n"},
  };
  for (const auto& c : cases) {
    const FuzzFiles files = SplitFuzzInput(c.data);
    EXPECT_EQ(files.timestamp_file, c.timestamp_file) << Escaped(c.data);
    EXPECT_EQ(files.pos_file, c.pos_file) << Escaped(c.data);
  }
}

TEST(FuzzCorpus, TheCheckCatchesAWrongOutput) {
  // The check itself must fail where the pipeline and the plain scan differ:
  // an outcome with one record too many is reported.
  PipelineOutcome expected;
  expected.output = "2021/03/14 08:15:30.000 1\n";
  expected.is_untaken = {false};
  expected.records = 1;
  PipelineOutcome actual = expected;
  actual.output += actual.output;
  EXPECT_NE(DescribeDifference(expected, actual), "");
  EXPECT_EQ(DescribeDifference(expected, expected), "");
}

}  // namespace
}  // namespace epochsieve
