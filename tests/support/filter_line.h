#pragma once

// One pos line through the first-match mode, without a stream around it: how
// the tests of the filter and the micro-benchmarks offer a line.

#include <cstdint>
#include <string>
#include <string_view>

#include "stamps/timestamp_index.h"

namespace epochsieve {

/// What one pos line gave.
struct LineOutcome {
  std::uint32_t records = 0;
  std::uint32_t groups = 0;
  std::uint32_t unreadable = 0;
  /// The first stamp of the line that could not be read, when there is one.
  std::string unreadable_stamp;
};

/// Examines one pos line in first-match mode, as FilterStream examines each
/// line: each group whose stamp lies inside the window of a listed entry takes
/// that entry out of the indexed list and appends its record to `out`. A NUL
/// ends the line's tokens.
LineOutcome FilterPositionLine(std::string_view line, TimestampIndex& index, std::string& out,
                               std::string_view line_end = "\n");

}  // namespace epochsieve
