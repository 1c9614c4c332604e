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

/// A photo's own time, from its tags: the evidence that pairs it where
/// its name cannot.
struct PhotoTime {
  /// DateTimeOriginal (and SubSecTimeOriginal) on the camera's clock, less
  /// OffsetTimeOriginal where the photo gives it.
  EventMoment moment;
  /// The time has a fraction of its second; without one it is cut to the
  /// whole second, which makes its clock's resolution 1 s.
  bool has_sub_seconds = false;
};

/// The file name of `path` without its extension and without the suffix
/// that copying a file adds to it, which is no part of the camera's name:
/// " (2)" or "(2)" (a file manager's or a browser's copy), " - Copy" and
/// " - Copy (2)" (Windows), " copy" and " copy 2" (macOS), any number of
/// times over. Nothing else is taken for a copy: "DJI_0042_1" and DJI's
/// "DJI_20230105121314_0012_V" are names a camera writes.
std::string_view PhotoNameStem(std::string_view path);

/// The photo index that a photo's name carries: the last group of digits
/// of its PhotoNameStem ("0042" for "DJI_0042 - Copy (2).JPG"). Empty for a
/// name without a digit.
std::optional<std::string_view> PhotoIndexDigits(std::string_view path);

/// How photos and events go together.
struct PhotoPairing {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// What paired them.
  enum class Basis {
    /// The first photo with the first event, and so on.
    kOrder,
    /// The photo index in the photos' names (a drone's timestamp file).
    kIndex,
    /// A table's labels, the photos' file names.
    kName,
    /// The photos' own times, aligned with the events'.
    kTime,
  };

  /// Why a photo goes without an event.
  enum class Stray {
    /// By index: its name holds no digit.
    kNoNumber,
    /// By index: its number is the index of no line of the file.
    kNoIndex,
    /// By index: another photo of its index kept the event.
    kLostIndex,
    /// By name: no row of the table names it.
    kNoRow,
    /// By time: its own time fits no event's.
    kNoTime,
  };

  /// A photo paired with no line of the file at all: it is in no output.
  struct StrayPhoto {
    std::size_t photo = 0;
    Stray why = Stray::kNoIndex;

    friend bool operator==(const StrayPhoto&, const StrayPhoto&) = default;
  };

  /// By index: the photos that claim one event's index, in photo order.
  struct SharedIndex {
    std::size_t event = 0;
    std::vector<std::size_t> photos;
    /// The one that keeps the event; kNone when none's own time fits it.
    std::size_t keeper = kNone;
    /// The keeper was chosen by the photos' own times, not by their order
    /// alone.
    bool is_by_time = false;

    friend bool operator==(const SharedIndex&, const SharedIndex&) = default;
  };

  Basis basis = Basis::kOrder;
  /// True when paired by the MRK index in the photos' names.
  bool is_by_index = false;
  /// For each event, the index of its photo, kNone for none.
  std::vector<std::size_t> photo_of_event;
  /// The events without a photo (each keeps its label, with a warning), in
  /// event order.
  std::vector<std::size_t> events_without_photo;
  /// By index: the photos of lines that cannot be read (a warning each), in
  /// photo order.
  std::vector<std::size_t> photos_without_event;
  /// The photos paired with no line (a warning each), in photo order.
  std::vector<StrayPhoto> strays;
  /// By index: each index that more than one photo claims, in event order.
  std::vector<SharedIndex> shared;
  /// Different counts that no alignment of the photos' own times explains:
  /// the error; nothing else is then set but `unaligned_photo`.
  std::optional<PhotoCountMismatch> mismatch;
  /// With a mismatch, or in order with the same counts: where the photos'
  /// own times stop fitting the events' (the first photo, in the order of
  /// their times, that the alignments found pair differently, or that the
  /// best leaves without an event). Empty when the photos have no times.
  std::optional<std::size_t> unaligned_photo;
  /// The photos' own times fit the events in more than one way from
  /// `unaligned_photo` on (an alignment that is not clear), rather than in
  /// none.
  bool is_ambiguous = false;
};

/// What else pairs photos with events, beside their order.
struct PairingEvidence {
  /// The events are a table's rows, whose labels may be the photos' file
  /// names.
  bool may_pair_by_name = false;
  /// Each photo's own time, by photo; empty, or empty for a photo, where
  /// its tags give none.
  std::span<const std::optional<PhotoTime>> times;
};

/// The resolution of the clocks that a photo's time and an event's are
/// compared on: 1 s when any photo's time has whole seconds only, else
/// 0.25 s (the shutter's lag and a clock's jitter); 0.25 s more when every
/// event's time has whole seconds only.
double PairingTolerance(std::span<const std::optional<PhotoTime>> times,
                        std::span<const EventEntry> events);

/// Pairs photos (names or paths, in their order) with events.
///
/// With `may_pair_by_index` (the events of a drone's timestamp file, whose
/// labels are the photo indices): by index when no two events have the
/// same index and at least one photo's PhotoIndexDigits is the index of a
/// line of the file, as a number (0012 is 12), either of an event or of an
/// unreadable line (`unreadable`, by their labels). Each photo pairs with
/// the line of its index; the photo of an unreadable line is a photo
/// without an event, and an event whose photo is missing is an event
/// without a photo. A photo whose name holds no index of the file is a
/// stray. When several photos claim one index, the one whose own time fits
/// the event keeps it: event time minus photo time within
/// PairingTolerance of the median of the pairs that no other photo
/// claims; the first in photo order when several fit, or when their times
/// or a median are not known; none when none fits.
///
/// With `evidence.may_pair_by_name`: by name when a label is the file name
/// of a photo (FileNameOf), or its name without the extension when no other
/// photo has that one. A row without its photo keeps its label; a photo
/// without its row is a stray.
///
/// Otherwise, when every photo has its own time: the photos in the order
/// of their times aligned with the events in the order of theirs. In order
/// when event time minus photo time stays within PairingTolerance of its
/// running value (which follows a slow drift) and the counts are equal;
/// else the alignment with a constant offset, the tolerance, the drift and
/// items skipped on either side that pairs the most, when it is clear (no
/// alignment that pairs them differently pairs as many) and pairs at least
/// half of the photos or the events, whichever are fewer. Every photo it
/// leaves without an event is a stray, every event without a photo is
/// named. When none is clear: a mismatch for different counts; in order,
/// as without times, for the same counts, with `unaligned_photo`.
///
/// Without times: in order, the first photo with the first event, and so
/// on; a mismatch when their counts differ.
PhotoPairing PairPhotos(std::span<const std::string> photos, std::span<const EventEntry> events,
                        std::span<const UnreadableEvent> unreadable, bool may_pair_by_index,
                        const PairingEvidence& evidence = {});

}  // namespace epochsieve
