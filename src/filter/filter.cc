#include "filter/filter.h"

#include <ostream>
#include <type_traits>

#include "filter/group.h"
#include "filter/log_values.h"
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

// Where records give positions converted from the log's coordinates, a group
// whose coordinates cannot be read is no epoch. It gets a warning when a
// listed stamp could have taken it: the lines that the pre-pass keeps are
// those, so a run with workers warns of the same groups as one without.
class CoordinateCheck {
 public:
  /// No check when `log` converts nothing; the list's index is built here.
  CoordinateCheck(const LogValues& log, TimestampList& list)
      : log_(log), list_(list), is_on_(IsConverting(log)) {
    if (is_on_) list.slot_count();
  }

  /// True when the group may be offered; `is_warned` is set when it may not
  /// and gets a warning.
  bool IsEpoch(const Group& group, bool& is_warned) {
    if (!is_on_) [[likely]] {
      return true;
    }
    std::string_view tokens[7];
    const std::size_t wanted = CoordinateTokens(log_);
    std::size_t count = 0;
    ValueTokens values(group.rest);
    while (count < wanted && values.Next(tokens[count]))
      ++count;
    if (ReadCoordinates(log_, std::span<const std::string_view>(tokens, count))) return true;
    is_warned = list_.MayMatch(group.stamp, hint_);
    return false;
  }

 private:
  const LogValues& log_;
  const TimestampList& list_;
  bool is_on_;
  std::size_t hint_ = 0;
};

// Cuts a line into groups and offers each to the matcher, and to `statistics`
// unless that is null. The statistics count every group, one whose
// coordinates cannot be read too, as the pre-pass's workers count them.
template <typename ModeMatcher, typename OnWarning>
LineOutcome OfferLine(std::string_view line, ModeMatcher& matcher, std::string& records,
                      CoordinateCheck& check, OnWarning on_warning,
                      LogStatistics* statistics = nullptr) {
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
        if (bool is_warned = false; !check.IsEpoch(group, is_warned)) {
          if (is_warned) {
            std::string stamp;
            stamp.append(group.date).append(" ").append(group.time);
            on_warning(StampProblem::kNoCoordinates, stamp);
          }
          return;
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
                        CoordinateCheck& check, const StampWarningHandler& on_warning) {
  FilterResult result;
  RecordSink sink(out);
  std::string records;
  std::string_view line;
  LogStatistics* const statistics = Lines::kIsEveryLineOffered ? &result.log : nullptr;
  while (lines.Next(line)) {
    const LineOutcome outcome = OfferLine(
        line, matcher, records, check,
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
  CoordinateCheck check(options.format.log, list);
  switch (options.mode) {
  case MatchMode::kNearest: {
    NearestMatcher matcher(list, writer);
    return FilterWith(matcher, lines, out, check, on_warning);
  }
  case MatchMode::kInterpolate: {
    InterpolateMatcher matcher(list, writer, options.max_gap_ms);
    return FilterWith(matcher, lines, out, check, on_warning);
  }
  case MatchMode::kFirst:
    break;
  }
  FirstMatcher matcher(list, writer);
  return FilterWith(matcher, lines, out, check, on_warning);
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
