// A table of bad inputs, each run through the real executable: the exit
// status, the messages and the output bytes must be as expected, no run may
// crash or hang, and no input file may change.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_helpers.h"
#include "plain_scan.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPos =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2 1 10\n";
const std::string kStamps = "2021/03/14 08:15:30.000\n2021/03/14 08:15:31.000\n";
const std::string kRecords =
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:31.000 35.2 139.2 45.2\n";
// What the output file holds before each run: a failure before the output is
// opened must leave it so.
const std::string kPrecious = "precious\n";

std::string RandomBytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(rng() & 0xff);
  return bytes;
}

// The warnings the tool gives for a file's unreadable stamps.
std::string Warnings(const std::string& file,
                     const std::vector<std::pair<std::uint64_t, std::string>>& unreadable) {
  std::string text;
  for (std::size_t i = 0; i < unreadable.size() && i < 10; ++i) {
    text += "Epochsieve: warning: " + file + ":" + std::to_string(unreadable[i].first) +
            ": cannot read time stamp '" + unreadable[i].second + "'\n";
  }
  if (unreadable.size() > 10) {
    text += "Epochsieve: warning: " + file + ": " + std::to_string(unreadable.size() - 10) +
            " more unreadable time stamps\n";
  }
  return text;
}

struct Expected {
  int status = 0;
  std::string err;
  /// The bytes of out.txt afterwards; empty when they are not checked.
  std::optional<std::string> output;
};

class BadInput : public Cli {
 protected:
  // Writes an input file and remembers its bytes, to check afterwards that the
  // run left it alone.
  void Input(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    inputs_.emplace_back(name, bytes);
  }

  // The usual expectation of a run that succeeds: the plain scan's records and
  // warnings for the two files.
  Expected Succeeds(const std::string& pos, const std::string& stamps) const {
    const PipelineOutcome plain = PlainScan(PipelineInput{stamps, pos});
    return Expected{
        0, Warnings("t.txt", plain.unreadable_entries) + Warnings("a.pos", plain.unreadable_stamps),
        plain.output};
  }

  void ExpectInputsUnchanged(const std::string& name) {
    for (const auto& [file, bytes] : inputs_) {
      EXPECT_TRUE(ReadFile(Path(file)) == bytes) << name << ": input " << file << " changed";
    }
    inputs_.clear();
  }

  std::vector<std::pair<std::string, std::string>> inputs_;
};

// Feeds a FIFO from a thread of its own, like a program writing into a pipe.
// The writer waits for a reader without blocking, so it gives up when the run
// ends without ever opening the FIFO, and the test cannot hang on it.
class FifoWriter {
 public:
  FifoWriter(const fs::path& path, std::string bytes)
      : thread_([this, path, bytes = std::move(bytes)] { Write(path, bytes); }) {}
  ~FifoWriter() { Finish(); }

  // True when a reader opened the FIFO and took all the bytes.
  bool Finish() {
    is_finishing_ = true;
    if (thread_.joinable()) thread_.join();
    return is_written_;
  }

 private:
  void Write(const fs::path& path, const std::string& bytes) {
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO || is_finishing_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    ::close(fd);
    is_written_ = done == bytes.size();
  }

  std::atomic<bool> is_finishing_{false};
  std::atomic<bool> is_written_{false};
  std::thread thread_;
};

struct BadInputCase {
  const char* name;
  std::function<Expected()> prepare;  // writes the inputs, says what to expect
  std::vector<std::string> arguments = {"a.pos", "t.txt", "out.txt"};
  // A FIFO of this name is created and fed these bytes while the tool runs.
  std::string fifo = "";
  std::string fifo_bytes = "";
};

TEST_F(BadInput, TableOfBadInputs) {
  const std::size_t k64MiB = std::size_t{64} << 20;
  const BadInputCase cases[] = {
      {"empty files",
       [&] {
         Input("a.pos", "");
         Input("t.txt", "");
         return Expected{0, "", ""};
       }},
      {"empty timestamp file",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", "");
         return Expected{0, "", ""};
       }},
      {"only header lines",
       [&] {
         Input("a.pos", "% program : logger\n% obs start : 2021/03/14 08:15:30.0 GPST\n%\n");
         Input("t.txt", "% events\n# camera 1\n");
         return Expected{0,
                         "Epochsieve: warning: t.txt:1: cannot read time stamp '% events'\n"
                         "Epochsieve: warning: t.txt:2: cannot read time stamp '# camera 1'\n",
                         ""};
       }},
      {"random binary bytes, then good lines",
       [&] {
         const std::string pos = RandomBytes(1 << 20, 1) + "\n" + kPos;
         const std::string stamps = RandomBytes(1 << 12, 2) + "\n" + kStamps;
         Input("a.pos", pos);
         Input("t.txt", stamps);
         Expected expected = Succeeds(pos, stamps);
         EXPECT_EQ(expected.output, kRecords);
         EXPECT_NE(expected.err, "");
         return expected;
       }},
      {"a single line of 64 MiB",
       [&] {
         const std::string line = "2021/03/14 08:15:30.000 a b c " + std::string(k64MiB, 'x') +
                                  " 2021/03/14 08:15:31.000 d e f";
         Input("a.pos", line);
         Input("t.txt", kStamps);
         return Expected{0, "", "2021/03/14 08:15:30.000 a b c\n2021/03/14 08:15:31.000 d e f\n"};
       }},
      {"a timestamp line of 64 MiB between good ones",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", "2021/03/14 08:15:30.000" + std::string(k64MiB, ' ') + "\n" + kStamps);
         return Expected{0, "", kRecords};
       }},
      {"a line of 100,000 tokens",
       [&] {
         std::string line = "2021/03/14 08:15:30.000";
         for (int i = 1; i < 99997; ++i) {
           line += ' ';
           line += std::to_string(i);
         }
         line += " 2021/03/14 08:15:31.000";
         Input("a.pos", line + "\n");
         Input("t.txt", kStamps);
         return Expected{0, "", "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:31.000\n"};
       }},
      {"a million blank lines",
       [&] {
         const std::string blank(1000000, '\n');
         Input("a.pos", blank + kPos);
         Input("t.txt", blank + "x\n" + kStamps);
         return Expected{0, "Epochsieve: warning: t.txt:1000001: cannot read time stamp 'x'\n",
                         kRecords};
       }},
      {"NUL bytes",
       [&] {
         Input("a.pos",
               "2021/03/14 08:15:30.000 1 2\0 3\n\0\0\0\n2021/03/14\0 08:15:31.000 4 5 6\n"
               "2021/03/14 08:15:32.000 7 8 9\n"s);
         Input("t.txt",
               "2021/03/14 08:15:30.000\n\0\n2021/03/14 08:15:31.000\n"
               "2021/03/14 08:15:32.000\0 junk\n"s);
         return Expected{0, "Epochsieve: warning: t.txt:2: cannot read time stamp '\0'\n"s,
                         "2021/03/14 08:15:30.000 1 2\n2021/03/14 08:15:32.000 7 8 9\n"};
       }},
      {"CR-only line ends: a file is one line",
       [&] {
         Input("a.pos", "2021/03/14 08:15:30.000 1 2 3\r2021/03/14 08:15:31.000 4 5 6\r");
         Input("t.txt", "2021/03/14 08:15:30.000\r2021/03/14 08:15:31.000\r");
         return Expected{0, "", "2021/03/14 08:15:30.000 1 2 3\r2021/03/14\n"};
       }},
      {"partly bad: unreadable stamps and garbage between good lines",
       [&] {
         std::string pos = "2021/03/14 08:15:30.000 a\n";
         for (int i = 0; i < 12; ++i)
           pos += "2021/03/14 08:15:xx.000 bad\n" + RandomBytes(100, static_cast<std::uint64_t>(3 + i)) + "\n";
         pos += "2021/03/14 08:15:31.000 b\n";
         Input("a.pos", pos);
         Input("t.txt", kStamps);
         Expected expected = Succeeds(pos, kStamps);
         EXPECT_EQ(expected.output, "2021/03/14 08:15:30.000 a\n2021/03/14 08:15:31.000 b\n");
         EXPECT_NE(expected.err.find("a.pos: 2 more unreadable time stamps"), std::string::npos);
         return expected;
       }},
      {"a directory as the pos file",
       [&] {
         fs::create_directory(Path("d"));
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot open pos file 'd': Is a directory\n", kPrecious};
       },
       {"d", "t.txt", "out.txt"}},
      {"a directory as the timestamp file",
       [&] {
         fs::create_directory(Path("d"));
         Input("a.pos", kPos);
         return Expected{2, "Epochsieve: cannot open timestamp file 'd': Is a directory\n",
                         kPrecious};
       },
       {"a.pos", "d", "out.txt"}},
      {"a symbolic link loop as the pos file",
       [&] {
         fs::create_symlink("loop2", Path("loop1"));
         fs::create_symlink("loop1", Path("loop2"));
         Input("t.txt", kStamps);
         return Expected{
             2, "Epochsieve: cannot open pos file 'loop1': Too many levels of symbolic links\n",
             kPrecious};
       },
       {"loop1", "t.txt", "out.txt"}},
      {"a pos file whose reading fails",
       [&] {
         Input("t.txt", kStamps);
         return Expected{
             2, "Epochsieve: cannot read pos file '/proc/self/mem': Input/output error\n", ""};
       },
       {"/proc/self/mem", "t.txt", "out.txt"}},
      {"a timestamp file whose reading fails",
       [&] {
         Input("a.pos", kPos);
         return Expected{
             2, "Epochsieve: cannot read timestamp file '/proc/self/mem': Input/output error\n",
             kPrecious};
       },
       {"a.pos", "/proc/self/mem", "out.txt"}},
      {"a missing folder in the output path",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{2,
                         "Epochsieve: cannot open output file 'no/such/out.txt': No such file "
                         "or directory\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "no/such/out.txt"}},
      {"/dev/full as the output",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{
             2, "Epochsieve: cannot write output file '/dev/full': No space left on device\n",
             kPrecious};
       },
       {"a.pos", "t.txt", "/dev/full"}},
      {"/dev/full as the output with nothing to write",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", "2021/03/14 09:00:00.000\n");
         return Expected{0, "", kPrecious};
       },
       {"a.pos", "t.txt", "/dev/full"}},
      {"the pos file as the output through a hard link in another folder",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         fs::create_directory(Path("sub"));
         fs::create_hard_link(Path("a.pos"), Path("sub/hard.pos"));
         return Expected{2,
                         "Epochsieve: cannot open output file 'sub/hard.pos': it is the pos file\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "sub/hard.pos"}},
      {"the pos file as the output through a symbolic link to its folder",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         fs::create_directory_symlink(dir_, Path("via"));
         return Expected{2, "Epochsieve: cannot open output file 'via/a.pos': it is the pos file\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "via/a.pos"}},
      {"the pos file as the output through a symbolic link, the pos file given by the link",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         fs::create_symlink("a.pos", Path("soft.pos"));
         return Expected{2, "Epochsieve: cannot open output file 'a.pos': it is the pos file\n",
                         kPrecious};
       },
       {"soft.pos", "t.txt", "a.pos"}},
      {"/dev/null as both the pos file and the output: a character device may be both",
       [&] {
         Input("t.txt", kStamps);
         return Expected{0, "", kPrecious};
       },
       {"/dev/null", "t.txt", "/dev/null"}},
      {"a FIFO as the pos file, with a writer",
       [&] {
         Input("t.txt", kStamps);
         return Expected{0, "", kRecords};
       },
       {"fifo", "t.txt", "out.txt"},
       "fifo",
       kPos},
      {"a FIFO as the timestamp file, with a writer",
       [&] {
         Input("a.pos", kPos);
         return Expected{0, "", kRecords};
       },
       {"a.pos", "fifo", "out.txt"},
       "fifo",
       kStamps},
      {"a FIFO as the pos file, whose writer writes nothing",
       [&] {
         Input("t.txt", kStamps);
         return Expected{0, "", ""};
       },
       {"fifo", "t.txt", "out.txt"},
       "fifo",
       ""},
      // A FIFO is not a regular file, so it once slipped through the check for
      // the same file: the tool read its own records back and never ended.
      {"a FIFO as the output, the pos file given again",
       [&] {
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot open output file 'fifo': it is the pos file\n",
                         std::nullopt};
       },
       {"fifo", "t.txt", "fifo"},
       "fifo",
       kPos},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteFile(Path("out.txt"), kPrecious);
    const Expected expected = c.prepare();
    std::optional<FifoWriter> writer;
    if (!c.fifo.empty()) {
      ASSERT_EQ(::mkfifo(Path(c.fifo).c_str(), 0600), 0);
      writer.emplace(Path(c.fifo), c.fifo_bytes);
    }
    const Result result = Run(c.arguments);
    if (writer) {
      EXPECT_TRUE(writer->Finish()) << "the FIFO was not read";
    }
    EXPECT_EQ(result.status, expected.status);
    EXPECT_TRUE(result.err == expected.err)
        << "messages: " << Escaped(result.err) << "\nexpected: " << Escaped(expected.err);
    EXPECT_EQ(result.out, "");
    if (expected.output) {
      const std::string output = ReadFile(Path("out.txt"));
      EXPECT_TRUE(output == *expected.output)
          << "output: " << Escaped(output.substr(0, 200))
          << "\nexpected: " << Escaped(expected.output->substr(0, 200));
    }
    ExpectInputsUnchanged(c.name);
  }
}

}  // namespace
}  // namespace epochsieve
