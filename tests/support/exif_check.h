#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "photos/exif_reader.h"

namespace epochsieve {

/// What a reader of bytes in memory handed out: the bytes, and the end of
/// the furthest read.
struct ReadCount {
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;
};

/// A reader of `bytes`, which hands out at most `piece` bytes a read (all
/// that is asked for, for 0), counting into `count` when it is given; a read
/// that reaches `failing_at` or past it fails.
PhotoReadAt MemoryReadAt(std::string_view bytes, std::size_t piece = 0, ReadCount* count = nullptr,
                         std::uint64_t failing_at = UINT64_MAX);

/// Reads one input's tags as a photo and checks what holds of every
/// reading: the same result whether the bytes come whole or in pieces of 1
/// to 97 bytes, and when the input is cut right after the furthest byte
/// read; no more read than kMaxPhotoBytesRead; a read that fails before
/// that byte makes the photo unreadable; tags in range (latitude within
/// ±90, longitude within ±180, times with every field in range, texts
/// without NUL or trailing spaces), a reason in lower case without a final
/// period. Empty when all holds; otherwise an account of what did not.
std::string CheckExif(std::string_view data);

/// What is wrong with the shape of one result (tags out of range, a reason
/// in upper case or with a final period), a line for each; empty when
/// nothing is.
std::string DescribeTagsFault(const std::variant<PhotoTags, UnreadablePhoto>& result);

/// The result of ReadPhotoTags written out, for the accounts and the tests.
std::string DescribePhotoTags(const std::variant<PhotoTags, UnreadablePhoto>& result);

}  // namespace epochsieve
