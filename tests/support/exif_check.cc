/*
 * Runs one input through ReadPhotoTags several times and gathers every disagreement as text.
 * CheckExif first reads the bytes uncut through MemoryReadAt, which fills a ReadCount; that
 * reading is the yardstick for the later ones, and its count decides where the input is cut and
 * where a read is made to fail, so it has to come first. DescribeTagsFault judges the first result
 * alone, while DescribePhotoTags writes out results that differ. An empty string means no fault
 * throughout.
 */
#include "exif_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <variant>

namespace epochsieve {
namespace {

std::string Civil(const CivilTime& time) {
  // snprintf cuts the text at 63 characters, so extreme field values cannot overrun the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%04lld:%02d:%02d %02d:%02d:%02d",
                static_cast<long long>(time.year), time.month, time.day, time.hour, time.minute,
                time.second);
  return text;
}

// Tests each field alone: day 31 passes in whatever month, second 60 does not, and the year is not
// looked at.
bool IsInRange(const CivilTime& time) {
  return time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31 && time.hour >= 0 &&
         time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59;
}

// An absent text passes, but one that is present must not be empty; that test also guards back().
bool IsCleanText(const std::optional<std::string>& text) {
  return !text || (!text->empty() && text->find('\0') == std::string::npos && text->back() != ' ');
}

}  // namespace

std::string DescribeTagsFault(const std::variant<PhotoTags, UnreadablePhoto>& result) {
  if (const auto* unreadable = std::get_if<UnreadablePhoto>(&result)) {
    const std::string& reason = unreadable->reason;
    // Must come before front() and back(), which are undefined on an empty string. A reason yields
    // one fault at most, whereas tag faults add up.
    if (reason.empty()) return "an empty reason\n";
    if (reason.front() >= 'A' && reason.front() <= 'Z') return "a reason in upper case\n";
    if (reason.back() == '.') return "a reason with a final period\n";
    return "";
  }
  const PhotoTags& tags = std::get<PhotoTags>(result);
  std::string fault;
  // The range is stated positively and then negated so that NaN, which fails every comparison, is
  // reported too.
  if (tags.latitude && !(*tags.latitude >= -90 && *tags.latitude <= 90)) fault += "latitude\n";
  if (tags.longitude && !(*tags.longitude >= -180 && *tags.longitude <= 180)) {
    fault += "longitude\n";
  }
  if (tags.original_time && !IsInRange(*tags.original_time)) fault += "original time\n";
  // IsCleanText is needed beside the digit test because all_of accepts an empty string.
  if (tags.sub_seconds && !(IsCleanText(tags.sub_seconds) &&
                            std::all_of(tags.sub_seconds->begin(), tags.sub_seconds->end(),
                                        [](char c) { return c >= '0' && c <= '9'; }))) {
    fault += "sub-seconds\n";
  }
  // The bound is 1439 minutes either way, so 24 hours is already a fault.
  if (tags.offset_minutes &&
      (*tags.offset_minutes < -(23 * 60 + 59) || *tags.offset_minutes > 23 * 60 + 59)) {
    fault += "offset\n";
  }
  if (tags.gps_time &&
      (tags.gps_time->microseconds < 0 || tags.gps_time->microseconds >= kMicrosecondsPerSecond)) {
    fault += "GPS time\n";
  }
  if (!IsCleanText(tags.make) || !IsCleanText(tags.model)) fault += "make or model\n";
  return fault;
}

PhotoReadAt MemoryReadAt(std::string_view bytes, std::size_t piece, ReadCount* count,
                         std::uint64_t failing_at) {
  // The closure holds a view and a pointer, so the bytes and the count must outlive it.
  return [bytes, piece, count, failing_at](std::uint64_t offset,
                                           std::span<char> to) -> std::ptrdiff_t {
    // Tested before the end of the bytes, so a failing offset wins even where the data has run
    // out.
    if (offset >= failing_at) return -1;
    if (offset >= bytes.size()) return 0;
    std::size_t size = std::min<std::uint64_t>(to.size(), bytes.size() - offset);
    // A read that starts before failing_at stops short of it: with failing_at 10, asking for 8
    // bytes at offset 6 gives 4, and a read at 10 then fails.
    size = std::min<std::uint64_t>(size, failing_at - offset);
    if (piece != 0) size = std::min(size, piece);
    std::copy_n(bytes.data() + offset, size, to.data());
    if (count != nullptr) {
      // Bytes handed out twice count twice, while the end only moves forward, even if reads jump
      // back.
      count->bytes += size;
      count->end = std::max<std::uint64_t>(count->end, offset + size);
    }
    return static_cast<std::ptrdiff_t>(size);
  };
}

std::string DescribePhotoTags(const std::variant<PhotoTags, UnreadablePhoto>& result) {
  if (const auto* unreadable = std::get_if<UnreadablePhoto>(&result)) {
    return "unreadable: " + unreadable->reason + "\n";
  }
  const PhotoTags& tags = std::get<PhotoTags>(result);
  std::string out;
  char number[64];
  if (tags.original_time) out += "original time " + Civil(*tags.original_time) + "\n";
  if (tags.sub_seconds) out += "sub-seconds " + *tags.sub_seconds + "\n";
  if (tags.offset_minutes) out += "offset " + std::to_string(*tags.offset_minutes) + " min\n";
  for (const auto& [name, value] :
       {std::pair{"latitude", tags.latitude}, std::pair{"longitude", tags.longitude},
        std::pair{"altitude", tags.altitude}}) {
    if (!value) continue;
    // Seventeen significant digits tell any two doubles apart, so an account shows even the
    // smallest difference.
    std::snprintf(number, sizeof number, "%.17g", *value);
    out += std::string(name) + " " + number + "\n";
  }
  if (tags.gps_time) {
    out += "GPS time " + std::to_string(tags.gps_time->seconds) + " s " +
           std::to_string(tags.gps_time->microseconds) + " us\n";
  }
  if (tags.make) out += "make " + *tags.make + "\n";
  if (tags.model) out += "model " + *tags.model + "\n";
  return out.empty() ? "no tags\n" : out;
}

std::string CheckExif(std::string_view data) {
  ReadCount count;
  const auto whole = ReadPhotoTags(MemoryReadAt(data, 0, &count));
  std::string account = DescribeTagsFault(whole);
  if (count.bytes > kMaxPhotoBytesRead) {
    account += "read " + std::to_string(count.bytes) + " bytes\n";
  }
  const auto expect_same = [&](const std::variant<PhotoTags, UnreadablePhoto>& other,
                               const std::string& how) {
    if (other != whole) {
      account += how + ": " + DescribePhotoTags(other) + "whole: " + DescribePhotoTags(whole);
    }
  };
  // The cast keeps the remainder from going negative: a last byte of 200 gives 1 + 200 % 97 = 7.
  const std::size_t picked = data.empty() ? 1 : 1 + static_cast<unsigned char>(data.back()) % 97;
  for (const std::size_t piece : {std::size_t{1}, picked}) {
    expect_same(ReadPhotoTags(MemoryReadAt(data, piece)), "in pieces of " + std::to_string(piece));
  }
  // What lies after the furthest byte read is nothing the result depends on.
  const std::string_view read = data.substr(0, static_cast<std::size_t>(count.end));
  expect_same(ReadPhotoTags(MemoryReadAt(read)), "cut after the furthest byte read");
  if (count.end > 0) {
    // Picks one of the last eight offsets below the end; the remainder keeps it from wrapping
    // below zero. With end 5 and low bits 7, 7 % 5 = 2 gives offset 2.
    const std::uint64_t failing_at =
        count.end - 1 - (data.size() > 0 ? data[0] & 7 : 0) % count.end;
    const auto failed = ReadPhotoTags(MemoryReadAt(data, 0, nullptr, failing_at));
    const auto* unreadable = std::get_if<UnreadablePhoto>(&failed);
    // rfind from position 0 can match only at the start, making this a prefix test.
    if (unreadable == nullptr || unreadable->reason.rfind("a read at offset ", 0) != 0) {
      account += "a read failing at " + std::to_string(failing_at) +
                 " gives: " + DescribePhotoTags(failed);
    }
  }
  return account;
}

}  // namespace epochsieve
