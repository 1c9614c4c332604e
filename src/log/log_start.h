#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "io/line_reader.h"
#include "io/lookahead.h"
#include "log/header.h"
#include "stamps/moment.h"

namespace epochsieve {

/// The most bytes of the pos file looked at for its start: far more than any
/// header and a hundred epochs take, and what bounds the memory of a start
/// that never ends (a log without epochs, a very long line).
inline constexpr std::size_t kMaxLogStartBytes = std::size_t{1} << 20;

/// The usual count of epochs for the log's epoch interval: the median of the
/// first hundred intervals takes the first 101 epochs.
inline constexpr std::size_t kIntervalEpochs = 101;

struct LogStartOptions {
  /// How many of the first epochs' moments are wanted; 0 for the header
  /// alone, which ends the look at the first epoch.
  std::size_t epochs = 0;
  std::size_t max_bytes = kMaxLogStartBytes;
  /// How the pos file's lines are read (a Ctrl-Z, a byte order mark), as the
  /// filter reads them.
  InputOptions input;
};

/// What the start of a pos file says.
struct LogStart {
  /// What the header's lines say (see LogHeaderReader).
  LogHeader header;
  /// The lines of the header: those before the first epoch.
  std::uint64_t header_lines = 0;
  /// The moments of the first epochs, as many as were asked for or as the
  /// start holds, in log order and on the log's own scale: the time of the
  /// first readable group of each epoch line, as written (a date and time to
  /// the millisecond, or a GPS week and seconds).
  std::vector<Moment> epochs;
  /// The limit of bytes came first, before the header's end or the epochs
  /// wanted: the header is what the whole lines within the limit say.
  bool is_cut = false;
};

/// Reads the start of a pos file: its header, the lines before the first
/// epoch, and the moments of the first `options.epochs` epochs. An epoch is
/// a line that holds a date and time group or a week group (see
/// ForEachGroup) and does not start with '%'; every line before the first
/// one, comment or not, is offered to the header (see LogHeaderReader). Lines
/// are read as the filter reads them: LF ends them, a CR before it belongs to
/// the line end, a NUL ends a line's tokens, a byte order mark at the start
/// is no part of the first line, and with `options.input.is_ctrl_z_end` a
/// Ctrl-Z ends the input. Looks at as little as it needs: a log without a
/// header is looked at up to the end of its first line (and what that read
/// brought), a log without epochs up to its end or `options.max_bytes`.
LogStart ReadLogStart(Lookahead& input, const LogStartOptions& options = {});

/// The moment of a line's first readable group, read as ReadLogStart reads
/// an epoch's; empty for a line that is no epoch (a comment, a line without
/// a group) or whose groups cannot be read.
std::optional<Moment> EpochMomentOfLine(std::string_view line);

}  // namespace epochsieve
