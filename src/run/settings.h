#pragma once

// What a run works out once, when the pos file's header has been read, and
// hands to the steps after it: the window, the time scales and the shifts,
// and the form of the records.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_file.h"
#include "geodesy/geoid_grid.h"
#include "log/header.h"
#include "run/command_line.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

struct FormatRows;

/// The settings of a run that depend on the pos file's header.
struct RunSettings {
  /// What the header says of the log: its time scale, its coordinates, its
  /// columns.
  LogHeader header;
  /// The match window: the one given, or the log's usual epoch interval.
  double window = kDefaultWindow;
  /// What --offset auto found, as it writes it: the offset and the median
  /// distance it gives ("-1.300 s, the log's positions then a median ...").
  std::optional<std::string> clock_found;
  bool is_window_of_log = false;
  /// The log's time scale, GPST where the header names none: the events are
  /// moved onto it.
  TimeScale log_scale = kGpsTime;
  /// How a list's stamps and an event file's events are moved onto the
  /// log's scale and shifted by --offset.
  StampShift stamp_shift;
  /// The records give latitude, longitude and height.
  bool is_geodetic = false;
  /// The heights are above the geoid of this grid (--geoid); null for the
  /// ellipsoidal heights.
  std::shared_ptr<const GeoidGrid> geoid;
};

/// True when the window is the log's usual epoch interval: interpolation
/// without a window given.
bool IsWindowOfLog(const Options& options);

/// The settings of a run on the log whose header is `header`; `interval_ms`
/// the log's usual epoch interval where IsWindowOfLog and the log shows one.
RunSettings MakeRunSettings(const Options& options, LogHeader header,
                            std::optional<std::int64_t> interval_ms);

/// True when an output of the run is in a format, not the records: the
/// output file, or a file of --also.
bool IsAnyFormat(const Options& options);

/// The writer of the chosen format, with what the header says of the values;
/// null for the records.
std::shared_ptr<FormatRows> MakeFormatRows(const Options& options, const LogHeader& header);

/// Names the values that --values reaches beyond `names` (the values a
/// header names): "value4", "value5" and on, by their place from 1.
void NameValuesReached(const Options& options, std::vector<std::string>& names);

/// The writer of `format` (not the records) for a run with `options`.
std::shared_ptr<FormatRows> MakeFormatRowsOf(OutputFormat format, const Options& options,
                                             const LogHeader& header);

}  // namespace epochsieve
