#pragma once

// UTF-8 as every room reads and writes it: the sequences, their check, and
// their bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace epochsieve {

/// The code point U+FFFD that stands for what a text cannot hold.
inline constexpr char32_t kReplacementCharacter = 0xfffd;

/// The length of the valid UTF-8 sequence at the start of `text`, and its
/// code point in `code`; 0 when `text` is empty or does not start with one
/// (a continuation byte, an overlong form, a surrogate, a code point above
/// U+10FFFF, a sequence cut short).
std::size_t Utf8Sequence(std::string_view text, char32_t& code);

/// True when the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

}  // namespace epochsieve
