#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "filter/filter.h"
#include "filter/log_statistics.h"
#include "filter/settle.h"
#include "io/line_reader.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

struct ScannedBlock;

/// The pre-pass: the lines of a regular pos file that matter, in file order.
/// Worker threads read the file in blocks at once and keep only the lines
/// with a group that some listed stamp could match (taken or not), or with a
/// stamp that gets a warning. The others cannot change any record, so the
/// matcher is offered the kept lines alone and does exactly what it does on
/// the whole file. Memory is bounded by the blocks in flight and the longest
/// line, never by the file: a line that runs on past its block is held once,
/// by the block where it starts, and the workers whose blocks lie inside it
/// only look for its end. When fewer workers can be started than asked for,
/// the ones that started do the work, and with none this thread reads the
/// blocks itself; a block that cannot be read, or held, fails the read with
/// its errno.
class PrePass {
 public:
  // The matcher sees the kept lines alone: the workers count the statistics
  // of every line.
  static constexpr bool kIsEveryLineOffered = false;

  /// The pos file as the workers read it: its size when its reading began,
  /// and reads at any offset of the file that was opened.
  struct File {
    std::uint64_t size = 0;
    /// Reads up to `size` bytes at `offset` into `to`, from several threads
    /// at once: the number of bytes read, 0 at the end of the file, -1 when
    /// the read failed, with the errno in `error`.
    std::function<std::ptrdiff_t(std::uint64_t offset, char* to, std::size_t size, int& error)>
        read;
  };

  /// The read error of a pos file that ends before the size it had when its
  /// reading began: it shrank while being read, and what was cut off is lost.
  static constexpr int kFileShrank = -1;

  /// The most threads a run uses unless told otherwise.
  static constexpr unsigned kMaxDefaultThreads = 16;

  /// Starts a thread that runs `work`, as std::thread does: throws
  /// std::system_error when the system has no thread to give.
  using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

  /// How many workers read a regular pos file of `size` bytes when `threads`
  /// are asked for (0: one per core, at most kMaxDefaultThreads); 0 when one
  /// pass does as well, with a single thread or a file of a single block.
  static unsigned WorkersFor(std::uint64_t size, unsigned threads);

  /// The workers ask `index` at once (MayMatch changes nothing): only the
  /// matcher, on this thread, takes entries, and the workers ignore whether
  /// they are taken. `block_size` 0 picks one for the file's size; `start`
  /// starts each worker (std::thread when empty). `is_looking_ahead`: the
  /// workers scan ahead of the matcher while what they keep stays small,
  /// and tell the floor of the lines to come (see LaterFloor).
  PrePass(const File& file, const TimestampIndex& index, const InputOptions& options,
          unsigned workers, std::uint64_t block_size = 0, const ThreadStarter& start = {},
          bool is_looking_ahead = false);
  ~PrePass();
  PrePass(const PrePass&) = delete;
  PrePass& operator=(const PrePass&) = delete;

  /// The next kept line, valid until the next call; false at the end.
  bool Next(std::string_view& line);
  /// The number of the line Next returned last, from 1.
  std::uint64_t line_number() const { return line_number_; }
  /// True when the line Next returned last held a NUL (see BeforeNul).
  bool is_cut() const { return is_cut_; }
  /// Looking ahead, once the workers have scanned the whole file: no group
  /// of a line after the one Next returned last lies before this moment
  /// (see GroupFloor). Empty while that is not known.
  std::optional<FineMoment> LaterFloor() const;
  /// True when the line Next returned last is the last kept line of its
  /// block: the next call may wait for the workers.
  /// All lines read so far, kept or not.
  std::uint64_t lines_read() const { return lines_read_; }
  /// The date and time groups of the lines that were not kept.
  std::uint64_t dropped_groups() const { return dropped_groups_; }
  /// The statistics of every line read so far, kept or not, in file order.
  const LogStatistics& statistics() const { return statistics_; }
  bool is_read_ok() const { return error_ == 0; }
  int read_error() const { return error_; }
  /// True when the last line read, kept or not, ran to the end of the file
  /// with no line end (see LineReader::is_unended).
  bool is_unended() const { return is_unended_; }
  /// True when a block read so far holds a CR that no LF follows (see
  /// LineReader::has_lone_cr).
  bool has_lone_cr() const { return has_lone_cr_; }

  /// Runs `task(part)` for every part below `parts` on the workers, idle
  /// once the blocks are read, and on this thread (see PartRunner); on this
  /// thread alone when none started.
  void RunParts(std::size_t parts, const std::function<void(std::size_t)>& task) const;

 private:
  /// The workers, and the blocks they scanned until they are taken.
  class Blocks;

  /// Takes the next block in file order; false at the end of the input.
  bool NextBlock();

  std::unique_ptr<Blocks> blocks_;
  std::unique_ptr<ScannedBlock> block_;  // whose kept lines Next hands out
  std::size_t next_kept_ = 0;
  bool is_done_ = false;
  std::uint64_t lines_read_ = 0;  // lines of the blocks before block_
  std::uint64_t line_number_ = 0;
  std::uint64_t dropped_groups_ = 0;
  LogStatistics statistics_;
  int error_ = 0;
  bool is_unended_ = false;
  bool has_lone_cr_ = false;
  bool is_cut_ = false;
  // Looking ahead: the earliest floor of the blocks after block_, once known.
  std::optional<FineMoment> later_;
};

/// FilterStream for a pos file that `workers` read in blocks at once (see
/// PrePass): the same records, warnings and results, each record flushed as
/// it is complete; the workers make the interpolated records' values once
/// the blocks are read.
/// `block_size` 0 picks one for the file's size; `start` starts the workers
/// (std::thread when empty).
FilterResult FilterWithPrePass(const PrePass::File& file, std::ostream& out, TimestampIndex& index,
                               const FilterOptions& options, unsigned workers,
                               const StampWarningHandler& on_warning, std::uint64_t block_size = 0,
                               const PrePass::ThreadStarter& start = {});

}  // namespace epochsieve
