#pragma once

#include <cstddef>
#include <string_view>

namespace epochsieve {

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

}  // namespace epochsieve
