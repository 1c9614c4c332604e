#pragma once

// The matching rules in their plainest form, as the source of truth that the
// real pipeline (LineReader, LoadTimestampList, TimestampIndex,
// FilterPositionLine, FilterStream) is compared with: lines are split one
// byte at a time, tokens are split at spaces into strings, and every pos
// stamp is compared with every untaken entry in list order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/values.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// The lines of a file's bytes, read one byte at a time: a line ends at LF,
/// a CR right before the LF belongs to the line end, a last line without LF
/// is a line as it stands, a byte order mark at the very start is not part
/// of the first line, and in Windows text mode a Ctrl-Z ends the file.
std::vector<std::string_view> PlainLines(std::string_view bytes, bool is_ctrl_z_end);

/// Everything a run over two files produces: the output bytes, which entries
/// of the list were taken, and the warnings.
/// A stamp that gets a warning: its line, why, and its text.
struct StampNote {
  std::uint64_t line;
  StampProblem problem;
  std::string text;

  bool operator==(const StampNote&) const = default;
};

struct PipelineOutcome {
  std::string output;
  /// One flag per entry of the list (the non-blank lines of the timestamp
  /// file), in list order: true while the entry was never taken.
  std::vector<bool> is_untaken;
  /// The stamps of the timestamp file and of the pos file that get a
  /// warning, in file order.
  std::vector<StampNote> entry_notes;
  std::vector<StampNote> stamp_notes;
  std::uint64_t unreadable_groups = 0;
  /// Date and time groups of the pos file, readable or not.
  std::uint64_t groups = 0;
  std::uint64_t records = 0;
  /// Of those, the ones left out of the output: with labels, those whose
  /// label holds a control character.
  std::uint64_t left_out = 0;
  /// What the log's groups say of it (see LogStatistics): the epochs that
  /// name a moment, the earliest and latest in milliseconds, the lower median
  /// of the intervals between consecutive ones, the scale of the header's
  /// column line, and whether it looks like a solution log.
  std::uint64_t epochs = 0;
  std::optional<std::int64_t> earliest_ms;
  std::optional<std::int64_t> latest_ms;
  std::optional<std::int64_t> usual_interval_ms;
  std::optional<LogScale> scale;
  bool looks_like_log = false;
  /// Interpolation: the entries whose records were made across more than
  /// twice the usual interval, and the widest such gap in milliseconds.
  std::uint64_t bridged = 0;
  std::int64_t widest_gap_ms = 0;

  bool operator==(const PipelineOutcome&) const = default;
};

struct PipelineInput {
  std::string_view timestamp_file;
  std::string_view pos_file;
  std::string_view line_end = "\n";
  bool is_ctrl_z_end = false;
  double window = 0.1;
  /// Each entry takes the closest group inside the window, the earlier one
  /// on a tie, instead of the first group that matches it.
  bool is_nearest = false;
  /// Each entry gets the values interpolated between its closest groups
  /// before and after it.
  bool is_interpolate = false;
  /// Listed stamps are shifted by this many milliseconds.
  std::int64_t offset_ms = 0;
  ValueList values = DefaultValueList();
  bool is_labelled = false;
  /// Interpolation: an entry whose two groups lie more than this many
  /// milliseconds apart gets no record.
  std::optional<std::int64_t> max_gap_ms = std::nullopt;
  /// The tool's pipeline only: more than 1 reads the pos file with that many
  /// workers in blocks of `block_size` bytes.
  unsigned threads = 1;
  std::uint64_t block_size = 0;
};

/// The plain scan over the two files' bytes.
PipelineOutcome PlainScan(const PipelineInput& input);

/// The tool's own pipeline, in memory: LoadTimestampList from one string
/// stream and FilterStream from another.
PipelineOutcome CorePipeline(const PipelineInput& input);

/// A readable account of where two outcomes differ; empty when they agree.
std::string DescribeDifference(const PipelineOutcome& expected, const PipelineOutcome& actual);

/// The bytes as a C string literal would spell them, for messages.
std::string Escaped(std::string_view bytes);

}  // namespace epochsieve
