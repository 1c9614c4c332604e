#pragma once

// TIFF structures made byte by byte, in either byte order, for the tests of
// the photos' tags and the seeds of their fuzz target: IFD0, the Exif IFD
// and the GPS IFD with the entries given, each value laid out after its IFD
// when it does not fit in the entry, and a JPEG that holds such a structure
// as its Exif block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tiny_jpeg.h"

namespace epochsieve {

class TiffBuilder {
 public:
  enum Ifd { kIfd0, kExif, kGps };

  explicit TiffBuilder(bool is_big_endian = false) : is_big_endian_(is_big_endian) {}

  /// An entry of `type` and `count` whose value is `value`, bytes already
  /// in the builder's byte order (see U16, U32).
  TiffBuilder& Raw(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                   std::string value) {
    ifds_[ifd].push_back({tag, type, count, std::move(value)});
    return *this;
  }
  /// An ASCII entry: the text and a NUL.
  TiffBuilder& Ascii(Ifd ifd, std::uint16_t tag, std::string_view text) {
    std::string value(text);
    value += '\0';
    const auto count = static_cast<std::uint32_t>(value.size());
    return Raw(ifd, tag, 2, count, std::move(value));
  }
  TiffBuilder& Rationals(Ifd ifd, std::uint16_t tag,
                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& parts) {
    std::string value;
    for (const auto& [numerator, denominator] : parts)
      value += U32(numerator) + U32(denominator);
    return Raw(ifd, tag, 5, static_cast<std::uint32_t>(parts.size()), std::move(value));
  }
  TiffBuilder& Byte(Ifd ifd, std::uint16_t tag, std::uint8_t byte) {
    return Raw(ifd, tag, 1, 1, std::string(1, static_cast<char>(byte)));
  }
  TiffBuilder& Short(Ifd ifd, std::uint16_t tag, std::uint16_t number) {
    return Raw(ifd, tag, 3, 1, U16(number));
  }
  TiffBuilder& Long(Ifd ifd, std::uint16_t tag, std::uint32_t number) {
    return Raw(ifd, tag, 4, 1, U32(number));
  }
  /// The tags of a one-pixel grey image, whose pixel lies at offset 8,
  /// before IFD0: what a program that writes tags into a TIFF wants of it.
  TiffBuilder& WithImage() {
    has_image_ = true;
    Long(kIfd0, 0x0100, 1).Long(kIfd0, 0x0101, 1).Short(kIfd0, 0x0102, 8);
    Short(kIfd0, 0x0103, 1).Short(kIfd0, 0x0106, 1).Long(kIfd0, 0x0111, 8);
    Short(kIfd0, 0x0115, 1).Long(kIfd0, 0x0116, 1).Long(kIfd0, 0x0117, 1);
    return *this;
  }

  /// The offset of IFD0, of the Exif IFD and of the GPS IFD in what Build
  /// makes (0 for one that holds no entries).
  std::uint32_t OffsetOf(Ifd ifd) const {
    Build();
    return offsets_[ifd];
  }

  /// The structure: the TIFF header, then each IFD that holds entries,
  /// followed by its values; IFD0 points to the others (ExifIFD, GPSInfo)
  /// unless it holds such an entry of its own.
  std::string Build() const {
    std::string out = is_big_endian_ ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    out += U32(0);
    if (has_image_) out += std::string(2, '\x80');
    std::vector<Entry> ifd0 = ifds_[kIfd0];
    const bool has_exif_pointer = HasTag(ifd0, 0x8769);
    const bool has_gps_pointer = HasTag(ifd0, 0x8825);
    if (!ifds_[kExif].empty() && !has_exif_pointer) ifd0.push_back({0x8769, 4, 1, U32(0)});
    if (!ifds_[kGps].empty() && !has_gps_pointer) ifd0.push_back({0x8825, 4, 1, U32(0)});
    // In the order of their tags, as readers expect of an IFD.
    std::stable_sort(ifd0.begin(), ifd0.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    offsets_[kIfd0] = static_cast<std::uint32_t>(out.size());
    Patch(out, 4, U32(offsets_[kIfd0]));
    const std::size_t ifd0_at = out.size();
    Append(out, ifd0);
    for (const Ifd ifd : {kExif, kGps}) {
      offsets_[ifd] = 0;
      if (ifds_[ifd].empty()) continue;
      offsets_[ifd] = static_cast<std::uint32_t>(out.size());
      Append(out, ifds_[ifd]);
    }
    for (std::size_t i = 0; i < ifd0.size(); ++i) {
      const std::size_t field = ifd0_at + 2 + 12 * i + 8;
      if (ifd0[i].tag == 0x8769 && !has_exif_pointer) Patch(out, field, U32(offsets_[kExif]));
      if (ifd0[i].tag == 0x8825 && !has_gps_pointer) Patch(out, field, U32(offsets_[kGps]));
    }
    return out;
  }

  std::string U16(std::uint16_t number) const {
    const char high = static_cast<char>(number >> 8);
    const char low = static_cast<char>(number & 0xff);
    return is_big_endian_ ? std::string{high, low} : std::string{low, high};
  }
  std::string U32(std::uint32_t number) const {
    const std::string high = U16(static_cast<std::uint16_t>(number >> 16));
    const std::string low = U16(static_cast<std::uint16_t>(number & 0xffff));
    return is_big_endian_ ? high + low : low + high;
  }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::string value;
  };

  static bool HasTag(const std::vector<Entry>& entries, std::uint16_t tag) {
    for (const Entry& entry : entries) {
      if (entry.tag == tag) return true;
    }
    return false;
  }
  static void Patch(std::string& out, std::size_t at, const std::string& bytes) {
    out.replace(at, bytes.size(), bytes);
  }

  // An IFD at the end of `out`, with no next IFD, and its values after it.
  void Append(std::string& out, const std::vector<Entry>& entries) const {
    const std::size_t at = out.size();
    out += U16(static_cast<std::uint16_t>(entries.size()));
    std::string values;
    std::size_t values_at = at + 2 + 12 * entries.size() + 4;
    for (const Entry& entry : entries) {
      out += U16(entry.tag) + U16(entry.type) + U32(entry.count);
      if (entry.value.size() <= 4) {
        out += entry.value + std::string(4 - entry.value.size(), '\0');
        continue;
      }
      out += U32(static_cast<std::uint32_t>(values_at + values.size()));
      values += entry.value;
      if (values.size() % 2 != 0) values += '\0';
    }
    out += U32(0);
    out += values;
  }

  bool is_big_endian_;
  bool has_image_ = false;
  std::vector<Entry> ifds_[3];
  mutable std::uint32_t offsets_[3] = {0, 0, 0};
};

/// A JPEG whose APP1 segment, right after its start of image, holds `tiff`
/// as its Exif block, and then TinyJpeg's segments.
inline std::string JpegWithExif(std::string_view tiff) {
  const std::size_t length = 2 + 6 + tiff.size();
  std::string out = "\xff\xd8\xff\xe1";
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xff);
  out += std::string("Exif\0\0", 6);
  out += tiff;
  out += TinyJpeg().substr(2);
  return out;
}

}  // namespace epochsieve
