#include "filter/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "text/ascii.h"

namespace epochsieve {

namespace {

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

// A plain decimal's parts: its sign, its integer digits and its decimals.
struct DecimalText {
  bool is_negative;
  std::string_view integer;
  std::string_view decimals;
};

DecimalText PartsOf(std::string_view text) {
  DecimalText parts{false, {}, {}};
  if (text[0] == '+' || text[0] == '-') {
    parts.is_negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  parts.integer = text.substr(0, point);
  parts.decimals = text.substr(point + 1);
  return parts;
}

// True when the magnitude of the plain decimal is 0 or lies from 1e-300 to
// below 1e300, where every parser returns the same double.
bool IsInDoubleRange(const DecimalText& parts) {
  const std::size_t leading = parts.integer.find_first_not_of('0');
  if (leading != std::string_view::npos) return parts.integer.size() - leading <= 300;
  const std::size_t first = parts.decimals.find_first_not_of('0');
  return first == std::string_view::npos || first < 300;
}

// v0 + (v1 - v0) * r in double precision, written with `decimals` decimals.
std::optional<std::string> InterpolateInDouble(std::string_view v0, std::string_view v1, double r,
                                               std::size_t decimals) {
  double a = 0.0, b = 0.0;
  if (v0[0] == '+') v0.remove_prefix(1);
  if (v1[0] == '+') v1.remove_prefix(1);
  for (auto [text, value] : {std::pair{v0, &a}, std::pair{v1, &b}}) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  }
  // Two statements, so that no compiler fuses them into one multiply-add,
  // whose single rounding would change the result's last bit.
  const double step = (b - a) * r;
  const double value = a + step;
  if (!std::isfinite(value)) return std::nullopt;
  // A double's binary value has at most 1074 decimals (2^-1074 has that
  // many), so beyond them it is written exactly and the rest are zeros.
  constexpr std::size_t kExactDecimals = 1074;
  const std::size_t written = std::min(decimals, kExactDecimals);
  // Room for any finite double: a sign, 309 integer digits, the point and the
  // decimals. Written here first, so that the value holds only its own
  // characters.
  char text[kExactDecimals + 311];
  const auto result = std::to_chars(text, text + written + 311, value, std::chars_format::fixed,
                                    static_cast<int>(written));
  if (result.ec != std::errc()) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(result.ptr - text) + (decimals - written));
  out.append(text, result.ptr);
  out.append(decimals - written, '0');
  return out;
}

// A whole number without sign in base 10^9, the least significant limb first.
using Limbs = std::vector<std::uint32_t>;
constexpr std::uint32_t kLimbBase = 1'000'000'000;
constexpr std::size_t kLimbDigits = 9;

// The digits of `integer`, then those of `decimals`, then `zeros` zeros, as
// one whole number.
Limbs LimbsOf(std::string_view integer, std::string_view decimals, std::size_t zeros) {
  const std::size_t size = integer.size() + decimals.size() + zeros;
  Limbs limbs((size + kLimbDigits - 1) / kLimbDigits, 0);
  const auto digit = [&](std::size_t i) -> std::uint32_t {
    if (i < integer.size()) return static_cast<std::uint32_t>(integer[i] - '0');
    i -= integer.size();
    return i < decimals.size() ? static_cast<std::uint32_t>(decimals[i] - '0') : 0;
  };
  // Limb j holds the digits from size - 9 (j + 1) to size - 9 j.
  for (std::size_t j = 0; j < limbs.size(); ++j) {
    const std::size_t end = size - j * kLimbDigits;
    const std::size_t begin = end >= kLimbDigits ? end - kLimbDigits : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = begin; i < end; ++i)
      limb = limb * 10 + digit(i);
    limbs[j] = limb;
  }
  return limbs;
}

void Trim(Limbs& limbs) {
  while (!limbs.empty() && limbs.back() == 0)
    limbs.pop_back();
}

int Compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limbs Add(const Limbs& a, const Limbs& b) {
  Limbs sum(std::max(a.size(), b.size()) + 1, 0);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    std::uint32_t limb = carry;
    if (i < a.size()) limb += a[i];
    if (i < b.size()) limb += b[i];
    carry = limb >= kLimbBase ? 1 : 0;
    sum[i] = limb - carry * kLimbBase;
  }
  Trim(sum);
  return sum;
}

// a - b for a not below b.
Limbs Subtract(const Limbs& a, const Limbs& b) {
  Limbs difference(a.size(), 0);
  std::uint32_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint32_t taken = (i < b.size() ? b[i] : 0) + borrow;
    borrow = a[i] < taken ? 1 : 0;
    difference[i] = a[i] + borrow * kLimbBase - taken;
  }
  Trim(difference);
  return difference;
}

// A signed whole number.
struct Signed {
  bool is_negative = false;
  Limbs magnitude;
};

Signed Plus(const Signed& a, const Signed& b) {
  if (a.is_negative == b.is_negative) return Signed{a.is_negative, Add(a.magnitude, b.magnitude)};
  if (Compare(a.magnitude, b.magnitude) >= 0) {
    return Signed{a.is_negative, Subtract(a.magnitude, b.magnitude)};
  }
  return Signed{b.is_negative, Subtract(b.magnitude, a.magnitude)};
}

// limbs * factor, for a factor below 2^53.
Limbs Multiply(const Limbs& limbs, std::uint64_t factor) {
  // The factor as two limbs; each column's sum stays below 2^64.
  const std::uint64_t low = factor % kLimbBase;
  const std::uint64_t high = factor / kLimbBase;
  Limbs product(limbs.size() + 2, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < product.size(); ++i) {
    std::uint64_t sum = carry;
    if (i < limbs.size()) sum += limbs[i] * low;
    if (i >= 1 && i - 1 < limbs.size()) sum += limbs[i - 1] * high;
    product[i] = static_cast<std::uint32_t>(sum % kLimbBase);
    carry = sum / kLimbBase;
  }
  Trim(product);
  return product;
}

// limbs / 2^shift, for a shift of 1 to 32, when that leaves no remainder.
void DivideByPowerOfTwo(Limbs& limbs, int shift) {
  const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  std::uint64_t remainder = 0;
  for (std::size_t i = limbs.size(); i-- > 0;) {
    const std::uint64_t current = remainder * kLimbBase + limbs[i];
    limbs[i] = static_cast<std::uint32_t>(current >> shift);
    remainder = current & mask;
  }
  Trim(limbs);
}

// limbs * 10^(9 count).
void ShiftLimbs(Limbs& limbs, std::size_t count) {
  if (!limbs.empty()) limbs.insert(limbs.begin(), count, 0);
}

// The plain decimal as a whole number of 10^-decimals.
Signed ScaledOf(const DecimalText& parts, std::size_t decimals) {
  Signed value{parts.is_negative,
               LimbsOf(parts.integer, parts.decimals, decimals - parts.decimals.size())};
  Trim(value.magnitude);
  return value;
}

// The magnitude written with `decimals` decimals.
std::string DigitsOf(const Limbs& magnitude, std::size_t decimals) {
  std::string digits(magnitude.size() * kLimbDigits, '0');
  for (std::size_t i = 0; i < magnitude.size(); ++i) {
    std::uint32_t limb = magnitude[i];
    for (std::size_t j = 0; j < kLimbDigits; ++j, limb /= 10)
      digits[digits.size() - 1 - i * kLimbDigits - j] = static_cast<char>('0' + limb % 10);
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  digits.insert(digits.size() - decimals, 1, '.');
  return digits;
}

// v0 + (v1 - v0) * r exactly, with r's binary value, rounded to `decimals`
// decimals half to even, as printf rounds an exact binary value. r is m / 2^k
// with a whole m below 2^53 and k at most 1074 (or m 2^-k for a whole r), so
// with the values scaled by 10^(9 t), 9 t >= k, every step is on whole
// numbers: a product with m, t limbs more, and at most 34 divisions by 2^32.
// Each is one pass over the digits, so the cost grows as the values' length.
std::string InterpolateExactly(const DecimalText& v0, const DecimalText& v1, double r,
                               std::size_t decimals) {
  int exponent = 0;
  const double significand = std::frexp(std::fabs(r), &exponent);
  auto m = static_cast<std::uint64_t>(std::ldexp(significand, 53));
  int k = 53 - exponent;
  while (m != 0 && m % 2 == 0 && k > 0) {
    m /= 2;
    --k;
  }
  const Signed a = ScaledOf(v0, decimals);
  const Signed b = ScaledOf(v1, decimals);
  Signed step = Plus(b, Signed{!a.is_negative, a.magnitude});
  step.is_negative = step.is_negative != (r < 0.0);
  step.magnitude = Multiply(step.magnitude, m);
  for (; k < 0; k += std::min(-k, 31))
    step.magnitude = Multiply(step.magnitude, std::uint64_t{1} << std::min(-k, 31));
  // k binary places take at most k decimal places: whole limbs of them.
  const std::size_t extra = (static_cast<std::size_t>(k) + kLimbDigits - 1) / kLimbDigits;
  ShiftLimbs(step.magnitude, extra);
  for (int left = k; left > 0; left -= 32)
    DivideByPowerOfTwo(step.magnitude, std::min(left, 32));
  Signed shifted_a = a;
  ShiftLimbs(shifted_a.magnitude, extra);
  const Signed exact = Plus(shifted_a, step);

  // Drops the extra limbs, rounding half to even.
  const Limbs& all = exact.magnitude;
  const auto dropped = static_cast<std::ptrdiff_t>(std::min(extra, all.size()));
  Limbs kept(all.begin() + dropped, all.end());
  if (extra > 0) {
    // What is dropped against half a unit of the last decimal kept.
    constexpr std::uint32_t kHalf = kLimbBase / 2;
    const std::uint32_t top = extra - 1 < all.size() ? all[extra - 1] : 0;
    const bool is_rest_zero = std::all_of(
        all.begin(), all.begin() + std::min(dropped, static_cast<std::ptrdiff_t>(extra - 1)),
        [](std::uint32_t limb) { return limb == 0; });
    const bool is_odd = !kept.empty() && kept[0] % 2 == 1;
    if (top > kHalf || (top == kHalf && (!is_rest_zero || is_odd))) kept = Add(kept, Limbs{1});
  }
  std::string out = exact.is_negative && !all.empty() ? "-" : "";
  return out += DigitsOf(kept, decimals);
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
  if (!IsPlainDecimal(v0) || !IsPlainDecimal(v1)) return std::nullopt;
  const DecimalText a = PartsOf(v0);
  const DecimalText b = PartsOf(v1);
  const std::size_t decimals = std::max(a.decimals.size(), b.decimals.size());
  if (IsInDoubleRange(a) && IsInDoubleRange(b)) return InterpolateInDouble(v0, v1, r, decimals);
  if (!std::isfinite(r)) return std::nullopt;
  return InterpolateExactly(a, b, r, decimals);
}

}  // namespace epochsieve
