#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace epochsieve {
namespace {

using namespace std::string_literals;

std::vector<std::string> Lines(std::istream& in, InputOptions options = {}) {
  LineReader reader(in, options);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line))
    lines.emplace_back(line);
  return lines;
}

TEST(LineReader, LineEnds) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n\n", {"a\rb", ""}},
      {"\xEF\xBB\xBF"
       "a\n",
       {"a"}},
      {"a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
  };
  for (const auto& c : cases) {
    for (bool is_live : {false, true}) {
      std::istringstream in(c.input);
      EXPECT_EQ(Lines(in, InputOptions{false, is_live}), c.lines) << c.input << is_live;
    }
  }
}

TEST(LineReader, SaysWhetherTheLastLineHasALineEnd) {
  struct Case {
    std::string input;
    bool is_ctrl_z_end;
    bool is_unended;
  };
  const Case cases[] = {
      {"", false, false},
      {"\n", false, false},
      {"a\n", false, false},
      {"a\r\n", false, false},
      {"a", false, true},
      {"a\nb", false, true},
      {"a\nb\r", false, true},
      {"a\r", false, true},
      {"a\n\xEF\xBB\xBF", false, true},
      {"\xEF\xBB\xBF", false, false},
      {std::string("a\0\0\0", 4), false, true},
      {"a\nbcdefghijklmnopq", false, true},
      {"a\nbcdefghijklmnopq\n", false, false},
      // A Ctrl-Z that ends the input ends its last line too.
      {"a\n\x1a", true, false},
      {"a\x1a", true, false},
      {"a\x1a\nb", true, false},
      {"a\x1a", false, true},
  };
  for (const auto& c : cases) {
    for (bool is_live : {false, true}) {
      for (std::size_t block_size : {std::size_t{4}, LineReader::kReadSize}) {
        std::istringstream in(c.input);
        LineReader reader(in, InputOptions{c.is_ctrl_z_end, is_live}, block_size);
        std::string_view line;
        while (reader.Next(line)) {
        }
        EXPECT_EQ(reader.is_unended(), c.is_unended) << c.input << is_live << block_size;
      }
    }
  }
}

TEST(LineReader, LineOffsetsCountEveryByteOfTheStream) {
  // The byte order mark belongs to the first line, which starts at 0.
  std::istringstream in(
      "\xEF\xBB\xBF"
      "a\r\nbc\n\nd");
  LineReader reader(in);
  std::vector<std::uint64_t> offsets;
  std::string_view line;
  while (reader.Next(line))
    offsets.push_back(reader.line_offset());
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 6, 9, 10}));
}

// Hands out `size` NUL bytes after a prefix and before a suffix, without
// holding them.
class NulSource : public std::streambuf {
 public:
  NulSource(std::string prefix, std::size_t size, std::string suffix)
      : prefix_(std::move(prefix)), size_(size), suffix_(std::move(suffix)) {}

 protected:
  int_type underflow() override {
    if (!prefix_.empty()) return Give(prefix_);
    if (size_ > 0) {
      const std::size_t n = std::min(size_, block_.size());
      size_ -= n;
      setg(block_.data(), block_.data(), block_.data() + n);
      return traits_type::to_int_type(block_[0]);
    }
    if (!suffix_.empty()) return Give(suffix_);
    return traits_type::eof();
  }

 private:
  int_type Give(std::string& text) {
    current_.swap(text);
    text.clear();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }

  std::string prefix_;
  std::size_t size_;
  std::string suffix_;
  std::string current_;
  std::vector<char> block_ = std::vector<char>(std::size_t{1} << 16, '\0');
};

TEST(LineReader, KeepsNothingAfterANul) {
  // 64 MiB of NULs in one line: the buffer stays at two blocks at most.
  NulSource source("2021/03/14 08:15:30.000 1 2 3", std::size_t{64} << 20, "\nnext\nlast");
  std::istream in(&source);
  LineReader reader(in);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_FALSE(reader.is_nul_free());
  EXPECT_EQ(line.substr(0, line.find('\0')), "2021/03/14 08:15:30.000 1 2 3");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "next");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "last");
  EXPECT_EQ(reader.line_number(), 3u);
  EXPECT_FALSE(reader.Next(line));
  EXPECT_TRUE(reader.is_read_ok());
  EXPECT_LE(reader.capacity(), 2 * LineReader::kReadSize);
}

// Hands out its chunks one read at a time, like a pipe whose writer is slow,
// and remembers how many it has handed out.
class ChunkSource : public std::streambuf {
 public:
  explicit ChunkSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  std::size_t handed_out() const { return next_; }

 protected:
  int_type underflow() override {
    if (next_ == chunks_.size()) return traits_type::eof();
    std::string& chunk = chunks_[next_++];
    setg(chunk.data(), chunk.data(), chunk.data() + chunk.size());
    return traits_type::to_int_type(chunk[0]);
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

TEST(LineReader, NotesACrThatNoLfFollowsWhereverTheReadsEnd) {
  struct Case {
    std::string input;
    bool has_lone_cr;
    bool is_ctrl_z_end = false;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", false},
      {"a\r", false},  // followed by nothing
      {"a\rb\n", true},
      {"a\r\r\n", true},
      {"a\n\rb", true},
      {"a\r\x1a"
       "b",
       false, true},  // the Ctrl-Z ends the input
      {"a\x1a\rb", false, true},
      {"a\r\x1a"
       "b",
       true},
      {"a\0\0\0\rb\n"s, true},
  };
  for (const Case& c : cases) {
    // Reads of one byte and more, so that a CR ends a read.
    for (const std::size_t read_size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}}) {
      SCOPED_TRACE(testing::PrintToString(c.input) + " " + std::to_string(read_size));
      std::istringstream in(c.input);
      InputOptions options;
      options.is_ctrl_z_end = c.is_ctrl_z_end;
      LineReader reader(in, options, read_size);
      std::string_view line;
      while (reader.Next(line)) {
      }
      EXPECT_EQ(reader.has_lone_cr(), c.has_lone_cr);
    }
  }
}

TEST(LineReader, ALiveInputHandsOutEachLineOnceItHasArrived) {
  ChunkSource source({"LINE1\nLI", "NE2\n", "LINE3"});
  std::istream in(&source);
  InputOptions options;
  options.is_live = true;
  LineReader reader(in, options);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "LINE1");
  EXPECT_EQ(source.handed_out(), 1u);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "LINE2");
  EXPECT_EQ(source.handed_out(), 2u);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "LINE3");
  EXPECT_FALSE(reader.Next(line));
}

// What a reader must give for a line: its text up to a NUL (what follows a
// NUL may be dropped), whether it holds one, and where it starts.
struct LineSeen {
  std::string text;
  bool is_nul_free;
  std::uint64_t offset;
  bool operator==(const LineSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineSeen& line) {
  return out << '{' << testing::PrintToString(line.text) << ' ' << line.is_nul_free << ' '
             << line.offset << '}';
}

std::string UpToNul(std::string_view line) {
  return std::string(line.substr(0, line.find('\0')));
}

// The lines of `input` by the rules of the reader, worked out directly.
std::vector<LineSeen> ExpectedLines(std::string input, bool is_ctrl_z_end) {
  if (is_ctrl_z_end && input.find('\x1a') != std::string::npos) {
    input.resize(input.find('\x1a'));
  }
  const std::size_t text_start = std::string_view(input).starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::vector<LineSeen> lines;
  std::size_t begin = text_start;
  while (begin < input.size()) {
    const std::size_t lf = input.find('\n', begin);
    const std::size_t end = lf == std::string::npos ? input.size() : lf;
    std::string line = input.substr(begin, end - begin);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({UpToNul(line), line.find('\0') == std::string::npos,
                     lines.empty() ? 0 : static_cast<std::uint64_t>(begin)});
    begin = end + 1;
  }
  return lines;
}

// Hands out its text in reads of `size` bytes, like a pipe whose writer
// writes a few bytes at a time.
class TrickleSource : public std::streambuf {
 public:
  TrickleSource(std::string text, std::size_t size) : text_(std::move(text)), size_(size) {}

 protected:
  int_type underflow() override {
    if (next_ == text_.size()) return traits_type::eof();
    const std::size_t n = std::min(size_, text_.size() - next_);
    setg(text_.data() + next_, text_.data() + next_, text_.data() + next_ + n);
    next_ += n;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// The NUL bookkeeping carries what it found from one read to the next and
// across the moves of the buffer: any size of read and of buffer gives the
// lines that the input holds, with their NULs and offsets.
TEST(LineReader, ReadsOfAnySizeGiveTheSameLines) {
  std::vector<std::string> inputs = {
      "2021/03/14 08:15:30.000 1 2 3\nsecond\r\n\nthird",
      "ab\0cd\nef\n\0\n\0\0x\r\n"s,
      "\xEF\xBB\xBF\0a\nb\0\r\nc"s,
      "a\nb\x1a c\0\n"s,
      "a\nb\0c\x1a d\n"s,
      std::string(300, 'a') + '\0' + std::string(500, 'x') + "\nnext\0 line\r\nlast\0",
      std::string(1000, '\r'),
  };
  std::mt19937 random(17);
  for (int i = 0; i < 40; ++i) {
    // Mostly text, with NULs, line ends and runs long enough to outgrow a
    // small buffer.
    std::string input;
    const std::size_t size = random() % 600;
    while (input.size() < size) {
      const auto pick = random() % 20;
      input += pick == 0   ? std::string(1, '\0')
               : pick == 1 ? "\n"
               : pick == 2 ? "\r\n"
               : pick == 3 ? std::string(random() % 100, 'y')
                           : std::string(1, static_cast<char>('a' + pick));
    }
    inputs.push_back(input);
  }
  for (const std::string& input : inputs) {
    for (const bool is_ctrl_z_end : {false, true}) {
      const std::vector<LineSeen> expected = ExpectedLines(input, is_ctrl_z_end);
      for (const bool is_live : {false, true}) {
        for (const std::size_t read_size :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, input.size() + 1}) {
          for (const std::size_t block_size :
               {std::size_t{4}, std::size_t{16}, std::size_t{1024}}) {
            TrickleSource source(input, read_size);
            std::istream in(&source);
            InputOptions options;
            options.is_ctrl_z_end = is_ctrl_z_end;
            options.is_live = is_live;
            LineReader reader(in, options, block_size);
            std::vector<LineSeen> lines;
            std::string_view line;
            while (reader.Next(line)) {
              lines.push_back({UpToNul(line), reader.is_nul_free(), reader.line_offset()});
              EXPECT_EQ(reader.line_number(), lines.size());
            }
            EXPECT_TRUE(reader.is_read_ok());
            EXPECT_EQ(lines, expected)
                << testing::PrintToString(input) << " live " << is_live << " Ctrl-Z "
                << is_ctrl_z_end << " reads of " << read_size << " block " << block_size;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace epochsieve
