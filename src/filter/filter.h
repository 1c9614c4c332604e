#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stamps/line_reader.h"
#include "stamps/stamps.h"

namespace epochsieve {

/// What one pos line gave.
struct LineOutcome {
  std::uint32_t records = 0;
  std::uint32_t unreadable = 0;
  /// The first stamp of the line that could not be read, when there is one.
  std::string unreadable_stamp;
};

/// True for a token that starts a date and time group: longer than four
/// characters, "2" and "0" first, "/" fifth.
inline bool IsDateToken(std::string_view token) {
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

/// Examines one pos line: each date token, the 12-character time token right
/// after it and up to three value tokens form a group. A group whose stamp
/// lies inside the window of a listed entry takes that entry and appends its
/// record to `out`: the date, the time and the values, each after one space,
/// then `line_end`. Only the space separates tokens; a NUL ends the line.
LineOutcome FilterPositionLine(std::string_view line, TimestampList& list, std::string& out,
                               std::string_view line_end = "\n");

/// Nearest mode: each listed stamp takes the group closest to it inside the
/// window, the earlier one on a tie, so no record is settled before the end of
/// the file. Records are kept only for the groups that some stamp holds, and
/// come out in pos-file order, one for each stamp that took the group.
class NearestFilter {
 public:
  explicit NearestFilter(TimestampList& list);

  /// Offers the groups of one line, in file order.
  LineOutcome Offer(std::string_view line, bool is_nul_free = false);

  /// Writes the records, flushing after each; returns how many were written
  /// (fewer than due only when a write failed).
  std::uint64_t Finish(std::ostream& out, std::string_view line_end);

 private:
  TimestampList& list_;
  std::uint64_t next_group_ = 0;
  std::unordered_map<std::uint64_t, std::string> records_;
  std::vector<std::uint64_t> released_;
};

struct FilterOptions {
  InputOptions input;
  std::string_view line_end = "\n";
  bool is_nearest = false;
};

struct FilterResult {
  std::uint64_t lines = 0;
  std::uint64_t records = 0;
  std::uint64_t unreadable = 0;
  bool is_read_ok = true;
  bool is_write_ok = true;
  int error = 0;  // errno of a failed read or write
};

/// Called for each pos line with a stamp that cannot be read.
using UnreadableLineHandler =
    std::function<void(std::uint64_t line_number, std::string_view stamp)>;

/// Filters every line of `pos` in file order and writes the records to `out`,
/// flushing after each line that gave one. Stops at the first write failure.
FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options, const UnreadableLineHandler& on_unreadable);

}  // namespace epochsieve
