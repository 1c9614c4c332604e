// A stamp's moment in milliseconds, and the exact shift of a stamp.
//
// Stamps almost always carry a decimal fraction of one to three digits. For
// those the moment is an exact count of milliseconds, so shifting one is
// integer arithmetic and the result reads exactly as the shifted stamp's text
// would. Only odd fractions (signs, exponents, a lone digit after a space)
// fall back to floating point.

#include "stamps/moment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "stamps/calendar.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// Where the second and its fraction start in a stamp.
constexpr std::size_t kSecondStart = 17;
constexpr std::size_t kFractionStart = 19;
constexpr std::size_t kFractionWidth = 4;

// The moment `milliseconds` after `seconds`, for any count of milliseconds.
Moment Carry(std::int64_t seconds, std::int64_t milliseconds) {
  const std::int64_t carry = FloorDiv(milliseconds, 1000);
  return Moment{SaturatingAdd(seconds, carry), static_cast<int>(milliseconds - carry * 1000)};
}

// The fraction, finite, as whole milliseconds rounded half away from zero.
// Floats of magnitude 2^24 and more are whole numbers; below that the
// product with 1000 is exact in double, so only the one rounding happens.
Moment CarryFraction(std::int64_t seconds, float fraction) {
  constexpr float kWhole = 16777216.0f;  // 2^24
  if (std::fabs(fraction) < kWhole) {
    const double milliseconds = std::round(static_cast<double>(fraction) * 1000.0);
    return Carry(seconds, static_cast<std::int64_t>(milliseconds));
  }
  constexpr float kLimit = 9223372036854775808.0f;  // 2^63
  if (fraction >= kLimit) return Moment{std::numeric_limits<std::int64_t>::max(), 0};
  if (fraction < -kLimit) return Moment{std::numeric_limits<std::int64_t>::min(), 0};
  return Moment{SaturatingAdd(seconds, static_cast<std::int64_t>(fraction)), 0};
}

// True when the carry of CarryFraction stays inside the range of seconds, so
// that the moment is what the stamp reads as, to the millisecond.
bool IsCarryHeld(std::int64_t seconds, float fraction) {
  if (!std::isfinite(fraction)) return false;
  constexpr float kWhole = 16777216.0f;             // 2^24
  constexpr float kLimit = 9223372036854775808.0f;  // 2^63
  if (std::fabs(fraction) < kWhole) return true;
  if (fraction >= kLimit || fraction < -kLimit) return false;
  const auto whole = static_cast<std::int64_t>(fraction);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  return whole > 0 ? seconds <= kMax - whole : seconds >= kMin - whole;
}

void AppendNumber(std::string& out, std::uint64_t value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length)
    out += '0';
  out.append(digits, end);
}

// Reads digits from `text` at `i` onwards into `value`, stopping at the first
// other character. False when a value above `limit` would result.
bool ReadDigits(std::string_view text, std::size_t& i, std::int64_t limit, std::int64_t& value) {
  value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) return false;
  }
  return true;
}

}  // namespace

float FractionOfMilliseconds(int milliseconds) {
  if (milliseconds == 0) return 0.0f;
  // The quotient milliseconds * 2^shift / 1000 with 24 significant bits,
  // rounded to nearest, ties to even, is the float's significand.
  std::uint64_t numerator = static_cast<std::uint64_t>(milliseconds);
  int shift = 0;
  while (numerator < (std::uint64_t{1} << 23) * 1000) {
    numerator <<= 1;
    ++shift;
  }
  std::uint64_t significand = numerator / 1000;
  const std::uint64_t remainder = numerator % 1000;
  if (remainder > 500 || (remainder == 500 && (significand & 1) != 0)) ++significand;
  return std::ldexp(static_cast<float>(significand), -shift);
}

StampValue StampValueOf(const Moment& moment) {
  StampValue value;
  value.seconds = moment.seconds;
  value.fraction = FractionOfMilliseconds(moment.milliseconds);
  return value;
}

std::optional<Moment> DecimalMoment(std::string_view stamp, const StampValue& value) {
  if (stamp.size() <= kFractionStart) return std::nullopt;
  const std::string_view text = stamp.substr(kFractionStart, kFractionWidth);
  if (text[0] != '.') return std::nullopt;
  int milliseconds = 0;
  std::size_t i = 1;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    milliseconds = milliseconds * 10 + (text[i] - '0');
  if (i == 1) return std::nullopt;
  for (std::size_t scale = i; scale < kFractionWidth; ++scale)
    milliseconds *= 10;
  // A character after the digits can only change strtof's reading by starting
  // an exponent (".5e1").
  if (value.fraction != FractionOfMilliseconds(milliseconds)) return std::nullopt;
  return Moment{value.seconds, milliseconds};
}

Moment MomentOf(std::string_view stamp, const StampValue& value) {
  if (const auto moment = DecimalMoment(stamp, value)) return *moment;
  if (!std::isfinite(value.fraction)) return Moment{value.seconds, 0};
  return CarryFraction(value.seconds, value.fraction);
}

Moment ShiftMoment(const Moment& moment, std::int64_t offset_ms) {
  return Carry(moment.seconds, moment.milliseconds + offset_ms);
}

std::string FormatMoment(const Moment& moment) {
  const CivilTime time = CivilFromSeconds(moment.seconds);
  std::string out;
  out.reserve(24);
  if (time.year < 0) out += '-';
  // |year| < 2^39, so its magnitude never overflows.
  AppendNumber(out, static_cast<std::uint64_t>(time.year < 0 ? -time.year : time.year), 4);
  out += '/';
  AppendNumber(out, static_cast<std::uint64_t>(time.month), 2);
  out += '/';
  AppendNumber(out, static_cast<std::uint64_t>(time.day), 2);
  out += ' ';
  AppendNumber(out, static_cast<std::uint64_t>(time.hour), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(time.minute), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(time.second), 2);
  out += '.';
  AppendNumber(out, static_cast<std::uint64_t>(moment.milliseconds), 3);
  return out;
}

std::string FormatReading(std::string_view stamp, const StampValue& value) {
  if (IsCarryHeld(value.seconds, value.fraction)) return FormatMoment(MomentOf(stamp, value));
  std::string out = FormatMoment(Moment{value.seconds, 0});
  out.resize(out.size() - 4);  // without ".000"
  out += ", fraction ";
  if (std::isnan(value.fraction)) {
    out += std::signbit(value.fraction) ? "-nan" : "nan";
  } else if (std::isinf(value.fraction)) {
    out += value.fraction < 0.0f ? "-inf" : "inf";
  } else {
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value.fraction).ptr);
  }
  return out += " s";
}

std::optional<std::int64_t> ReadOffset(std::string_view text) {
  std::size_t i = 0;
  const bool is_negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  std::int64_t seconds = 0;
  if (!ReadDigits(text, i, kMaxOffsetSeconds, seconds) || i == digits_start) return std::nullopt;
  std::int64_t milliseconds = 0;
  if (i < text.size()) {
    if (text[i] != '.') return std::nullopt;
    const std::size_t decimals_start = ++i;
    if (!ReadDigits(text, i, 999, milliseconds)) return std::nullopt;
    const std::size_t decimals = i - decimals_start;
    if (decimals == 0 || decimals > 3 || i != text.size()) return std::nullopt;
    for (std::size_t scale = decimals; scale < 3; ++scale)
      milliseconds *= 10;
  }
  const std::int64_t magnitude = seconds * 1000 + milliseconds;
  if (magnitude > kMaxOffsetSeconds * 1000) return std::nullopt;
  return is_negative ? -magnitude : magnitude;
}

StampValue ShiftStamp(std::string_view stamp, const StampValue& value, std::int64_t offset_ms) {
  if (offset_ms == 0) return value;
  if (const auto moment = DecimalMoment(stamp, value))
    return StampValueOf(Carry(moment->seconds, moment->milliseconds + offset_ms));
  const std::int64_t offset_seconds = FloorDiv(offset_ms, 1000);
  const std::int64_t rest_ms = offset_ms - offset_seconds * 1000;
  StampValue shifted = value;
  shifted.seconds = SaturatingAdd(value.seconds, offset_seconds);
  if (rest_ms != 0) {
    const double fraction =
        static_cast<double>(value.fraction) + static_cast<double>(rest_ms) / 1000.0;
    shifted.fraction = static_cast<float>(fraction);
  }
  return shifted;
}

namespace {

// The whole seconds `seconds` of the moment of `stamp` moved by the change
// of scale; a stamp whose second reads 60 is a leap second on a clock on UTC
// (ConvertSixtiethSecond).
std::int64_t ConvertStampSeconds(std::string_view stamp, std::int64_t seconds,
                                 const StampShift& shift) {
  const bool is_sixtieth = stamp.size() > kSecondStart + 1 && stamp[kSecondStart] == '6' &&
                           stamp[kSecondStart + 1] == '0';
  return is_sixtieth ? ConvertSixtiethSecond(seconds, shift.from, shift.to)
                     : ConvertSeconds(seconds, shift.from, shift.to);
}

}  // namespace

StampValue ShiftStamp(std::string_view stamp, const StampValue& value, const StampShift& shift) {
  if (shift.from == shift.to) return ShiftStamp(stamp, value, shift.offset_ms);
  if (const auto moment = DecimalMoment(stamp, value)) {
    const Moment on_log{ConvertStampSeconds(stamp, moment->seconds, shift), moment->milliseconds};
    return StampValueOf(ShiftMoment(on_log, shift.offset_ms));
  }
  // The change of scale is whole seconds, so the fraction goes through as
  // read; it is what the scales differ by at the stamp's moment.
  const std::int64_t seconds = MomentOf(stamp, value).seconds;
  StampValue moved = value;
  moved.seconds =
      SaturatingAdd(value.seconds, ConvertStampSeconds(stamp, seconds, shift) - seconds);
  // Still no decimal moment: its fraction is as it was.
  return ShiftStamp(stamp, moved, shift.offset_ms);
}

Moment ShiftedMoment(std::string_view stamp, const StampValue& value, const StampShift& shift) {
  const Moment moment = MomentOf(stamp, value);
  return ShiftMoment(Moment{ConvertStampSeconds(stamp, moment.seconds, shift), moment.milliseconds},
                     shift.offset_ms);
}

bool IsLaidOut(std::string_view stamp) {
  if (stamp.size() <= kFractionStart || stamp[kFractionStart] != '.') return false;
  // A digit at each D of "DDDD-DD-DD-DD-DD-DD", anything but a digit between
  // the fields, in one test of all nineteen characters: a character is a
  // digit when its distance from '0' is at most 9.
  const auto distance = [stamp](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(stamp[i])) - unsigned{'0'};
  };
  constexpr std::size_t kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  constexpr std::size_t kBetween[] = {4, 7, 10, 13, 16};
  unsigned largest = 0;
  for (const std::size_t i : kDigits)
    largest = std::max(largest, distance(i));
  unsigned smallest = 10;
  for (const std::size_t i : kBetween)
    smallest = std::min(smallest, distance(i));
  return largest <= 9 && smallest > 9;
}

}  // namespace epochsieve
