// The numbers and names of a photo record as the formats write them.

#include "output/photo_record.h"

#include <cmath>

#include "output/fixed_decimals.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// '-'?, digits without a leading zero but a lone one, then '.' and digits
// or nothing.
bool IsPlainDecimal(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t first = at;
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  const std::size_t digits = at - first;
  if (digits == 0 || (digits > 1 && text[first] == '0')) return false;
  if (at == text.size()) return true;
  if (text[at] != '.') return false;
  const std::size_t fraction = ++at;
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  return at > fraction && at == text.size();
}

}  // namespace

WrittenNumber LogNumber(std::string_view token, double value, int decimals) {
  // A '+' adds no digit; "+-1" is no number.
  const bool is_plus = !token.empty() && token.front() == '+';
  if (is_plus) token.remove_prefix(1);
  if (IsPlainDecimal(token) && !(is_plus && token.front() == '-'))
    return WrittenNumber{value, std::string(token)};
  return ComputedNumber(value, decimals);
}

WrittenNumber ComputedNumber(double value, int decimals) {
  return WrittenNumber{value, FormatFixed(value, decimals)};
}

std::string_view ShownName(const PhotoRecord& record) {
  return record.name.empty() ? record.stamp : record.name;
}

std::optional<WrittenNumber> HorizontalAccuracy(const PhotoRecord& record) {
  if (!record.sdn || !record.sde) return std::nullopt;
  const double north = record.sdn->value;
  const double east = record.sde->value;
  // Not std::hypot, whose last bit differs between C libraries: the square
  // root is correctly rounded everywhere.
  const double horizontal = std::sqrt(north * north + east * east);
  if (!std::isfinite(horizontal)) return std::nullopt;
  return ComputedNumber(horizontal, kMetreDecimals);
}

std::optional<WrittenNumber> VerticalAccuracy(const PhotoRecord& record) {
  return record.sdu;
}

}  // namespace epochsieve
