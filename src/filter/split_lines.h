#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "filter/log_statistics.h"
#include "io/line_reader.h"
#include "stamps/stamps.h"

namespace epochsieve {

/// A pos file that can be read in parts at once: its size when its reading
/// began, and reads at any offset of the file that was opened.
struct SplitPosFile {
  std::uint64_t size = 0;
  /// Reads up to `size` bytes at `offset` into `to`, from several threads at
  /// once: the number of bytes read, 0 at the end of the file, -1 when the
  /// read failed, with the errno in `error`.
  std::function<std::ptrdiff_t(std::uint64_t offset, char* to, std::size_t size, int& error)> read;
};

/// The read error of a pos file that ends before the size it had when its
/// reading began: it shrank while being read, and what was cut off is lost.
inline constexpr int kFileShrank = -1;

/// Starts a thread that runs `work`, as std::thread does: throws
/// std::system_error when the system has no thread to give.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

/// The lines of a pos file that matter, in file order: worker threads read
/// the file in blocks at once and keep only the lines with a group that some
/// listed stamp could match (taken or not), or with a stamp that gets a
/// warning. The others cannot change any record, so the matcher is offered
/// the kept lines alone and does exactly what it does on the whole file.
/// Memory is bounded by the blocks in flight and the longest line, never by
/// the file: a line that runs on past its block is held once, by the block
/// where it starts, and the workers whose blocks lie inside it only look for
/// its end. When fewer workers can be started than asked for, the ones that
/// started do the work, and with none this thread reads the blocks itself;
/// a block that cannot be read, or held, fails the read with its errno.
class SplitLines {
 public:
  // The matcher sees the kept lines alone: the workers count the statistics
  // of every line.
  static constexpr bool kIsEveryLineOffered = false;

  /// `list` must not change while the workers run: only the matcher, on this
  /// thread, takes entries, and the workers ignore whether they are taken.
  /// `block_size` 0 picks one for the file's size (see BlockSize); `start`
  /// starts each worker (std::thread when empty).
  SplitLines(const SplitPosFile& pos, const TimestampList& list, const InputOptions& options,
             unsigned threads, std::uint64_t block_size = 0, const ThreadStarter& start = {});
  ~SplitLines();
  SplitLines(const SplitLines&) = delete;
  SplitLines& operator=(const SplitLines&) = delete;

  /// The next kept line, valid until the next call; false at the end.
  bool Next(std::string_view& line);
  /// The number of the line Next returned last, from 1.
  std::uint64_t line_number() const { return line_number_; }
  /// All lines read so far, kept or not.
  std::uint64_t lines() const { return base_; }
  /// The date and time groups of the lines that were not kept.
  std::uint64_t dropped_groups() const { return dropped_groups_; }
  /// The statistics of every line read so far, kept or not, in file order.
  const LogStatistics& statistics() const { return statistics_; }
  bool is_read_ok() const { return error_ == 0; }
  int read_error() const { return error_; }
  /// The workers that started; 0 when this thread reads the blocks itself.
  std::size_t workers() const { return workers_.size(); }
  /// True when the last line read, kept or not, ran to the end of the file
  /// with no line end (see LineReader::is_unended).
  bool is_unended() const { return is_unended_; }

  /// The block size for a file of `size` bytes read by `threads` workers.
  static std::uint64_t BlockSize(std::uint64_t size, unsigned threads);

  /// A kept line that is not copied into the block's text.
  static constexpr std::size_t kInTail = static_cast<std::size_t>(-1);

  struct KeptLine {
    std::uint64_t number;  // within the block, from 1
    std::size_t begin;     // into the block's text, or kInTail
    std::size_t size;
  };
  struct Block {
    std::uint64_t lines = 0;
    std::uint64_t dropped_groups = 0;
    LogStatistics statistics;
    std::string text;
    std::vector<KeptLine> kept;
    /// A long kept line that runs on past the block, the block's last: it
    /// stays in the buffer of the reader that read it, which `tail` holds,
    /// rather than being copied.
    std::string_view tail_line;
    std::shared_ptr<void> tail;
    int error = 0;
    bool is_at_ctrl_z = false;
    bool is_unended = false;
  };

 private:
  /// A worker: scans blocks in turn until told to stop.
  void Work();
  /// Scans the block of this number; a failure is the block's error.
  Block Scan(std::uint64_t index) const;
  bool NextBlock();

  const SplitPosFile& pos_;
  const TimestampList& list_;
  InputOptions options_;
  std::size_t in_flight_;
  std::uint64_t block_size_;
  std::uint64_t blocks_;

  // Shared with the workers, under mutex_: the next block to scan, the next
  // to be taken, and the scanned blocks not yet taken, by number modulo
  // in_flight_.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_ready_;
  std::uint64_t next_to_scan_ = 0;
  std::uint64_t next_to_take_ = 0;
  std::vector<std::optional<Block>> ring_;
  bool is_stopping_ = false;
  std::vector<std::thread> workers_;

  Block block_;
  std::size_t next_kept_ = 0;
  bool is_started_ = false;
  bool is_done_ = false;
  std::uint64_t base_ = 0;  // lines of the blocks before the current one
  std::uint64_t line_number_ = 0;
  std::uint64_t dropped_groups_ = 0;
  LogStatistics statistics_;
  int error_ = 0;
  bool is_unended_ = false;
};

}  // namespace epochsieve
