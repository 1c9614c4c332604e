// Numbers written with a fixed count of decimals, identically on every
// platform: std::to_chars is exact where printf's rounding depends on the C
// library.

#include "output/fixed_decimals.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace epochsieve {

void AppendFixed(std::string& out, double value, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  // The largest double has 309 digits before the point.
  char digits[320 + kMaxFixedDecimals];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  char* first = digits;
  if (*first == '-') {
    // "-0.000": every digit a zero (or a point), so the sign goes.
    bool is_zero = true;
    for (const char* c = first + 1; c != result.ptr && is_zero; ++c)
      is_zero = *c == '0' || *c == '.';
    if (is_zero) ++first;
  }
  out.append(first, result.ptr);
}

std::string FormatFixed(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

}  // namespace epochsieve
