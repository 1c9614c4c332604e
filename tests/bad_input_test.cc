// A table of bad inputs and outputs, each run through the real executable:
// the exit status, the messages and the output bytes must be as expected, no
// run may crash or hang, and no input file may change. The executable is
// started as cli_helpers.h describes, so that a Windows build runs the rows
// that a Windows system can give too, under Wine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_helpers.h"
#include "plain_scan.h"
#include "run/quote.h"
#include "stamps/moment.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string RandomBytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(rng() & 0xff);
  return bytes;
}

// The warnings the tool gives for a file's odd stamps: the first ten in full,
// then a count of the others.
std::string Warnings(const std::string& file, const std::vector<StampNote>& notes) {
  std::string text;
  bool is_any_hidden_not_laid_out = false;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const StampNote& note = notes[i];
    if (i >= 10) {
      is_any_hidden_not_laid_out |= note.problem == StampProblem::kNotLaidOut;
      continue;
    }
    text += "Epochsieve: warning: " + file + ":" + std::to_string(note.line) + ": ";
    if (note.problem == StampProblem::kUnreadable) {
      text += "cannot read time stamp '" + QuoteForMessage(note.text) + "'\n";
    } else {
      text += "stamp '" + QuoteForMessage(note.text) +
              "' is not laid out as 2021/03/14 08:15:30.123; read as " +
              FormatReading(note.text, *ReadStamp(note.text)) + "\n";
    }
  }
  if (notes.size() > 10) {
    text += "Epochsieve: warning: " + file + ": " + std::to_string(notes.size() - 10) +
            (is_any_hidden_not_laid_out ? " more time stamps that are unreadable or not laid out\n"
                                        : " more unreadable time stamps\n");
  }
  return text;
}

// What a run must give. Both texts are lines as the tool writes them: each LF
// stands for the platform's line end.
struct Expected {
  int status = 0;
  std::string err;
  /// The lines of out.txt afterwards; empty when they are not checked.
  std::optional<std::string> output;
};

struct BadInputCase {
  const char* name;
  std::function<Expected()> prepare;  // writes the inputs, says what to expect
  std::vector<std::string> arguments = {"a.pos", "t.txt", "out.txt"};
  // A FIFO of this name is created and fed these bytes while the tool runs.
  std::string fifo = "";
  std::string fifo_bytes = "";
  Invocation how = {};
  // Files that the run must not have created.
  std::vector<std::string> absent = {};
  // Done while the FIFO holds the run: once the tool has opened it, before
  // it is fed. The tool opens its inputs in order, so the pos file is open.
  std::function<void()> while_held = {};
};

// Feeds a FIFO from a thread of its own, like a program writing into a pipe.
// The writer waits for a reader without blocking, so it gives up when the run
// ends without ever opening the FIFO, and the test cannot hang on it.
class FifoWriter {
 public:
  FifoWriter(const fs::path& path, std::string bytes, std::function<void()> while_held = {})
      : thread_([this, path, bytes = std::move(bytes), while_held = std::move(while_held)] {
          Write(path, bytes, while_held);
        }) {}
  ~FifoWriter() { Finish(); }

  // True when a reader opened the FIFO and took all the bytes.
  bool Finish() {
    is_finishing_ = true;
    if (thread_.joinable()) thread_.join();
    return is_written_;
  }

 private:
  void Write(const fs::path& path, const std::string& bytes,
             const std::function<void()>& while_held) {
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO || is_finishing_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Opening succeeds only once a reader has the FIFO open.
    if (while_held) while_held();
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

// A log of a few megabytes, several blocks for the workers: 10 Hz from
// 08:15:30, CR LF and LF line ends.
std::string WorkersLog(int megabytes = 2) {
  std::string log = "% header\n";
  for (int i = 0; log.size() < (static_cast<std::size_t>(megabytes) << 20); ++i) {
    const int second = 8 * 3600 + 15 * 60 + 30 + i / 10;
    char line[96];
    std::snprintf(line, sizeof line, "2021/03/14 %02d:%02d:%02d.%d00 35.%d 139.1 45.1 1 10%s",
                  second / 3600, second / 60 % 60, second % 60, i % 10, i, i % 2 ? "\r\n" : "\n");
    log += line;
  }
  return log;
}

// The stamps of every `every`th line of a log, as a timestamp file.
std::string StampsOf(const std::string& log, int every = 37) {
  std::string stamps;
  int line = 0;
  for (std::size_t at = log.find('\n'); at != std::string::npos && at + 1 < log.size();
       at = log.find('\n', at + 1)) {
    if (line++ % every == 0) stamps += log.substr(at + 1, 23) + "\n";
  }
  return stamps;
}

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
    std::string err = Warnings("t.txt", plain.entry_notes);
    const auto unreadable = std::count_if(
        plain.entry_notes.begin(), plain.entry_notes.end(),
        [](const StampNote& note) { return note.problem == StampProblem::kUnreadable; });
    if (unreadable > 0 && static_cast<std::size_t>(unreadable) == plain.is_live.size()) {
      err += "Epochsieve: warning: t.txt: no line holds a readable time stamp\n";
    }
    err += Warnings("a.pos", plain.stamp_notes);
    if (plain.groups == 0) {
      err +=
          "Epochsieve: warning: a.pos: no line holds a date and time such as 2021/03/14 "
          "08:15:30.123\n";
    }
    return Expected{0, err, plain.output};
  }

  void ExpectInputsUnchanged(const std::string& name) {
    for (const auto& [file, bytes] : inputs_) {
      EXPECT_TRUE(ReadFile(Path(file)) == bytes) << name << ": input " << file << " changed";
    }
    inputs_.clear();
  }

  // Runs each row in the same folder, emptied first, so that a row may name it.
  void RunTable(std::span<const BadInputCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      // In the tool's own line ends, so that one comparison serves every row.
      WriteFile(Path("out.txt"), Text(kPrecious));
      const Expected expected = c.prepare();
      std::optional<FifoWriter> writer;
      if (!c.fifo.empty()) {
        ASSERT_EQ(::mkfifo(Path(c.fifo).c_str(), 0600), 0);
        writer.emplace(Path(c.fifo), c.fifo_bytes, c.while_held);
      }
      const Result result = Run(c.arguments, c.how);
      if (writer) {
        EXPECT_TRUE(writer->Finish()) << "the FIFO was not read";
      }
      EXPECT_EQ(result.status, expected.status);
      const std::string err = Text(expected.err);
      EXPECT_TRUE(result.err == err)
          << "messages: " << Escaped(result.err) << "\nexpected: " << Escaped(err);
      EXPECT_EQ(result.out, "");
      if (expected.output) {
        const std::string output = ReadFile(Path("out.txt"));
        const std::string lines = Text(*expected.output);
        EXPECT_TRUE(output == lines) << "output: " << Escaped(output.substr(0, 200))
                                     << "\nexpected: " << Escaped(lines.substr(0, 200));
      }
      for (const std::string& name : c.absent) {
        EXPECT_FALSE(fs::exists(Path(name))) << name << " was created";
      }
      ExpectInputsUnchanged(c.name);
    }
  }

  std::vector<std::pair<std::string, std::string>> inputs_;
};

TEST_F(BadInput, TableOfBadInputs) {
  const std::size_t k64MiB = std::size_t{64} << 20;
  const std::string absolute_pos = Path("a.pos").string();
  Invocation into_full;
  into_full.output = "/dev/full";
  const BadInputCase cases[] = {
      {"empty files: no group at all is worth a warning",
       [&] {
         Input("a.pos", "");
         Input("t.txt", "");
         return Expected{0,
                         "Epochsieve: warning: a.pos: no line holds a date and time such as "
                         "2021/03/14 08:15:30.123\n",
                         ""};
       }},
      {"empty timestamp file",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", "");
         return Expected{0, "", ""};
       }},
      {"only header lines: comment lines of the timestamp file are skipped silently",
       [&] {
         Input("a.pos", "% program : logger\n% obs start : 2021/03/14 08:15:30.0 GPST\n%\n");
         Input("t.txt", "% events\n  # camera 1\n");
         return Expected{0,
                         "Epochsieve: warning: a.pos: no line holds a date and time such as "
                         "2021/03/14 08:15:30.123\n",
                         ""};
       }},
      {"a single line of 64 MiB",
       [&] {
         const std::string line = "2021/03/14 08:15:30.000 a b c " + std::string(k64MiB, 'x') +
                                  " 2021/03/14 08:15:32.000 d e f";
         Input("a.pos", line);
         Input("t.txt", kStamps);
         return Expected{0, "Epochsieve: warning: a.pos: the last line has no line end\n",
                         "2021/03/14 08:15:30.000 a b c\n2021/03/14 08:15:32.000 d e f\n"};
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
         line += " 2021/03/14 08:15:32.000";
         Input("a.pos", line + "\n");
         Input("t.txt", kStamps);
         return Expected{0, "", "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:32.000\n"};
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
         return Expected{0, "Epochsieve: warning: t.txt:2: cannot read time stamp '\\x00'\n"s,
                         "2021/03/14 08:15:30.000 1 2\n2021/03/14 08:15:32.000 7 8 9\n"};
       }},
      {"CR-only line ends: a file is one line",
       [&] {
         Input("a.pos", "2021/03/14 08:15:30.000 1 2 3\r2021/03/14 08:15:31.000 4 5 6\r");
         Input("t.txt", "2021/03/14 08:15:30.000\r2021/03/14 08:15:31.000\r");
         return Expected{0, "Epochsieve: warning: a.pos: the last line has no line end\n",
                         "2021/03/14 08:15:30.000 1 2 3\r2021/03/14\n"};
       }},
      // A byte order mark is skipped, blank lines are counted, and warnings
      // leave the exit status alone.
      {"ten warnings for a file, then the count of the others",
       [&] {
         Input("a.pos", "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 xx:15:30.000 4 5 6\n");
         std::string stamps = "\xEF\xBB\xBFtime\n\n  \n2021/03/14 08:15:30.000\n";
         for (int i = 0; i < 12; ++i)
           stamps += "bad " + std::to_string(i) + "\n";
         Input("events.txt", stamps);
         std::string err = "Epochsieve: warning: events.txt:1: cannot read time stamp 'time'\n";
         for (int i = 0; i < 9; ++i) {
           err += "Epochsieve: warning: events.txt:" + std::to_string(5 + i) +
                  ": cannot read time stamp 'bad " + std::to_string(i) + "'\n";
         }
         err += "Epochsieve: warning: events.txt: 3 more unreadable time stamps\n";
         err += "Epochsieve: warning: a.pos:2: cannot read time stamp '2021/03/14 xx:15:30.000'\n";
         return Expected{0, err, "2021/03/14 08:15:30.000 1 2 3\n"};
       },
       {"a.pos", "events.txt", "out.txt"}},
      {"a pos file whose last line has no line end: its record, and a warning",
       [&] {
         Input("a.pos", kPos.substr(0, kPos.size() - 1));
         Input("t.txt", kStamps);
         return Expected{0, "Epochsieve: warning: a.pos: the last line has no line end\n",
                         kRecords};
       }},
      {"a pos file whose last line has no line end, read by four threads",
       [&] {
         // Over two blocks of a megabyte, the last line across their edge.
         std::string pos = kPos.substr(0, kPos.rfind("2021/03/14 08:15:32.000"));
         for (int i = 0; i < 40000; ++i)
           pos += "2021/03/14 07:00:00.000 0 0 0\n";
         pos += "2021/03/14 08:15:32.000 35.4 139.4 45.4 " + std::string(std::size_t{1} << 20, 'x');
         Input("a.pos", pos);
         Input("t.txt", kStamps);
         return Expected{0, "Epochsieve: warning: a.pos: the last line has no line end\n",
                         kRecords};
       },
       {"--threads", "4", "a.pos", "t.txt", "out.txt"}},
      {"a pos file whose last line ends, read by four threads: no warning",
       [&] {
         std::string pos = kPos.substr(0, kPos.rfind("2021/03/14 08:15:32.000"));
         for (int i = 0; i < 40000; ++i)
           pos += "2021/03/14 07:00:00.000 0 0 0\n";
         pos += "2021/03/14 08:15:32.000 35.4 139.4 45.4 " +
                std::string(std::size_t{1} << 20, 'x') + "\r\n";
         Input("a.pos", pos);
         Input("t.txt", kStamps);
         return Expected{0, "", kRecords};
       },
       {"--threads", "4", "a.pos", "t.txt", "out.txt"}},
      {"a timestamp file whose last line has no line end: no warning",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps.substr(0, kStamps.size() - 1));
         return Expected{0, "", kRecords};
       }},
      {"a field with a letter in it: read as strtol reads it, with a warning",
       [&] {
         Input("a.pos", "2021/03/14 08:1x:30.000 1 2 3\n2021/03/14 08:15:30.000 4 5 6\n");
         Input("t.txt", "2021/03/14 08:1x:30.000\n");
         return Expected{0,
                         "Epochsieve: warning: t.txt:1: stamp '2021/03/14 08:1x:30.000' is not "
                         "laid out as 2021/03/14 08:15:30.123; read as 2021/03/14 08:01:30.000\n"
                         "Epochsieve: warning: a.pos:1: stamp '2021/03/14 08:1x:30.000' is not "
                         "laid out as 2021/03/14 08:15:30.123; read as 2021/03/14 08:01:30.000\n",
                         "2021/03/14 08:1x:30.000 1 2 3\n"};
       }},
      {"fractions beyond the reach of a moment: the warning says what was read",
       [&] {
         Input("a.pos", kPos + "2021/03/14 08:15:309e30 7 8 9\n");
         Input("t.txt", "2021/03/14 08:15:309e30\n2021/03/14 08:15:30inf\n" + kStamps);
         const std::string layout = "' is not laid out as 2021/03/14 08:15:30.123; read as ";
         return Expected{0,
                         "Epochsieve: warning: t.txt:1: stamp '2021/03/14 08:15:309e30" + layout +
                             "2021/03/14 08:15:30, fraction 9e+30 s\n"
                             "Epochsieve: warning: t.txt:2: stamp '2021/03/14 08:15:30inf" +
                             layout +
                             "2021/03/14 08:15:30, fraction inf s\n"
                             "Epochsieve: warning: a.pos:6: stamp '2021/03/14 08:15:309e30" +
                             layout + "2021/03/14 08:15:30, fraction 9e+30 s\n",
                         kRecords + "2021/03/14 08:15:309e30 7 8 9\n"};
       }},
      {"values of 300 digits and more, or of more than 10000 decimals, are interpolated",
       [&] {
         const auto zeros = [](std::size_t count) { return std::string(count, '0'); };
         const std::string tiny = "0." + zeros(300);  // and one more digit
         Input("a.pos", "2021/03/14 08:15:30.000 1" + zeros(300) + ".0 0.5" + zeros(10000) + " " +
                            tiny + "4 -7" + zeros(400) + ".25 Q\n" + "2021/03/14 08:15:30.200 3" +
                            zeros(300) + ".0 1.5" + zeros(10000) + " " + tiny + "8 7" + zeros(400) +
                            ".25 R\n");
         Input("t.txt", "2021/03/14 08:15:30.100\n");
         return Expected{0, "",
                         "2021/03/14 08:15:30.100 2" + zeros(300) + ".0 1.0" + zeros(10000) + " " +
                             tiny + "6 0.00 Q\n"};
       },
       {"--interpolate", "--tolerance", "0.5", "--values", "1-5", "a.pos", "t.txt", "out.txt"}},
      {"a missing pos file",
       [&] {
         Input("t.txt", kStamps);
         return Expected{
             2, "Epochsieve: cannot open pos file 'missing.pos': No such file or directory\n",
             kPrecious};
       },
       {"missing.pos", "t.txt", "out.txt"}},
      {"a missing timestamp file",
       [&] {
         Input("a.pos", kPos);
         return Expected{
             2, "Epochsieve: cannot open timestamp file 'missing.txt': No such file or directory\n",
             kPrecious};
       },
       {"a.pos", "missing.txt", "out.txt"}},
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
      {"the working directory as the output",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot open output file '.': Is a directory\n", kPrecious};
       },
       {"a.pos", "t.txt", "."}},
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
         return Expected{0,
                         "Epochsieve: warning: 0 of 1 event matched: event 2021/03/14 "
                         "09:00:00.000, log 2021/03/14 08:15:30.000 to 08:15:32.000 (GPST)\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "/dev/full"}},
      {"/dev/full as standard output",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot write output file '-': No space left on device\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "-"},
       "",
       "",
       into_full},
      {"the pos file as the output, by the same name",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot open output file 'a.pos': it is the pos file\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "a.pos"}},
      {"the pos file as the output, by another name for the same path",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{2, "Epochsieve: cannot open output file './a.pos': it is the pos file\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "./a.pos"}},
      {"the pos file as the output, by its absolute path",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         return Expected{
             2, "Epochsieve: cannot open output file '" + absolute_pos + "': it is the pos file\n",
             kPrecious};
       },
       {"a.pos", "t.txt", absolute_pos}},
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
      {"the pos file as the output through a symbolic link",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", kStamps);
         fs::create_symlink(Path("a.pos"), Path("soft.pos"));
         return Expected{2, "Epochsieve: cannot open output file 'soft.pos': it is the pos file\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "soft.pos"}},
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
         return Expected{0,
                         "Epochsieve: warning: /dev/null: no line holds a date and time such as "
                         "2021/03/14 08:15:30.123\n",
                         kPrecious};
       },
       {"/dev/null", "t.txt", "/dev/null"}},
  };
  RunTable(cases);
}

// Rows that need what only a POSIX system has: FIFOs, /proc, the texts of
// errors that Windows has no counterpart of, or random input bytes, among
// which a Ctrl-Z would end a Windows text-mode input.
TEST_F(BadInput, TableOfPosixBadInputs) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "these rows are for a POSIX build";
  // A run whose standard streams the shell sets up, beyond the usual ones.
  const auto with = [](std::string redirections, std::string input = "",
                       std::string output = ".stdout") {
    Invocation how;
    how.redirections = std::move(redirections);
    how.input = std::move(input);
    how.output = std::move(output);
    return how;
  };
  const auto usual = [&] {
    Input("a.pos", kPos);
    Input("t.txt", kStamps);
  };
  const std::string unmatched_is_output =
      "Epochsieve: cannot open unmatched file 'X': it is the output file\n";
  const auto refused = [&](const std::string& name) {
    std::string err = unmatched_is_output;
    err.replace(err.find('X'), 1, name);
    return err;
  };
  const BadInputCase streams[] = {
      {"the unmatched file as standard output redirected to it",
       [&] {
         usual();
         return Expected{2, refused("m.txt"), kPrecious};
       },
       {"--unmatched", "m.txt", "a.pos", "t.txt", "-"},
       "",
       "",
       with("", "", "m.txt")},
      {"the unmatched file spelled ./ before an output not yet created",
       [&] {
         usual();
         return Expected{2, refused("./new.txt"), kPrecious};
       },
       {"--unmatched", "./new.txt", "a.pos", "t.txt", "new.txt"},
       "",
       "",
       {},
       {"new.txt"}},
      {"the unmatched file a dangling link to an output not yet created",
       [&] {
         usual();
         fs::create_symlink("new.txt", Path("link"));
         return Expected{2, refused("link"), kPrecious};
       },
       {"--unmatched", "link", "a.pos", "t.txt", "new.txt"},
       "",
       "",
       {},
       {"new.txt"}},
      {"the unmatched file /dev/stdout, standard output appending to a log",
       [&] {
         usual();
         Input("log", "a log that must stay as it is\n");
         return Expected{2, refused("/dev/stdout"), kPrecious};
       },
       {"--unmatched", "/dev/stdout", "a.pos", "t.txt", "-"},
       "",
       "",
       with(">>log")},
      {"standard input and output both the pos file, opened for reading and writing",
       [&] {
         usual();
         return Expected{2, "Epochsieve: cannot open output file '-': it is the pos file\n",
                         kPrecious};
       },
       {"-", "t.txt", "-"},
       "",
       "",
       with("1<>a.pos", "a.pos")},
      {"standard input and output both the pos file, output appending",
       [&] {
         usual();
         return Expected{2, "Epochsieve: cannot open output file '-': it is the pos file\n",
                         kPrecious};
       },
       {"-", "t.txt", "-"},
       "",
       "",
       with(">>a.pos", "a.pos")},
      {"an unmatched file in a missing folder: the output is left as it was",
       [&] {
         usual();
         return Expected{
             2, "Epochsieve: cannot open unmatched file 'nodir/m.txt': No such file or directory\n",
             kPrecious};
       },
       {"--unmatched", "nodir/m.txt", "a.pos", "t.txt", "out.txt"}},
      {"a folder as the unmatched file: a new output is not created",
       [&] {
         usual();
         fs::create_directory(Path("adir"));
         return Expected{2, "Epochsieve: cannot open unmatched file 'adir': Is a directory\n",
                         kPrecious};
       },
       {"--unmatched", "adir", "a.pos", "t.txt", "new.txt"},
       "",
       "",
       {},
       {"new.txt"}},
      {"a folder as standard input for the pos file",
       [&] {
         usual();
         fs::create_directory(Path("adir"));
         return Expected{2, "Epochsieve: cannot read pos file '-': Is a directory\n", kPrecious};
       },
       {"--summary", "-", "t.txt", "out.txt"},
       "",
       "",
       with("<adir")},
      {"standard input closed, the pos file '-'",
       [&] {
         usual();
         return Expected{2, "Epochsieve: cannot read pos file '-': Bad file descriptor\n",
                         kPrecious};
       },
       {"--summary", "-", "t.txt", "out.txt"},
       "",
       "",
       with("<&-")},
      {"standard output closed, the output '-': nothing lands in the unmatched file",
       [&] {
         usual();
         return Expected{2, "Epochsieve: cannot write output file '-': Bad file descriptor\n",
                         kPrecious};
       },
       {"--unmatched", "u.txt", "a.pos", "t.txt", "-"},
       "",
       "",
       with(">&-"),
       {"u.txt"}},
      {"standard error closed: warnings are lost, the output holds only records",
       [&] {
         Input("a.pos", "2021/03/14 08:15:xx.000 1 2 3\n" + kPos);
         Input("t.txt", kStamps);
         return Expected{0, "", kRecords};
       },
       {"-", "t.txt", "out.txt"},
       "",
       "",
       with("2>&-", "a.pos")},
      {"an output that cannot be created says why, not that it is missing",
       [&] {
         usual();
         return Expected{2, "Epochsieve: cannot open output file '/sys/x.txt': Permission denied\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "/sys/x.txt"}},
      {"every unreadable pos stamp named or counted",
       [&] {
         std::string pos;
         for (int i = 1; i <= 12; ++i)
           pos += "2021/03/14 08:15:xx.000 a 2021/03/14 08:15:yy.000 b\n";
         Input("a.pos", pos);
         Input("t.txt", kStamps);
         std::string err;
         for (int line = 1; line <= 5; ++line) {
           for (const char* seconds : {"xx", "yy"}) {
             err += "Epochsieve: warning: a.pos:" + std::to_string(line) +
                    ": cannot read time stamp '2021/03/14 08:15:" + seconds + ".000'\n";
           }
         }
         err += "Epochsieve: warning: a.pos: 14 more unreadable time stamps\n";
         return Expected{0, err, ""};
       }},
      {"a pos file on standard input whose last line has no line end",
       [&] {
         Input("a.pos", kPos.substr(0, kPos.size() - 1));
         Input("t.txt", kStamps);
         return Expected{0, "Epochsieve: warning: -: the last line has no line end\n", kRecords};
       },
       {"-", "t.txt", "out.txt"},
       "",
       "",
       with("", "a.pos")},
      {"an empty unmatched file name is a usage error",
       [&] {
         usual();
         return Expected{1,
                         "Epochsieve: option '--unmatched' needs a file name\n"
                         "Epochsieve [pos file] [timestamp file] [output file]\n",
                         kPrecious};
       },
       {"--unmatched=", "a.pos", "t.txt", "out.txt"}},
  };
  RunTable(streams);
  // Under a limit on the size of the files it writes, a write past it fails
  // as on a full disk (the system's signal for it would kill the run without
  // a word). A log of a thousand epochs and a stamp for each, whose records
  // are well beyond the limit, and a thousand stamps that match nothing.
  Invocation limited;
  limited.wrapper = {"bash", "-c", "ulimit -f 10 && exec \"$0\" \"$@\""};
  constexpr std::size_t kLimit = 10 * 1024;
  std::string many_epochs, many_stamps, many_records, unmatched_stamps;
  for (int i = 0; i < 1000; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 08:%02d:%02d.000", i / 60, i % 60);
    many_epochs += std::string(stamp) + " 35.1 139.1 45.1 1 10\n";
    many_stamps += std::string(stamp) + "\n";
    many_records += std::string(stamp) + " 35.1 139.1 45.1\n";
    std::snprintf(stamp, sizeof stamp, "2021/03/14 09:%02d:%02d.000", i / 60, i % 60);
    unmatched_stamps += std::string(stamp) + "\n";
  }
  ASSERT_GT(many_records.size(), 2 * kLimit);
  ASSERT_GT(unmatched_stamps.size(), 2 * kLimit);
  Invocation limited_standard_output = limited;
  limited_standard_output.output = "o.txt";
  const BadInputCase limits[] = {
      {"a limit on the size of the output file: as much as it allows is written",
       [&] {
         Input("a.pos", many_epochs);
         Input("t.txt", many_stamps);
         return Expected{2, "Epochsieve: cannot write output file 'out.txt': File too large\n",
                         many_records.substr(0, kLimit)};
       },
       {"a.pos", "t.txt", "out.txt"},
       "",
       "",
       limited},
      {"a limit on the size of standard output",
       [&] {
         Input("a.pos", many_epochs);
         Input("t.txt", many_stamps);
         return Expected{2, "Epochsieve: cannot write output file '-': File too large\n",
                         kPrecious};
       },
       {"a.pos", "t.txt", "-"},
       "",
       "",
       limited_standard_output},
      {"a limit on the size of the unmatched file",
       [&] {
         Input("a.pos", kPos);
         Input("t.txt", unmatched_stamps);
         return Expected{2, "Epochsieve: cannot write unmatched file 'u.txt': File too large\n",
                         ""};
       },
       {"--unmatched", "u.txt", "a.pos", "t.txt", "out.txt"},
       "",
       "",
       limited},
  };
  RunTable(limits);
  const BadInputCase cases[] = {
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
      {"partly bad: unreadable stamps and garbage between good lines",
       [&] {
         std::string pos = "2021/03/14 08:15:30.000 a\n";
         for (std::uint64_t i = 0; i < 12; ++i)
           pos += "2021/03/14 08:15:xx.000 bad\n" +
                  RandomBytes(100, static_cast<std::uint64_t>(3 + i)) + "\n";
         pos += "2021/03/14 08:15:32.000 b\n";
         Input("a.pos", pos);
         Input("t.txt", kStamps);
         Expected expected = Succeeds(pos, kStamps);
         EXPECT_EQ(expected.output, "2021/03/14 08:15:30.000 a\n2021/03/14 08:15:32.000 b\n");
         EXPECT_NE(expected.err.find("a.pos: 2 more unreadable time stamps"), std::string::npos);
         return expected;
       }},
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
         return Expected{0,
                         "Epochsieve: warning: fifo: no line holds a date and time such as "
                         "2021/03/14 08:15:30.123\n",
                         ""};
       },
       {"fifo", "t.txt", "out.txt"},
       "fifo",
       ""},
      // The check for the same file compares the outputs with the files the
      // run opened, whatever has become of their names since: here the pos
      // file's name is gone while a FIFO holds the run, and another link to
      // it is given as an output.
      {"the pos file removed while a FIFO holds the run, the output another link to it",
       [&] {
         WriteFile(Path("a.pos"), kPos);
         fs::remove(Path("out.txt"));
         fs::create_hard_link(Path("a.pos"), Path("out.txt"));
         return Expected{2, "Epochsieve: cannot open output file 'out.txt': it is the pos file\n",
                         kPos};
       },
       {"--threads", "1", "a.pos", "fifo", "out.txt"},
       "fifo",
       kStamps,
       {},
       {},
       [&] { fs::remove(Path("a.pos")); }},
      {"the pos file removed while a FIFO holds the run, the unmatched file another link to it",
       [&] {
         WriteFile(Path("a.pos"), kPos);
         fs::create_hard_link(Path("a.pos"), Path("u.txt"));
         inputs_.emplace_back("u.txt", kPos);
         return Expected{2, "Epochsieve: cannot open unmatched file 'u.txt': it is the pos file\n",
                         kPrecious};
       },
       {"--threads", "1", "--unmatched", "u.txt", "a.pos", "fifo", "out.txt"},
       "fifo",
       kStamps,
       {},
       {},
       [&] { fs::remove(Path("a.pos")); }},
      {"the pos file removed while a FIFO holds the run, standard output appending to a link",
       [&] {
         WriteFile(Path("a.pos"), kPos);
         fs::create_hard_link(Path("a.pos"), Path("log"));
         inputs_.emplace_back("log", kPos);
         return Expected{2, "Epochsieve: cannot open output file '-': it is the pos file\n",
                         kPrecious};
       },
       {"--threads", "1", "a.pos", "fifo", "-"},
       "fifo",
       kStamps,
       with(">>log"),
       {},
       [&] { fs::remove(Path("a.pos")); }},
      {"the pos file from standard input removed while a FIFO holds the run",
       [&] {
         WriteFile(Path("a.pos"), kPos);
         fs::remove(Path("out.txt"));
         fs::create_hard_link(Path("a.pos"), Path("out.txt"));
         return Expected{2, "Epochsieve: cannot open output file 'out.txt': it is the pos file\n",
                         kPos};
       },
       {"-", "fifo", "out.txt"},
       "fifo",
       kStamps,
       with("", "a.pos"),
       {},
       [&] { fs::remove(Path("a.pos")); }},
      // By name, the output is still the pos file, though the name now leads
      // to a file that the run did not open.
      {"the pos file renamed while a FIFO holds the run, a new file under its name the output",
       [&] {
         Input("a.pos", kPos);
         return Expected{2, "Epochsieve: cannot open output file 'a.pos': it is the pos file\n",
                         kPrecious};
       },
       {"--threads", "1", "a.pos", "fifo", "a.pos"},
       "fifo",
       kStamps,
       {},
       {},
       [&] {
         fs::rename(Path("a.pos"), Path("a.old"));
         WriteFile(Path("a.pos"), kPos);
       }},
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
  RunTable(cases);

  // A FIFO as the timestamp file holds the run once the pos file is open;
  // meanwhile the pos file's name comes to lead elsewhere. The file that was
  // opened is the one read, by every worker, and what its size was when the
  // reading began is what is read.
  const std::string log = WorkersLog();
  const std::string stamps = StampsOf(log, 61);
  // Shorter, but still of several blocks.
  const std::string other = log.substr(0, log.find('\n', log.size() * 2 / 3) + 1);
  const std::string cut = log.substr(0, log.find('\n', log.size() / 3) + 1);
  const auto held = [&](const char* name, const char* threads, std::function<void()> meanwhile,
                        std::function<Expected()> prepare) {
    return BadInputCase{name,
                        prepare,
                        {"--threads", threads, "a.pos", "fifo", "out.txt"},
                        "fifo",
                        stamps,
                        {},
                        {},
                        std::move(meanwhile)};
  };
  const auto replaced = [&] {
    fs::rename(Path("a.pos"), Path("a.old"));
    WriteFile(Path("a.pos"), other);
  };
  const auto expect_replaced = [&] {
    WriteFile(Path("a.pos"), log);
    inputs_.emplace_back("a.old", log);
    inputs_.emplace_back("a.pos", other);
    return Succeeds(log, stamps);
  };
  const auto truncated = [&] { fs::resize_file(Path("a.pos"), cut.size()); };
  const auto expect_truncated = [&] {
    WriteFile(Path("a.pos"), log);
    inputs_.emplace_back("a.pos", cut);
    Expected expected = Succeeds(cut, stamps);
    // A third of the log is left, and a third of the events match.
    expected.err +=
        "Epochsieve: warning: 236 of 699 events matched: events 2021/03/14 08:15:30.000 to "
        "09:26:27.800, log 2021/03/14 08:15:30.000 to 08:39:24.600; epochs 0.1 s apart, window "
        "0.1 s\n";
    return expected;
  };
  const BadInputCase moved[] = {
      held("the pos file renamed and replaced while the run waits, with workers", "4", replaced,
           expect_replaced),
      held("the pos file renamed and replaced while the run waits, in one pass", "1", replaced,
           expect_replaced),
      held("the pos file cut short before its reading began, with workers", "4", truncated,
           expect_truncated),
      held("the pos file cut short before its reading began, in one pass", "1", truncated,
           expect_truncated),
  };
  RunTable(moved);
}

// A pos file cut short while the workers read it: the blocks read after the
// cut find its end before the size the file had when its reading began. The
// output is a FIFO that this test reads only once the run is stuck writing
// it, with the workers at most a few blocks ahead, and cuts the file then.
TEST_F(BadInput, APosFileCutShortWhileTheWorkersReadItIsAReadError) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "needs a FIFO";
  // A record for every other line, so that the records fill the FIFO while
  // the first block is read.
  const std::string log = WorkersLog(12);
  const std::string stamps = StampsOf(log, 2);
  Input("t.txt", stamps);
  Input("a.pos", log);
  const Result one_pass = Run({"--threads", "1", "a.pos", "t.txt", "whole.txt"});
  ASSERT_EQ(one_pass.status, 0);
  const std::string whole = ReadFile(Path("whole.txt"));
  ASSERT_GT(whole.size(), std::size_t{1} << 20);
  inputs_.clear();
  Input("t.txt", stamps);
  // As it will be once cut.
  inputs_.emplace_back("a.pos", log.substr(0, log.size() / 2));
  ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
  std::string output;
  std::atomic<bool> is_cut{false};
  std::thread reader([&] {
    const int fd = ::open(Path("out.fifo").c_str(), O_RDONLY);
    if (fd < 0) return;
    // Full, or nearly: a record that does not fit waits for room.
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    int waiting = 0;
    for (int i = 0; i < 60000; ++i) {
      if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= capacity - 4096) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::resize_file(Path("a.pos"), log.size() / 2);
    is_cut = true;
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
  });
  const Result result = Run({"--threads", "2", "a.pos", "t.txt", "out.fifo"});
  reader.join();
  EXPECT_TRUE(is_cut);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Epochsieve: cannot read pos file 'a.pos': it shrank while being read\n");
  // What was written is what one pass writes up to some line: no line is
  // missing before a later one.
  EXPECT_GT(output.size(), std::size_t{64} << 10);
  EXPECT_LT(output.size(), whole.size() / 2);
  EXPECT_TRUE(whole.starts_with(output)) << output.size();
  ExpectInputsUnchanged("cut while read");
}

}  // namespace
}  // namespace epochsieve
