#include "filter/values.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace epochsieve {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a position (plain digits, 1 to kMaxValuePosition) from `text` at `i`,
// moving `i` past it.
std::optional<int> ReadPosition(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  int value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxValuePosition) return std::nullopt;
  }
  if (i == start || value == 0) return std::nullopt;
  return value;
}

// One item of a value list: "N", "N-M" or "N-".
std::optional<ValueRange> ReadValueRange(std::string_view item) {
  std::size_t i = 0;
  const auto first = ReadPosition(item, i);
  if (!first) return std::nullopt;
  if (i == item.size()) return ValueRange{*first, *first};
  if (item[i] != '-') return std::nullopt;
  if (++i == item.size()) return ValueRange{*first, kToLastValue};
  const auto last = ReadPosition(item, i);
  if (!last || i != item.size() || *last < *first) return std::nullopt;
  return ValueRange{*first, *last};
}

struct Decimal {
  double value;
  int decimals;
};

// The power of ten of a plain decimal's leading digit (0 for 1.5, -3 for
// 0.0012); kZero when every digit is 0.
constexpr int kZero = std::numeric_limits<int>::min();
int DecimalExponent(std::string_view digits, std::size_t point) {
  const std::size_t leading = digits.find_first_not_of("0.");
  if (leading == std::string_view::npos) return kZero;
  if (leading < point) return static_cast<int>(std::min<std::size_t>(point - leading - 1, 1000));
  return -static_cast<int>(std::min<std::size_t>(leading - point, 1000));
}

std::optional<Decimal> ReadPlainDecimal(std::string_view text) {
  if (!IsPlainDecimal(text)) return std::nullopt;
  if (text[0] == '+') text.remove_prefix(1);
  const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  const std::size_t point = digits.find('.');
  const int exponent = DecimalExponent(digits, point);
  if (exponent != kZero && (exponent > 299 || exponent < -300)) return std::nullopt;
  const std::size_t decimals = digits.size() - point - 1;
  if (decimals > 10000) return std::nullopt;
  Decimal decimal{0.0, static_cast<int>(decimals)};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), decimal.value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return decimal;
}

}  // namespace

std::optional<ValueList> ReadValueList(std::string_view text) {
  ValueList list;
  while (true) {
    const std::size_t comma = text.find(',');
    const auto range = ReadValueRange(text.substr(0, comma));
    if (!range) return std::nullopt;
    list.push_back(*range);
    if (comma == std::string_view::npos) return list;
    text.remove_prefix(comma + 1);
  }
}

ValueList DefaultValueList() {
  return ValueList{ValueRange{1, 3}};
}

bool IsPlainDecimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t integer_start = i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  if (i == integer_start || i == text.size() || text[i] != '.') return false;
  const std::size_t decimals_start = ++i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  return i > decimals_start && i == text.size();
}

std::optional<std::string> InterpolateDecimal(std::string_view v0, std::string_view v1, double r) {
  const auto a = ReadPlainDecimal(v0);
  const auto b = ReadPlainDecimal(v1);
  if (!a || !b) return std::nullopt;
  // Two statements, so that no compiler fuses them into one multiply-add,
  // whose single rounding would change the result's last bit.
  const double step = (b->value - a->value) * r;
  const double value = a->value + step;
  if (!std::isfinite(value)) return std::nullopt;
  const int decimals = std::max(a->decimals, b->decimals);
  // Room for any finite double: a sign, 309 integer digits, the point and the
  // decimals.
  std::string out(static_cast<std::size_t>(decimals) + 311, '\0');
  const auto result =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::nullopt;
  out.resize(static_cast<std::size_t>(result.ptr - out.data()));
  return out;
}

}  // namespace epochsieve
