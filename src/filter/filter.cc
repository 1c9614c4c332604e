#include "filter/filter.h"

#include <ostream>
#include <type_traits>

#include "filter/group.h"
#include "filter/records.h"
#include "filter/split_lines.h"

namespace epochsieve {

namespace {

// What one pos line gave.
struct LineOutcome {
  std::uint32_t records = 0;
  std::uint32_t groups = 0;
  std::uint32_t unreadable = 0;
};

// Cuts a line into groups and offers each to the matcher, and to `statistics`
// unless that is null.
template <typename ModeMatcher, typename OnWarning>
LineOutcome OfferLine(std::string_view line, ModeMatcher& matcher, std::string& records,
                      OnWarning on_warning, LogStatistics* statistics = nullptr) {
  LineOutcome outcome;
  ForEachGroup(
      line,
      [&](const Group& group) {
        ++outcome.groups;
        if (statistics != nullptr) statistics->Add(group);
        if (!group.is_laid_out) {
          std::string stamp;
          stamp.append(group.date).append(" ").append(group.time);
          on_warning(StampProblem::kNotLaidOut, stamp);
        }
        outcome.records += matcher.Offer(group, records);
      },
      [&](std::string_view stamp) {
        ++outcome.groups;
        ++outcome.unreadable;
        on_warning(StampProblem::kUnreadable, stamp);
      });
  if (statistics != nullptr) statistics->EndLine(line, outcome.groups);
  return outcome;
}

// The lines of a stream, one by one.
class StreamLines {
 public:
  // The filter sees every line, and so counts the statistics itself.
  static constexpr bool kIsEveryLineOffered = true;

  StreamLines(std::istream& in, const InputOptions& options) : reader_(in, options) {}

  bool Next(std::string_view& line) {
    if (!reader_.Next(line)) return false;
    if (!reader_.is_nul_free()) line = WithoutNul(line);
    return true;
  }
  std::uint64_t line_number() const { return reader_.line_number(); }
  std::uint64_t lines() const { return reader_.line_number(); }
  std::uint64_t dropped_groups() const { return 0; }
  bool is_read_ok() const { return reader_.is_read_ok(); }
  int read_error() const { return reader_.read_error(); }
  bool is_unended() const { return reader_.is_unended(); }

 private:
  LineReader reader_;
};

// The loop over the lines, for one concrete matcher and source of lines: the
// calls to them are not virtual.
template <typename ModeMatcher, typename Lines>
FilterResult FilterWith(ModeMatcher& matcher, Lines& lines, std::ostream& out,
                        const StampWarningHandler& on_warning) {
  FilterResult result;
  RecordSink sink(out);
  std::string records;
  std::string_view line;
  LogStatistics* const statistics = Lines::kIsEveryLineOffered ? &result.log : nullptr;
  while (lines.Next(line)) {
    const LineOutcome outcome = OfferLine(
        line, matcher, records,
        [&](StampProblem problem, std::string_view stamp) {
          if (on_warning) {
            on_warning(lines.line_number(), problem, stamp);
          }
        },
        statistics);
    result.unreadable += outcome.unreadable;
    result.groups += outcome.groups;
    if (!records.empty()) {
      // Each record is handed on as soon as its line is done.
      const bool is_written = sink.Write(records);
      records.clear();
      result.records += outcome.records;
      if (!is_written) {
        result.lines = lines.line_number();
        result.is_write_ok = false;
        result.error = sink.error();
        return result;
      }
    }
  }
  result.lines = lines.lines();
  result.groups += lines.dropped_groups();
  result.is_read_ok = lines.is_read_ok();
  result.error = lines.read_error();
  result.is_last_line_unended = lines.is_unended();
  if constexpr (!Lines::kIsEveryLineOffered) result.log = lines.statistics();
  if constexpr (std::is_same_v<ModeMatcher, InterpolateMatcher>) {
    matcher.SetUsualInterval(result.log.UsualIntervalMs());
  }
  // Only the end of the file settles a deferred mode's choices; what a failed
  // read left is still written.
  result.records += matcher.Finish(sink);
  if constexpr (std::is_same_v<ModeMatcher, InterpolateMatcher>) result.gaps = matcher.gaps();
  if (!sink.is_ok()) {
    result.is_write_ok = false;
    result.error = sink.error();
  }
  return result;
}

// Runs the matcher of the mode over the lines.
template <typename Lines>
FilterResult FilterLines(Lines& lines, std::ostream& out, TimestampList& list,
                         const FilterOptions& options, const StampWarningHandler& on_warning) {
  const RecordWriter writer(options.format);
  switch (options.mode) {
  case MatchMode::kNearest: {
    NearestMatcher matcher(list, writer);
    return FilterWith(matcher, lines, out, on_warning);
  }
  case MatchMode::kInterpolate: {
    InterpolateMatcher matcher(list, writer, options.max_gap_ms);
    return FilterWith(matcher, lines, out, on_warning);
  }
  case MatchMode::kFirst:
    break;
  }
  FirstMatcher matcher(list, writer);
  return FilterWith(matcher, lines, out, on_warning);
}

}  // namespace

FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options, const StampWarningHandler& on_warning) {
  StreamLines lines(pos, options.input);
  return FilterLines(lines, out, list, options, on_warning);
}

FilterResult FilterSplit(const SplitPosFile& pos, std::ostream& out, TimestampList& list,
                         const FilterOptions& options, unsigned threads,
                         const StampWarningHandler& on_warning, std::uint64_t block_size,
                         const ThreadStarter& start) {
  // The workers read the index at once; it is built here, before they start.
  list.slot_count();
  SplitLines lines(pos, list, options.input, threads, block_size, start);
  return FilterLines(lines, out, list, options, on_warning);
}

}  // namespace epochsieve
