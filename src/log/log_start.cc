// The start of a pos file, read ahead of the filter: the header and the
// first epochs.

#include "log/log_start.h"

#include <istream>
#include <optional>
#include <string>

#include "log/group.h"
#include "stamps/gps_week.h"

namespace epochsieve {

namespace {

struct EpochLine {
  bool is_epoch = false;
  std::optional<Moment> moment;
};

// Whether the line is an epoch, and the moment of its first readable group.
EpochLine ReadEpochLine(std::string_view line) {
  EpochLine epoch;
  if (!line.empty() && line[0] == '%') return epoch;
  ForEachGroup(
      line,
      [&](const Group& group) {
        epoch.is_epoch = true;
        if (epoch.moment) return;
        if (group.is_week) {
          epoch.moment = ReadGpsWeekTime(group.date, group.time)->moment;
        } else {
          std::string stamp;
          stamp.append(group.date).append(" ").append(group.time);
          epoch.moment = MomentOf(stamp, group.stamp);
        }
      },
      [&](std::string_view) { epoch.is_epoch = true; });
  return epoch;
}

}  // namespace

std::optional<Moment> EpochMomentOfLine(std::string_view line) {
  return ReadEpochLine(line).moment;
}

LogStart ReadLogStart(Lookahead& input, const LogStartOptions& options) {
  LogStart start;
  LookaheadBuffer buffer(input, options.max_bytes);
  std::istream in(&buffer);
  LineReader reader(in, LookaheadOptions(options.input), kLookaheadReadSize);
  LogHeaderReader header;
  bool is_in_header = true;
  std::string_view line;
  while (reader.Next(line)) {
    // A line that the limit cut short is not whole.
    if (reader.is_unended() && buffer.is_cut()) break;
    if (!reader.is_nul_free()) line = WithoutNul(line);
    const EpochLine epoch = ReadEpochLine(line);
    if (is_in_header && !epoch.is_epoch) {
      header.Add(line);
      ++start.header_lines;
      continue;
    }
    is_in_header = false;
    if (epoch.moment && start.epochs.size() < options.epochs) start.epochs.push_back(*epoch.moment);
    if (start.epochs.size() >= options.epochs) break;
  }
  start.header = header.header();
  start.is_cut = buffer.is_cut() && (is_in_header || start.epochs.size() < options.epochs);
  return start;
}

}  // namespace epochsieve
