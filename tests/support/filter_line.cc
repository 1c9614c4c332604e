/*
 * Gives one line to a matcher built for that call alone; what one call leaves for the next is in
 * the caller's index and `out`.
 */
#include "filter_line.h"

#include "filter/matchers.h"
#include "filter/records.h"
#include "log/group.h"

namespace epochsieve {

LineOutcome FilterPositionLine(std::string_view line, TimestampIndex& index, std::string& out,
                               std::string_view line_end) {
  RecordFormat format;
  format.line_end = line_end;
  const RecordWriter writer(format);
  FirstMatcher matcher(*index.stamps(), writer);
  LineOutcome outcome;
  ForEachGroup(
      WithoutNul(line),
      [&](const Group& group) {
        ++outcome.groups;
        outcome.records += matcher.Offer(group, out);
      },
      [&](std::string_view stamp) {
        ++outcome.groups;
        // Later unreadable stamps are counted, but the first one is kept.
        if (outcome.unreadable++ == 0) outcome.unreadable_stamp.assign(stamp);
      });
  return outcome;
}

}  // namespace epochsieve
