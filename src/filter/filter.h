#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "filter/log_statistics.h"
#include "filter/matchers.h"
#include "filter/records.h"
#include "io/line_reader.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

struct FilterOptions {
  InputOptions input;
  RecordFormat format;
  MatchMode mode = MatchMode::kFirst;
  /// Interpolation: an entry whose two epochs lie more than this many
  /// milliseconds apart gets no record.
  std::optional<std::int64_t> max_gap_ms;
};

struct FilterResult {
  std::uint64_t lines = 0;
  /// The records made, those left out of the records (RecordFormat::left_out)
  /// too.
  std::uint64_t records = 0;
  std::uint64_t unreadable = 0;
  /// Date and time groups, readable or not.
  std::uint64_t groups = 0;
  bool is_read_ok = true;
  bool is_write_ok = true;
  int error = 0;  // errno of a failed read or write
  /// The last line ran to the end of the file with no line end, as the last
  /// line of a log still being written does.
  bool is_last_line_unended = false;
  /// A CR that no LF follows, which ends no line (see LineReader::has_lone_cr).
  bool has_lone_cr = false;
  /// What the groups of every line read say about the log, those that the
  /// pre-pass passed over too.
  LogStatistics log;
  /// Interpolation: the records made across outages.
  GapReport gaps;
  /// Interpolation of events with real-time positions: the check of them.
  RealTimeReport real_time;
};

/// Filters every line of `pos` in file order and writes the records to `out`,
/// flushing after each line that gave one. Stops at the first write failure.
/// Group stamps that cannot be read or are oddly laid out are passed to
/// `on_warning`, in file order. When the records convert the coordinates
/// (see IsConverting), a group whose coordinates cannot be read is passed
/// over, and passed to `on_warning` when the window of a listed stamp, taken
/// or not, holds it.
FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampIndex& index,
                          const FilterOptions& options, const StampWarningHandler& on_warning);

}  // namespace epochsieve
