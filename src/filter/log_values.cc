// A record's values as the log's header names them: positions in degrees
// from any coordinate form, and the quality of an interpolated position.

#include "filter/log_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <system_error>

#include "filter/values.h"
#include "log/dms_angle.h"
#include "output/fixed_decimals.h"
#include "text/ascii.h"
#include "text/plain_decimal.h"

namespace epochsieve {

namespace {

// a < b for two runs of digits, as whole numbers of any length.
bool IsLess(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// What an interpolated record takes for the value at `token` of the two
// groups, when it is no coordinate.
std::string InterpolatedValue(const LogValues& log, std::size_t token, std::string_view before,
                              std::string_view after, double r, bool is_before_nearer) {
  const std::string_view nearer = is_before_nearer ? before : after;
  const bool is_q = log.q_token == token;
  if (is_q && log.is_unreadable_q_worse && !(IsDigits(before) && IsDigits(after))) {
    const std::string_view farther = is_before_nearer ? after : before;
    return std::string(IsDigits(nearer) ? farther : nearer);
  }
  if ((is_q || log.ns_token == token) && IsDigits(before) && IsDigits(after)) {
    const std::string_view farther = is_before_nearer ? after : before;
    // The larger Q is the worse one; so is the smaller ns.
    const bool is_farther_worse = is_q ? IsLess(nearer, farther) : IsLess(farther, nearer);
    return std::string(is_farther_worse ? farther : nearer);
  }
  if (auto value = InterpolateDecimal(before, after, r)) return std::move(*value);
  return std::string(nearer);
}

// The digits of an angle's field before any point, without a sign.
std::string_view WholeDigitsOf(std::string_view token) {
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
  return token.substr(0, token.find('.'));
}

// Appends `value` with zeros before it up to `width` digits.
void AppendPadded(std::string& out, std::uint64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out.append(digits);
}

// A signed decimal number of seconds: `whole` and the digits of `fraction`
// after the point, negative (-0 too) when `is_negative`.
struct Seconds {
  bool is_negative = false;
  std::uint64_t whole = 0;
  std::string fraction;
};

constexpr std::int64_t kSecondsPerHalfTurn = 180 * 3600;
constexpr std::int64_t kSecondsPerTurn = 2 * kSecondsPerHalfTurn;
constexpr std::int64_t kDegreesPerHalfTurn = 180;

std::string TextOf(const Seconds& seconds) {
  std::string text;
  if (seconds.is_negative) text.push_back('-');
  text.append(std::to_string(seconds.whole)).append(".").append(seconds.fraction);
  return text;
}

// `seconds` plus the whole number `k`, exactly; a result of 0 keeps the
// sign of `seconds`.
Seconds Plus(Seconds seconds, std::int64_t k) {
  // -(w + f) + k is -((w + f) - k).
  if (seconds.is_negative) k = -k;
  const std::int64_t whole = static_cast<std::int64_t>(seconds.whole) + k;
  if (whole >= 0) {
    seconds.whole = static_cast<std::uint64_t>(whole);
    return seconds;
  }
  // (w + f) - k below 0: its magnitude is (-whole - 1) + (1 - f), or -whole
  // for f = 0.
  seconds.is_negative = !seconds.is_negative;
  const bool is_fraction_zero = seconds.fraction.find_first_not_of('0') == std::string::npos;
  seconds.whole = static_cast<std::uint64_t>(-whole) - (is_fraction_zero ? 0 : 1);
  if (!is_fraction_zero) {
    // 10^n - F, digit by digit from the last: the last nonzero digit d
    // becomes 10 - d, those before it 9 - d, the zeros after it stay.
    std::size_t i = seconds.fraction.find_last_not_of('0');
    seconds.fraction[i] = static_cast<char>('0' + 10 - (seconds.fraction[i] - '0'));
    while (i-- > 0)
      seconds.fraction[i] = static_cast<char>('0' + 9 - (seconds.fraction[i] - '0'));
  }
  return seconds;
}

bool IsZero(const Seconds& seconds) {
  return seconds.whole == 0 && seconds.fraction.find_first_not_of('0') == std::string::npos;
}

// -1, 0 or 1 as `a` is below, equal to or above `b`, exactly; -0 is 0.
int Compare(const Seconds& a, const Seconds& b) {
  const bool is_a_negative = a.is_negative && !IsZero(a);
  const bool is_b_negative = b.is_negative && !IsZero(b);
  if (is_a_negative != is_b_negative) return is_a_negative ? -1 : 1;
  int magnitude = a.whole == b.whole ? 0 : (a.whole < b.whole ? -1 : 1);
  const std::size_t decimals = std::max(a.fraction.size(), b.fraction.size());
  for (std::size_t i = 0; magnitude == 0 && i < decimals; ++i) {
    const char x = i < a.fraction.size() ? a.fraction[i] : '0';
    const char y = i < b.fraction.size() ? b.fraction[i] : '0';
    if (x != y) magnitude = x < y ? -1 : 1;
  }
  return is_a_negative ? -magnitude : magnitude;
}

// The whole turns (-1, 0 or 1) to add to the longitude `to` so that it goes
// from `from` the short way round: where they are across the date line, more
// than half a turn apart, exactly. A difference of half a turn exactly stays
// as it is. `half_turn` is 180 for degrees, 648000 for seconds.
int TurnsAcrossDateLine(const Seconds& from, const Seconds& to, std::int64_t half_turn) {
  if (Compare(Plus(to, -half_turn), from) > 0) return -1;
  if (Compare(Plus(to, half_turn), from) < 0) return 1;
  return 0;
}

// A longitude beyond half a turn (after its rounding) brought back within it
// by a whole turn; one of half a turn exactly keeps the side it was reached
// from.
bool IsBeyondHalfTurn(const Seconds& angle, std::int64_t half_turn) {
  const auto half = static_cast<std::uint64_t>(half_turn);
  return angle.whole > half ||
         (angle.whole == half && angle.fraction.find_first_not_of('0') != std::string::npos);
}

Seconds WithinHalfTurn(Seconds angle, std::int64_t half_turn) {
  if (!IsBeyondHalfTurn(angle, half_turn)) return angle;
  return Plus(angle, angle.is_negative ? 2 * half_turn : -2 * half_turn);
}

// A plain decimal as Seconds; empty beyond 19 whole digits.
std::optional<Seconds> SecondsOf(std::string_view text) {
  Seconds seconds;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    seconds.is_negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const auto result = std::from_chars(whole.data(), whole.data() + whole.size(), seconds.whole);
  if (result.ec != std::errc{} || result.ptr != whole.data() + whole.size()) return std::nullopt;
  if (point != std::string_view::npos) seconds.fraction = text.substr(point + 1);
  return seconds;
}

// An angle's three tokens as its seconds from 0, exactly: empty when they are
// no angle ReadDmsAngle reads.
std::optional<Seconds> AnySeconds(std::span<const std::string_view> angle) {
  if (angle.size() < 3 || !ReadDmsAngle(angle[0], angle[1], angle[2])) return std::nullopt;
  const auto whole = [](std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits)
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
  };
  Seconds seconds;
  seconds.is_negative = angle[0][0] == '-';
  const std::size_t point = angle[2].find('.');
  seconds.whole = whole(WholeDigitsOf(angle[0])) * 3600 + whole(angle[1]) * 60 +
                  whole(angle[2].substr(0, point));
  if (point != std::string_view::npos) seconds.fraction = angle[2].substr(point + 1);
  return seconds;
}

// AnySeconds, but empty too where the seconds are no plain decimal.
std::optional<Seconds> AngleSeconds(std::span<const std::string_view> angle) {
  if (angle.size() < 3 || !IsPlainDecimal(angle[2])) return std::nullopt;
  return AnySeconds(angle);
}

// Plain decimals whose whole part is below this are taken as longitudes in
// degrees; a turn added to any of them is exact.
constexpr std::uint64_t kLongitudeWholeLimit = 1'000'000'000'000'000;

void AppendPosition(std::vector<std::string>& values, const Geodetic& position) {
  values.push_back(FormatFixed(position.latitude, kLatitudeDecimals));
  values.push_back(FormatFixed(position.longitude, kLatitudeDecimals));
  values.push_back(FormatFixed(position.height, kHeightDecimals));
}

}  // namespace

LogValues LogValuesOf(const LogHeader& header, bool is_geodetic) {
  LogValues log;
  log.is_geodetic = is_geodetic;
  log.form = header.form;
  log.reference = header.reference;
  if (header.q_column) log.q_token = FirstToken(header, *header.q_column);
  if (header.ns_column) log.ns_token = FirstToken(header, *header.ns_column);
  return log;
}

RecordQuality QualityOf(const LogValues& log, std::span<const std::string_view> values,
                        unsigned max_q) {
  if (!log.q_token) return RecordQuality::kUnreadable;
  // The coordinates' tokens become three values.
  std::size_t at = *log.q_token;
  if (IsConverting(log)) {
    if (at < CoordinateTokens(log)) return RecordQuality::kUnreadable;
    at = at - CoordinateTokens(log) + 3;
  }
  if (at >= values.size() || !IsDigits(values[at])) return RecordQuality::kUnreadable;
  return IsLess(std::to_string(max_q), values[at]) ? RecordQuality::kAbove : RecordQuality::kWithin;
}

bool IsConverting(const LogValues& log) {
  return log.is_geodetic &&
         (log.form == CoordinateForm::kDms || log.form == CoordinateForm::kEcef ||
          log.form == CoordinateForm::kBaseline);
}

std::size_t CoordinateTokens(const LogValues& log) {
  return log.form == CoordinateForm::kDms ? 7 : 3;
}

std::optional<LogCoordinates> ReadCoordinates(const LogValues& log,
                                              std::span<const std::string_view> tokens) {
  if (tokens.size() < CoordinateTokens(log)) return std::nullopt;
  if (log.form == CoordinateForm::kBaseline && !log.reference) return std::nullopt;
  if (log.form == CoordinateForm::kDms) {
    const auto latitude = ReadDmsAngle(tokens[0], tokens[1], tokens[2]);
    const auto longitude = ReadDmsAngle(tokens[3], tokens[4], tokens[5]);
    const auto height = ReadPlainDecimal(tokens[6]);
    if (!latitude || !longitude || !height || std::fabs(*latitude) > 90.0) return std::nullopt;
    return LogCoordinates{*latitude, *longitude, *height};
  }
  const auto first = ReadPlainDecimal(tokens[0]);
  const auto second = ReadPlainDecimal(tokens[1]);
  const auto third = ReadPlainDecimal(tokens[2]);
  if (!first || !second || !third) return std::nullopt;
  return LogCoordinates{*first, *second, *third};
}

Geodetic GeodeticOf(const LogValues& log, const LogCoordinates& coordinates) {
  switch (log.form) {
  case CoordinateForm::kEcef:
    return GeodeticFromEcef(Ecef{coordinates.first, coordinates.second, coordinates.third});
  case CoordinateForm::kBaseline:
    return GeodeticFromBaseline(log.reference.value_or(Geodetic{}),
                                Enu{coordinates.first, coordinates.second, coordinates.third});
  case CoordinateForm::kNone:
  case CoordinateForm::kDegrees:
  case CoordinateForm::kDms:
    break;
  }
  return Geodetic{coordinates.first, coordinates.second, coordinates.third};
}

std::optional<std::vector<std::string>> RecordValues(const LogValues& log,
                                                     std::span<const std::string_view> tokens) {
  std::vector<std::string> values;
  std::size_t rest = 0;
  if (IsConverting(log)) {
    const auto coordinates = ReadCoordinates(log, tokens);
    if (!coordinates) return std::nullopt;
    AppendPosition(values, GeodeticOf(log, *coordinates));
    rest = CoordinateTokens(log);
  }
  values.insert(values.end(), tokens.begin() + static_cast<std::ptrdiff_t>(rest), tokens.end());
  return values;
}

int DateLineTurns(const LogValues& log, std::span<const std::string_view> before,
                  std::span<const std::string_view> after) {
  std::optional<Seconds> a, b;
  std::int64_t half_turn = kDegreesPerHalfTurn;
  if (log.form == CoordinateForm::kDms) {
    if (before.size() >= 6) a = AnySeconds(before.subspan(3, 3));
    if (after.size() >= 6) b = AnySeconds(after.subspan(3, 3));
    half_turn = kSecondsPerHalfTurn;
  } else if (log.form == CoordinateForm::kDegrees) {
    if (before.size() >= 2) a = SecondsOf(before[1]);
    if (after.size() >= 2) b = SecondsOf(after[1]);
    if (a && a->whole >= kLongitudeWholeLimit) a.reset();
    if (b && b->whole >= kLongitudeWholeLimit) b.reset();
  } else {
    return 0;
  }
  if (a && b) return TurnsAcrossDateLine(*a, *b, half_turn);
  // Numbers too long to take a turn exactly: as their doubles lie.
  const auto from = ReadCoordinates(log, before);
  const auto to = ReadCoordinates(log, after);
  if (!from || !to) return 0;
  if (to->second - from->second > 180.0) return -1;
  return to->second - from->second < -180.0 ? 1 : 0;
}

LogCoordinates InterpolatedCoordinates(const LogValues& log, const LogCoordinates& a,
                                       LogCoordinates b, double r, int turns) {
  // Two statements each, so that no compiler fuses them into one
  // multiply-add, whose single rounding would change the last bit.
  const auto along = [r](double from, double to) {
    const double step = (to - from) * r;
    return from + step;
  };
  // A longitude the short way round, across the date line too.
  const bool is_angle = log.form == CoordinateForm::kDms || log.form == CoordinateForm::kDegrees;
  if (is_angle && turns != 0) b.second += 360.0 * turns;
  LogCoordinates between{along(a.first, b.first), along(a.second, b.second),
                         along(a.third, b.third)};
  if (is_angle && std::fabs(between.second) > 180.0) {
    between.second = std::remainder(between.second, 360.0);
  }
  return between;
}

DmsLayout DmsLayoutOf(std::span<const std::string_view> angle,
                      std::span<const std::string_view> other) {
  DmsLayout layout;
  std::size_t* const digits[] = {&layout.degree_digits, &layout.minute_digits,
                                 &layout.second_digits};
  for (std::size_t field = 0; field < 3; ++field) {
    std::size_t padded = 0;
    std::size_t at_most = *digits[field];
    for (const auto tokens : {angle, other}) {
      if (tokens.size() <= field) continue;
      const std::string_view whole = WholeDigitsOf(tokens[field]);
      if (whole.empty()) continue;
      if (whole.size() > 1 && whole[0] == '0') {
        padded = std::max(padded, whole.size());
      } else {
        at_most = std::min(at_most, whole.size());
      }
    }
    *digits[field] = padded > 0 ? padded : at_most;
  }
  for (const auto tokens : {angle, other})
    if (!tokens.empty() && tokens[0].starts_with('+')) layout.is_plus_written = true;
  return layout;
}

void WriteDms(std::vector<std::string>& out, std::size_t at, bool is_negative,
              std::uint64_t degrees, std::uint64_t minutes, std::string seconds,
              const DmsLayout& layout) {
  out[at].clear();
  if (is_negative || layout.is_plus_written) out[at].push_back(is_negative ? '-' : '+');
  AppendPadded(out[at], degrees, layout.degree_digits);
  out[at + 1].clear();
  AppendPadded(out[at + 1], minutes, layout.minute_digits);
  const std::size_t whole = WholeDigitsOf(seconds).size();
  if (whole < layout.second_digits) seconds.insert(0, layout.second_digits - whole, '0');
  out[at + 2] = std::move(seconds);
}

std::optional<std::vector<std::string>> InterpolatedDmsAngle(
    std::span<const std::string_view> before, std::span<const std::string_view> after, double r,
    bool is_longitude) {
  if (before.size() < 3 || after.size() < 3) return std::nullopt;
  const auto a = AngleSeconds(before);
  auto b = AngleSeconds(after);
  if (!a || !b) return std::nullopt;
  if (is_longitude)
    b = Plus(*b, TurnsAcrossDateLine(*a, *b, kSecondsPerHalfTurn) * kSecondsPerTurn);
  // From the lower whole minute of two angles of one sign, so that the
  // seconds keep every digit a double can give them; from 0 across it.
  std::int64_t base = 0;
  if (a->is_negative == b->is_negative) {
    base = static_cast<std::int64_t>(std::min(a->whole, b->whole) / 60 * 60);
    if (a->is_negative) base = -base;
  }
  const auto between = InterpolateDecimal(TextOf(Plus(*a, -base)), TextOf(Plus(*b, -base)), r);
  if (!between) return std::nullopt;
  auto seconds = SecondsOf(*between);
  if (!seconds) return std::nullopt;
  Seconds angle = Plus(*seconds, base);
  if (is_longitude) angle = WithinHalfTurn(std::move(angle), kSecondsPerHalfTurn);
  std::vector<std::string> tokens(3);
  std::string second_text = std::to_string(angle.whole % 60);
  if (!angle.fraction.empty()) second_text.append(".").append(angle.fraction);
  WriteDms(tokens, 0, angle.is_negative, angle.whole / 3600, angle.whole % 3600 / 60,
           std::move(second_text), DmsLayoutOf(before, after));
  return tokens;
}

std::optional<std::string> InterpolatedLongitude(std::string_view before, std::string_view after,
                                                 double r) {
  // Two of one sign, each below 180 degrees, lie less than 180 apart: the
  // usual case, told without reading them.
  const auto is_below_half_turn = [](std::string_view text) {
    const std::string_view whole = WholeDigitsOf(text);
    return whole.size() < 3 || (whole.size() == 3 && whole < "180");
  };
  if (!before.empty() && !after.empty() && (before[0] == '-') == (after[0] == '-') &&
      is_below_half_turn(before) && is_below_half_turn(after)) {
    return std::nullopt;
  }
  if (!IsPlainDecimal(before) || !IsPlainDecimal(after)) return std::nullopt;
  const auto a = SecondsOf(before);
  const auto b = SecondsOf(after);
  if (!a || !b || a->whole >= kLongitudeWholeLimit || b->whole >= kLongitudeWholeLimit) {
    return std::nullopt;
  }
  const int turns = TurnsAcrossDateLine(*a, *b, kDegreesPerHalfTurn);
  if (turns == 0) return std::nullopt;
  auto between = InterpolateDecimal(before, TextOf(Plus(*b, turns * 2 * kDegreesPerHalfTurn)), r);
  if (!between) return std::nullopt;
  const auto longitude = SecondsOf(*between);
  if (!longitude) return std::nullopt;
  if (!IsBeyondHalfTurn(*longitude, kDegreesPerHalfTurn)) return between;
  return TextOf(WithinHalfTurn(*longitude, kDegreesPerHalfTurn));
}

std::optional<std::vector<std::string>> InterpolatedValues(const LogValues& log,
                                                           std::span<const std::string_view> before,
                                                           std::span<const std::string_view> after,
                                                           double r, bool is_before_nearer) {
  std::vector<std::string> values;
  std::size_t rest = 0;
  if (IsConverting(log)) {
    const auto a = ReadCoordinates(log, before);
    const auto b = ReadCoordinates(log, after);
    if (!a || !b) return std::nullopt;
    AppendPosition(values, GeodeticOf(log, InterpolatedCoordinates(
                                               log, *a, *b, r, DateLineTurns(log, before, after))));
    rest = CoordinateTokens(log);
  }
  const std::size_t both = std::min(before.size(), after.size());
  const bool is_angles = rest == 0 && log.form == CoordinateForm::kDms;
  for (std::size_t i = rest; i < both; ++i) {
    // An angle whose degrees or minutes change between the epochs is
    // interpolated whole: token by token, a minute that rolls over would
    // give the nearer's minute with the seconds between.
    if (is_angles && (i == 0 || i == 3) && i + 3 <= both &&
        (before[i] != after[i] || before[i + 1] != after[i + 1])) {
      if (auto angle = InterpolatedDmsAngle(before.subspan(i, 3), after.subspan(i, 3), r, i == 3)) {
        values.insert(values.end(), std::make_move_iterator(angle->begin()),
                      std::make_move_iterator(angle->end()));
        i += 2;
        continue;
      }
    }
    // A longitude in degrees across the date line, the short way round.
    if (log.form == CoordinateForm::kDegrees && i == 1) {
      if (auto longitude = InterpolatedLongitude(before[i], after[i], r)) {
        values.push_back(std::move(*longitude));
        continue;
      }
    }
    values.push_back(InterpolatedValue(log, i, before[i], after[i], r, is_before_nearer));
  }
  return values;
}

}  // namespace epochsieve
