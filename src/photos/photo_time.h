#pragma once

// The moment a photo was taken by the camera's clock, as its own tags give
// it.

#include <optional>

#include "photos/exif_reader.h"
#include "stamps/event_time.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// DateTimeOriginal with SubSecTimeOriginal's digits as the fraction of its
/// second ("05" is 50 ms, "123456789" rounds to 123457 us), as the camera's
/// clock read it: in no scale of its own (see OriginalScale). Empty for a
/// photo without DateTimeOriginal; a SubSecTimeOriginal that is no digits
/// is taken as none.
std::optional<EventMoment> OriginalMoment(const PhotoTags& tags);

/// True when the photo's time has a fraction of its second: a
/// SubSecTimeOriginal of digits.
bool HasSubSeconds(const PhotoTags& tags);

/// The clock's scale that OffsetTimeOriginal names: UTC plus its offset.
/// Empty for a photo without it.
std::optional<TimeScale> OriginalScale(const PhotoTags& tags);

}  // namespace epochsieve
