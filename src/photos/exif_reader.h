#pragma once

// A photo's own tags: when the camera took it by its clock, and where and
// when its GPS says it was. A JPEG's APP1 Exif block, or a TIFF's (and so a
// DNG's) IFD0, Exif IFD and GPS IFD, read by offset, never the whole photo:
// a JPEG up to its Exif block (the segments before it skipped by their
// lengths), a TIFF only its header, those three IFDs and the values of the
// tags below. What the reader reads is bounded whatever a photo claims
// (kMaxPhotoBytesRead).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "stamps/calendar.h"
#include "stamps/event_time.h"

namespace epochsieve {

/// Reads bytes of a photo at `offset` into `to`: the number of bytes read,
/// which may be fewer than asked (the reader asks again for the rest); 0
/// at the photo's end; -1 when the read failed (the caller keeps why).
using PhotoReadAt = std::function<std::ptrdiff_t(std::uint64_t offset, std::span<char> to)>;

/// The tags of a photo, each empty when the photo has none or none that
/// reads as the tag must (a text not in its layout, a rational with a zero
/// denominator, a tag of another type, a position out of range).
struct PhotoTags {
  /// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") as written: the camera's
  /// clock, in no zone unless `offset_minutes` gives one.
  std::optional<CivilTime> original_time;
  /// SubSecTimeOriginal: its digits as written ("05" is 50 ms), one or
  /// more, trailing spaces left out.
  std::optional<std::string> sub_seconds;
  /// OffsetTimeOriginal ("+HH:MM" or "-HH:MM"): the clock's offset east of
  /// UTC, in minutes.
  std::optional<int> offset_minutes;
  /// GPSLatitude and GPSLatitudeRef ("N" or "S"): degrees, south negative,
  /// within ±90.
  std::optional<double> latitude;
  /// GPSLongitude and GPSLongitudeRef ("E" or "W"): degrees, west
  /// negative, within ±180.
  std::optional<double> longitude;
  /// GPSAltitude and GPSAltitudeRef (0 or none above sea level, 1 below):
  /// metres, below sea level negative.
  std::optional<double> altitude;
  /// GPSDateStamp ("YYYY:MM:DD") and GPSTimeStamp (hours and minutes whole,
  /// seconds below 60): the moment in UTC, to the nearest microsecond.
  std::optional<EventMoment> gps_time;
  /// Make and Model: their text up to the first NUL, trailing spaces left
  /// out.
  std::optional<std::string> make;
  std::optional<std::string> model;

  friend bool operator==(const PhotoTags&, const PhotoTags&) = default;
};

/// Why a photo's tags cannot be read: in lower case, without a final period
/// ("the Exif block ends before the GPS IFD at offset 1234").
struct UnreadablePhoto {
  std::string reason;

  friend bool operator==(const UnreadablePhoto&, const UnreadablePhoto&) = default;
};

/// The most entries an IFD may count, the most bytes a tag's value that is
/// read may hold, and the most JPEG segments (and fill bytes) before the
/// Exif block: a photo that claims more is unreadable, not read on.
inline constexpr std::size_t kMaxIfdEntries = 4096;
inline constexpr std::size_t kMaxTagValueBytes = 4096;
inline constexpr std::size_t kMaxJpegSegments = 4096;

/// The most bytes ReadPhotoTags asks for of any photo: a JPEG's segment
/// headers and its Exif block, or a TIFF's header, three IFDs and the
/// values of the thirteen tags it reads.
inline constexpr std::size_t kMaxPhotoBytesRead = 8 + 3 * (2 + 12 * kMaxIfdEntries) +
                                                  13 * kMaxTagValueBytes +
                                                  (kMaxJpegSegments + 1) * 10 + 65536;

/// Reads a photo's tags: a JPEG (it starts FF D8) or a TIFF ("II*\0" or
/// "MM\0*", as a DNG does). A JPEG without an Exif block, or without the
/// tags, gives empty tags; a photo of another kind, or one whose structure
/// is cut, points past its end, loops or claims more than the limits
/// above, is unreadable, with the reason.
std::variant<PhotoTags, UnreadablePhoto> ReadPhotoTags(const PhotoReadAt& read_at);

}  // namespace epochsieve
