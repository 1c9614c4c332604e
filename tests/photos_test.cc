/*
 * Checks how photo names are recognised, cleaned, sorted and matched to the events of a file. The
 * small functions come first: they tell images from other files, strip folders and white space,
 * and find the digits that may be a photo's index. PairPhotos is then tested for its two ways of
 * pairing, by index and in order, with events and unreadable lines that the helpers build from
 * labels alone. Its results are positions in the lists passed in, not names or labels.
 */
#include "events/photos.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace epochsieve {
namespace {

// Stands in photo_of_event for an event without a photo, so that the list keeps one element per
// event when pairing by index.
constexpr std::size_t kNone = PhotoPairing::kNone;

// A name needs something before the extension: ".jpg" and "dir/.JPG" are refused, and so is
// "dir.jpg/", which names a folder.
TEST(IsImageName, TakesTheImageExtensionsInAnyCase) {
  for (const char* name : {"DJI_0012.JPG", "a.jpg", "a.JpEg", "x.dng", "x.TIF", "x.tiff",
                           "photo.2.JPG", "dir/DJI.JPG", "C:\\dir\\x.jpg", "a b.Tiff"})
    EXPECT_TRUE(IsImageName(name)) << name;
  for (const char* name : {"", ".jpg", "jpg", "a.jpg.txt", "a.png", "a.jp", "a.", "a.MRK", "a.mp4",
                           "a.jpgx", "dir.jpg/", "dir/.JPG", "a_jpg"})
    EXPECT_FALSE(IsImageName(name)) << name;
}

// Both kinds of slash separate, whichever comes last: "d/e\\f.jpg" gives "f.jpg". A path that ends
// in a slash has an empty file name.
TEST(FileNameOf, LeavesOutTheFolder) {
  EXPECT_EQ(FileNameOf("a/b/c.JPG"), "c.JPG");
  EXPECT_EQ(FileNameOf("C:\\x\\y.jpg"), "y.jpg");
  EXPECT_EQ(FileNameOf("d/e\\f.jpg"), "f.jpg");
  EXPECT_EQ(FileNameOf("c.JPG"), "c.JPG");
  EXPECT_EQ(FileNameOf("dir/"), "");
  EXPECT_EQ(FileNameOf(""), "");
}

// White space inside a name stays, and a '#' makes a comment only at the start, so "a#b.jpg" is a
// name. Blank and comment lines give no value rather than an empty one.
TEST(PhotoListName, IsTheLineWithoutTheWhiteSpaceAroundIt) {
  EXPECT_EQ(PhotoListName("DJI_0001.JPG"), "DJI_0001.JPG");
  EXPECT_EQ(PhotoListName("  photos/DJI 0002.JPG\t "), "photos/DJI 0002.JPG");
  EXPECT_EQ(PhotoListName("a#b.jpg"), "a#b.jpg");
  for (const char* line : {"", "   ", "\t", " \r", "# the flight of May", "  % note"})
    EXPECT_FALSE(PhotoListName(line).has_value()) << line;
}

// Neither case nor the value of numbers plays a part: capitals come before small letters, and
// bytes above 0x7f, such as those of a UTF-8 umlaut, come last.
TEST(SortPhotoNames, SortsByTheBytes) {
  std::vector<std::string> names = {"DJI_0010.JPG", "dji_0001.jpg", "DJI_0009.JPG",
                                    "\xc3\x84.JPG",  // Ä
                                    "DJI_0100.JPG", "B.JPG",        "DJI_0010.DNG"};
  SortPhotoNames(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"B.JPG", "DJI_0009.JPG", "DJI_0010.DNG", "DJI_0010.JPG",
                                      "DJI_0100.JPG", "dji_0001.jpg", "\xc3\x84.JPG"}));
}

// Folder and extension are left out before the search, so "dir9/IMG.JPG" and "IMG.JPG2" have no
// digits. The last run wins even if it is only a copy number: "DSC01234 (2).JPG" gives "2". Zeros
// in front are kept.
TEST(LastDigitGroup, IsTheLastRunOfDigitsOfTheFileName) {
  const struct {
    const char* path;
    std::optional<std::string_view> digits;
  } cases[] = {
      {"DJI_0012.JPG", "0012"},
      {"DJI_20230105121314_0012_V.JPG", "0012"},
      {"100_0001_0042.JPG", "0042"},
      {"P1234", "1234"},
      {"photo.2.JPG", "2"},
      {"DSC01234 (2).JPG", "2"},
      {"/flights/2023/DJI_0007.JPG", "0007"},
      {"IMG.JPG", std::nullopt},
      {"dir9/IMG.JPG", std::nullopt},
      {"IMG.JPG2", std::nullopt},
      {".JPG", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LastDigitGroup(c.path), c.digits) << c.path;
}

// Sets nothing but the label; moments and offsets keep their defaults, so the expected pairings
// rest on labels and order alone.
std::vector<EventEntry> Events(const std::vector<std::string>& labels) {
  std::vector<EventEntry> events;
  for (const std::string& label : labels) {
    EventEntry entry;
    entry.label = label;
    events.push_back(entry);
  }
  return events;
}

// Line number and reason are the same for all, so only the labels tell these lines apart.
std::vector<UnreadableEvent> Unreadable(const std::vector<std::string>& labels) {
  std::vector<UnreadableEvent> lines;
  for (const std::string& label : labels)
    lines.push_back(UnreadableEvent{1, "a line of zeros", label});
  return lines;
}

// Inputs and the whole expected result of one call. Where the photos are paired in order and the
// counts differ, the three lists are empty and only the mismatch is set.
struct PairingCase {
  const char* what;
  std::vector<std::string> photos;
  std::vector<std::string> events;      // labels
  // A photo that names one of these still counts as indexed. It ends up in photos_without_event
  // instead of forcing the pairing in order.
  std::vector<std::string> unreadable;  // labels of unreadable lines
  bool may_pair_by_index;
  bool is_by_index;
  // One photo position per event. In "both at once" the photos are 2 and 4, the events 1 and 4:
  // event 0 has no photo, event 1 has photo 1, hence {kNone, 1}.
  std::vector<std::size_t> photo_of_event;
  std::vector<std::size_t> events_without_photo;
  std::vector<std::size_t> photos_without_event;
  // Set only when pairing in order. By index, two photos for three events are no mismatch, just an
  // event without its photo.
  std::optional<PhotoCountMismatch> mismatch;
};

// Pairing by index needs the caller's leave, at least one photo, and a different index for each
// photo and each label. Indices are compared as numbers, so "13" finds "013", and for the same
// reason "1" and "01" are one index twice. If a single photo names no line, all of them are paired
// by position.
TEST(PairPhotos, ByIndexWhenEveryPhotoNamesALineElseInOrder) {
  const PairingCase cases[] = {
      {"every photo",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG"},
       {"1", "2", "3"},
       {},
       true,
       true,
       {0, 1, 2},
       {},
       {},
       std::nullopt},
      {"a photo missing costs only its event",
       {"DJI_0001.JPG", "DJI_0003.JPG"},
       {"1", "2", "3"},
       {},
       true,
       true,
       {0, kNone, 1},
       {1},
       {},
       std::nullopt},
      {"the photo of a line of zeros has no event",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG"},
       {"1", "3"},
       {"2"},
       true,
       true,
       {0, 2},
       {},
       {1},
       std::nullopt},
      {"both at once",
       {"DJI_0002.JPG", "DJI_0004.JPG"},
       {"1", "4"},
       {"2", "3"},
       true,
       true,
       {kNone, 1},
       {0},
       {0},
       std::nullopt},
      {"whatever the photos' order",
       {"x/DJI_0003.JPG", "x/DJI_0001.JPG"},
       {"1", "3"},
       {},
       true,
       true,
       {1, 0},
       {},
       {},
       std::nullopt},
      {"leading zeros on both sides",
       {"DJI_20230105121314_0012_V.JPG", "DJI_20230105121315_13_V.JPG"},
       {"0012", "013"},
       {},
       true,
       true,
       {0, 1},
       {},
       {},
       std::nullopt},
      {"a photo beyond the file: in order",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG", "DJI_0004.JPG"},
       {"1", "2", "3"},
       {},
       true,
       false,
       {},
       {},
       {},
       PhotoCountMismatch{4, 3}},
      {"a photo beyond the file, same count: in order",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0009.JPG"},
       {"1", "2", "3"},
       {},
       true,
       false,
       {0, 1, 2},
       {},
       {},
       std::nullopt},
      {"two photos of one index: in order",
       {"DJI_0001.DNG", "DJI_0001.JPG"},
       {"1"},
       {},
       true,
       false,
       {},
       {},
       {},
       PhotoCountMismatch{2, 1}},
      {"an index twice in the file: in order",
       {"DJI_0001.JPG", "DJI_0002.JPG"},
       {"1", "01"},
       {},
       true,
       false,
       {0, 1},
       {},
       {},
       std::nullopt},
      {"a photo without digits: in order",
       {"first.JPG", "DJI_0002.JPG"},
       {"1", "2"},
       {},
       true,
       false,
       {0, 1},
       {},
       {},
       std::nullopt},
      {"not an MRK: in order",
       {"DJI_0002.JPG", "DJI_0001.JPG"},
       {"1", "2"},
       {},
       false,
       false,
       {0, 1},
       {},
       {},
       std::nullopt},
      {"labels that are no index: in order",
       {"DJI_0002.JPG", "DJI_0001.JPG"},
       {"DJI_0001.JPG", "DJI_0002.JPG"},
       {},
       true,
       false,
       {0, 1},
       {},
       {},
       std::nullopt},
      {"no photos", {}, {"1", "2"}, {}, true, false, {}, {}, {}, PhotoCountMismatch{0, 2}},
      {"nothing at all", {}, {}, {}, true, false, {}, {}, {}, std::nullopt},
      {"photos but no events",
       {"A.JPG"},
       {},
       {},
       false,
       false,
       {},
       {},
       {},
       PhotoCountMismatch{1, 0}},
  };
  for (const PairingCase& c : cases) {
    const std::vector<EventEntry> events = Events(c.events);
    const std::vector<UnreadableEvent> unreadable = Unreadable(c.unreadable);
    const PhotoPairing pairing = PairPhotos(c.photos, events, unreadable, c.may_pair_by_index);
    EXPECT_EQ(pairing.is_by_index, c.is_by_index) << c.what;
    EXPECT_EQ(pairing.photo_of_event, c.photo_of_event) << c.what;
    EXPECT_EQ(pairing.events_without_photo, c.events_without_photo) << c.what;
    EXPECT_EQ(pairing.photos_without_event, c.photos_without_event) << c.what;
    EXPECT_EQ(pairing.mismatch, c.mismatch) << c.what;
  }
}

// The photo is named only if others do match an index, for then it is the one that spoiled the
// pairing. If none matches, or if the trouble is a repeated index, there is no single photo to
// name.
TEST(PairPhotos, InOrderNamesTheFirstPhotoWhoseNumberIsNoIndex) {
  struct Case {
    const char* what;
    std::vector<std::string> photos;
    std::vector<std::string> unreadable;
    bool may_pair_by_index;
    std::optional<std::size_t> unindexed_photo;
  };
  const Case cases[] = {
      {"a stray photo among the drone's",
       {"DJI_0001.JPG", "DJI_0300.JPG", "DJI_0003.JPG"},
       {},
       true,
       1},
      {"a photo without a number", {"DJI_0001.JPG", "IMG.JPG", "DJI_0003.JPG"}, {}, true, 1},
      {"the stray one first", {"DJI_0000.JPG", "DJI_0002.JPG", "DJI_0003.JPG"}, {}, true, 0},
      {"an unreadable line's index counts as one",
       {"DJI_0004.JPG", "DJI_0009.JPG", "DJI_0003.JPG"},
       {"4"},
       true,
       1},
      {"no number is an index: another camera's",
       {"IMG_5001.JPG", "IMG_5002.JPG", "IMG_5003.JPG"},
       {},
       true,
       std::nullopt},
      {"two photos of one index",
       {"A_0001.JPG", "B_0001.JPG", "DJI_0002.JPG"},
       {},
       true,
       std::nullopt},
      {"not a drone's file",
       {"DJI_0001.JPG", "DJI_0300.JPG", "DJI_0003.JPG"},
       {},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The same three events for all rows, and each row has three photos, so the counts agree and
    // no mismatch interferes.
    const std::vector<EventEntry> events = Events({"1", "2", "3"});
    const std::vector<UnreadableEvent> unreadable = Unreadable(c.unreadable);
    const PhotoPairing pairing = PairPhotos(c.photos, events, unreadable, c.may_pair_by_index);
    EXPECT_FALSE(pairing.is_by_index) << c.what;
    EXPECT_EQ(pairing.unindexed_photo, c.unindexed_photo) << c.what;
  }
}

// The photo count comes first in the braces. Each noun follows its own count, and zero takes the
// plural.
TEST(DescribeMismatch, NamesBothCounts) {
  EXPECT_EQ(DescribeMismatch({200, 199}), "200 photos but 199 events, which are paired in order");
  EXPECT_EQ(DescribeMismatch({1, 2}), "1 photo but 2 events, which are paired in order");
  EXPECT_EQ(DescribeMismatch({2, 1}), "2 photos but 1 event, which are paired in order");
  EXPECT_EQ(DescribeMismatch({0, 1}), "0 photos but 1 event, which are paired in order");
}

}  // namespace
}  // namespace epochsieve
