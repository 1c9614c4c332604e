#include "filter/split_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <new>
#include <streambuf>
#include <system_error>
#include <utility>

#include "filter/group.h"

namespace epochsieve {

namespace {

constexpr char kCtrlZ = '\x1a';

// A worker's reads are smaller than a single pass's: there are many of them
// at once.
constexpr std::size_t kWorkerReadSize = std::size_t{64} << 10;

// The pos file from an offset on, read by offset through the file that was
// opened. Reaching its end before the size it had when its reading began
// fails the read with kFileShrank; a failed read ends the input as the end
// does and keeps its reason in error().
class PartBuffer : public std::streambuf {
 public:
  PartBuffer(const SplitPosFile& pos, std::uint64_t offset) : pos_(pos), offset_(offset) {}

  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::ptrdiff_t got = ReadOnce(&byte_, 1);
    if (got <= 0) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

  std::streamsize xsgetn(char_type* to, std::streamsize count) override {
    std::streamsize done = 0;
    if (done < count && gptr() < egptr()) {
      to[done++] = *gptr();
      gbump(1);
    }
    while (done < count) {
      const std::ptrdiff_t got = ReadOnce(to + done, static_cast<std::size_t>(count - done));
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

 private:
  std::ptrdiff_t ReadOnce(char* to, std::size_t size) {
    if (error_ != 0) return -1;
    int error = 0;
    const std::ptrdiff_t got = pos_.read(offset_, to, size, error);
    if (got < 0) {
      error_ = error != 0 ? error : EIO;
      return -1;
    }
    if (got == 0 && offset_ < pos_.size) {
      error_ = kFileShrank;
      return -1;
    }
    offset_ += static_cast<std::uint64_t>(got);
    return got;
  }

  const SplitPosFile& pos_;
  std::uint64_t offset_;
  int error_ = 0;
  char byte_ = 0;
};

// A line reader over the pos file from an offset on. Held by a block whose
// last line stays in the reader's buffer.
struct PartReader {
  PartReader(const SplitPosFile& pos, std::uint64_t offset, const InputOptions& options)
      : source(pos, offset), in(&source), reader(in, options, kWorkerReadSize) {
    // What a read throws reaches the block's scan rather than reading as the
    // end of the input.
    in.exceptions(std::ios::badbit);
  }

  PartBuffer source;
  std::istream in;
  LineReader reader;
};

// Where the first line that starts at `from` or later begins: just past the
// first LF at `from` or later, looked for before `limit`. Nothing is kept of
// the bytes before it: they belong to a line that an earlier block holds.
// Empty when no line starts before `limit`: the line runs on past it, or the
// input ends first, at a Ctrl-Z (`is_at_ctrl_z`) or a failed read (`error`).
std::optional<std::uint64_t> NextLineStart(const SplitPosFile& pos, std::uint64_t from,
                                           std::uint64_t limit, const InputOptions& options,
                                           bool& is_at_ctrl_z, int& error) {
  PartBuffer source(pos, from);
  const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kWorkerReadSize);
  std::uint64_t at = from;
  while (at < limit) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kWorkerReadSize, limit - at));
    const auto got =
        static_cast<std::size_t>(source.sgetn(chunk.get(), static_cast<std::streamsize>(wanted)));
    const void* lf = std::memchr(chunk.get(), '\n', got);
    const std::size_t before_lf =
        lf == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.get());
    if (options.is_ctrl_z_end && std::memchr(chunk.get(), kCtrlZ, before_lf) != nullptr) {
      is_at_ctrl_z = true;
      return std::nullopt;
    }
    if (lf != nullptr) return at + before_lf + 1;
    at += got;
    if (got < wanted) break;
  }
  error = source.error();
  return std::nullopt;
}

// Reads the lines that start in [begin, end) of the file (to its end for the
// last block) and keeps those that matter.
SplitLines::Block ScanBlock(const SplitPosFile& pos, std::uint64_t begin, std::uint64_t end,
                            bool is_last, const TimestampList& list, InputOptions options) {
  SplitLines::Block block;
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  // A block that starts inside the file starts after the first LF from one
  // byte early on: the line that the byte ends belongs to the block before,
  // and so does every line that started before `begin`. A line starts in
  // this block only when that LF lies before its last byte.
  std::uint64_t start = 0;
  if (begin > 0) {
    const auto found = NextLineStart(pos, begin - 1, is_last ? kNoLimit : end - 1, options,
                                     block.is_at_ctrl_z, block.error);
    if (!found) return block;
    start = *found;
  }
  options.is_live = false;
  options.is_at_file_start = start == 0;
  auto part = std::make_shared<PartReader>(pos, start, options);
  LineReader& reader = part->reader;
  std::string_view line;
  std::size_t hint = 0;
  bool is_ended = true;
  while (reader.Next(line)) {
    // The last line of an input cut short by a failed read is not whole.
    if (part->source.error() != 0) break;
    const std::uint64_t offset = start + reader.line_offset();
    if (!is_last && offset >= end) {
      is_ended = false;
      break;
    }
    ++block.lines;
    // The line and its end reach the next block: no other line follows it
    // here, and it may be very long.
    const bool is_block_end = !is_last && offset + line.size() + 1 >= end;
    if (!reader.is_nul_free()) line = WithoutNul(line);
    std::uint64_t groups = 0;
    bool is_kept = false;
    ForEachGroup(
        line,
        [&](const Group& group) {
          ++groups;
          block.statistics.Add(group);
          is_kept = is_kept || !group.is_laid_out || list.MayMatch(group.stamp, hint);
        },
        [&](std::string_view) {
          ++groups;
          is_kept = true;
        });
    block.statistics.EndLine(line, groups);
    if (!is_kept) {
      block.dropped_groups += groups;
    } else if (is_block_end && line.size() >= kWorkerReadSize) {
      block.kept.push_back({block.lines, SplitLines::kInTail, line.size()});
      block.tail_line = line;
      block.tail = part;
    } else {
      block.kept.push_back({block.lines, block.text.size(), line.size()});
      block.text.append(line);
    }
    if (is_block_end) {
      // A Ctrl-Z that cut the line short is found by the block that holds
      // it, which ends the input there. The line may run to the end of the
      // file, through the blocks that no line starts in.
      is_ended = false;
      block.is_unended = reader.is_unended();
      break;
    }
  }
  if (part->source.error() != 0) {
    block.error = part->source.error();
  } else if (!reader.is_read_ok()) {
    block.error = reader.read_error() != 0 ? reader.read_error() : EIO;
  }
  block.is_at_ctrl_z = is_ended && reader.is_at_ctrl_z();
  if (is_ended) block.is_unended = reader.is_unended();
  return block;
}

SplitLines::Block FailedBlock(int error) {
  SplitLines::Block block;
  block.error = error;
  return block;
}

}  // namespace

std::uint64_t SplitLines::BlockSize(std::uint64_t size, unsigned threads) {
  // Blocks large enough that each read costs little, small enough that every
  // worker gets several and memory stays bounded.
  constexpr std::uint64_t kSmallest = std::uint64_t{1} << 20;
  constexpr std::uint64_t kLargest = std::uint64_t{16} << 20;
  return std::clamp<std::uint64_t>(size / (std::uint64_t{threads} * 4), kSmallest, kLargest);
}

SplitLines::SplitLines(const SplitPosFile& pos, const TimestampList& list,
                       const InputOptions& options, unsigned threads, std::uint64_t block_size,
                       const ThreadStarter& start)
    : pos_(pos),
      list_(list),
      options_(options),
      in_flight_(std::max(2u, threads)),
      block_size_(block_size != 0 ? block_size : BlockSize(pos.size, threads)),
      blocks_((pos.size + block_size_ - 1) / block_size_),
      ring_(in_flight_) {
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(threads, blocks_));
  // A system short of threads or memory starts fewer workers, or none: the
  // blocks are the same whoever reads them.
  try {
    workers_.reserve(wanted);
    while (workers_.size() < wanted) {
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

SplitLines::~SplitLines() {
  {
    const std::lock_guard lock(mutex_);
    is_stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

SplitLines::Block SplitLines::Scan(std::uint64_t index) const {
  const std::uint64_t begin = index * block_size_;
  const std::uint64_t end = std::min(pos_.size, begin + block_size_);
  try {
    return ScanBlock(pos_, begin, end, index + 1 >= blocks_, list_, options_);
  } catch (const std::bad_alloc&) {
    // What the block could not hold is lost: the read fails here.
    return FailedBlock(ENOMEM);
  } catch (const std::exception&) {
    return FailedBlock(EIO);
  }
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
    Block block = Scan(index);
    lock.lock();
    ring_[index % in_flight_] = std::move(block);
    block_ready_.notify_all();
  }
}

bool SplitLines::NextBlock() {
  if (is_started_) {
    base_ += block_.lines;
    dropped_groups_ += block_.dropped_groups;
    statistics_.Append(block_.statistics);
    // The last line read so far is the last one that started in a block.
    if (block_.lines > 0) is_unended_ = block_.is_unended;
    if (block_.error != 0 || block_.is_at_ctrl_z) {
      error_ = block_.error;
      is_done_ = true;
    }
  }
  if (!is_started_ && blocks_ == 0) {
    // An empty file, or one that is not what its size said: read it whole.
    is_started_ = true;
    block_ = Scan(0);
    next_kept_ = 0;
    return true;
  }
  is_started_ = true;
  if (is_done_ || next_to_take_ == blocks_) {
    is_done_ = true;
    block_ = Block{};
    return false;
  }
  if (workers_.empty()) {
    block_ = Block{};
    block_ = Scan(next_to_take_++);
    next_kept_ = 0;
    return true;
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
  line = kept.begin == kInTail ? block_.tail_line
                               : std::string_view(block_.text).substr(kept.begin, kept.size);
  line_number_ = base_ + kept.number;
  return true;
}

}  // namespace epochsieve
