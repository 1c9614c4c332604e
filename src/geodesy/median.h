#pragma once

// The median of a set of measurements (distances, speeds), as every check
// of positions gives it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace epochsieve {

/// The median of `values` (none of them NaN, at least one): the middle one,
/// or the mean of the two middle ones for an even count. Their order is
/// spent.
inline double MedianInPlace(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  const double upper = *middle;
  if (values.size() % 2 != 0) return upper;
  const double lower = *std::max_element(values.begin(), middle);
  return lower + (upper - lower) / 2.0;
}

/// The median of `values` as MedianInPlace gives it; empty for no values.
inline std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  return MedianInPlace(values);
}

}  // namespace epochsieve
