#pragma once

// The pre-pass's own: what a worker makes of one block of the pos file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filter/settle.h"
#include "io/line_reader.h"
#include "prepass/prepass.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// The lines that start in one block of the pos file, and those of them that
/// are kept.
struct ScannedBlock {
  struct KeptLine {
    /// The `begin` of a line that is not copied into the block's text.
    static constexpr std::size_t kInTail = static_cast<std::size_t>(-1);

    std::uint64_t number;  // within the block, from 1
    std::size_t begin;     // into the block's text, or kInTail
    std::size_t size;
    /// The line held a NUL and is kept up to it (see BeforeNul).
    bool is_cut = false;
    /// With floors asked for, the earliest of the floors (GroupFloor) of
    /// this kept line's groups and of every kept line after it in the block.
    FineMoment floor = kLatestMoment;
  };

  /// The kept line, valid while the block is.
  std::string_view LineOf(const KeptLine& line) const {
    return line.begin == KeptLine::kInTail ? tail_line
                                           : std::string_view(text).substr(line.begin, line.size);
  }

  std::uint64_t lines = 0;
  std::uint64_t dropped_groups = 0;
  /// The statistics of every line that starts in the block, kept or not.
  LogStatistics statistics;
  std::string text;
  std::vector<KeptLine> kept;
  /// With floors asked for, the earliest floor of the block's kept lines.
  FineMoment floor = kLatestMoment;
  /// A long kept line that runs on past the block, the block's last: it
  /// stays in the buffer of the reader that read it, which `tail` holds,
  /// rather than being copied.
  std::string_view tail_line;
  std::shared_ptr<void> tail;
  /// The errno of a read that failed, or PrePass::kFileShrank; ENOMEM for a
  /// block that could not be held.
  int error = 0;
  /// A Ctrl-Z in the block ends the input.
  bool is_at_ctrl_z = false;
  /// The block's last line ran to the end of the file with no line end.
  bool is_unended = false;
  /// The bytes the block's reader read hold a CR that no LF follows.
  bool has_lone_cr = false;
};

/// Reads the lines that start in [begin, end) of the file (to its end for
/// the last block) and keeps those that matter to the list of `index`, with
/// their floors when `is_floored`. A failure, a read that throws included,
/// is the block's error.
ScannedBlock ScanBlock(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                       bool is_last, const TimestampIndex& index, const InputOptions& options,
                       bool is_floored = false);

/// A floor (GroupFloor) of every group of the lines that start in
/// [begin, end), kept or not, read at once and not kept: no earlier than the
/// earliest floor of the block's kept lines. The lowest moment when the
/// block cannot be read.
FineMoment BlockFloor(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                      bool is_last, const TimestampIndex& index, const InputOptions& options);

}  // namespace epochsieve
