#pragma once

// The difference of two stamps given as texts, for tables of stamps that
// read as they are written.

#include <optional>
#include <string_view>

#include "stamps/stamp.h"

namespace epochsieve {

/// a minus b, in seconds; empty when either stamp cannot be read.
inline std::optional<float> StampDifference(std::string_view a, std::string_view b) {
  const auto value_a = ReadStamp(a);
  const auto value_b = ReadStamp(b);
  if (!value_a || !value_b) return std::nullopt;
  return StampDifference(*value_a, *value_b);
}

}  // namespace epochsieve
