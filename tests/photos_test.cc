/*
 * Checks, by direct calls, how photo names are recognised, cleaned, sorted and read for an index,
 * and then how PairPhotos joins photos to events. The pairing tests build event lists and photo
 * names, add the photos' own times where a case needs them, and compare the PhotoPairing that
 * comes back. Its results are positions in the lists handed in, so the order in which a test
 * builds those lists decides the expected numbers. The tests that use times put the photos on a
 * camera clock with a fixed offset that PairPhotos is not told. The tests share constants and
 * builder functions but no changing state, so they can run in any order.
 */
#include "events/photos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace epochsieve {
namespace {

// Stands in photo_of_event for an event that gets no photo, and in a shared index for a keeper
// that does not exist.
constexpr std::size_t kNone = PhotoPairing::kNone;

// The extension counts only at the very end of the name and only with something before it in the
// file name itself: "photo.2.JPG" passes, while ".jpg" and "dir/.JPG" do not.
TEST(IsImageName, TakesTheImageExtensionsInAnyCase) {
  for (const char* name : {"DJI_0012.JPG", "a.jpg", "a.JpEg", "x.dng", "x.TIF", "x.tiff",
                           "photo.2.JPG", "dir/DJI.JPG", "C:\\dir\\x.jpg", "a b.Tiff"})
    EXPECT_TRUE(IsImageName(name)) << name;
  // Near misses: no stem, no dot, a further extension after the image's, an extension cut short or
  // run on, and a folder whose own name ends in ".jpg".
  for (const char* name : {"", ".jpg", "jpg", "a.jpg.txt", "a.png", "a.jp", "a.", "a.MRK", "a.mp4",
                           "a.jpgx", "dir.jpg/", "dir/.JPG", "a_jpg"})
    EXPECT_FALSE(IsImageName(name)) << name;
}

// Both kinds of slash end a folder on every platform, and the last one of either kind decides, as
// "d/e\\f.jpg" shows. A path that ends in a slash has an empty file name.
TEST(FileNameOf, LeavesOutTheFolder) {
  EXPECT_EQ(FileNameOf("a/b/c.JPG"), "c.JPG");
  EXPECT_EQ(FileNameOf("C:\\x\\y.jpg"), "y.jpg");
  EXPECT_EQ(FileNameOf("d/e\\f.jpg"), "f.jpg");
  EXPECT_EQ(FileNameOf("c.JPG"), "c.JPG");
  EXPECT_EQ(FileNameOf("dir/"), "");
  EXPECT_EQ(FileNameOf(""), "");
}

// White space inside a name stays. A line that is blank, or whose first visible character is # or
// %, names no photo; a # further on, as in "a#b.jpg", belongs to the name.
TEST(PhotoListName, IsTheLineWithoutTheWhiteSpaceAroundIt) {
  EXPECT_EQ(PhotoListName("DJI_0001.JPG"), "DJI_0001.JPG");
  EXPECT_EQ(PhotoListName("  photos/DJI 0002.JPG\t "), "photos/DJI 0002.JPG");
  EXPECT_EQ(PhotoListName("a#b.jpg"), "a#b.jpg");
  for (const char* line : {"", "   ", "\t", " \r", "# the flight of May", "  % note"})
    EXPECT_FALSE(PhotoListName(line).has_value()) << line;
}

// No letter case and no locale is taken into account: capitals come before small letters, and
// bytes above ASCII come last, so they must compare as unsigned. Equal stems are settled by the
// extension, DNG before JPG.
TEST(SortPhotoNames, SortsByTheBytes) {
  std::vector<std::string> names = {"DJI_0010.JPG", "dji_0001.jpg", "DJI_0009.JPG",
                                    "\xc3\x84.JPG",  // Ä
                                    "DJI_0100.JPG", "B.JPG",        "DJI_0010.DNG"};
  SortPhotoNames(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"B.JPG", "DJI_0009.JPG", "DJI_0010.DNG", "DJI_0010.JPG",
                                      "DJI_0100.JPG", "dji_0001.jpg", "\xc3\x84.JPG"}));
}

// Digits in the folder or in the extension do not count, so "dir9/IMG.JPG" and "IMG.JPG2" have
// none. The number of a copy does count here: "DSC01234 (2).JPG" gives 2, which is where
// PhotoIndexDigits differs.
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

// Sets nothing but the label, so these events serve the pairings that go by label or by order;
// events that need a moment come from TimedEvent.
std::vector<EventEntry> Events(const std::vector<std::string>& labels) {
  std::vector<EventEntry> events;
  for (const std::string& label : labels) {
    EventEntry entry;
    entry.label = label;
    events.push_back(entry);
  }
  return events;
}

// The entries differ in their label alone, which is what lets a photo be matched to a line that
// gave no event.
std::vector<UnreadableEvent> Unreadable(const std::vector<std::string>& labels) {
  std::vector<UnreadableEvent> lines;
  for (const std::string& label : labels)
    lines.push_back(UnreadableEvent{1, "a line of zeros", label});
  return lines;
}

// The cases below fill the fields by position, so a new field has to go last and have a default,
// as `strays` does, or each case must be changed.
struct PairingCase {
  const char* what;
  std::vector<std::string> photos;
  std::vector<std::string> events;      // labels
  std::vector<std::string> unreadable;  // labels of unreadable lines
  // What the caller allows, while the next field is what PairPhotos then chooses: an index that
  // appears twice in the file is allowed to pair by index and still pairs in order.
  bool may_pair_by_index;
  bool is_by_index;
  // One entry for each event, holding a position in `photos` or kNone; it is empty when the counts
  // do not match.
  std::vector<std::size_t> photo_of_event;
  std::vector<std::size_t> events_without_photo;
  // Photos whose index belongs to an unreadable line. They are known to the timestamp file, unlike
  // the strays, whose number it does not list or which lost a shared index.
  std::vector<std::size_t> photos_without_event;
  std::optional<PhotoCountMismatch> mismatch;
  std::vector<std::size_t> strays = {};
};

TEST(PairPhotos, ByIndexWhenAPhotoNamesALineElseInOrder) {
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
      {"a photo beyond the file is a stray",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003.JPG", "DJI_0004.JPG"},
       {"1", "2", "3"},
       {},
       true,
       true,
       {0, 1, 2},
       {},
       {},
       std::nullopt,
       {3}},
      {"a photo beyond the file, same count, is a stray, and its place an event without",
       {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0009.JPG"},
       {"1", "2", "3"},
       {},
       true,
       true,
       {0, 1, kNone},
       {2},
       {},
       std::nullopt,
       {2}},
      {"two photos of one index: the first keeps it without times",
       {"DJI_0001.DNG", "DJI_0001.JPG"},
       {"1"},
       {},
       true,
       true,
       {0},
       {},
       {},
       std::nullopt,
       {1}},
      {"a copy claims the index of its original",
       {"DJI_0001.JPG", "DJI_0002 (1).JPG", "DJI_0003 - Copy.JPG"},
       {"1", "2", "3"},
       {},
       true,
       true,
       {0, 1, 2},
       {},
       {},
       std::nullopt},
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
      {"a photo without digits among indexed ones is a stray",
       {"first.JPG", "DJI_0002.JPG"},
       {"1", "2"},
       {},
       true,
       true,
       {kNone, 1},
       {0},
       {},
       std::nullopt,
       {0}},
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
    // Only the positions are compared here; the reason each stray carries is checked by the next
    // test.
    std::vector<std::size_t> strays;
    for (const auto& stray : pairing.strays)
      strays.push_back(stray.photo);
    EXPECT_EQ(strays, c.strays) << c.what;
  }
}

TEST(PairPhotos, ByIndexNamesWhyEachStrayGoesWithout) {
  using Stray = PhotoPairing::Stray;
  // Each position has its own part: 0 pairs plainly, 1 has no number, 2 and 3 both claim index 2,
  // and 4 has a number the file does not list.
  const std::vector<std::string> photos = {"DJI_0001.JPG", "IMG.JPG", "DJI_0002 (1).JPG",
                                           "DJI_0002.JPG", "DJI_0300.JPG"};
  const std::vector<EventEntry> events = Events({"1", "2", "3"});
  const PhotoPairing pairing = PairPhotos(photos, events, {}, true);
  EXPECT_EQ(pairing.basis, PhotoPairing::Basis::kIndex);
  EXPECT_EQ(pairing.photo_of_event, (std::vector<std::size_t>{0, 2, kNone}));
  EXPECT_EQ(pairing.events_without_photo, (std::vector<std::size_t>{2}));
  EXPECT_EQ(pairing.strays,
            (std::vector<PhotoPairing::StrayPhoto>{
                {1, Stray::kNoNumber}, {3, Stray::kLostIndex}, {4, Stray::kNoIndex}}));
  // The copy sorts first, and without times the first keeps the index.
  EXPECT_EQ(pairing.shared, (std::vector<PhotoPairing::SharedIndex>{{1, {2, 3}, 2, false}}));
  // Names that carry no index of the file pair in order.
  const std::vector<std::string> other = {"IMG_5001.JPG", "IMG_5002.JPG", "IMG_5003.JPG"};
  // None of these numbers is a label, so the whole set falls back to order. DJI_0300 above is a
  // stray instead, because other photos beside it do name lines.
  const PhotoPairing in_order = PairPhotos(other, events, {}, true);
  EXPECT_EQ(in_order.basis, PhotoPairing::Basis::kOrder);
  EXPECT_EQ(in_order.photo_of_event, (std::vector<std::size_t>{0, 1, 2}));
}

// Suffixes are taken off from the end until none is left: "DJI_0042 - Copy (2)" loses " (2)", then
// " - Copy", and gives 0042. Only a whole suffix counts, so the unclosed "(1" keeps its 1 as the
// last digit group. "DSC (3)" has no digits left once its suffix is gone, but "(3)" alone keeps
// its 3, since nothing would remain of the name.
TEST(PhotoIndexDigits, LeavesOutTheSuffixesOfACopy) {
  const struct {
    const char* path;
    std::optional<std::string_view> digits;
  } cases[] = {
      {"DJI_0042.JPG", "0042"},
      {"DJI_0042 (1).JPG", "0042"},
      {"DJI_0042(1).JPG", "0042"},
      {"DJI_0042 (12).jpg", "0042"},
      {"DJI_0042 - Copy.JPG", "0042"},
      {"DJI_0042 - Copy (2).JPG", "0042"},
      {"DJI_0042 copy.JPG", "0042"},
      {"DJI_0042 copy 2.JPG", "0042"},
      {"DJI_0042 (1) (1).JPG", "0042"},
      {"d/DJI_20230105121314_0012_V (1).JPG", "0012"},
      {"DJI_20230105121314_0012_V.JPG", "0012"},
      // Names a camera writes, or no copy's.
      {"DJI_0042_1.JPG", "1"},
      {"DSC (3).JPG", std::nullopt},
      {"(3).JPG", "3"},
      {"DJI_0042 (x).JPG", "0042"},
      {"DJI_0042 (1.JPG", "1"},
      {"photo.2.JPG", "2"},
      {"IMG.JPG", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhotoIndexDigits(c.path), c.digits) << c.path;
  EXPECT_EQ(PhotoNameStem("a/DJI_0042 - Copy (2).JPG"), "DJI_0042");
  // A name that consists of the suffix word alone is kept whole and does not become empty.
  EXPECT_EQ(PhotoNameStem("copy.JPG"), "copy");
}

// An event at `seconds` (to the microsecond) with `label`.
EventEntry TimedEvent(double seconds, const std::string& label = "") {
  EventEntry entry;
  // Rounding keeps a fraction such as .013 from losing a microsecond when the double lies just
  // below it. Near 1.6e9 s a double has steps of about 0.24 microseconds, fine enough for this.
  const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  // Holds for times from zero up only: the remainder takes the sign of the dividend, so -0.5 s
  // would give 0 s and -500000 microseconds.
  entry.moment = EventMoment{micros / 1'000'000, static_cast<int>(micros % 1'000'000)};
  entry.label = label;
  return entry;
}

// A photo whose own time is `seconds`, cut to the whole second without
// `has_sub_seconds`.
std::optional<PhotoTime> Shot(double seconds, bool has_sub_seconds = true) {
  const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  EventMoment moment{micros / 1'000'000, static_cast<int>(micros % 1'000'000)};
  // The fraction is dropped, not rounded: 12.9 s becomes 12 s, so such a photo may read almost a
  // second earlier than it was taken.
  if (!has_sub_seconds) moment.microseconds = 0;
  return PhotoTime{moment, has_sub_seconds};
}

// The camera's clock: two hours ahead of the events' and 1.3 s fast.
constexpr double kClock = 7200 + 1.3;
// A whole number of seconds, so a fraction in a test time comes from the terms added to it. It is
// also large enough that the strays placed a million seconds before it stay positive.
constexpr double kStart = 1'600'000'000;

TEST(PairPhotos, TheOwnTimeThatFitsTheEventKeepsASharedIndex) {
  std::vector<EventEntry> events;
  for (int k = 1; k <= 5; ++k)
    events.push_back(TimedEvent(kStart + 2.0 * k + 0.013 * k, std::to_string(k)));
  // The time the camera would write for event k, with the clock's offset added. PairPhotos is
  // given the times but not the offset, so a fit has to come from the photos agreeing with each
  // other.
  const auto own = [&](int k) { return Shot(kStart + 2.0 * k + 0.013 * k + kClock); };
  // Positions 2 and 3 both claim index 3. The copy stands first because a space sorts before a
  // dot, and this is what "first in name order" means in the cases.
  const std::vector<std::string> photos = {"DJI_0001.JPG", "DJI_0002.JPG", "DJI_0003 (1).JPG",
                                           "DJI_0003.JPG", "DJI_0004.JPG", "DJI_0005.JPG"};
  struct Case {
    const char* what;
    std::optional<PhotoTime> copy;  // the time of "DJI_0003 (1).JPG"
    std::optional<PhotoTime> original;
    // A position in `photos`, so 2 is the copy and 3 the original; kNone means that both go
    // without.
    std::size_t keeper;
    bool is_by_time;
  };
  // Events lie 2.013 s apart, so a photo with its neighbour's time misses by that much. In
  // "neither fits" the two photos are 4.026 s early and late, and the decision still counts as
  // made by time. One unknown time is enough to decide by name order, even though the other photo
  // fits.
  const Case cases[] = {
      {"the copy's time is another photo's", own(4), own(3), 3, true},
      {"the original's time is another photo's", own(3), own(2), 2, true},
      {"an exact copy: the first in name order", own(3), own(3), 2, true},
      {"neither fits", own(1), own(5), kNone, true},
      {"a time unknown: the first in name order", std::nullopt, own(3), 2, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::optional<PhotoTime>> times = {own(1),     own(2), c.copy,
                                                         c.original, own(4), own(5)};
    PairingEvidence evidence;
    evidence.times = times;
    const PhotoPairing pairing = PairPhotos(photos, events, {}, true, evidence);
    // Stops the test here if no index is shared, since the next lines read the first entry.
    ASSERT_EQ(pairing.shared.size(), 1u) << c.what;
    EXPECT_EQ(pairing.shared[0].keeper, c.keeper) << c.what;
    EXPECT_EQ(pairing.shared[0].is_by_time, c.is_by_time) << c.what;
    // The photos of events 4 and 5 stand at positions 4 and 5, because the shared index takes up
    // two places before them.
    EXPECT_EQ(pairing.photo_of_event, (std::vector<std::size_t>{0, 1, c.keeper, 4, 5})) << c.what;
    EXPECT_EQ(pairing.events_without_photo,
              c.keeper == kNone ? std::vector<std::size_t>{2} : std::vector<std::size_t>{})
        << c.what;
    // The photo that loses the index is a stray, and both are when neither keeps it.
    EXPECT_EQ(pairing.strays.size(), c.keeper == kNone ? 2u : 1u) << c.what;
  }
}

TEST(PairPhotos, ATableThatNamesThePhotosPairsByName) {
  using Stray = PhotoPairing::Stray;
  // A counter that rolled over: the name order is not the order taken.
  const std::vector<std::string> photos = {"c/DSC00001.JPG", "c/DSC00002.JPG", "c/DSC09999.JPG"};
  // The first label matches the full file name with the folder left out, and the second matches
  // without an extension. The third names no photo, and DSC00002.JPG is named by no label, so both
  // sides have one left over.
  const std::vector<EventEntry> events = Events({"DSC09999.JPG", "DSC00001", "DSC00003.JPG"});
  PairingEvidence evidence;
  evidence.may_pair_by_name = true;
  const PhotoPairing pairing = PairPhotos(photos, events, {}, false, evidence);
  EXPECT_EQ(pairing.basis, PhotoPairing::Basis::kName);
  EXPECT_EQ(pairing.photo_of_event, (std::vector<std::size_t>{2, 0, kNone}));
  EXPECT_EQ(pairing.events_without_photo, (std::vector<std::size_t>{2}));
  EXPECT_EQ(pairing.strays, (std::vector<PhotoPairing::StrayPhoto>{{1, Stray::kNoRow}}));
  // Not a table's, or labels that name no photo: in order.
  EXPECT_EQ(PairPhotos(photos, events, {}, false).basis, PhotoPairing::Basis::kOrder);
  // Pairing by name is allowed here, yet no label names a photo, so permission alone does not
  // change the basis.
  const PhotoPairing unnamed = PairPhotos(photos, Events({"a", "b", ""}), {}, false, evidence);
  EXPECT_EQ(unnamed.basis, PhotoPairing::Basis::kOrder);
  EXPECT_EQ(unnamed.photo_of_event, (std::vector<std::size_t>{0, 1, 2}));
  // Two photos of one name without the extension: neither is named by it.
  const std::vector<std::string> raw = {"DSC00001.ARW.jpg", "DSC00001.JPG", "DSC00001.TIF"};
  const PhotoPairing by_stem =
      PairPhotos(raw, Events({"DSC00001", "DSC00001.TIF"}), {}, false, evidence);
  // Without their extensions the photos at 1 and 2 are both DSC00001, so the bare label gets
  // neither. The label with .TIF is an exact name and finds position 2 all the same.
  EXPECT_EQ(by_stem.photo_of_event, (std::vector<std::size_t>{kNone, 2}));
}

// A flight's events, one every `interval` seconds with a little jitter, and
// its photos' own times on the camera's clock.
struct Flight {
  std::vector<EventEntry> events;
  std::vector<double> shots;  // the true photo time of each event
};

Flight FlightOf(std::size_t count, double interval = 2.0) {
  Flight flight;
  for (std::size_t k = 0; k < count; ++k) {
    // The jitter runs from 0 to 60 ms and starts again every seven events. At 2 s most gaps are
    // therefore 2.01 s, while the event at position 7 follows the one at 6 by 1.94 s.
    const double t = kStart + interval * static_cast<double>(k) + 0.01 * static_cast<double>(k % 7);
    flight.events.push_back(TimedEvent(t, std::to_string(k + 1)));
    flight.shots.push_back(t + kClock);
  }
  return flight;
}

struct Aligned {
  PhotoPairing pairing;
  std::vector<std::string> names;
};

// Pairs by order or by the own times: pairing by index is refused and pairing by name is left at
// its default. The made-up names are not sorted, and with more than ten photos P10.JPG would come
// before P2.JPG by its bytes, so the expected positions follow `times`, not the names.
Aligned AlignPhotos(const std::vector<EventEntry>& events,
                    const std::vector<std::optional<PhotoTime>>& times) {
  Aligned aligned;
  for (std::size_t p = 0; p < times.size(); ++p)
    aligned.names.push_back(std::string("P").append(std::to_string(p)).append(".JPG"));
  PairingEvidence evidence;
  evidence.times = times;
  aligned.pairing = PairPhotos(aligned.names, events, {}, false, evidence);
  return aligned;
}

std::vector<std::size_t> StrayPhotos(const PhotoPairing& pairing) {
  std::vector<std::size_t> strays;
  for (const auto& stray : pairing.strays)
    strays.push_back(stray.photo);
  return strays;
}

TEST(PairPhotos, TheOwnTimesAlignThePhotosWithTheEvents) {
  using Basis = PhotoPairing::Basis;
  const Flight flight = FlightOf(12);
  // The shots of the events `taken`, in that order, and `extra` times.
  const auto shots = [&](std::vector<std::size_t> taken, std::vector<double> extra = {},
                         bool has_sub_seconds = true, double drift = 0) {
    std::vector<std::optional<PhotoTime>> times;
    // The drift grows with the event's position, not with the photo's: at 0.02 s an event the last
    // of the twelve is 0.22 s off. The extra times are taken as given, without drift.
    for (const std::size_t e : taken)
      times.push_back(Shot(flight.shots[e] + drift * static_cast<double>(e), has_sub_seconds));
    for (const double t : extra)
      times.push_back(Shot(t, has_sub_seconds));
    return times;
  };
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<std::size_t> but_5 = all;
  // From here on each photo stands one place before its event: photo 5 is the shot of event 6.
  but_5.erase(but_5.begin() + 5);
  struct Case {
    const char* what;
    std::vector<std::optional<PhotoTime>> times;
    Basis basis;
    std::vector<std::size_t> photo_of_event;
    std::vector<std::size_t> events_without_photo;
    std::vector<std::size_t> strays;
  };
  // The basis is kOrder when the counts agree and each photo fits an event, even where the times
  // swap neighbours; it is kTime once a photo or event is left over. "A stray photo and a missing
  // one" has twelve of each, so the counts alone show nothing: pairing by position would give
  // event 5 the shot of event 6 and shift the rest too.
  const Case cases[] = {
      {"every photo fits in order",
       shots(all),
       Basis::kOrder,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {},
       {}},
      {"the order of their times, not of their names",
       shots({1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10}),
       Basis::kOrder,
       {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10},
       {},
       {}},
      {"a photo missing",
       shots(but_5),
       Basis::kTime,
       {0, 1, 2, 3, 4, kNone, 5, 6, 7, 8, 9, 10},
       {5},
       {}},
      {"an extra photo between two events",
       shots(all, {flight.shots[6] + 0.9}),
       Basis::kTime,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {},
       {12}},
      {"a stray photo and a missing one",
       shots(but_5, {kStart + 5000}),
       Basis::kTime,
       {0, 1, 2, 3, 4, kNone, 5, 6, 7, 8, 9, 10},
       {5},
       {11}},
      {"whole seconds",
       shots(but_5, {}, false),
       Basis::kTime,
       {0, 1, 2, 3, 4, kNone, 5, 6, 7, 8, 9, 10},
       {5},
       {}},
      {"a clock that drifts 10 ms a second",
       shots(but_5, {}, true, 0.02),
       Basis::kTime,
       {0, 1, 2, 3, 4, kNone, 5, 6, 7, 8, 9, 10},
       {5},
       {}},
  };
  for (const Case& c : cases) {
    const PhotoPairing pairing = AlignPhotos(flight.events, c.times).pairing;
    EXPECT_FALSE(pairing.mismatch) << c.what;
    EXPECT_EQ(pairing.basis, c.basis) << c.what;
    EXPECT_EQ(pairing.photo_of_event, c.photo_of_event) << c.what;
    EXPECT_EQ(pairing.events_without_photo, c.events_without_photo) << c.what;
    EXPECT_EQ(StrayPhotos(pairing), c.strays) << c.what;
  }
}

TEST(PairPhotos, NoClearAlignmentOfDifferentCountsIsAMismatchThatSaysWhere) {
  // Events at a steady 2 s: a photo missing at either end leaves the same
  // times, which fit the events two ways.
  const Flight flight = FlightOf(6, 2.0);
  // These times leave out the events' jitter. Laid on events 1 to 5 they are 10 to 50 ms off, and
  // on events 0 to 4, with an offset 2 s larger, 0 to 40 ms. Both fits spread over the same 40 ms,
  // so neither is the better one.
  std::vector<std::optional<PhotoTime>> first_missing;
  for (std::size_t e = 1; e < 6; ++e)
    first_missing.push_back(Shot(kStart + 2.0 * static_cast<double>(e) + kClock));
  const PhotoPairing ambiguous = AlignPhotos(flight.events, first_missing).pairing;
  EXPECT_EQ(ambiguous.mismatch, (PhotoCountMismatch{5, 6}));
  EXPECT_TRUE(ambiguous.is_ambiguous);
  // The photo from which the fit is unclear, here the very first.
  EXPECT_EQ(ambiguous.unaligned_photo, 0u);
  // A mismatch leaves no partial pairing behind, so check `mismatch` before reading this vector by
  // event.
  EXPECT_TRUE(ambiguous.photo_of_event.empty());
  // Times that fit no event.
  std::vector<std::optional<PhotoTime>> elsewhere;
  // The gaps grow from 7.3 s to 51.1 s, while the flight lasts about 10 s, so no single offset can
  // bring more than two of these photos within it.
  for (std::size_t e = 0; e < 5; ++e)
    elsewhere.push_back(Shot(kStart + 7.3 * static_cast<double>(e * e)));
  const PhotoPairing none = AlignPhotos(flight.events, elsewhere).pairing;
  EXPECT_EQ(none.mismatch, (PhotoCountMismatch{5, 6}));
  EXPECT_FALSE(none.is_ambiguous);
  // Only that a photo is named is checked, not which one.
  ASSERT_TRUE(none.unaligned_photo);
  // The same counts pair in order, as without times, and say where.
  std::vector<std::optional<PhotoTime>> six = elsewhere;
  six.push_back(Shot(kStart + 999));
  const PhotoPairing in_order = AlignPhotos(flight.events, six).pairing;
  // With equal counts, times that do not fit are no error: the pairing is complete, and
  // unaligned_photo merely marks where the times disagree. It must not be taken for a failure by
  // itself.
  EXPECT_FALSE(in_order.mismatch);
  EXPECT_EQ(in_order.basis, PhotoPairing::Basis::kOrder);
  EXPECT_EQ(in_order.photo_of_event, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(in_order.unaligned_photo);
  // A photo without a time: in order, as without any.
  std::vector<std::optional<PhotoTime>> one_unknown = first_missing;
  // A single missing time is enough for the times to be left aside altogether, so no photo is
  // named as the place where the alignment fails.
  one_unknown[2].reset();
  const PhotoPairing unknown = AlignPhotos(flight.events, one_unknown).pairing;
  EXPECT_EQ(unknown.mismatch, (PhotoCountMismatch{5, 6}));
  EXPECT_FALSE(unknown.unaligned_photo);
}

TEST(PairPhotos, AlignsTenThousandPhotosAcrossLargeSkips) {
  // 10,000 events; the photos of 3,000 in a row and of 200 more further on
  // are missing, and 50 strays of another flight are among them. Each
  // offset tried is one merge of the two sequences, so this is a few
  // passes over 20,000 items, not 10,000 squared.
  const Flight flight = FlightOf(10'000, 2.0);
  std::vector<std::optional<PhotoTime>> times;
  std::vector<std::size_t> expected(10'000, kNone);
  for (std::size_t e = 0; e < 10'000; ++e) {
    if ((e >= 2'000 && e < 5'000) || (e >= 7'000 && e < 7'200)) continue;
    // Must come before the push, while the size is still the position the photo is about to get.
    // Event 5,000 expects photo 2,000, and event 7,200 expects photo 4,000.
    expected[e] = times.size();
    times.push_back(Shot(flight.shots[e]));
  }
  // 10,000 events less 3,200 missing photos puts the first stray at position 6,800.
  const std::size_t first_stray = times.size();
  // The strays come last in the list but lie a million seconds before the flight, so list order
  // and time order disagree.
  for (std::size_t s = 0; s < 50; ++s)
    times.push_back(Shot(kStart - 1e6 + 3.1 * static_cast<double>(s)));
  const PhotoPairing pairing = AlignPhotos(flight.events, times).pairing;
  ASSERT_FALSE(pairing.mismatch);
  EXPECT_EQ(pairing.basis, PhotoPairing::Basis::kTime);
  EXPECT_EQ(pairing.photo_of_event, expected);
  EXPECT_EQ(pairing.events_without_photo.size(), 3'200u);
  // Stops the test before front() is called on what might be an empty vector.
  ASSERT_EQ(pairing.strays.size(), 50u);
  EXPECT_EQ(pairing.strays.front().photo, first_stray);
}

// The photo count comes first, and each noun is singular for exactly 1, so 0 takes the plural.
// PairingCli expects the same wording inside the program's error message, so a change of the text
// has to be made in both tests.
TEST(DescribeMismatch, NamesBothCounts) {
  EXPECT_EQ(DescribeMismatch({200, 199}), "200 photos but 199 events, which are paired in order");
  EXPECT_EQ(DescribeMismatch({1, 2}), "1 photo but 2 events, which are paired in order");
  EXPECT_EQ(DescribeMismatch({2, 1}), "2 photos but 1 event, which are paired in order");
  EXPECT_EQ(DescribeMismatch({0, 1}), "0 photos but 1 event, which are paired in order");
}

}  // namespace
}  // namespace epochsieve
