#include "filter/filter.h"

#include <ostream>

#include "filter/group.h"
#include "filter/records.h"

namespace epochsieve {

namespace {

// Cuts a line into groups and offers each to the matcher.
template <typename ModeMatcher, typename OnWarning>
LineOutcome OfferLine(std::string_view line, ModeMatcher& matcher, std::string& records,
                      OnWarning on_warning) {
  LineOutcome outcome;
  ForEachGroup(
      line,
      [&](const Group& group) {
        ++outcome.groups;
        if (!group.is_laid_out) {
          std::string stamp;
          stamp.append(group.date).append(" ").append(group.time);
          on_warning(StampProblem::kNotLaidOut, stamp);
        }
        outcome.records += matcher.Offer(group, records);
      },
      [&](std::string_view stamp) {
        ++outcome.groups;
        if (outcome.unreadable++ == 0) outcome.unreadable_stamp.assign(stamp);
        on_warning(StampProblem::kUnreadable, stamp);
      });
  return outcome;
}

}  // namespace

LineOutcome FilterPositionLine(std::string_view line, TimestampList& list, std::string& out,
                               std::string_view line_end) {
  RecordFormat format;
  format.line_end = line_end;
  const RecordWriter writer(format);
  FirstMatcher matcher(list, writer);
  return OfferLine(WithoutNul(line), matcher, out, [](StampProblem, std::string_view) {});
}

namespace {

// The stream loop, for one concrete matcher: the calls to it are not virtual.
template <typename ModeMatcher>
FilterResult FilterWith(ModeMatcher& matcher, std::istream& pos, std::ostream& out,
                        const FilterOptions& options, const StampWarningHandler& on_warning) {
  FilterResult result;
  RecordSink sink(out);
  LineReader reader(pos, options.input);
  std::string records;
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    const LineOutcome outcome =
        OfferLine(reader.is_nul_free() ? line : WithoutNul(line), matcher, records,
                  [&](StampProblem problem, std::string_view stamp) {
                    if (on_warning) on_warning(reader.line_number(), problem, stamp);
                  });
    result.unreadable += outcome.unreadable;
    result.groups += outcome.groups;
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
  result.records += matcher.Finish(sink);
  if (!sink.is_ok()) {
    result.is_write_ok = false;
    result.error = sink.error();
  }
  return result;
}

}  // namespace

FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options, const StampWarningHandler& on_warning) {
  const RecordWriter writer(options.format);
  switch (options.mode) {
  case MatchMode::kNearest: {
    NearestMatcher matcher(list, writer);
    return FilterWith(matcher, pos, out, options, on_warning);
  }
  case MatchMode::kInterpolate: {
    InterpolateMatcher matcher(list, writer);
    return FilterWith(matcher, pos, out, options, on_warning);
  }
  case MatchMode::kFirst:
    break;
  }
  FirstMatcher matcher(list, writer);
  return FilterWith(matcher, pos, out, options, on_warning);
}

}  // namespace epochsieve
