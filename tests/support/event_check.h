#pragma once

#include <span>
#include <string>
#include <string_view>

#include "events/event_file.h"
#include "events/photos.h"

namespace epochsieve {

/// The line that parts an events fuzz input into an event file and a photo
/// list.
inline constexpr std::string_view kPhotoListMark = "--photos--\n";

struct EventFuzzFiles {
  std::string_view event_file;
  std::string_view photo_list;
};

/// The event file is what comes before the first line "--photos--", the
/// photo list what comes after it; an input without that line is both at
/// once.
EventFuzzFiles SplitEventFuzzInput(std::string_view data);

/// Reads the event file of one input in every format (its format looked at
/// as the run looks at it, and each format forced, with table options, a
/// scale and an offset that the input's bytes pick), and its photo list,
/// paired with the events of each format, and checks what holds of every
/// reading: the same events whether the file comes whole or in small
/// pieces, with or without a last line end, with CR LF or LF; each event on
/// its own line as the file's lines stand, its moment well-formed and
/// written and read back alike, its label without a line break; the events
/// listed alike as they are read and from the file kept whole; no photo
/// paired twice. Empty when all holds; otherwise an account of what did not.
std::string CheckEvents(std::string_view data);

/// What is wrong with `pairing` as PairPhotos's pairing of `photos` with the
/// events of `file`: a photo paired twice or with an event of another index,
/// an event paired with no such photo, the photos and events that go
/// without miscounted. Empty for a pairing that holds.
std::string DescribePairingFault(std::span<const std::string> photos, const EventFile& file,
                                 bool may_pair_by_index, const PhotoPairing& pairing);

}  // namespace epochsieve
