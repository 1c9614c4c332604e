/*
 * Checks the whole text against a strict grammar by hand and only then lets from_chars convert it,
 * since from_chars alone would also take exponents, "inf" and ".5".
 */
#include "text/plain_decimal.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "text/ascii.h"

namespace epochsieve {

namespace {}  // namespace

std::optional<double> ReadPlainDecimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  // Empty text, a lone sign and ".5" end here, so text[0] exists below.
  if (i == digits_start) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != '.') return std::nullopt;
    const std::size_t decimals_start = ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
    if (i == decimals_start || i != text.size()) return std::nullopt;
  }
  // from_chars takes no '+'.
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // A 1 followed by 400 zeros passes the grammar but is out of range here.
  if (result.ec != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace epochsieve
