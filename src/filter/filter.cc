#include "filter/filter.h"

#include <ostream>

#include "filter/group.h"
#include "filter/records.h"

namespace epochsieve {

namespace {

// Cuts a line into groups and offers each to the matcher.
LineOutcome OfferLine(std::string_view line, Matcher& matcher, std::string& records) {
  LineOutcome outcome;
  ForEachGroup(
      line, [&](const Group& group) { outcome.records += matcher.Offer(group, records); },
      [&](std::string_view stamp) {
        if (outcome.unreadable++ == 0) outcome.unreadable_stamp.assign(stamp);
      });
  return outcome;
}

}  // namespace

LineOutcome FilterPositionLine(std::string_view line, TimestampList& list, std::string& out,
                               std::string_view line_end) {
  const RecordWriter writer(line_end);
  FirstMatcher matcher(list, writer);
  return OfferLine(WithoutNul(line), matcher, out);
}

FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options,
                          const UnreadableLineHandler& on_unreadable) {
  FilterResult result;
  const RecordWriter writer(options.line_end);
  const auto matcher = MakeMatcher(options.mode, list, writer);
  RecordSink sink(out);
  LineReader reader(pos, options.input);
  std::string records;
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    const LineOutcome outcome =
        OfferLine(reader.is_nul_free() ? line : WithoutNul(line), *matcher, records);
    if (outcome.unreadable > 0) {
      result.unreadable += outcome.unreadable;
      if (on_unreadable) on_unreadable(reader.line_number(), outcome.unreadable_stamp);
    }
    if (!records.empty()) {
      // Each record is handed on as soon as its line is done.
      const bool is_written = sink.Write(records);
      records.clear();
      result.records += outcome.records;
      if (!is_written) {
        result.is_write_ok = false;
        result.error = sink.error();
        return result;
      }
    }
  }
  result.is_read_ok = reader.is_read_ok();
  result.error = reader.read_error();
  // Only the end of the file settles a deferred mode's choices; what a failed
  // read left is still written.
  result.records += matcher->Finish(sink);
  if (!sink.is_ok()) {
    result.is_write_ok = false;
    result.error = sink.error();
  }
  return result;
}

}  // namespace epochsieve
