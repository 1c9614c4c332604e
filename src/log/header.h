#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/wgs84.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// How a solution log gives its positions, by the first three columns after
/// the time.
enum class CoordinateForm : std::uint8_t {
  kNone,
  /// latitude(deg) longitude(deg) height(m)
  kDegrees,
  /// latitude(d'") longitude(d'") height(m): each angle in three tokens
  kDms,
  /// x-ecef(m) y-ecef(m) z-ecef(m)
  kEcef,
  /// e-baseline(m) n-baseline(m) u-baseline(m): the rover minus the base, in
  /// east/north/up at the base, whose position the header's "ref pos" gives
  kBaseline,
};

/// "degrees", "degrees-minutes-seconds", "ECEF", "baseline" or "none".
std::string_view CoordinateFormName(CoordinateForm form);

/// One column of the log after its time, as the header names it.
struct LogColumn {
  /// The name without its unit: "latitude", "Q", "sdn", "age".
  std::string name;
  /// What the parentheses after the name hold ("deg", "d'\"", "m"); empty
  /// for none.
  std::string unit;
  /// The tokens the column takes in an epoch line: 3 for the latitude and the
  /// longitude of a degrees-minutes-seconds log ("40 05 10.24770"), else 1.
  std::size_t tokens = 1;

  friend bool operator==(const LogColumn&, const LogColumn&) = default;
};

/// What a solution log's header says. A header without a column line says
/// nothing: no scale, no form, no columns, no reference.
struct LogHeader {
  /// The scale the column line names; empty when there is no column line.
  std::optional<LogScale> scale;
  CoordinateForm form = CoordinateForm::kNone;
  /// The columns after the time, in line order.
  std::vector<LogColumn> columns;
  /// Indices into `columns` of the solution's quality, its number of
  /// satellites and its north, east and up standard deviations, where the
  /// header names them ("Q", "ns", "sdn", "sde", "sdu").
  std::optional<std::size_t> q_column;
  std::optional<std::size_t> ns_column;
  std::optional<std::size_t> sdn_column;
  std::optional<std::size_t> sde_column;
  std::optional<std::size_t> sdu_column;
  /// The base of a baseline from the "ref pos" line, when that gives a
  /// latitude and a longitude in degrees (or in degrees, minutes and
  /// seconds) and a height.
  std::optional<Geodetic> reference;
};

/// Reads a solution log's header from the lines before its first epoch.
///
/// A column line is a line that starts with '%' and whose first token after
/// it is a scale's name (see ReadLogScale) followed by at least one column
/// token, tokens being separated by white space:
///   %  GPST    latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m) ...
/// The last such line is the one the header holds. A reference line starts
/// with '%', then "ref pos" and a ':' (white space between them free), then
/// three numbers, latitude and longitude in degrees and the height, or
/// seven, the two angles in degrees, minutes and seconds first; numbers may
/// run together where a sign starts the next ("40.086179918-105.206044414");
/// a number is an optional sign, digits, and optionally a point and digits.
/// The last reference line is the one the header holds; when it cannot be
/// read so (an angle out of range, numbers of ECEF coordinates), there is no
/// reference. Every other line is passed over.
class LogHeaderReader {
 public:
  /// Takes the next line, without its line end.
  void Add(std::string_view line);

  /// What the lines so far say.
  LogHeader header() const;

 private:
  std::optional<LogScale> scale_;
  std::vector<LogColumn> columns_;
  std::optional<Geodetic> reference_;
};

/// LogHeaderReader fed with `lines`.
LogHeader ReadLogHeader(std::span<const std::string_view> lines);

/// The index of the first column named `name`; empty for none.
std::optional<std::size_t> FindColumn(const LogHeader& header, std::string_view name);

/// The index of the first token of column `column` among an epoch's value
/// tokens (those after the time), counted from 0; for `column` equal to the
/// number of columns, the number of tokens of all columns.
std::size_t FirstToken(const LogHeader& header, std::size_t column);

}  // namespace epochsieve
