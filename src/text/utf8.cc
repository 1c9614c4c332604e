/*
 * Decodes and encodes UTF-8 one sequence at a time. IsValidUtf8 decodes the front of the text and
 * drops the bytes taken until none are left, so it accepts exactly what Utf8Sequence does.
 * AppendUtf8 goes the other way and relies on its caller for a valid code point.
 */
#include "text/utf8.h"

namespace epochsieve {

namespace {

bool IsInRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // The lead byte fixes the length and the range of the first continuation
  // byte, which excludes overlong forms, surrogates and code points above
  // U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;
  char32_t value = 0;
  // 0xc0 and 0xc1 could only start overlong forms of ASCII, so they fall through to the refusal.
  if (IsInRange(lead, 0xc2, 0xdf)) {
    length = 2;
    value = lead & 0x1fu;
  } else if (IsInRange(lead, 0xe0, 0xef)) {
    length = 3;
    value = lead & 0x0fu;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (IsInRange(lead, 0xf0, 0xf4)) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsInRange(c, i == 1 ? low : 0x80, i == 1 ? high : 0xbf)) return 0;
    // Six bits per continuation byte: e2 82 ac gives 0x2, 0x82, then 0x20ac.
    value = (value << 6) | (c & 0x3fu);
  }
  // Set only on success; a refused sequence leaves the caller's value alone.
  code = value;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  char32_t code = 0;
  while (!text.empty()) {
    const std::size_t length = Utf8Sequence(text, code);
    // Without this return a length of 0 would remove nothing and loop forever.
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // U+00E9 gives 0xc0 | 0x03 and 0x80 | 0x29, the bytes c3 a9.
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace epochsieve
