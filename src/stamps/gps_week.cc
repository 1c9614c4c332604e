// GPS week and seconds of the week, the other way a solution log writes its
// epochs' times.

#include "stamps/gps_week.h"

#include <charconv>

#include "text/ascii.h"

namespace epochsieve {

namespace {

constexpr std::size_t kMaxSecondsDigits = 6;
constexpr std::size_t kMillisecondDigits = 3;

// The digits from `i` on, at most `max_digits` of them, read into `value`;
// false when there is none or more follow.
bool ReadDigits(std::string_view text, std::size_t& i, std::size_t max_digits,
                std::int64_t& value) {
  const std::size_t start = i;
  value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i - start == max_digits) return false;
    value = value * 10 + (text[i] - '0');
  }
  return i > start;
}

void AppendNumber(std::string& out, std::int64_t value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length)
    out += '0';
  out.append(digits, end);
}

}  // namespace

std::optional<GpsWeekTime> ReadGpsWeekTime(std::string_view week, std::string_view seconds) {
  std::size_t i = 0;
  std::int64_t week_number = 0;
  if (!ReadDigits(week, i, kMaxWeekDigits, week_number) || i != week.size()) return std::nullopt;

  i = 0;
  std::int64_t whole = 0;
  if (!ReadDigits(seconds, i, kMaxSecondsDigits, whole) || whole >= kSecondsPerWeek)
    return std::nullopt;
  int milliseconds = 0;
  if (i < seconds.size()) {
    if (seconds[i] != '.') return std::nullopt;
    const std::size_t decimals_start = ++i;
    for (; i < seconds.size() && IsDigit(seconds[i]); ++i) {
      if (i - decimals_start < kMillisecondDigits)
        milliseconds = milliseconds * 10 + (seconds[i] - '0');
    }
    const std::size_t decimals = i - decimals_start;
    if (decimals == 0 || i != seconds.size()) return std::nullopt;
    for (std::size_t scale = decimals; scale < kMillisecondDigits; ++scale)
      milliseconds *= 10;
  }
  GpsWeekTime time;
  time.moment = Moment{GpsWeekSeconds(week_number, whole), milliseconds};
  // The float nearest to the decimal value, which is what strtof reads for
  // ".5", ".50" and ".500" alike.
  time.value = StampValueOf(time.moment);
  return time;
}

std::string FormatGpsWeek(const Moment& moment) {
  // Weeks and seconds of the moment and of the epoch apart, so that no
  // moment of the int64 range overflows.
  std::int64_t weeks = moment.seconds / kSecondsPerWeek;
  std::int64_t rest = moment.seconds % kSecondsPerWeek;
  if (rest < 0) {
    rest += kSecondsPerWeek;
    --weeks;
  }
  constexpr std::int64_t kEpochWeeks = kGpsWeekEpochSeconds / kSecondsPerWeek;
  constexpr std::int64_t kEpochRest = kGpsWeekEpochSeconds % kSecondsPerWeek;
  const std::int64_t borrow = rest < kEpochRest;
  std::string out;
  out.reserve(24);
  AppendNumber(out, weeks - kEpochWeeks - borrow, 1);
  out += ' ';
  AppendNumber(out, rest - kEpochRest + borrow * kSecondsPerWeek, 1);
  out += '.';
  AppendNumber(out, moment.milliseconds, 3);
  return out;
}

}  // namespace epochsieve
