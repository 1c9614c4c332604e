#include "run/quote.h"

namespace epochsieve {

namespace {

bool IsInRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// The length of the valid UTF-8 sequence of two or more bytes at the start of
// `text`; 0 when it does not start with one. The lead byte fixes the length
// and the range of the first continuation byte, which excludes overlong
// forms, surrogates and code points above U+10FFFF.
std::size_t MultibyteLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (IsInRange(lead, 0xc2, 0xdf)) {
    length = 2;
  } else if (IsInRange(lead, 0xe0, 0xef)) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (IsInRange(lead, 0xf0, 0xf4)) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (!IsInRange(static_cast<unsigned char>(text[1]), low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsInRange(static_cast<unsigned char>(text[i]), 0x80, 0xbf)) return 0;
  }
  return length;
}

// U+2028 and U+2029, the line and paragraph separators, and the
// bidirectional controls U+202A to U+202E and U+2066 to U+2069: a terminal
// that honours them breaks the line there or reorders the text around them.
bool IsLayoutControl(std::string_view sequence) {
  if (sequence.size() != 3 || static_cast<unsigned char>(sequence[0]) != 0xe2) return false;
  const auto second = static_cast<unsigned char>(sequence[1]);
  const auto third = static_cast<unsigned char>(sequence[2]);
  return (second == 0x80 && IsInRange(third, 0xa8, 0xae)) ||
         (second == 0x81 && IsInRange(third, 0xa6, 0xa9));
}

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
  case '\t':
    out += "\\t";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  default:
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x20 && c < 0x7f) {
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = c < 0x80 ? 0 : MultibyteLength(text);
    // U+0080 to U+009F, the C1 controls: 0xc2 and a byte up to 0x9f.
    const bool is_c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[1]) <= 0x9f;
    const bool is_control = is_c1 || IsLayoutControl(text.substr(0, length));
    if (length == 0 || is_control) {
      // A byte that starts no valid sequence is escaped alone; the bytes
      // after it are looked at afresh. A control is escaped byte by byte.
      const std::size_t escaped = is_control ? length : 1;
      for (std::size_t i = 0; i < escaped; ++i)
        AppendEscape(out, static_cast<unsigned char>(text[i]));
      text.remove_prefix(escaped);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace epochsieve
