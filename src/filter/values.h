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

/// v0 + (v1 - v0) * r for two plain decimals, written with as many decimals
/// as the longer of the two has. When both magnitudes are 0 or lie from
/// 1e-300 to below 1e300, where every parser reads the same double, it is
/// computed in double precision and rounded from the exact binary value as
/// printf("%.*f") rounds it ("-0.0000" included), however many decimals there
/// are. Beyond that range, where a double cannot hold them, it is computed in
/// exact decimal arithmetic with the exact binary value of r and rounded the
/// same way (half to even, "-0.0" for a negative value that rounds to 0), in
/// time linear in the values' length. Empty when either is no plain decimal
/// or r is not finite.
std::optional<std::string> InterpolateDecimal(std::string_view v0, std::string_view v1, double r);

}  // namespace epochsieve
