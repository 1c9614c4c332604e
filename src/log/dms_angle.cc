/*
 * Turns an angle split into three text tokens into signed decimal degrees, or into nothing when a
 * token does not fit. The shape of the tokens is checked first by counting digits, so the
 * conversion after it meets only digits and has just the ranges left to check. The sign is held
 * apart from the magnitude until the end.
 */
#include "log/dms_angle.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include "text/ascii.h"

namespace epochsieve {

namespace {

// The count of leading digits of `text` from `i`.
std::size_t CountDigits(std::string_view text, std::size_t i) {
  std::size_t n = 0;
  while (i + n < text.size() && IsDigit(text[i + n]))
    ++n;
  return n;
}

// Checks neither for other characters nor for overflow: the caller passes digits only, at most
// three of them.
int SmallNumber(std::string_view digits) {
  int value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<double> ReadDmsAngle(std::string_view degrees, std::string_view minutes,
                                   std::string_view seconds) {
  std::size_t sign_length = 0;
  // Taken from the text, since the integer read from "-0" would have no sign.
  const bool is_negative = !degrees.empty() && degrees[0] == '-';
  if (!degrees.empty() && (degrees[0] == '-' || degrees[0] == '+')) sign_length = 1;
  const std::size_t degree_digits = CountDigits(degrees, sign_length);
  if (degree_digits == 0 || degree_digits > 3 || sign_length + degree_digits != degrees.size())
    return std::nullopt;
  const std::size_t minute_digits = CountDigits(minutes, 0);
  if (minute_digits == 0 || minute_digits > 2 || minute_digits != minutes.size())
    return std::nullopt;
  const std::size_t whole_digits = CountDigits(seconds, 0);
  if (whole_digits == 0) return std::nullopt;
  if (whole_digits != seconds.size()) {
    if (seconds[whole_digits] != '.') return std::nullopt;
    // For "10." this count starts at the end of the text and gives 0, so a bare point is refused.
    const std::size_t decimals = CountDigits(seconds, whole_digits + 1);
    if (decimals == 0 || whole_digits + 1 + decimals != seconds.size()) return std::nullopt;
  }

  const int degree_value = SmallNumber(degrees.substr(sign_length));
  const int minute_value = SmallNumber(minutes);
  double second_value = 0.0;
  const auto parsed =
      std::from_chars(seconds.data(), seconds.data() + seconds.size(), second_value);
  if (parsed.ec != std::errc{} || minute_value >= 60 || second_value > 60.0) return std::nullopt;
  const double magnitude = degree_value + minute_value / 60.0 + second_value / 3600.0;
  if (magnitude > 180.0) return std::nullopt;
  return is_negative ? -magnitude : magnitude;
}

}  // namespace epochsieve
