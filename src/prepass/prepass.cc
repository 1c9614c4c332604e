#include "prepass/prepass.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "filter/filter_lines.h"
#include "prepass/block_scan.h"

namespace epochsieve {

namespace {

// The block size for a file of `size` bytes read by `workers`: blocks large
// enough that handing one over costs little next to scanning it, small
// enough that every worker gets many, so that none is left with a long one
// at the end while the others wait, and memory stays bounded.
std::uint64_t BlockSize(std::uint64_t size, unsigned workers) {
  constexpr std::uint64_t kSmallest = std::uint64_t{1} << 20;
  constexpr std::uint64_t kLargest = std::uint64_t{4} << 20;
  return std::clamp<std::uint64_t>(size / (std::uint64_t{std::max(1u, workers)} * 8), kSmallest,
                                   kLargest);
}

// How many blocks each worker may be ahead of the one taken next: a block
// that takes a worker longer than most, or a pause of the thread that takes
// them, holds the others up only once they are this far ahead.
constexpr unsigned kBlocksAheadPerWorker = 2;

}  // namespace

// The workers scan the blocks in file order, at most in_flight_ ahead of the
// one taken next, so the blocks waiting to be taken stay few. Looking ahead,
// the workers and this thread first read every block for the floor of its
// groups alone (BlockFloor), all at once, and keep only the floors: so the
// floor of the lines after any line is known from the first block taken on,
// and memory stays bounded. With no worker, a block is scanned on this
// thread when it is taken.
class PrePass::Blocks {
 public:
  Blocks(const File& file, const TimestampIndex& index, const InputOptions& options,
         unsigned workers, std::uint64_t block_size, const ThreadStarter& start,
         bool is_looking_ahead);
  ~Blocks();
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  /// Puts the next block in file order into `block`; false after the last.
  /// Looking ahead with workers, `later` is the earliest floor of the
  /// blocks after it; otherwise empty.
  bool Take(ScannedBlock& block, std::optional<FineMoment>& later);

  /// Runs `task(part)` for every part below `parts` on the workers and on
  /// this thread, and returns once all are done; what a part throws is
  /// thrown here, once the others are done.
  void RunParts(std::size_t parts, const std::function<void(std::size_t)>& task);

 private:
  void Start(std::size_t workers, const ThreadStarter& start);
  /// A worker: scans blocks in turn, and runs the parts of a task, until
  /// told to stop.
  void Work();
  /// Runs the next part of the task, with the lock held before and after.
  void RunPart(std::unique_lock<std::mutex>& lock);
  /// Scans a block, with its floors when `is_floored`.
  ScannedBlock Scan(std::uint64_t index, bool is_floored) const;
  /// True when a worker may scan the next block, with the lock held.
  bool MayScan() const;
  /// Looking ahead: reads the floor of the next block not yet read for it,
  /// and once every block's is known, the floor of the blocks from each of
  /// them on. With the lock held before and after.
  void ReadFloor(std::unique_lock<std::mutex>& lock);

  const File& file_;
  const TimestampIndex& index_;
  InputOptions options_;
  std::size_t in_flight_;
  std::uint64_t block_size_;
  // An empty file, or one that is not what its size said, is one block,
  // read whole.
  std::uint64_t count_;
  bool is_looking_ahead_;

  // Shared with the workers, under mutex_: the next block to scan, the next
  // to be taken, and the scanned blocks not yet taken, by number from
  // next_to_take_ on. Looking ahead: the next block to read for its floor,
  // each block's floor and how many are known, and once all are, the
  // earliest floor of the blocks from each of them on.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_ready_;
  std::uint64_t next_to_scan_ = 0;
  std::uint64_t next_to_take_ = 0;
  std::deque<std::optional<ScannedBlock>> waiting_;
  std::uint64_t next_to_floor_ = 0;
  std::vector<FineMoment> floors_;
  std::uint64_t floored_ = 0;
  std::vector<FineMoment> floors_from_;
  // The task that RunParts shares out: its parts, the next one to run, and
  // those done; what the first part that threw threw.
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t parts_ = 0;
  std::size_t next_part_ = 0;
  std::size_t parts_done_ = 0;
  std::exception_ptr part_failure_;
  bool is_stopping_ = false;
  std::vector<std::thread> workers_;
};

PrePass::Blocks::Blocks(const File& file, const TimestampIndex& index, const InputOptions& options,
                        unsigned workers, std::uint64_t block_size, const ThreadStarter& start,
                        bool is_looking_ahead)
    : file_(file),
      index_(index),
      options_(options),
      in_flight_(std::max(2u, workers) * kBlocksAheadPerWorker),
      block_size_(block_size != 0 ? block_size : BlockSize(file.size, workers)),
      count_(std::max<std::uint64_t>(1, (file.size + block_size_ - 1) / block_size_)),
      is_looking_ahead_(is_looking_ahead) {
  if (is_looking_ahead_) floors_.assign(count_, kLatestMoment);
  Start(static_cast<std::size_t>(std::min<std::uint64_t>(workers, count_)), start);
  // Without workers the blocks come as they are taken, and the floors of
  // those to come are never known (no thread but this one reads this).
  if (workers_.empty()) is_looking_ahead_ = false;
}

void PrePass::Blocks::Start(std::size_t workers, const ThreadStarter& start) {
  // A system short of threads or memory starts fewer workers, or none: the
  // blocks are the same whoever reads them.
  try {
    workers_.reserve(workers);
    while (workers_.size() < workers) {
      if (start) {
        workers_.push_back(start([this] { Work(); }));
      } else {
        workers_.emplace_back([this] { Work(); });
      }
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

PrePass::Blocks::~Blocks() {
  {
    const std::lock_guard lock(mutex_);
    is_stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

ScannedBlock PrePass::Blocks::Scan(std::uint64_t index, bool is_floored) const {
  const std::uint64_t begin = index * block_size_;
  const std::uint64_t end = std::min(file_.size, begin + block_size_);
  return ScanBlock(file_, begin, end, index + 1 >= count_, index_, options_, is_floored);
}

bool PrePass::Blocks::MayScan() const {
  return next_to_scan_ < count_ && next_to_scan_ < next_to_take_ + in_flight_ &&
         (!is_looking_ahead_ || floored_ == count_);
}

void PrePass::Blocks::ReadFloor(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t index = next_to_floor_++;
  lock.unlock();
  const std::uint64_t begin = index * block_size_;
  const FineMoment floor = BlockFloor(file_, begin, std::min(file_.size, begin + block_size_),
                                      index + 1 >= count_, index_, options_);
  lock.lock();
  floors_[index] = floor;
  if (++floored_ < count_) return;
  floors_from_.assign(count_ + 1, kLatestMoment);
  for (std::uint64_t block = count_; block-- > 0;)
    floors_from_[block] = std::min(floors_from_[block + 1], floors_[block]);
  // The scan may start.
  work_ready_.notify_all();
}

void PrePass::Blocks::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] {
      return is_stopping_ || next_part_ < parts_ || MayScan() ||
             (is_looking_ahead_ && next_to_floor_ < count_);
    });
    if (is_stopping_) return;
    if (next_part_ < parts_) {
      RunPart(lock);
      continue;
    }
    if (is_looking_ahead_ && next_to_floor_ < count_) {
      ReadFloor(lock);
      continue;
    }
    const std::uint64_t index = next_to_scan_++;
    lock.unlock();
    ScannedBlock block = Scan(index, is_looking_ahead_);
    lock.lock();
    const auto at = static_cast<std::size_t>(index - next_to_take_);
    if (waiting_.size() <= at) waiting_.resize(at + 1);
    waiting_[at] = std::move(block);
    block_ready_.notify_all();
  }
}

bool PrePass::Blocks::Take(ScannedBlock& block, std::optional<FineMoment>& later) {
  // The block taken before is let go before the next is held.
  block = ScannedBlock{};
  later.reset();
  if (next_to_take_ == count_) return false;
  if (workers_.empty()) {
    // Read on this thread, the blocks come as the matcher takes them.
    block = Scan(next_to_take_++, false);
    return true;
  }
  {
    std::unique_lock lock(mutex_);
    // This thread reads floors with the workers rather than wait for them.
    while (is_looking_ahead_ && next_to_floor_ < count_)
      ReadFloor(lock);
    block_ready_.wait(lock, [this] { return !waiting_.empty() && waiting_.front().has_value(); });
    if (is_looking_ahead_) later = floors_from_[next_to_take_ + 1];
    block = std::move(*waiting_.front());
    waiting_.pop_front();
    ++next_to_take_;
  }
  work_ready_.notify_all();
  return true;
}

void PrePass::Blocks::RunPart(std::unique_lock<std::mutex>& lock) {
  const std::size_t part = next_part_++;
  const std::function<void(std::size_t)>& task = *task_;
  lock.unlock();
  std::exception_ptr failure;
  try {
    task(part);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  if (failure && !part_failure_) part_failure_ = failure;
  if (++parts_done_ == parts_) block_ready_.notify_all();
}

void PrePass::Blocks::RunParts(std::size_t parts, const std::function<void(std::size_t)>& task) {
  if (workers_.empty() || parts <= 1) {
    for (std::size_t part = 0; part < parts; ++part)
      task(part);
    return;
  }
  std::unique_lock lock(mutex_);
  task_ = &task;
  parts_ = parts;
  next_part_ = 0;
  parts_done_ = 0;
  part_failure_ = nullptr;
  work_ready_.notify_all();
  while (next_part_ < parts_)
    RunPart(lock);
  block_ready_.wait(lock, [this] { return parts_done_ == parts_; });
  task_ = nullptr;
  parts_ = next_part_ = parts_done_ = 0;
  if (part_failure_) std::rethrow_exception(std::exchange(part_failure_, nullptr));
}

void PrePass::RunParts(std::size_t parts, const std::function<void(std::size_t)>& task) const {
  blocks_->RunParts(parts, task);
}

unsigned PrePass::WorkersFor(std::uint64_t size, unsigned threads) {
  if (threads == 0) {
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
  }
  // A file of a single block gains nothing from workers.
  if (threads <= 1 || size <= BlockSize(size, threads)) return 0;
  return threads;
}

PrePass::PrePass(const File& file, const TimestampIndex& index, const InputOptions& options,
                 unsigned workers, std::uint64_t block_size, const ThreadStarter& start,
                 bool is_looking_ahead)
    : blocks_(std::make_unique<Blocks>(file, index, options, workers, block_size, start,
                                       is_looking_ahead)),
      block_(std::make_unique<ScannedBlock>()) {}

PrePass::~PrePass() = default;

bool PrePass::NextBlock() {
  lines_read_ += block_->lines;
  dropped_groups_ += block_->dropped_groups;
  statistics_.Append(block_->statistics);
  // The last line read so far is the last one that started in a block.
  if (block_->lines > 0) is_unended_ = block_->is_unended;
  has_lone_cr_ = has_lone_cr_ || block_->has_lone_cr;
  next_kept_ = 0;
  // A failed read or a Ctrl-Z ends the input with the block that met it.
  if (block_->error != 0 || block_->is_at_ctrl_z) {
    error_ = block_->error;
    *block_ = ScannedBlock{};
    later_.reset();
    return false;
  }
  return blocks_->Take(*block_, later_);
}

bool PrePass::Next(std::string_view& line) {
  while (next_kept_ == block_->kept.size()) {
    if (is_done_ || !NextBlock()) {
      is_done_ = true;
      return false;
    }
  }
  const ScannedBlock::KeptLine& kept = block_->kept[next_kept_++];
  line = block_->LineOf(kept);
  line_number_ = lines_read_ + kept.number;
  is_cut_ = kept.is_cut;
  return true;
}

std::optional<FineMoment> PrePass::LaterFloor() const {
  if (!later_) return std::nullopt;
  if (next_kept_ < block_->kept.size()) return std::min(*later_, block_->kept[next_kept_].floor);
  return later_;
}

FilterResult FilterWithPrePass(const PrePass::File& file, std::ostream& out, TimestampIndex& index,
                               const FilterOptions& options, unsigned workers,
                               const StampWarningHandler& on_warning, std::uint64_t block_size,
                               const PrePass::ThreadStarter& start) {
  // A type of this function alone, as the lines of a stream are a type of
  // filter.cc alone: the loop over them is then this file's own, and the
  // compiler folds the whole of it into one function.
  struct KeptLines : PrePass {
    using PrePass::PrePass;
  };
  static_assert(LendingLines<KeptLines>, "the pre-pass lends its workers to the deferred modes");
  // The deferred modes write a record once no group to come can change it,
  // which the workers tell once they have scanned the whole file.
  KeptLines lines(file, index, options.input, workers, block_size, start,
                  options.mode != MatchMode::kFirst);
  return FilterLines(lines, out, index, options, on_warning);
}

}  // namespace epochsieve
