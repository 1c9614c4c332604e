/*
 * Judges, for a run that stops with an error, whether the timestamp file looks like a log while
 * the pos file does not. IsSwappedAtFailure goes by what the run has already learnt of each file,
 * and where that is lacking looks at the file's start through a lookahead of at most
 * kMaxLogStartBytes. Whatever cannot be told counts as not swapped.
 */
#include "run/swap_check.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

#include "events/event_format.h"
#include "io/lookahead.h"
#include "log/log_start.h"
#include "run/lookaheads.h"

namespace epochsieve {

namespace {

// The shape of the stamps at the start of the timestamp file, when it is
// read as a list of stamps and has not been read yet.
std::optional<EpochShape> ShapeOfTimestampStart(const Options& options, Source& timestamps,
                                                const LoadedEvents& events) {
  InputBuffer* buffer = timestamps.buffer();
  if (events.is_read || buffer == nullptr) return std::nullopt;
  HeldLookahead lookahead(*buffer, timestamps.is_live());
  // A format given in the options is taken at its word; only without one is the start of the file
  // looked at. An event file has no stamps whose shape could be judged.
  const EventFormat format =
      options.events ? *options.events : LookAtEventFormat(lookahead, InputOptionsOf(timestamps));
  if (format != EventFormat::kStamps) return std::nullopt;
  LookaheadBuffer bytes(lookahead, kMaxLogStartBytes);
  std::istream in(&bytes);
  TimestampList list;
  bool has_column_line = false;
  // Problems are dropped without a warning, as only the shape of the stamps is wanted and the run
  // is already ending with an error.
  LoadTimestampList(
      in, list, LookaheadOptions(InputOptionsOf(timestamps)),
      [](std::uint64_t, StampProblem, std::string_view) {},
      [&has_column_line](std::string_view line) {
        if (IsColumnLine(line)) has_column_line = true;
      });
  return ShapeOfList(list, has_column_line);
}

// The statistics of the start of the pos file, when the filter has not
// read it yet.
std::optional<LogStatistics> StatisticsOfPosStart(Source& pos) {
  InputBuffer* buffer = pos.buffer();
  if (buffer == nullptr) return std::nullopt;
  HeldLookahead lookahead(*buffer, pos.is_live());
  LookaheadBuffer bytes(lookahead, kMaxLogStartBytes);
  std::istream in(&bytes);
  // The filter is run for its statistics alone: the list holds no stamps to match, and a stream
  // without a buffer discards what is written to it.
  TimestampList none;
  TimestampIndex index(none);
  std::ostream nowhere(nullptr);
  FilterOptions filter_options;
  filter_options.input = LookaheadOptions(InputOptionsOf(pos));
  return FilterStream(in, nowhere, index, filter_options,
                      [](std::uint64_t, StampProblem, std::string_view) {})
      .log;
}

}  // namespace

EpochShape ShapeOfList(const TimestampList& list, bool has_column_line) {
  EpochShape shape;
  // Only readable entries are added to the sample, so the loop can go past kSample entries before
  // it stops.
  for (std::size_t entry = 0; entry < list.size() && shape.sampled() < EpochShape::kSample;
       ++entry) {
    if (list.is_readable(entry)) shape.Add(StartsWithThreeNumbers(list.label(entry), " \t,;"));
  }
  if (has_column_line) shape.AddColumnLine();
  return shape;
}

bool IsSwappedAtFailure(const Options& options, RunState& run) {
  // Both looks at a file's start go through its open source.
  if (!run.files.are_inputs_open) return false;
  EpochShape timestamps;
  if (run.events.is_shape_known) {
    timestamps = run.events.shape;
  } else if (const auto shape = ShapeOfTimestampStart(options, run.files.timestamps, run.events)) {
    timestamps = *shape;
  } else {
    return false;
  }
  // Asked first, so that the pos file's start is not read for a list that looks like plain stamps.
  if (!timestamps.LooksLikeLog()) return false;
  // What the filter has read outweighs a new look at the start.
  if (run.filtered) return !run.filtered->log.LooksLikeLog();
  const auto log = StatisticsOfPosStart(run.files.pos);
  return log && !log->LooksLikeLog();
}

}  // namespace epochsieve
