#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {

/// The highest value position a list may name.
inline constexpr int kMaxValuePosition = 1000;

/// The `last` of a range that runs to the group's last value ("N-").
inline constexpr int kToLastValue = std::numeric_limits<int>::max();

/// Value positions `first` to `last`, counted from 1 after the time token.
struct ValueRange {
  int first;
  int last;

  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

/// The value positions a record holds, in the order it holds them.
using ValueList = std::vector<ValueRange>;

/// Reads a comma-separated list of positions "N", ranges "N-M" (M not below
/// N) and open ranges "N-", each position 1 to kMaxValuePosition, plain digits
/// only. Empty for anything else, an empty item included.
std::optional<ValueList> ReadValueList(std::string_view text);

/// The first three values: latitude, longitude and height.
ValueList DefaultValueList();

/// Calls `visit` with each value the list selects from a group's `values`, in
/// the list's order; positions beyond the group's last value give nothing.
template <typename Visit>
void ForEachSelectedValue(std::span<const std::string_view> values, const ValueList& list,
                          Visit&& visit) {
  for (const ValueRange& range : list) {
    const std::size_t end = std::min(static_cast<std::size_t>(range.last), values.size());
    for (std::size_t i = static_cast<std::size_t>(range.first) - 1; i < end; ++i)
      visit(values[i]);
  }
}

/// True for a plain decimal number: an optional sign, digits, a point and
/// digits, with at least one digit on each side ("-33.1234", "0.0066"; not
/// "5", "5.", ".5" or "1e3").
bool IsPlainDecimal(std::string_view text);

/// v0 + (v1 - v0) * r for two plain decimals, in double precision, written
/// with as many decimals as the longer of the two has, rounded from the exact
/// binary value as printf("%.*f") rounds it ("-0.0000" included). Empty when
/// either is no plain decimal, has more than 10000 decimals, or has a
/// magnitude that is not 0 and lies outside 1e-300 to 1e300 (where parsers
/// disagree on what to return).
std::optional<std::string> InterpolateDecimal(std::string_view v0, std::string_view v1, double r);

}  // namespace epochsieve
