// The parallel pre-pass against one pass over the same bytes: a pool that
// the system lets start only some of its workers, or none; lines far longer
// than a block; a file that shrinks, and reads that throw.

#include "prepass/prepass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "filter/filter.h"
#include "filter/settle.h"
#include "log/group.h"

namespace epochsieve {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A pos file in memory, read by offset as the workers read the opened file.
// It can act as a file cut short after its size was taken, and count the
// bytes its reads hand over and the threads that read.
class MemoryFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

  /// Reads see only the bytes before `length`, the size stays as it was.
  void ShrinkTo(std::uint64_t length) { length_ = length; }
  /// Reads at or past `offset` throw std::bad_alloc.
  void ThrowFrom(std::uint64_t offset) { throw_from_ = offset; }
  /// The size the workers are told is not the size the file has.
  void SeenSize(std::uint64_t size) { seen_size_ = size; }

  PrePass::File File() {
    return PrePass::File{
        std::min<std::uint64_t>(seen_size_, bytes_.size()),
        [this](std::uint64_t offset, char* to, std::size_t size, int&) {
          if (offset + size > throw_from_) throw std::bad_alloc();
          const std::uint64_t length = std::min<std::uint64_t>(length_, bytes_.size());
          if (offset >= length) return std::ptrdiff_t{0};
          const auto count =
              static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
          std::memcpy(to, bytes_.data() + offset, count);
          bytes_read_ += count;
          const std::lock_guard lock(mutex_);
          readers_.insert(std::this_thread::get_id());
          return static_cast<std::ptrdiff_t>(count);
        }};
  }

  std::uint64_t bytes_read() const { return bytes_read_; }
  const std::string& bytes() const { return bytes_; }
  std::set<std::thread::id> readers() const {
    const std::lock_guard lock(mutex_);
    return readers_;
  }

 private:
  std::string bytes_;
  std::uint64_t length_ = kNever;
  std::uint64_t throw_from_ = kNever;
  std::uint64_t seen_size_ = kNever;
  std::atomic<std::uint64_t> bytes_read_{0};
  mutable std::mutex mutex_;
  std::set<std::thread::id> readers_;
};

struct Outcome {
  std::string output;
  std::string warnings;  // "line:text" of each, in order
  FilterResult result;
  std::vector<bool> is_untaken;

  bool operator==(const Outcome& other) const {
    const FilterResult& a = result;
    const FilterResult& b = other.result;
    return output == other.output && warnings == other.warnings && is_untaken == other.is_untaken &&
           a.lines == b.lines && a.records == b.records && a.unreadable == b.unreadable &&
           a.groups == b.groups && a.is_read_ok == b.is_read_ok && a.is_write_ok == b.is_write_ok &&
           a.error == b.error && a.is_last_line_unended == b.is_last_line_unended;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.result.lines << " lines, " << o.result.records << " records, " << o.result.groups
             << " groups, " << o.result.unreadable << " unreadable, read "
             << (o.result.is_read_ok ? "ok" : "failed") << ", error " << o.result.error
             << (o.result.is_last_line_unended ? ", last line unended, " : ", ") << o.output.size()
             << " bytes of records, warnings " << o.warnings.substr(0, 200);
}

// "2021/03/14 08:15:30.000" for 30.
std::string StampAt(int second, int tenth = 0) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.%d00", 8 + second / 3600,
                second / 60 % 60, second % 60, tenth);
  return stamp;
}

// The listed stamps: one every 5 s from 08:15:30 to 08:25:00.
std::vector<std::string> Stamps() {
  std::vector<std::string> stamps;
  for (int second = 15 * 60 + 30; second <= 25 * 60; second += 5)
    stamps.push_back(StampAt(second));
  return stamps;
}

FilterOptions OptionsOf(MatchMode mode, bool is_ctrl_z_end) {
  FilterOptions options;
  options.mode = mode;
  options.input.is_ctrl_z_end = is_ctrl_z_end;
  return options;
}

// An output that takes only so many bytes, then fails each write as a full
// disk does. It keeps no buffer: each write reaches it as it is made.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::uint64_t room) : room_(room) {}
  const std::string& bytes() const { return bytes_; }

 protected:
  std::streamsize xsputn(const char* from, std::streamsize count) override {
    const auto taken = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), room_ - bytes_.size()));
    bytes_.append(from, taken);
    if (static_cast<std::streamsize>(taken) < count) errno = ENOSPC;
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::uint64_t room_;
  std::string bytes_;
};

// The records go to an output that takes `room` bytes, or all, for the
// listed `stamps` (Stamps() when empty).
template <typename RunFilter>
Outcome Filter(RunFilter run, std::uint64_t room = kNever,
               const std::vector<std::string>& stamps = {}) {
  TimestampList list;
  for (const std::string& stamp : stamps.empty() ? Stamps() : stamps)
    list.Add(stamp);
  TimestampIndex index(list);
  Outcome outcome;
  FullBuffer buffer(room);
  std::ostream out(&buffer);
  outcome.result = run(out, index, [&](std::uint64_t line, StampProblem, std::string_view stamp) {
    outcome.warnings += std::to_string(line) + ":" + std::string(stamp) + "\n";
  });
  outcome.output = buffer.bytes();
  for (std::size_t entry = 0; entry < list.size(); ++entry)
    outcome.is_untaken.push_back(list.is_untaken(entry));
  return outcome;
}

Outcome OnePass(const std::string& bytes, MatchMode mode = MatchMode::kFirst,
                bool is_ctrl_z_end = false, std::uint64_t room = kNever,
                const std::vector<std::string>& stamps = {}) {
  return Filter(
      [&](std::ostream& out, TimestampIndex& index, const StampWarningHandler& on_warning) {
        std::istringstream in(bytes);
        return FilterStream(in, out, index, OptionsOf(mode, is_ctrl_z_end), on_warning);
      },
      room, stamps);
}

Outcome Split(MemoryFile& file, unsigned threads, std::uint64_t block_size,
              MatchMode mode = MatchMode::kFirst, bool is_ctrl_z_end = false,
              const PrePass::ThreadStarter& start = {}, std::uint64_t room = kNever,
              const std::vector<std::string>& stamps = {}) {
  const PrePass::File pos = file.File();
  return Filter(
      [&](std::ostream& out, TimestampIndex& index, const StampWarningHandler& on_warning) {
        return FilterWithPrePass(pos, out, index, OptionsOf(mode, is_ctrl_z_end), threads,
                                 on_warning, block_size, start);
      },
      room, stamps);
}

// Ten lines a second from 08:15:29 (or `first` s after 08:00), some of them
// with an unreadable stamp, each `width` bytes or more.
std::string Log(int lines, std::size_t width = 0, int first = 15 * 60 + 29) {
  std::string text = "% header\n";
  for (int i = 0; i < lines; ++i) {
    std::string line = StampAt(first + i / 10, i % 10) + " 35." + std::to_string(i) + " 139.1 45.1";
    if (i % 97 == 0) line += " 2021/03/14 08:15:xx.000 bad";
    if (line.size() < width) line.append(1, ' ').append(width - line.size(), 'v');
    text.append(line).append(i % 3 == 0 ? "\r\n" : "\n");
  }
  return text;
}

// The warnings ("line:text" lines) of the lines up to `last`.
std::string WarningsUpTo(const std::string& warnings, std::uint64_t last) {
  std::istringstream in(warnings);
  std::string kept;
  for (std::string warning; std::getline(in, warning);) {
    if (std::stoull(warning.substr(0, warning.find(':'))) <= last) kept += warning + "\n";
  }
  return kept;
}

// Starts threads until `allowed` have started, then refuses as a system out
// of threads (or of memory) does.
PrePass::ThreadStarter Refusing(std::size_t allowed, bool is_out_of_memory,
                                std::atomic<int>& started) {
  return [allowed, is_out_of_memory, &started](std::function<void()> work) {
    if (static_cast<std::size_t>(started) >= allowed) {
      if (is_out_of_memory) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ++started;
    return std::thread(std::move(work));
  };
}

TEST(PrePass, GivesWhatOnePassGivesWhicheverWorkersStart) {
  const std::string bytes = Log(3000);
  struct Row {
    const char* name;
    std::size_t allowed;
    bool is_out_of_memory;
    int expected_workers;
  };
  const Row rows[] = {
      {"no thread can be started", 0, false, 0},
      {"one starts, the second is refused", 1, false, 1},
      {"three of four start", 3, false, 3},
      {"no memory for a thread", 0, true, 0},
      {"memory for two", 2, true, 2},
      {"all start", 100, false, 4},
  };
  for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
    const Outcome expected = OnePass(bytes, mode);
    ASSERT_GT(expected.result.records, 10u);
    ASSERT_NE(expected.warnings, "");
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      MemoryFile file(bytes);
      std::atomic<int> started{0};
      const Outcome actual =
          Split(file, 4, 997, mode, false, Refusing(row.allowed, row.is_out_of_memory, started));
      EXPECT_EQ(actual, expected);
      EXPECT_EQ(started, row.expected_workers);
    }
  }
}

// With no worker started, this thread reads the blocks itself; with some,
// only they read and this thread takes what they kept.
TEST(PrePass, TheWorkersThatStartedReadTheBlocksOrThisThreadWithNone) {
  const std::string bytes = Log(300);
  const Outcome expected = OnePass(bytes);
  for (const std::size_t allowed : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(std::to_string(allowed) + " workers allowed");
    MemoryFile file(bytes);
    std::atomic<int> started{0};
    const PrePass::ThreadStarter refusing = Refusing(allowed, false, started);
    std::set<std::thread::id> workers;
    const PrePass::ThreadStarter start = [&](std::function<void()> work) {
      std::thread thread = refusing(std::move(work));
      workers.insert(thread.get_id());
      return thread;
    };
    EXPECT_EQ(Split(file, 4, 100, MatchMode::kFirst, false, start), expected);
    EXPECT_EQ(workers.size(), allowed);
    const std::set<std::thread::id> readers = file.readers();
    if (allowed == 0) {
      EXPECT_EQ(readers, std::set<std::thread::id>{std::this_thread::get_id()});
    } else {
      EXPECT_FALSE(readers.empty());
      EXPECT_TRUE(std::includes(workers.begin(), workers.end(), readers.begin(), readers.end()));
    }
  }
}

// An output that fails stops the run at the record where one pass stops, with the same
// bytes written before it and the same warnings. (The groups of the lines
// that were not kept are counted only at the end, which a failed run never
// reaches; its counts are not told. Nor are the stamps it took: with the
// workers the records are written on a thread of their own while the matcher
// goes on, so it may have taken stamps past the failed record, and never
// fewer than one pass.) The deferred modes write a record with the workers
// as soon as no line to come can change it, where one pass writes them all
// after the last line: their run stops at the line where the failed record
// was settled, no warning of a later line follows it, and the entries it took
// are some of those one pass takes.
TEST(PrePass, AnOutputThatFailsStopsTheRunWhereOnePassStops) {
  const std::string bytes = Log(3000);
  for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
    const std::uint64_t size = OnePass(bytes, mode).output.size();
    ASSERT_GT(size, 2000u);
    struct Row {
      const char* name;
      std::uint64_t room;
    };
    const Row rows[] = {
        {"no room at all", 0},
        {"room for part of the first record", 10},
        {"full inside an early block", 700},
        {"full in the middle", size / 2},
        {"full one byte before the end", size - 1},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      const Outcome expected = OnePass(bytes, mode, false, row.room);
      ASSERT_FALSE(expected.result.is_write_ok);
      ASSERT_EQ(expected.result.error, ENOSPC);
      MemoryFile file(bytes);
      const Outcome actual = Split(file, 3, 997, mode, false, {}, row.room);
      EXPECT_EQ(actual.output, expected.output);
      if (mode == MatchMode::kFirst) {
        EXPECT_EQ(actual.warnings, expected.warnings);
        EXPECT_EQ(actual.result.lines, expected.result.lines);
      } else {
        EXPECT_LE(actual.result.lines, expected.result.lines);
        EXPECT_EQ(actual.warnings, WarningsUpTo(expected.warnings, actual.result.lines));
      }
      ASSERT_EQ(actual.is_untaken.size(), expected.is_untaken.size());
      for (std::size_t entry = 0; entry < expected.is_untaken.size(); ++entry) {
        if (mode == MatchMode::kFirst) {
          EXPECT_TRUE(expected.is_untaken[entry] || !actual.is_untaken[entry]) << entry;
        } else {
          // One pass takes every chosen entry before its first write; a run
          // that stopped early takes none that the whole run would not.
          EXPECT_TRUE(!expected.is_untaken[entry] || actual.is_untaken[entry]) << entry;
        }
      }
      EXPECT_EQ(actual.result.records, expected.result.records);
      EXPECT_FALSE(actual.result.is_write_ok);
      EXPECT_EQ(actual.result.error, ENOSPC);
    }
    // With room for all, nothing fails.
    MemoryFile file(bytes);
    EXPECT_EQ(Split(file, 3, 997, mode, false, {}, size), OnePass(bytes, mode, false, size));
  }
}

// Once the blocks are read, the workers make the interpolated records'
// times and values, a window of them at a time and in parts at once, and
// this thread writes the records in list order: the same bytes as one
// pass, over several windows, whichever workers started.
TEST(PrePass, InterpolatedRecordsMadeOnTheWorkersAreThoseOfOnePass) {
  const std::string bytes = Log(25000);
  // 30 ms after each epoch from 08:15:39, so that each takes the epochs on
  // both sides: more records than a window holds.
  std::vector<std::string> stamps;
  for (int i = 100; i < 23000; ++i)
    stamps.push_back(StampAt(15 * 60 + 29 + i / 10, i % 10).substr(0, 21) + "30");
  const Outcome expected = OnePass(bytes, MatchMode::kInterpolate, false, kNever, stamps);
  ASSERT_GT(expected.result.records, 20000u);
  // Each record has its own stamp's time, in list order, over all windows.
  std::istringstream records(expected.output);
  std::size_t next = 0;
  for (std::string record; std::getline(records, record);) {
    const std::string time = record.substr(0, 23);
    while (next < stamps.size() && stamps[next] != time)
      ++next;
    ASSERT_LT(next, stamps.size()) << record;
    ++next;
  }
  for (const std::size_t allowed : {std::size_t{0}, std::size_t{1}, std::size_t{6}}) {
    SCOPED_TRACE(std::to_string(allowed) + " workers allowed");
    MemoryFile file(bytes);
    std::atomic<int> started{0};
    EXPECT_EQ(Split(file, 6, std::uint64_t{64} << 10, MatchMode::kInterpolate, false,
                    Refusing(allowed, false, started), kNever, stamps),
              expected);
  }
}

// A line that spans many blocks is read whole by the block where it starts;
// the blocks inside it only look for its end, within their own bytes. The
// bytes read stay about twice the file's, where reading each such block's
// part of the line once more, to its end, would read it many times over.
TEST(PrePass, ALongLineIsReadOnceByItsBlockAndOnlyScannedByTheOthers) {
  const std::string tail(std::size_t{4} << 20, 'x');
  std::string cr_only;
  while (cr_only.size() < tail.size())
    cr_only += "2021/03/14 08:15:35.000 4 5 6\r";
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {
      {"a long line that gives a record",
       "2021/03/14 08:15:30.000 1 2 3 " + tail + "\n2021/03/14 08:15:35.000 7 8 9\n"},
      {"a long line of nothing", tail + "\n2021/03/14 08:15:35.000 7 8 9\n"},
      {"a long last line without a line end", "2021/03/14 08:15:30.000 1 2 3 " + tail},
      {"lines ended by CR alone are one line", cr_only + "\n2021/03/14 08:15:40.000 7 8 9\r\n"},
      {"a long line after ordinary ones, a NUL in it", Log(2000) + "2021/03/14 08:19:00.000 1 2 3" +
                                                           std::string(1, '\0') + tail + "\n" +
                                                           Log(2000, 0, 19 * 60 + 1)},
  };
  constexpr std::uint64_t kBlock = 256 << 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome expected = OnePass(row.bytes);
    MemoryFile file(row.bytes);
    EXPECT_EQ(Split(file, 4, kBlock), expected);
    const std::uint64_t size = row.bytes.size();
    const std::uint64_t blocks = (size + kBlock - 1) / kBlock;
    EXPECT_LE(file.bytes_read(), 2 * size + blocks * (64 << 10)) << size;
  }
}

TEST(PrePass, AFileCutShortAfterItsSizeWasTakenFailsTheRead) {
  // Records all through, a long line among them, and one in the last line.
  const std::string bytes = Log(4000, 40) + StampAt(22 * 60 + 10) + " 1 2 3 " +
                            std::string(std::size_t{300} << 10, 'x') + "\n" +
                            Log(100, 0, 22 * 60 + 11) + StampAt(25 * 60) + " last\n";
  const Outcome whole = OnePass(bytes);
  ASSERT_NE(whole.output.find(" last\n"), std::string::npos);
  struct Row {
    const char* name;
    std::uint64_t length;
  };
  const std::uint64_t long_line = bytes.find(StampAt(22 * 60 + 10));
  const Row rows[] = {
      {"nothing left", 0},
      {"cut inside an early block", 1000},
      {"cut at a block's edge", 8192},
      {"cut in the middle", bytes.size() / 2},
      {"cut inside the long line", long_line + 100000},
      {"one byte gone", bytes.size() - 1},
  };
  for (const unsigned threads : {1u, 3u}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(threads) + " workers");
      MemoryFile file(bytes);
      file.ShrinkTo(row.length);
      std::atomic<int> started{0};
      const Outcome actual =
          Split(file, 4, 4096, MatchMode::kFirst, false, Refusing(threads, false, started));
      EXPECT_FALSE(actual.result.is_read_ok);
      EXPECT_EQ(actual.result.error, PrePass::kFileShrank);
      // What was written is what one pass writes up to some line: no line
      // is missing before a later one.
      EXPECT_LT(actual.output.size(), whole.output.size());
      EXPECT_TRUE(whole.output.starts_with(actual.output));
      EXPECT_TRUE(whole.warnings.starts_with(actual.warnings));
    }
  }
  // A file that ends where its size said, or grew, is read to its end.
  MemoryFile same(bytes);
  same.ShrinkTo(bytes.size());
  EXPECT_EQ(Split(same, 3, 4096), whole);
  MemoryFile grown(bytes + "2021/03/14 08:15:40.000 grown\n");
  grown.SeenSize(bytes.size());
  EXPECT_EQ(Split(grown, 3, 4096), OnePass(grown.bytes()));
}

// A block whose memory runs out fails the read with ENOMEM; the program
// goes on, on whichever thread the block was read.
TEST(PrePass, AReadThatThrowsFailsTheReadWithoutEndingTheProgram) {
  const std::string bytes = Log(4000);
  const Outcome whole = OnePass(bytes);
  for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{5000}, bytes.size() / 2}) {
    for (const unsigned threads : {0u, 3u}) {
      SCOPED_TRACE(std::to_string(from) + ", " + std::to_string(threads) + " workers");
      MemoryFile file(bytes);
      file.ThrowFrom(from);
      std::atomic<int> started{0};
      const Outcome actual =
          Split(file, 4, 4096, MatchMode::kFirst, false, Refusing(threads, false, started));
      EXPECT_FALSE(actual.result.is_read_ok);
      EXPECT_EQ(actual.result.error, ENOMEM);
      EXPECT_LT(actual.output.size(), whole.output.size());
      EXPECT_TRUE(whole.output.starts_with(actual.output));
    }
  }
}

// "2021/03/14 08:15:30.040" for 30 and 40.
std::string StampAtMs(int second, int ms) {
  return StampAt(second).substr(0, 20) + (ms < 100 ? ms < 10 ? "00" : "0" : "") +
         std::to_string(ms);
}

// The deferred modes write each record once no line to come can change it,
// which the workers tell once they have scanned the file: the records are
// those of one pass, in its order, whichever way the log's times run.
TEST(PrePass, DeferredRecordsAreThoseOfOnePassWhereverTheLogsTimesGo) {
  const int start = 15 * 60 + 29;
  // Stamps 50 ms after every fifth second: each lies halfway between two
  // epochs, and an epoch 10 ms nearer comes back later in some logs.
  std::vector<std::string> stamps;
  for (int second = start + 1; second < start + 300; second += 5)
    stamps.push_back(StampAtMs(second, 50));
  std::vector<std::string> reversed(stamps.rbegin(), stamps.rend());
  // The log's last epoch, and a stamp after it that has no epoch after it.
  std::vector<std::string> with_last = stamps;
  with_last.push_back(StampAt(start + 299, 9));
  with_last.push_back(StampAtMs(start + 299, 950));
  std::string back_at_end = Log(3000);
  for (int second = start + 1; second < start + 300; second += 50)
    back_at_end += StampAtMs(second, 40) + " 36.0 139.1 45.1 back\n";
  // A second session of the same minutes, 40 ms later than the first.
  std::string again = Log(1500);
  for (int i = 0; i < 1500; ++i)
    again += StampAtMs(start + i / 10, i % 10 * 100 + 40) + " 37." + std::to_string(i) + " 1 2\n";
  // Two sessions, the later one first.
  std::string swapped = Log(1500, 0, start + 150) + Log(1500, 0, start);
  struct Row {
    const char* name;
    const std::string& log;
    const std::vector<std::string>& stamps;
  };
  const Row rows[] = {
      {"a log in time order", back_at_end.substr(0, back_at_end.find(" back\n") - 40), stamps},
      {"nearer epochs come back at the end", back_at_end, stamps},
      {"the same minutes again, nearer", again, stamps},
      {"the later session first", swapped, stamps},
      {"stamps listed last first", back_at_end, reversed},
      {"the last epoch and a stamp after it", Log(3000), with_last},
  };
  for (const MatchMode mode : {MatchMode::kNearest, MatchMode::kInterpolate}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      const Outcome expected = OnePass(row.log, mode, false, kNever, row.stamps);
      ASSERT_GT(expected.result.records, 25u);
      for (const std::uint64_t block_size : {std::uint64_t{997}, std::uint64_t{16} << 10}) {
        MemoryFile file(row.log);
        EXPECT_EQ(Split(file, 3, block_size, mode, false, {}, kNever, row.stamps), expected)
            << block_size;
      }
    }
  }
}

// Looking ahead, the workers tell, once they have read the whole file, a
// floor of the groups of the lines still to come: no later than that of
// the kept lines among them, no earlier than that of all of them; at the
// last block at the latest, as every block before it has been read.
TEST(PrePass, TellsTheEarliestMomentOfTheLinesToComeOnceAllAreScanned) {
  std::string log = Log(2000);
  // A line that goes back, near the end, holds everything before it back.
  log += StampAt(15 * 60 + 40) + " back\n" + Log(100, 0, 15 * 60 + 29 + 200).substr(9);
  MemoryFile file(log);
  TimestampList list;
  for (const std::string& stamp : Stamps())
    list.Add(stamp);
  const TimestampIndex index(list);
  // The pre-pass reads the file it is given for as long as it lives.
  const PrePass::File opened = file.File();
  PrePass lines(opened, index, InputOptions{}, 3, 997, {}, true);
  // The workers read ahead of this thread, to the end, without it.
  while (file.bytes_read() < log.size())
    std::this_thread::yield();
  const auto floor_of = [&index](std::string_view line) {
    FineMoment floor = kLatestMoment;
    ForEachGroup(
        line, [&](const Group& group) { floor = std::min(floor, GroupFloor(index, group)); },
        [](std::string_view) {});
    return floor;
  };
  std::vector<FineMoment> floors;
  std::vector<std::uint64_t> numbers;
  std::vector<std::optional<FineMoment>> told;
  std::string_view line;
  while (lines.Next(line)) {
    floors.push_back(floor_of(line));
    numbers.push_back(lines.line_number());
    told.push_back(lines.LaterFloor());
  }
  ASSERT_GT(floors.size(), 40u);
  ASSERT_TRUE(told.back().has_value());
  EXPECT_EQ(*told.back(), kLatestMoment);
  // The floor of every line from each line on, kept or not.
  std::istringstream in(log);
  std::vector<std::string> all_lines;
  for (std::string text; std::getline(in, text);)
    all_lines.push_back(text);
  std::vector<FineMoment> all_from(all_lines.size() + 2, kLatestMoment);
  for (std::size_t number = all_lines.size(); number >= 1; --number)
    all_from[number] = std::min(all_from[number + 1], floor_of(all_lines[number - 1]));
  FineMoment later = kLatestMoment;
  std::size_t known = 0;
  for (std::size_t i = floors.size(); i-- > 0;) {
    if (told[i]) {
      EXPECT_LE(*told[i], later) << i;
      EXPECT_GE(*told[i], all_from[numbers[i] + 1]) << i;
      ++known;
    }
    later = std::min(later, floors[i]);
  }
  EXPECT_GE(known, 1u);
  // Without looking ahead, nothing is told.
  MemoryFile again(log);
  const PrePass::File opened_again = again.File();
  PrePass plain(opened_again, index, InputOptions{}, 3, 997);
  while (plain.Next(line))
    EXPECT_FALSE(plain.LaterFloor().has_value());
}

// Every block's floor is read before the scan starts, so the floor of the
// lines to come is told from the first line on, with a line near the end
// that goes back holding every line before it back.
TEST(PrePass, TellsTheFloorOfTheLinesToComeFromTheFirstLine) {
  std::string log = Log(2000);
  log += StampAt(15 * 60 + 40) + " back\n" + Log(100, 0, 15 * 60 + 29 + 200).substr(9);
  TimestampList list;
  for (const std::string& stamp : Stamps())
    list.Add(stamp);
  const TimestampIndex index(list);
  FineMoment back = kLatestMoment;
  ForEachGroup(
      StampAt(15 * 60 + 40) + " back",
      [&](const Group& group) { back = std::min(back, GroupFloor(index, group)); },
      [](std::string_view) {});
  ASSERT_NE(back, kLatestMoment);
  for (const std::uint64_t block_size : {std::uint64_t{997}, std::uint64_t{16} << 10}) {
    SCOPED_TRACE(block_size);
    MemoryFile file(log);
    const PrePass::File opened = file.File();
    PrePass lines(opened, index, InputOptions{}, 3, block_size, {}, true);
    std::size_t told = 0;
    std::size_t held_back = 0;
    std::string_view line;
    while (lines.Next(line)) {
      const std::optional<FineMoment> later = lines.LaterFloor();
      ASSERT_TRUE(later.has_value()) << lines.line_number();
      ++told;
      if (lines.line_number() < 2000) {
        EXPECT_LE(*later, back) << lines.line_number();
        ++held_back;
      }
    }
    EXPECT_GT(told, 40u);
    EXPECT_GT(held_back, 20u);
  }
}

}  // namespace
}  // namespace epochsieve
