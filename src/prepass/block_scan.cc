#include "prepass/block_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <streambuf>

#include "filter/event_moment.h"
#include "log/group.h"

namespace epochsieve {

namespace {

constexpr char kCtrlZ = '\x1a';

// A worker's reads are smaller than a single pass's: there are many of them
// at once.
constexpr std::size_t kWorkerReadSize = std::size_t{64} << 10;

// The first read of the search for a block's first line: a few lines long,
// as the line that ends there is most likely an ordinary one. Each read
// after it is twice as long, up to kWorkerReadSize.
constexpr std::size_t kFirstSearchSize = std::size_t{4} << 10;

// The pos file from an offset on, read by offset through the file that was
// opened. Reaching its end before the size it had when its reading began
// fails the read with PrePass::kFileShrank; a failed read ends the input as the end
// does and keeps its reason in error().
class PartBuffer : public std::streambuf {
 public:
  PartBuffer(const PrePass::File& file, std::uint64_t offset) : file_(file), offset_(offset) {}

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
    const std::ptrdiff_t got = file_.read(offset_, to, size, error);
    if (got < 0) {
      error_ = error != 0 ? error : EIO;
      return -1;
    }
    if (got == 0 && offset_ < file_.size) {
      error_ = PrePass::kFileShrank;
      return -1;
    }
    offset_ += static_cast<std::uint64_t>(got);
    return got;
  }

  const PrePass::File& file_;
  std::uint64_t offset_;
  int error_ = 0;
  char byte_ = 0;
};

// A line reader over the pos file from an offset on. Held by a block whose
// last line stays in the reader's buffer.
struct PartReader {
  PartReader(const PrePass::File& file, std::uint64_t offset, const InputOptions& options)
      : source(file, offset), in(&source), reader(in, options, kWorkerReadSize) {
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
std::optional<std::uint64_t> NextLineStart(const PrePass::File& file, std::uint64_t from,
                                           std::uint64_t limit, const InputOptions& options,
                                           bool& is_at_ctrl_z, int& error) {
  PartBuffer source(file, from);
  const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kWorkerReadSize);
  std::uint64_t at = from;
  for (std::size_t size = kFirstSearchSize; at < limit;
       size = std::min(2 * size, kWorkerReadSize)) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - at));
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

// Where the first line of the block that starts at `begin` begins. A block
// that starts inside the file starts after the first LF from one byte early
// on: the line that the byte ends belongs to the block before, and so does
// every line that started before `begin`. A line starts in this block only
// when that LF lies before its last byte. Empty when none does, with why in
// the block.
std::optional<std::uint64_t> FirstLineStart(const PrePass::File& file, std::uint64_t begin,
                                            std::uint64_t end, bool is_last,
                                            const InputOptions& options, ScannedBlock& block) {
  if (begin == 0) return 0;
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  return NextLineStart(file, begin - 1, is_last ? kNoLimit : end - 1, options, block.is_at_ctrl_z,
                       block.error);
}

// What a worker asks of the index for the groups of its lines, in turn.
// Which index the list has is asked once: the list's counts, which this
// thread's matcher changes as it takes entries, lie next to it.
class GroupQuestion {
 public:
  explicit GroupQuestion(const TimestampIndex& index)
      : stamps_(index.stamps()), events_(index.events()) {}

  /// MayMatchGroup, without asking the list again.
  bool MayMatch(const Group& group) {
    if (stamps_ != nullptr) return stamps_->MayMatch(group.stamp, hint_);
    return MayMatchEventGroup(*events_, group, event_hint_);
  }

 private:
  const StampIndex* stamps_;
  const EventIndex* events_;
  StampIndex::SecondsHint hint_;
  EventIndex::SecondHint event_hint_;
};

// True for a line that matters: one with a group that some listed stamp or
// event could match, or with a stamp that gets a warning. Counts its groups, into
// `statistics` too, whether the line is kept or not.
bool IsKept(std::string_view line, GroupQuestion& question, StampReader& reader,
            std::uint64_t& groups, LogStatistics& statistics) {
  bool is_kept = false;
  ForEachGroup(
      line, reader,
      [&](const Group& group) {
        ++groups;
        statistics.Add(group);
        is_kept = is_kept || !group.is_laid_out || question.MayMatch(group);
      },
      [&](std::string_view) {
        ++groups;
        is_kept = true;
      });
  statistics.EndLine(line, groups);
  return is_kept;
}

// Keeps the block's line that was read last. A long one that runs on past
// the block stays in the buffer of the reader that `part` holds.
void Keep(ScannedBlock& block, std::string_view line, bool is_block_end,
          const std::shared_ptr<PartReader>& part) {
  if (is_block_end && line.size() >= kWorkerReadSize) {
    block.kept.push_back({block.lines, ScannedBlock::KeptLine::kInTail, line.size()});
    block.tail_line = line;
    block.tail = part;
  } else {
    block.kept.push_back({block.lines, block.text.size(), line.size()});
    block.text.append(line);
  }
}

// Notes how reading the block ended: a failed read, or, when the lines of
// the input ran out in this block (`is_ended`), at a Ctrl-Z or a last line
// with no line end.
void NoteEnd(ScannedBlock& block, const PartReader& part, bool is_ended) {
  if (part.source.error() != 0) {
    block.error = part.source.error();
  } else if (!part.reader.is_read_ok()) {
    block.error = part.reader.read_error() != 0 ? part.reader.read_error() : EIO;
  }
  block.is_at_ctrl_z = is_ended && part.reader.is_at_ctrl_z();
  block.has_lone_cr = part.reader.has_lone_cr();
  if (is_ended) block.is_unended = part.reader.is_unended();
}

// Gives each kept line the earliest floor of its groups and of the kept
// lines after it, and the block the earliest of all.
void SetFloors(ScannedBlock& block, const TimestampIndex& index) {
  FineMoment later = kLatestMoment;
  for (auto line = block.kept.rbegin(); line != block.kept.rend(); ++line) {
    ForEachGroup(
        block.LineOf(*line),
        [&](const Group& group) { later = std::min(later, GroupFloor(index, group)); },
        [](std::string_view) {});
    line->floor = later;
  }
  block.floor = later;
}

ScannedBlock ScanLines(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                       bool is_last, const TimestampIndex& index, InputOptions options,
                       bool is_floored) {
  ScannedBlock block;
  const auto start = FirstLineStart(file, begin, end, is_last, options, block);
  if (!start) return block;
  options.is_live = false;
  options.is_at_file_start = *start == 0;
  const auto part = std::make_shared<PartReader>(file, *start, options);
  LineReader& reader = part->reader;
  std::string_view line;
  GroupQuestion question(index);
  StampReader stamps;
  bool is_ended = true;
  while (reader.Next(line)) {
    // The last line of an input cut short by a failed read is not whole.
    if (part->source.error() != 0) break;
    const std::uint64_t offset = *start + reader.line_offset();
    if (!is_last && offset >= end) {
      is_ended = false;
      break;
    }
    ++block.lines;
    // The line and its end reach the next block: no other line follows it
    // here, and it may be very long.
    const bool is_block_end = !is_last && offset + line.size() + 1 >= end;
    const bool is_cut = !reader.is_nul_free();
    if (is_cut) line = BeforeNul(line);
    std::uint64_t groups = 0;
    // A line cut at a NUL gets a warning.
    if (IsKept(line, question, stamps, groups, block.statistics) || is_cut) {
      Keep(block, line, is_block_end, part);
      block.kept.back().is_cut = is_cut;
    } else {
      block.dropped_groups += groups;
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
  NoteEnd(block, *part, is_ended);
  if (is_floored) SetFloors(block, index);
  return block;
}

FineMoment LinesFloor(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                      bool is_last, const TimestampIndex& index, InputOptions options) {
  ScannedBlock block;
  const auto start = FirstLineStart(file, begin, end, is_last, options, block);
  // A block where no line starts holds no group; one whose read failed
  // holds back every slot.
  if (!start) return block.error != 0 ? kEarliestMoment : kLatestMoment;
  options.is_live = false;
  options.is_at_file_start = *start == 0;
  PartReader part(file, *start, options);
  StampReader stamps;
  FineMoment floor = kLatestMoment;
  std::string_view line;
  while (part.reader.Next(line)) {
    if (!is_last && *start + part.reader.line_offset() >= end) break;
    ForEachGroup(
        line, stamps,
        [&](const Group& group) { floor = std::min(floor, GroupFloor(index, group)); },
        [](std::string_view) {});
  }
  if (part.source.error() != 0 || !part.reader.is_read_ok()) return kEarliestMoment;
  return floor;
}

ScannedBlock FailedBlock(int error) {
  ScannedBlock block;
  block.error = error;
  return block;
}

}  // namespace

ScannedBlock ScanBlock(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                       bool is_last, const TimestampIndex& index, const InputOptions& options,
                       bool is_floored) {
  try {
    return ScanLines(file, begin, end, is_last, index, options, is_floored);
  } catch (const std::bad_alloc&) {
    // What the block could not hold is lost: the read fails here.
    return FailedBlock(ENOMEM);
  } catch (const std::exception&) {
    return FailedBlock(EIO);
  }
}

FineMoment BlockFloor(const PrePass::File& file, std::uint64_t begin, std::uint64_t end,
                      bool is_last, const TimestampIndex& index, const InputOptions& options) {
  try {
    return LinesFloor(file, begin, end, is_last, index, options);
  } catch (const std::exception&) {
    return kEarliestMoment;
  }
}

}  // namespace epochsieve
