#include "filter/split_lines.h"

#include <algorithm>
#include <istream>
#include <utility>

#include "filter/group.h"

namespace epochsieve {

namespace {

// Reads the lines that start in [begin, end) of the file (to its end for the
// last block) and keeps those that matter.
SplitLines::Block ScanBlock(const SplitPosFile& pos, std::uint64_t begin, std::uint64_t end,
                            bool is_last, const TimestampList& list, InputOptions options) {
  SplitLines::Block block;
  // A block that starts inside the file starts one byte early: the line that
  // the byte ends belongs to the block before, and so does every line that
  // started before `begin`.
  const std::uint64_t from = begin == 0 ? 0 : begin - 1;
  int error = 0;
  const std::unique_ptr<std::istream> in = pos.open(from, error);
  if (!in) {
    block.error = error;
    return block;
  }
  options.is_live = false;
  options.is_at_file_start = begin == 0;
  // A worker's reads are smaller than a single pass's: there are many of
  // them at once.
  constexpr std::size_t kWorkerReadSize = std::size_t{64} << 10;
  LineReader reader(*in, options, kWorkerReadSize);
  std::string_view line;
  std::size_t hint = 0;
  bool is_ended = false;
  if (begin > 0 && !reader.Next(line)) is_ended = true;
  while (!is_ended) {
    if (!reader.Next(line)) {
      is_ended = true;
      break;
    }
    if (!is_last && from + reader.line_offset() >= end) break;
    ++block.lines;
    if (!reader.is_nul_free()) line = WithoutNul(line);
    std::uint64_t groups = 0;
    bool is_kept = false;
    ForEachGroup(
        line,
        [&](const Group& group) {
          ++groups;
          is_kept = is_kept || !group.is_laid_out || list.MayMatch(group.stamp, hint);
        },
        [&](std::string_view) {
          ++groups;
          is_kept = true;
        });
    if (!is_kept) {
      block.dropped_groups += groups;
      continue;
    }
    block.kept.push_back({block.lines, block.text.size(), line.size()});
    block.text.append(line);
  }
  if (!reader.is_read_ok()) block.error = reader.read_error();
  block.is_at_ctrl_z = is_ended && reader.is_at_ctrl_z();
  block.is_unended = is_ended && reader.is_unended();
  return block;
}

}  // namespace

std::uint64_t SplitLines::BlockSize(std::uint64_t size, unsigned threads) {
  // Blocks large enough that opening and seeking cost little, small enough
  // that every worker gets several and memory stays bounded.
  constexpr std::uint64_t kSmallest = std::uint64_t{1} << 20;
  constexpr std::uint64_t kLargest = std::uint64_t{16} << 20;
  return std::clamp<std::uint64_t>(size / (std::uint64_t{threads} * 4), kSmallest, kLargest);
}

SplitLines::SplitLines(const SplitPosFile& pos, const TimestampList& list,
                       const InputOptions& options, unsigned threads, std::uint64_t block_size)
    : pos_(pos),
      list_(list),
      options_(options),
      in_flight_(std::max(2u, threads)),
      block_size_(block_size != 0 ? block_size : BlockSize(pos.size, threads)),
      blocks_((pos.size + block_size_ - 1) / block_size_),
      ring_(in_flight_) {
  const auto workers = static_cast<unsigned>(std::min<std::uint64_t>(threads, blocks_));
  for (unsigned i = 0; i < workers; ++i)
    workers_.emplace_back([this] { Work(); });
}

SplitLines::~SplitLines() {
  {
    const std::lock_guard lock(mutex_);
    is_stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void SplitLines::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A worker runs at most in_flight_ blocks ahead of the one taken next,
    // so the blocks waiting to be taken stay few.
    work_ready_.wait(lock, [this] {
      return is_stopping_ ||
             (next_to_scan_ < blocks_ && next_to_scan_ < next_to_take_ + in_flight_);
    });
    if (is_stopping_) return;
    const std::uint64_t index = next_to_scan_++;
    lock.unlock();
    const std::uint64_t begin = index * block_size_;
    const std::uint64_t end = std::min(pos_.size, begin + block_size_);
    Block block = ScanBlock(pos_, begin, end, index + 1 == blocks_, list_, options_);
    lock.lock();
    ring_[index % in_flight_] = std::move(block);
    block_ready_.notify_all();
  }
}

bool SplitLines::NextBlock() {
  if (is_started_) {
    base_ += block_.lines;
    dropped_groups_ += block_.dropped_groups;
    is_unended_ = block_.is_unended;
    if (block_.error != 0 || block_.is_at_ctrl_z) {
      error_ = block_.error;
      is_done_ = true;
    }
  }
  if (!is_started_ && blocks_ == 0) {
    // An empty file, or one that is not what its size said: read it whole.
    is_started_ = true;
    block_ = ScanBlock(pos_, 0, 0, true, list_, options_);
    next_kept_ = 0;
    return true;
  }
  is_started_ = true;
  if (is_done_ || next_to_take_ == blocks_) {
    is_done_ = true;
    return false;
  }
  {
    std::unique_lock lock(mutex_);
    std::optional<Block>& slot = ring_[next_to_take_ % in_flight_];
    block_ready_.wait(lock, [&slot] { return slot.has_value(); });
    block_ = std::move(*slot);
    slot.reset();
    ++next_to_take_;
  }
  work_ready_.notify_all();
  next_kept_ = 0;
  return true;
}

bool SplitLines::Next(std::string_view& line) {
  while (!is_done_ && (!is_started_ || next_kept_ == block_.kept.size())) {
    if (!NextBlock()) return false;
  }
  if (is_done_) return false;
  const KeptLine& kept = block_.kept[next_kept_++];
  line = std::string_view(block_.text).substr(kept.begin, kept.size);
  line_number_ = base_ + kept.number;
  return true;
}

}  // namespace epochsieve
