#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/utc_time.h"

namespace epochsieve {

/// A number of a photo record: its value and the text written for it, a
/// plain decimal number as LogNumber and ComputedNumber make it (an optional
/// '-', digits without a leading zero but the one before a point, optionally
/// a point and digits), so that every format can hold it as it stands.
struct WrittenNumber {
  double value = 0.0;
  std::string text;

  friend bool operator==(const WrittenNumber&, const WrittenNumber&) = default;
};

/// A number of the log, with the log's own digits: `token` (without a
/// leading '+') when it is a plain decimal number, else `value` with
/// `decimals` decimals (FormatFixed). `value` is what the token reads as.
WrittenNumber LogNumber(std::string_view token, double value, int decimals);

/// A computed number: `value` with `decimals` decimals (FormatFixed).
WrittenNumber ComputedNumber(double value, int decimals);

/// What a photo record holds for the formats. The views must outlive the
/// writer's call.
struct PhotoRecord {
  /// The photo's name: the label of the event that took the record; empty
  /// for an event without one.
  std::string_view name;
  /// The photo's path, written as exiftool's SourceFile in its name's place;
  /// empty for none.
  std::string_view path;
  /// The event's stamp as listed, the name of a record without a label
  /// where a format writes one.
  std::string_view stamp;
  /// The record's time as the records write it, on the log's scale.
  std::string_view time;
  /// The record's instant in UTC.
  UtcTime utc;
  /// Latitude and longitude in degrees and the height in metres: above the
  /// WGS84 ellipsoid, or above the geoid where the layout says so
  /// (FormatLayout::is_height_above_geoid).
  WrittenNumber latitude;
  WrittenNumber longitude;
  WrittenNumber height;
  /// The north, east and up standard deviations in metres, where the log
  /// has them.
  std::optional<WrittenNumber> sdn;
  std::optional<WrittenNumber> sde;
  std::optional<WrittenNumber> sdu;
  /// The chosen values, in the record's order, named by the layout's
  /// value names (see FormatLayout); a record may hold fewer.
  std::span<const std::string_view> values;
  /// Every value of the row, from value 1 as far as the row reaches (see
  /// FormatRows::value_reach).
  std::span<const std::string_view> row_values;
  /// The event's entry in the list; kNoEntry when not told.
  std::size_t entry = kNoEntry;

  static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
};

/// The name a format writes for the record: its name, or its stamp for an
/// event without a label.
std::string_view ShownName(const PhotoRecord& record);

/// The horizontal accuracy, sqrt(sdn^2 + sde^2) with kMetreDecimals
/// decimals, when both are known and the result is finite.
std::optional<WrittenNumber> HorizontalAccuracy(const PhotoRecord& record);

/// The vertical accuracy: sdu.
std::optional<WrittenNumber> VerticalAccuracy(const PhotoRecord& record);

}  // namespace epochsieve
