// A record's values as the log's header names them: positions in degrees
// from any coordinate form, and the quality of an interpolated position.

#include "filter/log_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "filter/values.h"
#include "output/fixed_decimals.h"
#include "text/plain_decimal.h"

namespace epochsieve {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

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
  if ((is_q || log.ns_token == token) && IsDigits(before) && IsDigits(after)) {
    const std::string_view farther = is_before_nearer ? after : before;
    // The larger Q is the worse one; so is the smaller ns.
    const bool is_farther_worse = is_q ? IsLess(nearer, farther) : IsLess(farther, nearer);
    return std::string(is_farther_worse ? farther : nearer);
  }
  if (auto value = InterpolateDecimal(before, after, r)) return std::move(*value);
  return std::string(nearer);
}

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

LogCoordinates InterpolatedCoordinates(const LogValues& log, const LogCoordinates& a,
                                       LogCoordinates b, double r) {
  // Two statements each, so that no compiler fuses them into one
  // multiply-add, whose single rounding would change the last bit.
  const auto along = [r](double from, double to) {
    const double step = (to - from) * r;
    return from + step;
  };
  // An angle's longitude the short way round, across the date line too.
  const bool is_angle = log.form == CoordinateForm::kDms;
  if (is_angle && b.second - a.second > 180.0) b.second -= 360.0;
  if (is_angle && b.second - a.second < -180.0) b.second += 360.0;
  LogCoordinates between{along(a.first, b.first), along(a.second, b.second),
                         along(a.third, b.third)};
  if (is_angle && std::fabs(between.second) > 180.0) {
    between.second = std::remainder(between.second, 360.0);
  }
  return between;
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
    AppendPosition(values, GeodeticOf(log, InterpolatedCoordinates(log, *a, *b, r)));
    rest = CoordinateTokens(log);
  }
  for (std::size_t i = rest; i < std::min(before.size(), after.size()); ++i)
    values.push_back(InterpolatedValue(log, i, before[i], after[i], r, is_before_nearer));
  return values;
}

}  // namespace epochsieve
