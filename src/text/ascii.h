#pragma once

#include <cstddef>
#include <string_view>

namespace epochsieve {

/// True for the ASCII digits 0 to 9 alone, whatever the locale.
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

/// True when `text` is one or more ASCII digits.
constexpr bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

/// `c` in lower case, for the ASCII letters only: names such as "UTC" or
/// ".JPG" are compared whatever the locale.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// True when `text` is `lower` (written in lower case) in any letter case of
/// the ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

/// True for a control character that a name may not hold: C0 (U+0000 to
/// U+001F) but the tab, and DEL. A line break, an escape that drives a
/// terminal, a mark that a reader takes for a separator of its own; a tab
/// breaks no line and every output holds it as it is or escaped.
constexpr bool IsControlCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code < 0x20 && c != '\t') || code == 0x7f;
}

/// True when `text` holds such a character.
constexpr bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (IsControlCharacter(c)) return true;
  }
  return false;
}

}  // namespace epochsieve
