// Reading a stamp and the difference of two stamps.
//
// The fields are read the way strtol and strtof read them, and the whole
// seconds come from civil calendar arithmetic rather than mktime: the same
// normalisation of out-of-range fields, but independent of the machine's time
// zone, of daylight saving time and of the day the tool runs.

#include "stamps/stamp.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "stamps/calendar.h"

namespace epochsieve {

namespace {

struct Field {
  std::size_t start;
  std::size_t width;
};
constexpr Field kYear{0, 4};
constexpr Field kMonth{5, 2};
constexpr Field kDay{8, 2};
constexpr Field kHour{11, 2};
constexpr Field kMinute{14, 2};
constexpr Field kSecond{17, 2};
constexpr Field kFraction{19, 4};
constexpr Field kFields[6] = {kYear, kMonth, kDay, kHour, kMinute, kSecond};

// isspace in the C locale, which is the one strtol and strtof use here.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The field's text: its width from its start, cut short where the stamp ends.
// Empty optional when the start lies beyond the end.
std::optional<std::string_view> FieldText(std::string_view stamp, Field field) {
  if (field.start > stamp.size()) return std::nullopt;
  return stamp.substr(field.start, field.width);
}

// A base-10 integer as strtol reads it: leading white space, one optional
// sign, then at least one digit; reading stops at the first other character.
// The texts are at most four characters long, so nothing can overflow.
std::optional<int> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i]))
    ++i;
  bool is_negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    is_negative = text[i] == '-';
    ++i;
  }
  if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
  int value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    value = value * 10 + (text[i] - '0');
  return is_negative ? -value : value;
}

std::optional<int> ReadIntegerField(std::string_view stamp, Field field) {
  const auto text = FieldText(stamp, field);
  if (!text) return std::nullopt;
  return ReadInteger(*text);
}

float StrtofOf(const char* text) {
  return std::strtof(text, nullptr);
}

// strtof's values for the fractions that stamps nearly always have: a point
// and one to three digits. Taken from strtof itself, so they cannot differ.
struct FractionTable {
  std::array<float, 10> one_digit;
  std::array<float, 100> two_digits;
  std::array<float, 1000> three_digits;

  FractionTable() {
    char text[5] = {};
    text[0] = '.';
    for (std::size_t i = 0; i < 1000; ++i) {
      text[1] = static_cast<char>('0' + i / 100);
      text[2] = static_cast<char>('0' + i / 10 % 10);
      text[3] = static_cast<char>('0' + i % 10);
      three_digits[i] = StrtofOf(text);
    }
    text[3] = '\0';
    for (std::size_t i = 0; i < 100; ++i) {
      text[1] = static_cast<char>('0' + i / 10);
      text[2] = static_cast<char>('0' + i % 10);
      two_digits[i] = StrtofOf(text);
    }
    text[2] = '\0';
    for (std::size_t i = 0; i < 10; ++i) {
      text[1] = static_cast<char>('0' + i);
      one_digit[i] = StrtofOf(text);
    }
  }
};

const FractionTable& Fractions() {
  static const FractionTable table;
  return table;
}

// The fraction as strtof reads its text: any number strtof accepts (signs,
// exponents, hex, inf, nan), but not one too large for single precision.
std::optional<float> ReadFraction(std::string_view text) {
  if (text.size() >= 2 && text[0] == '.') {
    bool is_digits = true;
    int value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      is_digits = is_digits && IsDigit(text[i]);
      value = value * 10 + (text[i] - '0');
    }
    if (is_digits) {
      const FractionTable& table = Fractions();
      switch (text.size()) {
      case 2:
        return table.one_digit[static_cast<std::size_t>(value)];
      case 3:
        return table.two_digits[static_cast<std::size_t>(value)];
      case 4:
        return table.three_digits[static_cast<std::size_t>(value)];
      default:
        break;
      }
    }
  }
  char copy[kFraction.width + 1] = {};
  std::memcpy(copy, text.data(), text.size());
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(copy, &end);
  if (end == copy) return std::nullopt;
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

// The fields of a stamp with plain digits in all of them, as nearly every
// stamp has; the others need the full strtol rules.
bool ReadPlainFields(std::string_view text, int (&fields)[6]) {
  if (text.size() <= kFraction.start) return false;
  const auto digit = [text](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[k])) - unsigned{'0'};
  };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
  const unsigned mo0 = digit(5), mo1 = digit(6), d0 = digit(8), d1 = digit(9);
  const unsigned h0 = digit(11), h1 = digit(12), mi0 = digit(14), mi1 = digit(15);
  const unsigned s0 = digit(17), s1 = digit(18);
  // Non-short-circuit: one test for all sixteen characters.
  const bool is_plain = (y0 <= 9) & (y1 <= 9) & (y2 <= 9) & (y3 <= 9) & (mo0 <= 9) & (mo1 <= 9) &
                        (d0 <= 9) & (d1 <= 9) & (h0 <= 9) & (h1 <= 9) & (mi0 <= 9) & (mi1 <= 9) &
                        (s0 <= 9) & (s1 <= 9);
  if (!is_plain) return false;
  fields[0] = static_cast<int>(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
  fields[1] = static_cast<int>(mo0 * 10 + mo1);
  fields[2] = static_cast<int>(d0 * 10 + d1);
  fields[3] = static_cast<int>(h0 * 10 + h1);
  fields[4] = static_cast<int>(mi0 * 10 + mi1);
  fields[5] = static_cast<int>(s0 * 10 + s1);
  return true;
}

// The whole seconds of a stamp, from its fields, which lie in its first 19
// characters.
std::optional<std::int64_t> ReadWholeSeconds(std::string_view text) {
  int fields[6];
  if (!ReadPlainFields(text, fields)) {
    for (int i = 0; i < 6; ++i) {
      const auto value = ReadIntegerField(text, kFields[i]);
      if (!value) return std::nullopt;
      fields[i] = *value;
    }
  }
  const auto [year, month, day, hour, minute, second] = fields;
  // A month out of range moves the year, as mktime does; the day then counts
  // from the first of that month, so day 0 is the last day of the month before.
  const std::int64_t month_index = month - 1;
  const std::int64_t full_year = std::int64_t{year} + FloorDiv(month_index, 12);
  const int month_in_year = static_cast<int>(month_index - FloorDiv(month_index, 12) * 12) + 1;
  const std::int64_t days = DaysFromCivil(full_year, month_in_year, 1) + (day - 1);
  return days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

// The stamp of those whole seconds and the fraction the text gives.
std::optional<StampValue> WithFraction(std::optional<std::int64_t> seconds, std::string_view text) {
  if (!seconds) return std::nullopt;
  const auto fraction_text = FieldText(text, kFraction);
  if (!fraction_text) return std::nullopt;
  const auto fraction = ReadFraction(*fraction_text);
  if (!fraction) return std::nullopt;
  return StampValue{*seconds, *fraction};
}

}  // namespace

std::optional<StampValue> ReadStamp(std::string_view text) {
  return WithFraction(ReadWholeSeconds(text), text);
}

std::optional<StampValue> StampReader::Read(std::string_view text) {
  // Beyond 19 characters, both stamps' fields are read the same way (see
  // ReadPlainFields), from the same characters.
  if (text.size() <= kSecondsSize) return ReadStamp(text);
  if (!is_held_ || std::memcmp(text.data(), seconds_text_, kSecondsSize) != 0) {
    std::memcpy(seconds_text_, text.data(), kSecondsSize);
    is_held_ = true;
    seconds_ = ReadWholeSeconds(text);
  }
  return WithFraction(seconds_, text);
}

float StampDifference(const StampValue& a, const StampValue& b) {
  // Both roundings to single precision are part of the result: they decide
  // the cases that lie at exactly 100 ms.
  const float fraction_difference = a.fraction - b.fraction;
  const float whole = static_cast<float>(a.seconds - b.seconds);
  return whole + fraction_difference;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsCSpace(c)) return false;
  }
  return true;
}

}  // namespace epochsieve
