#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "filter/matchers.h"
#include "io/line_reader.h"
#include "stamps/stamps.h"

namespace epochsieve {

/// What one pos line gave.
struct LineOutcome {
  std::uint32_t records = 0;
  std::uint32_t unreadable = 0;
  /// The first stamp of the line that could not be read, when there is one.
  std::string unreadable_stamp;
};

/// Examines one pos line in first-match mode: each group whose stamp lies
/// inside the window of a listed entry takes that entry and appends its
/// record to `out`. A NUL ends the line's tokens.
LineOutcome FilterPositionLine(std::string_view line, TimestampList& list, std::string& out,
                               std::string_view line_end = "\n");

struct FilterOptions {
  InputOptions input;
  std::string_view line_end = "\n";
  MatchMode mode = MatchMode::kFirst;
};

struct FilterResult {
  std::uint64_t lines = 0;
  std::uint64_t records = 0;
  std::uint64_t unreadable = 0;
  bool is_read_ok = true;
  bool is_write_ok = true;
  int error = 0;  // errno of a failed read or write
};

/// Called for each pos stamp that cannot be read, in file order.
using UnreadableStampsHandler =
    std::function<void(std::uint64_t line_number, std::string_view stamp)>;

/// Filters every line of `pos` in file order and writes the records to `out`,
/// flushing after each line that gave one. Stops at the first write failure.
FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options,
                          const UnreadableStampsHandler& on_unreadable);

}  // namespace epochsieve
