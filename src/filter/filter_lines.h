#pragma once

// The loop over the lines of a pos file, for any source of lines: a stream
// (FilterStream) or a source that hands out only the lines that matter (the
// pre-pass). The source and the matcher are concrete types, so the calls to
// them are not virtual; a source of a type that only the calling file knows
// (local to a function, or in an unnamed namespace) keeps the whole loop
// that file's own, which lets the compiler fold it into one function.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "filter/filter.h"
#include "filter/log_values.h"
#include "filter/matchers.h"
#include "filter/records.h"
#include "filter/settle.h"
#include "log/group.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// A source of pos lines, handed out in file order. It may leave out lines
/// that cannot change any record and give no warning, as long as it counts
/// them and their groups.
template <typename Lines>
concept PosLines = requires(Lines& lines, const Lines& read, std::string_view& line) {
  // The next line, valid until the next call; false at the end.
  { lines.Next(line) } -> std::same_as<bool>;
  // The number of the line Next returned last, from 1.
  { read.line_number() } -> std::same_as<std::uint64_t>;
  // All lines read so far, handed out or not.
  { read.lines_read() } -> std::same_as<std::uint64_t>;
  // The date and time groups of the lines that were not handed out.
  { read.dropped_groups() } -> std::same_as<std::uint64_t>;
  { read.is_read_ok() } -> std::same_as<bool>;
  // The errno of the failed read, when there was one.
  { read.read_error() } -> std::same_as<int>;
  // The last line read ran to the end of the input with no line end.
  { read.is_unended() } -> std::same_as<bool>;
  // The line Next returned last held a NUL and is handed out up to it (see
  // BeforeNul).
  { read.is_cut() } -> std::same_as<bool>;
  // The bytes read hold a CR that no LF follows (see LineReader::has_lone_cr).
  { read.has_lone_cr() } -> std::same_as<bool>;
  // Whether every line is handed out; when not, the source counts the
  // statistics of the log itself, of every line it read.
  { Lines::kIsEveryLineOffered } -> std::convertible_to<bool>;
}
&&(Lines::kIsEveryLineOffered || requires(const Lines& read) {
  { read.statistics() } -> std::convertible_to<const LogStatistics&>;
});

/// A source that reads with threads of its own (the pre-pass), which it
/// lends to a mode whose records take long to make: RunParts runs `task`
/// for each of `parts` parts on them and returns once all are done.
template <typename Lines>
concept LendingLines = PosLines<Lines> &&
    requires(const Lines& lines, const std::function<void(std::size_t)>& task) {
  lines.RunParts(std::size_t{1}, task);
};

/// A source that tells, once it knows, the floor of the groups of the lines
/// after the one handed out last (see GroupFloor).
template <typename Lines>
concept FlooredLines = PosLines<Lines> && requires(const Lines& lines) {
  { lines.LaterFloor() } -> std::same_as<std::optional<FineMoment>>;
};

/// A deferred mode that writes a record once no group to come can change it.
template <typename M>
concept SettlingMatcher = requires(M& matcher, const FineMoment& later, RecordSink& sink,
                                   std::uint64_t& written) {
  { matcher.Settle(later, sink, written) } -> std::same_as<bool>;
};

/// A mode that makes its records in parts, on the threads a source lends.
template <typename M>
concept PartedMatcher = requires(M& matcher, RecordSink& sink) {
  { matcher.Finish(sink, PartRunner{}) } -> std::convertible_to<std::uint64_t>;
};

/// A mode that interpolates: it is told the log's usual interval, and tells
/// which of its records bridge outages.
template <typename M>
concept BridgingMatcher = requires(M& matcher, const M& done, const LogStatistics& log) {
  matcher.SetUsualInterval(log.UsualIntervalMs());
  { done.gaps() } -> std::convertible_to<GapReport>;
};

/// A mode that checks its records against the drone's real-time positions.
template <typename M>
concept CheckingMatcher = requires(const M& matcher) {
  { matcher.real_time() } -> std::convertible_to<RealTimeReport>;
};

// What each mode is, for stamps and for events alike.
static_assert(!PartedMatcher<FirstMatcher<StampIndex>> &&
              !BridgingMatcher<FirstMatcher<EventIndex>>);
static_assert(!PartedMatcher<NearestMatcher<StampIndex>> &&
              !BridgingMatcher<NearestMatcher<EventIndex>>);
static_assert(BridgingMatcher<InterpolateMatcher<StampIndex>> &&
              BridgingMatcher<InterpolateMatcher<EventIndex>> &&
              PartedMatcher<InterpolateMatcher<StampIndex>> &&
              PartedMatcher<InterpolateMatcher<EventIndex>>);

/// What one pos line gave.
struct LineCounts {
  std::uint32_t records = 0;
  std::uint32_t groups = 0;
  std::uint32_t unreadable = 0;
};

/// Where records give positions converted from the log's coordinates (see
/// IsConverting), a group whose coordinates cannot be read is no epoch. It
/// gets a warning when a listed stamp could have taken it: the lines that the
/// pre-pass keeps are those, so a run with workers warns of the same groups
/// as one without.
class CoordinateCheck {
 public:
  /// No check when `log` converts nothing. `needed_tokens`: the value
  /// tokens a record takes (see RecordWriter::token_reach).
  CoordinateCheck(const LogValues& log, const TimestampIndex& index, std::size_t needed_tokens);

  bool is_on() const { return is_on_; }
  /// With is_on: true when the group's coordinates can be read. When they
  /// cannot, warning() is the group's stamp if a listed stamp could have
  /// taken it, and empty if none could.
  bool HasCoordinates(const Group& group);
  std::string_view warning() const { return warning_; }
  /// True when the group has every value token a record takes: the last
  /// group of a line cut at a NUL may not.
  bool HasNeededValues(const Group& group) const;

 private:
  const LogValues& log_;
  const TimestampIndex& index_;
  std::size_t needed_tokens_;
  bool is_on_;
  std::size_t hint_ = 0;
  std::string warning_;
};

/// Cuts a line into groups and offers each to the matcher, and to
/// `statistics` unless that is null; a stamp that cannot be read or is oddly
/// laid out, and a group whose coordinates `check` cannot read, which is not
/// offered, go to `on_warning(StampProblem, std::string_view stamp)`. The
/// statistics count every group, one whose coordinates cannot be read too,
/// as the pre-pass counts them. `stamps` reads the stamps of the lines in
/// turn. The last group of a line cut at a NUL (`is_cut`) that lacks a
/// value the records take is counted but not offered: its record would be
/// short of it, or its interpolation off.
template <Matcher ModeMatcher, typename OnWarning>
LineCounts OfferLine(std::string_view line, StampReader& stamps, ModeMatcher& matcher,
                     std::string& records, CoordinateCheck& check, OnWarning on_warning,
                     LogStatistics* statistics = nullptr, bool is_cut = false) {
  LineCounts outcome;
  ForEachGroup(
      line, stamps,
      [&](const Group& group) {
        ++outcome.groups;
        if (statistics != nullptr) statistics->Add(group);
        if (!group.is_laid_out) {
          std::string stamp;
          stamp.append(group.date).append(" ").append(group.time);
          on_warning(StampProblem::kNotLaidOut, stamp);
        }
        if (is_cut && IsLastGroup(group) && !check.HasNeededValues(group)) [[unlikely]] {
          return;
        }
        if (check.is_on() && !check.HasCoordinates(group)) [[unlikely]] {
          if (!check.warning().empty()) on_warning(StampProblem::kNoCoordinates, check.warning());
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

/// After the last line: what the source tells of the whole input, then the
/// records a deferred mode kept back, which only the end of the file
/// settles; what a failed read left is still written.
template <Matcher ModeMatcher, PosLines Lines>
void FinishLines(ModeMatcher& matcher, const Lines& lines, RecordSink& sink, FilterResult& result) {
  result.lines = lines.lines_read();
  result.groups += lines.dropped_groups();
  result.is_read_ok = lines.is_read_ok();
  result.error = lines.read_error();
  result.is_last_line_unended = lines.is_unended();
  result.has_lone_cr = lines.has_lone_cr();
  if constexpr (!Lines::kIsEveryLineOffered) result.log = lines.statistics();
  if constexpr (BridgingMatcher<ModeMatcher>)
    matcher.SetUsualInterval(result.log.UsualIntervalMs());
  // What the deferred mode writes counts once written.
  sink.Mark(result.lines, result.records, true);
  if constexpr (LendingLines<Lines> && PartedMatcher<ModeMatcher>) {
    result.records += matcher.Finish(
        sink, [&lines](std::size_t parts, const std::function<void(std::size_t)>& task) {
          lines.RunParts(parts, task);
        });
  } else {
    result.records += matcher.Finish(sink);
  }
  if constexpr (BridgingMatcher<ModeMatcher>) result.gaps = matcher.gaps();
  if constexpr (CheckingMatcher<ModeMatcher>) result.real_time = matcher.real_time();
  sink.Finish();
  if (!sink.is_ok()) {
    result.is_write_ok = false;
    result.error = sink.error();
    if (sink.is_aside()) {
      result.lines = sink.failed_at().lines;
      result.records = sink.failed_at().records;
    }
  }
}

/// The loop over the lines, for one concrete matcher and source of lines.
/// Ends the writes of a sink's thread, and the files beside the output file
/// following it, whichever way the loop ends.
class AsideWrites {
 public:
  AsideWrites(RecordSink& sink, const RecordWriter& writer) : sink_(sink), writer_(writer) {}
  AsideWrites(const AsideWrites&) = delete;
  AsideWrites& operator=(const AsideWrites&) = delete;
  ~AsideWrites() {
    sink_.Finish();
    for (const auto& also : writer_.also())
      if (also->sink) also->sink->Follow(nullptr);
  }
  /// Starts the sink's thread; the files beside the output file are then
  /// written on it too, in order with the records.
  void Start() {
    sink_.WriteAside();
    if (!sink_.is_aside()) return;
    for (const auto& also : writer_.also())
      if (also->sink) also->sink->Follow(&sink_);
  }

 private:
  RecordSink& sink_;
  const RecordWriter& writer_;
};

/// The loop over the lines, for one concrete matcher and source of lines.
template <Matcher ModeMatcher, PosLines Lines>
FilterResult FilterWith(ModeMatcher& matcher, Lines& lines, std::ostream& out,
                        const RecordWriter& writer, CoordinateCheck& check,
                        const StampWarningHandler& on_warning) {
  FilterResult result;
  RecordSink sink(out);
  AsideWrites aside(sink, writer);
  // Reading with workers, the matcher is the slowest step: the records are
  // written on a thread of their own while it goes on, and the warnings
  // there too, so that none follows a record whose write failed.
  if constexpr (LendingLines<Lines>) aside.Start();
  // A deferred mode's records settled on the way are made on the workers
  // too, which are idle whenever the matcher is behind.
  if constexpr (LendingLines<Lines> && requires { matcher.LendParts(PartRunner{}); }) {
    matcher.LendParts([&lines](std::size_t parts, const std::function<void(std::size_t)>& task) {
      lines.RunParts(parts, task);
    });
  }
  const auto warn = [&](std::uint64_t number, StampProblem problem, std::string_view stamp) {
    if (!on_warning) return;
    if (!sink.is_aside()) {
      on_warning(number, problem, stamp);
      return;
    }
    sink.Then([&on_warning, number, problem, text = std::string(stamp)] {
      on_warning(number, problem, text);
    });
  };
  std::string records;
  std::string_view line;
  StampReader stamps;
  LogStatistics* const statistics = Lines::kIsEveryLineOffered ? &result.log : nullptr;
  while (lines.Next(line)) {
    const bool is_cut = lines.is_cut();
    if (is_cut) [[unlikely]] {
      warn(lines.line_number(), StampProblem::kNulByte, {});
    }
    const LineCounts outcome = OfferLine(
        line, stamps, matcher, records, check,
        [&](StampProblem problem, std::string_view stamp) {
          warn(lines.line_number(), problem, stamp);
        },
        statistics, is_cut);
    result.unreadable += outcome.unreadable;
    result.groups += outcome.groups;
    bool is_written = true;
    // Counted whether written or left out (see RecordFormat::left_out).
    result.records += outcome.records;
    if (!records.empty()) {
      // Each record is handed on as soon as its line is done.
      sink.Mark(lines.line_number(), result.records);
      is_written = sink.Write(records);
      records.clear();
    }
    if constexpr (FlooredLines<Lines> && SettlingMatcher<ModeMatcher>) {
      // A deferred mode's record is written as soon as no line to come can
      // change it.
      if (const std::optional<FineMoment> later = lines.LaterFloor()) {
        sink.Mark(lines.line_number(), result.records, true);
        std::uint64_t settled = 0;
        is_written = matcher.Settle(*later, sink, settled);
        result.records += settled;
      }
    }
    if (!is_written) {
      sink.Finish();
      result.lines = lines.line_number();
      result.is_write_ok = false;
      result.error = sink.error();
      if (sink.is_aside()) {
        result.lines = sink.failed_at().lines;
        result.records = sink.failed_at().records;
      }
      return result;
    }
  }
  FinishLines(matcher, lines, sink, result);
  return result;
}

/// The loop over the lines with the matcher of the mode, over the index of
/// the list's kind.
template <typename Index, PosLines Lines>
FilterResult FilterInMode(Lines& lines, std::ostream& out, Index& index,
                          const FilterOptions& options, const RecordWriter& writer,
                          CoordinateCheck& check, const StampWarningHandler& on_warning) {
  switch (options.mode) {
  case MatchMode::kNearest: {
    NearestMatcher<Index> matcher(index, writer);
    return FilterWith(matcher, lines, out, writer, check, on_warning);
  }
  case MatchMode::kInterpolate: {
    InterpolateMatcher<Index> matcher(index, writer, options.max_gap_ms);
    return FilterWith(matcher, lines, out, writer, check, on_warning);
  }
  case MatchMode::kFirst:
    break;
  }
  FirstMatcher<Index> matcher(index, writer);
  return FilterWith(matcher, lines, out, writer, check, on_warning);
}

/// Runs the matcher of the mode over the lines: FilterStream for any source
/// of lines, and the one place where the mode chooses its matcher.
template <PosLines Lines>
FilterResult FilterLines(Lines& lines, std::ostream& out, TimestampIndex& index,
                         const FilterOptions& options, const StampWarningHandler& on_warning) {
  const RecordWriter writer(options.format);
  CoordinateCheck check(options.format.log, index, writer.token_reach());
  // Events are compared by the exact decimal difference of their moments.
  if (EventIndex* events = index.events()) {
    return FilterInMode(lines, out, *events, options, writer, check, on_warning);
  }
  return FilterInMode(lines, out, *index.stamps(), options, writer, check, on_warning);
}

}  // namespace epochsieve
