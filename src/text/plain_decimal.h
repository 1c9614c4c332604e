#pragma once

#include <optional>
#include <string_view>

namespace epochsieve {

/// Reads a plain decimal: an optional sign, digits, and optionally a point
/// and digits ("-105.206", "+8", "0.5"), nothing before or after, as the
/// nearest double. Empty for any other text ("1.", ".5", "1e3", "nan") and
/// for a value beyond a double's range.
std::optional<double> ReadPlainDecimal(std::string_view text);

}  // namespace epochsieve
