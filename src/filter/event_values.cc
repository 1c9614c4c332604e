// The camera's position in an event's record, and the moments and positions
// that an event's record writes.

#include "filter/event_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "events/lever_arm.h"
#include "output/fixed_decimals.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "text/plain_decimal.h"

namespace epochsieve {

namespace {

// The coordinate tokens of an angle in degrees, minutes and seconds.
constexpr std::size_t kDmsAngleTokens = 3;

bool IsGeodeticForm(const LogValues& log) {
  return log.form != CoordinateForm::kEcef && log.form != CoordinateForm::kBaseline;
}

// The decimals a number token writes: the digits after its point.
std::size_t DecimalsOf(std::string_view token) {
  const std::size_t point = token.find('.');
  return point == std::string_view::npos ? 0 : token.size() - point - 1;
}

// `value` with `decimals` decimals, rounded once from its binary value, as
// the interpolation of two decimals writes it.
std::string Fixed(double value, std::size_t decimals) {
  constexpr std::size_t kExactDecimals = 1074;
  const std::size_t written = std::min(decimals, kExactDecimals);
  std::string out(written + 311, '\0');
  const auto result = std::to_chars(out.data(), out.data() + out.size(), value,
                                    std::chars_format::fixed, static_cast<int>(written));
  out.resize(static_cast<std::size_t>(result.ptr - out.data()));
  out.append(decimals - written, '0');
  return out;
}

// An angle in degrees as three tokens (degrees, minutes, seconds) in
// `layout`, the seconds with `decimals` decimals.
void AppendDms(std::vector<std::string>& out, std::size_t at, double angle, const DmsLayout& layout,
               std::size_t decimals) {
  const double magnitude = std::fabs(angle);
  double degrees = std::floor(magnitude);
  const double in_minutes = (magnitude - degrees) * 60.0;
  double minutes = std::floor(in_minutes);
  std::string seconds = Fixed((in_minutes - minutes) * 60.0, decimals);
  // Seconds that round up to a whole minute carry into the minutes.
  if (ReadPlainDecimal(seconds).value_or(0.0) >= 60.0) {
    seconds = Fixed(0.0, decimals);
    minutes += 1.0;
    if (minutes >= 60.0) {
      minutes = 0.0;
      degrees += 1.0;
    }
  }
  WriteDms(out, at, angle < 0.0, static_cast<std::uint64_t>(degrees),
           static_cast<std::uint64_t>(minutes), std::move(seconds), layout);
}

// The antenna's coordinates in the log's own form, read from the group's
// tokens: a baseline without its base too, and for the forms in degrees only
// a latitude within 90 degrees.
std::optional<LogCoordinates> AntennaCoordinates(const LogValues& log,
                                                 std::span<const std::string_view> tokens) {
  std::optional<LogCoordinates> coordinates;
  if (log.form == CoordinateForm::kBaseline && !log.reference) {
    LogValues unreferenced = log;
    unreferenced.form = CoordinateForm::kEcef;  // read as three numbers alike
    coordinates = ReadCoordinates(unreferenced, tokens);
  } else {
    coordinates = ReadCoordinates(log, tokens);
  }
  if (!coordinates) return std::nullopt;
  if (IsGeodeticForm(log) &&
      (!(std::fabs(coordinates->first) <= 90.0) || !std::isfinite(coordinates->second))) {
    return std::nullopt;
  }
  return coordinates;
}

// Puts the camera's coordinates into `values` in the log's own form, each
// with the decimals `decimals_of(token)` gives for the value at `token`, and
// a degrees, minutes and seconds angle in the layout (DmsLayoutOf) of the
// angles of `style` and `other` (which may be empty).
template <typename DecimalsOfToken>
void WriteCoordinates(const LogValues& log, const LogCoordinates& camera,
                      std::span<const std::string_view> style,
                      std::span<const std::string_view> other, DecimalsOfToken decimals_of,
                      std::vector<std::string>& values) {
  if (log.form == CoordinateForm::kDms) {
    const auto layout = [style, other](std::size_t at) {
      return DmsLayoutOf(style.subspan(at, kDmsAngleTokens),
                         other.empty() ? other : other.subspan(at, kDmsAngleTokens));
    };
    AppendDms(values, 0, camera.first, layout(0), decimals_of(2));
    AppendDms(values, kDmsAngleTokens, camera.second, layout(kDmsAngleTokens), decimals_of(5));
    values[6] = Fixed(camera.third, decimals_of(6));
    return;
  }
  values[0] = Fixed(camera.first, decimals_of(0));
  values[1] = Fixed(camera.second, decimals_of(1));
  values[2] = Fixed(camera.third, decimals_of(2));
}

// Puts the camera's position, converted, into values 1 to 3 as RecordValues
// writes them.
void WriteConverted(const LogValues& log, const LogCoordinates& camera,
                    std::vector<std::string>& values) {
  const Geodetic position = GeodeticOf(log, camera);
  values[0] = FormatFixed(position.latitude, kLatitudeDecimals);
  values[1] = FormatFixed(position.longitude, kLatitudeDecimals);
  values[2] = FormatFixed(position.height, kHeightDecimals);
}

}  // namespace

LogCoordinates CameraCoordinates(const LogValues& log, const LogCoordinates& antenna,
                                 const AntennaOffset& offset) {
  switch (log.form) {
  case CoordinateForm::kEcef: {
    const Ecef camera = CameraPosition(Ecef{antenna.first, antenna.second, antenna.third}, offset);
    return LogCoordinates{camera.x, camera.y, camera.z};
  }
  case CoordinateForm::kBaseline: {
    const Enu camera = CameraPosition(Enu{antenna.first, antenna.second, antenna.third}, offset);
    return LogCoordinates{camera.east, camera.north, camera.up};
  }
  case CoordinateForm::kNone:
  case CoordinateForm::kDegrees:
  case CoordinateForm::kDms:
    break;
  }
  const Geodetic camera =
      CameraPosition(Geodetic{antenna.first, antenna.second, antenna.third}, offset);
  return LogCoordinates{camera.latitude, camera.longitude, camera.height};
}

std::optional<std::vector<std::string>> EventRecordValues(const LogValues& log,
                                                          std::span<const std::string_view> tokens,
                                                          const AntennaOffset* offset) {
  auto values = RecordValues(log, tokens);
  if (!values || offset == nullptr) return values;
  const auto antenna = AntennaCoordinates(log, tokens);
  if (!antenna) return values;
  const LogCoordinates camera = CameraCoordinates(log, *antenna, *offset);
  if (IsConverting(log)) {
    WriteConverted(log, camera, *values);
  } else {
    WriteCoordinates(
        log, camera, tokens, {}, [tokens](std::size_t i) { return DecimalsOf(tokens[i]); },
        *values);
  }
  return values;
}

std::optional<std::vector<std::string>> EventInterpolatedValues(
    const LogValues& log, std::span<const std::string_view> before,
    std::span<const std::string_view> after, double r, bool is_before_nearer,
    const AntennaOffset* offset) {
  auto values = InterpolatedValues(log, before, after, r, is_before_nearer);
  if (!values || offset == nullptr) return values;
  const auto a = AntennaCoordinates(log, before);
  const auto b = AntennaCoordinates(log, after);
  if (!a || !b) return values;
  const LogCoordinates camera = CameraCoordinates(
      log, InterpolatedCoordinates(log, *a, *b, r, DateLineTurns(log, before, after)), *offset);
  if (IsConverting(log)) {
    WriteConverted(log, camera, *values);
  } else {
    const auto decimals = [before, after](std::size_t i) {
      return std::max(DecimalsOf(before[i]), DecimalsOf(after[i]));
    };
    WriteCoordinates(log, camera, before, after, decimals, *values);
  }
  return values;
}

std::optional<Geodetic> WrittenPosition(const LogValues& log, std::span<const std::string> values) {
  std::vector<std::string_view> views(values.begin(), values.end());
  std::optional<Geodetic> position;
  if (IsConverting(log)) {
    if (views.size() < 3) return std::nullopt;
    const auto latitude = ReadPlainDecimal(views[0]);
    const auto longitude = ReadPlainDecimal(views[1]);
    const auto height = ReadPlainDecimal(views[2]);
    if (!latitude || !longitude || !height) return std::nullopt;
    position = Geodetic{*latitude, *longitude, *height};
  } else {
    const auto coordinates = ReadCoordinates(log, views);
    if (!coordinates) return std::nullopt;
    position = GeodeticOf(log, *coordinates);
  }
  if (!(std::fabs(position->latitude) <= 90.0) || !std::isfinite(position->longitude) ||
      !std::isfinite(position->height)) {
    return std::nullopt;
  }
  return position;
}

std::string FormatGpsWeekEvent(const EventMoment& moment) {
  std::string out = FormatGpsWeek(Moment{moment.seconds, 0});
  out.resize(out.size() - 3);  // the ".000" of the milliseconds, but its point
  const std::string digits = std::to_string(moment.microseconds);
  out.append(6 - std::min<std::size_t>(digits.size(), 6), '0').append(digits);
  return out;
}

}  // namespace epochsieve
