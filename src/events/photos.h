#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"

namespace epochsieve {

/// True for the name of an image file a camera writes: one that ends in
/// ".jpg", ".jpeg", ".dng", ".tif" or ".tiff", in any letter case, with a
/// name before the point.
bool IsImageName(std::string_view name);

/// The file name of a path: what follows its last '/' or '\\'.
std::string_view FileNameOf(std::string_view path);

/// The photo a line of a list of photos names: the line without the spaces
/// and tabs around it. Empty for a blank line and for a comment line ('#' or
/// '%' first), as in every list the tool reads.
std::optional<std::string_view> PhotoListName(std::string_view line);

/// True when a name of a list of photos (see PhotoListName) holds a tab or
/// another control character (a byte below 0x20, or DEL): no photo is named
/// so, and the lines of a drone's timestamp file, say, are cut by tabs.
bool HoldsTabOrControlCharacter(std::string_view name);

/// Sorts names into the order of their bytes (as unsigned chars, as
/// std::string compares them; for UTF-8 the order of the code points):
/// the same on every system and in every locale. Cameras number their
/// photos with leading zeros (DJI_0009.JPG, DJI_0010.JPG), so that this is
/// the order they were taken in; no natural or locale order is guessed.
void SortPhotoNames(std::vector<std::string>& names);

/// The last group of digits in a photo's file name (FileNameOf), its
/// extension left out: "0012" for "DJI_0012.JPG" and for
/// "DJI_20230105121314_0012_V.JPG". Empty for a name without a digit.
std::optional<std::string_view> LastDigitGroup(std::string_view path);

/// An index as a number, its digits without leading zeros: "12" for "0012",
/// "0" for "000", as a photo's LastDigitGroup and an MRK's index compare.
std::string_view IndexNumber(std::string_view digits);

/// The photos and the events are different in number, and so cannot be
/// paired in order.
struct PhotoCountMismatch {
  std::size_t photos = 0;
  std::size_t events = 0;

  friend bool operator==(const PhotoCountMismatch&, const PhotoCountMismatch&) = default;
};

/// "200 photos but 199 events, which are paired in order": the reason of
/// the error.
std::string DescribeMismatch(const PhotoCountMismatch& mismatch);

/// How photos and events go together.
struct PhotoPairing {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// True when paired by the MRK index in the photos' names.
  bool is_by_index = false;
  /// For each event, the index of its photo, kNone for none.
  std::vector<std::size_t> photo_of_event;
  /// By index: the events without a photo (each keeps its label, with a
  /// warning), in event order.
  std::vector<std::size_t> events_without_photo;
  /// By index: the photos without an event (a warning each), in photo order.
  std::vector<std::size_t> photos_without_event;
  /// In order, with different counts: the error; nothing else is then set
  /// but unindexed_photo.
  std::optional<PhotoCountMismatch> mismatch;
  /// In order although the events could have been paired by index: the
  /// first photo whose number is no index of the file's lines, when another
  /// photo's number is one. Such a photo (a stray one on the card, say)
  /// shifts every photo after it onto the next event, so it gets a warning.
  std::optional<std::size_t> unindexed_photo;
};

/// Pairs photos (names or paths, in their order) with events.
///
/// With `may_pair_by_index` (the events of a drone's timestamp file, whose
/// labels are the photo indices): by index when every photo's
/// LastDigitGroup is the index of a line of the file, as a number (0012 is
/// 12), either of an event or of an unreadable line (`unreadable`, by their
/// labels), no two photos have the same one, no two events have the same
/// index, and there is at least one photo. The photo of an unreadable line
/// is then a photo without an event, and an event whose photo is missing is
/// an event without a photo: each costs only itself.
///
/// Otherwise in order: the first photo with the first event, and so on; a
/// mismatch when their counts differ.
PhotoPairing PairPhotos(std::span<const std::string> photos, std::span<const EventEntry> events,
                        std::span<const UnreadableEvent> unreadable, bool may_pair_by_index);

}  // namespace epochsieve
