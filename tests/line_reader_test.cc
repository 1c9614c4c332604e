#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace epochsieve {
namespace {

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
  EXPECT_LE(reader.capacity(), 2 * LineReader::kBlockSize);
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

}  // namespace
}  // namespace epochsieve
