// A table of bad inputs and outputs, each run through the real executable:
// the exit status, the messages and the output bytes must be as expected, no
// run may crash or hang, and no input file may change. The executable is
// started as cli_helpers.h describes, so that a Windows build runs the rows
// that a Windows system can give too, under Wine. These are the rows that
// need code: large, generated or random inputs, folders and links made for
// the run, FIFOs and files changed while a run waits, limits, devices that
// some systems lack, absolute paths. The rows that are only files, arguments
// and streams are in tests/cli/bad_inputs.txt, read by cli_rows_test.cc. Bad
// options and option values are rows of the parser's table in run_test.cc.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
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

// The warning that many rows give.
const std::string kNoLineEnd = "Epochsieve: warning: a.pos: the last line has no line end\n";

// The warning of a line of a.pos that holds a NUL.
std::string NulLine(std::uint64_t line) {
  return "Epochsieve: warning: a.pos:" + std::to_string(line) +
         ": the line holds a NUL byte: nothing from it on is read\n";
}

// The warning of a file with a CR that no LF follows, "t.txt" or "a.pos".
std::string LoneCr(const std::string& stem, const std::string& extension) {
  return "Epochsieve: warning: " + stem + extension +
         ": a CR not followed by LF ends no line: lines parted by CR alone are read as one; tr "
         "'\\r' '\\n' <" +
         stem + extension + " >" + stem + "-lf" + extension + " converts it\n";
}

// What a run must give. Both texts are lines as the tool writes them: each LF
// stands for the platform's line end.
struct Expected {
  int status = 0;
  std::string err;
  /// The lines of out.txt afterwards; empty when they are not checked.
  std::optional<std::string> output;
};

// Files of the temporary folder, by name, and their bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

// The usual names of the two inputs.
Files Inputs(std::string pos, std::string stamps) {
  return {{"a.pos", std::move(pos)}, {"t.txt", std::move(stamps)}};
}

// One row: the files it writes, the run, and what the run must give. Made by
// Gives or Refused, and changed by the methods below for what the row does
// beyond the usual.
struct Row {
  std::string name;
  Files files;  // written before the run
  std::vector<std::string> arguments = {"a.pos", "t.txt", "out.txt"};
  Expected expected;
  // Done once the files are written: folders, links.
  std::function<void()> setup = {};
  // The files that the run must leave as they are, when not `files`.
  std::optional<Files> kept = {};
  Invocation how = {};
  // Files that the run must not have created.
  std::vector<std::string> absent = {};
  // A FIFO of this name is created and fed these bytes while the tool runs.
  std::string fifo = "";
  std::string fifo_bytes = "";
  // Done while the FIFO holds the run: once the tool has opened it, before
  // it is fed. The tool opens its inputs in order, so the pos file is open.
  std::function<void()> while_held = {};
  // Readies what the row needs of the system, or says why it cannot be had
  // here, and the row is skipped.
  std::function<std::string(Invocation& how)> precondition = {};

  Row Args(std::vector<std::string> value) && {
    arguments = std::move(value);
    return std::move(*this);
  }
  Row In(Files value) && {
    files = std::move(value);
    return std::move(*this);
  }
  Row Also(std::string file, std::string bytes) && {
    files.emplace_back(std::move(file), std::move(bytes));
    return std::move(*this);
  }
  Row With(std::function<void()> value) && {
    setup = std::move(value);
    return std::move(*this);
  }
  Row Kept(Files value) && {
    kept = std::move(value);
    return std::move(*this);
  }
  Row Output(std::optional<std::string> value) && {
    expected.output = std::move(value);
    return std::move(*this);
  }
  Row Warns(std::string value) && {
    expected.err = std::move(value);
    return std::move(*this);
  }
  Row Through(Invocation value) && {
    how = std::move(value);
    return std::move(*this);
  }
  Row Absent(std::vector<std::string> value) && {
    absent = std::move(value);
    return std::move(*this);
  }
  Row Fifo(std::string name_of_fifo, std::string bytes) && {
    fifo = std::move(name_of_fifo);
    fifo_bytes = std::move(bytes);
    return std::move(*this);
  }
  Row WhileHeld(std::function<void()> value) && {
    while_held = std::move(value);
    return std::move(*this);
  }
  Row Needs(std::function<std::string(Invocation& how)> value) && {
    precondition = std::move(value);
    return std::move(*this);
  }
};

// A run that succeeds with these warnings and these records.
Row Gives(std::string name, Files files, std::string err, std::optional<std::string> output) {
  Row row;
  row.name = std::move(name);
  row.files = std::move(files);
  row.expected = Expected{0, std::move(err), std::move(output)};
  return row;
}

// A run on the usual inputs that fails with status 2 and this message, and
// leaves the output as it was.
Row Refused(std::string name, std::vector<std::string> arguments, const std::string& message) {
  Row row;
  row.name = std::move(name);
  row.files = Inputs(kPos, kStamps);
  row.arguments = std::move(arguments);
  row.expected = Expected{2, "Epochsieve: " + message + "\n", kPrecious};
  return row;
}

// A run whose standard streams the shell sets up, beyond the usual ones.
Invocation Redirected(std::string redirections, std::string input = "",
                      std::string output = ".stdout") {
  Invocation how;
  how.redirections = std::move(redirections);
  how.input = std::move(input);
  how.output = std::move(output);
  return how;
}

// A precondition: a file of the system that some systems lack.
std::function<std::string(Invocation&)> Exists(std::string path) {
  return [path](Invocation&) { return fs::exists(path) ? "" : "this system has no " + path; };
}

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

  void ExpectInputsUnchanged(const std::string& name) {
    for (const auto& [file, bytes] : inputs_) {
      EXPECT_TRUE(ReadFile(Path(file)) == bytes) << name << ": input " << file << " changed";
    }
    inputs_.clear();
  }

  // Setups of a row.
  std::function<void()> Folder(std::string name) {
    return [this, name] { fs::create_directory(Path(name)); };
  }
  std::function<void()> Symlink(std::string target, std::string name) {
    return [this, target, name] { fs::create_symlink(target, Path(name)); };
  }
  std::function<void()> HardLink(std::string file, std::string name) {
    return [this, file, name] { fs::create_hard_link(Path(file), Path(name)); };
  }
  // The output, out.txt, made another link to the pos file.
  std::function<void()> OutputLinkedToPosFile() {
    return [this] {
      fs::remove(Path("out.txt"));
      fs::create_hard_link(Path("a.pos"), Path("out.txt"));
    };
  }
  std::function<void()> Remove(std::string name) {
    return [this, name] { fs::remove(Path(name)); };
  }

  // A precondition: the folder "ro", in which the run may not create a file.
  // Permissions do not bind root, so a test run as root runs the tool as
  // nobody (through setpriv), from a copy in the test's folder, which it
  // opens to nobody: the executable's own folder may be closed to nobody
  // (a checkout in root's home, say), and nobody reaches the copy and the
  // inputs by relative paths from the test's folder, whatever is above it.
  std::function<std::string(Invocation&)> UnwritableFolder() {
    return [this](Invocation& how) -> std::string {
      fs::create_directory(Path("ro"));
      fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      std::string user = "the run";
      if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
          return "a test run as root runs the tool as nobody, through setpriv, which is missing";
        }
        user = "nobody";
        how.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::create_directory(Path("tool"));
        how.executable = "tool/" + fs::path(Executable()).filename().string();
        fs::copy_file(Executable(), Path(how.executable));
        const fs::perms read_and_run = fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(Path(how.executable), read_and_run, fs::perm_options::add);
        fs::permissions(Path("tool"), read_and_run, fs::perm_options::add);
        fs::permissions(dir_, read_and_run, fs::perm_options::add);
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
          if (entry.is_regular_file()) {
            fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
          }
        }
      }
      const std::string tool = how.executable.empty() ? Executable() : how.executable;
      // True when the check, a shell's, holds for the user that runs the tool,
      // in the test's folder, with the tool's path as $0.
      const auto holds = [&](const std::string& check) {
        std::string probe = "cd " + Quote(dir_.string()) + " &&";
        // Appended piece by piece: g++ 12 at -O3 warns of an overlapping copy
        // in the chained form, which cannot happen.
        for (const std::string& part : how.wrapper) {
          probe += ' ';
          probe += Quote(part);
        }
        probe += " sh -c ";
        probe += Quote(check);
        probe += ' ';
        probe += Quote(tool);
        probe += " 2>/dev/null";
        return std::system(probe.c_str()) == 0;
      };
      if (!holds("test -r a.pos && test -r t.txt")) {
        return user + " cannot read the inputs in " + dir_.string();
      }
      if (!holds("test -x \"$0\"")) return user + " cannot run " + tool;
      if (!holds("! (: >ro/probe) 2>/dev/null")) {
        return user + " can create a file in a folder without write permission";
      }
      return "";
    };
  }

  // Runs each row in the same folder, emptied first, so that a row may name it.
  void RunTable(std::span<const Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const std::vector<fs::directory_entry> left(fs::directory_iterator(dir_), {});
      for (const fs::directory_entry& entry : left)
        fs::remove_all(entry.path());
      // In the tool's own line ends, so that one comparison serves every row.
      WriteFile(Path("out.txt"), Text(kPrecious));
      for (const auto& [name, bytes] : row.files)
        WriteFile(Path(name), bytes);
      if (row.setup) row.setup();
      Invocation how = row.how;
      if (row.precondition) {
        const std::string missing = row.precondition(how);
        if (!missing.empty()) {
          std::cout << "[  SKIPPED ] the row '" << row.name << "': " << missing << "\n";
          continue;
        }
      }
      std::optional<FifoWriter> writer;
      if (!row.fifo.empty()) {
        ASSERT_EQ(::mkfifo(Path(row.fifo).c_str(), 0600), 0);
        writer.emplace(Path(row.fifo), row.fifo_bytes, row.while_held);
      }
      const Result result = Run(row.arguments, how);
      if (writer) {
        EXPECT_TRUE(writer->Finish()) << "the FIFO was not read";
      }
      const Expected& expected = row.expected;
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
      for (const std::string& name : row.absent) {
        EXPECT_FALSE(fs::exists(Path(name))) << name << " was created";
      }
      for (const auto& [file, bytes] : row.kept ? *row.kept : row.files) {
        EXPECT_TRUE(ReadFile(Path(file)) == bytes) << "input " << file << " changed";
      }
    }
  }

  std::vector<std::pair<std::string, std::string>> inputs_;
};

TEST_F(BadInput, TableOfBadInputs) {
  const std::size_t k64MiB = std::size_t{64} << 20;
  const std::string absolute_pos = Path("a.pos").string();
  Invocation into_full;
  into_full.output = "/dev/full";
  // Inputs of some size, or of many lines, and the bytes around them.
  const std::string long_line = "2021/03/14 08:15:30.000 a b c " + std::string(k64MiB, 'x') +
                                " 2021/03/14 08:15:32.000 d e f";
  std::string many_tokens = "2021/03/14 08:15:30.000";
  for (int i = 1; i < 99997; ++i) {
    many_tokens += ' ';
    many_tokens += std::to_string(i);
  }
  many_tokens += " 2021/03/14 08:15:32.000\n";
  const std::string blank(1000000, '\n');
  // Over two blocks of a megabyte, the last line across their edge.
  std::string two_blocks = kPos.substr(0, kPos.rfind("2021/03/14 08:15:32.000"));
  for (int i = 0; i < 40000; ++i)
    two_blocks += "2021/03/14 07:00:00.000 0 0 0\n";
  two_blocks += "2021/03/14 08:15:32.000 35.4 139.4 45.4 " + std::string(std::size_t{1} << 20, 'x');
  const auto zeros = [](std::size_t count) { return std::string(count, '0'); };
  const std::string tiny = "0." + zeros(300);  // and one more digit
  const std::string long_values = "2021/03/14 08:15:30.000 1" + zeros(300) + ".0 0.5" +
                                  zeros(10000) + " " + tiny + "4 -7" + zeros(400) + ".25 Q\n" +
                                  "2021/03/14 08:15:30.200 3" + zeros(300) + ".0 1.5" +
                                  zeros(10000) + " " + tiny + "8 7" + zeros(400) + ".25 R\n";
  const std::string interpolated = "2021/03/14 08:15:30.100 2" + zeros(300) + ".0 1.0" +
                                   zeros(10000) + " " + tiny + "6 0.00 Q\n";
  const std::string its_pos_file = "': it is the pos file";
  const Row rows[] = {
      Gives("a single line of 64 MiB", Inputs(long_line, kStamps), kNoLineEnd,
            "2021/03/14 08:15:30.000 a b c\n2021/03/14 08:15:32.000 d e f\n"),
      Gives("a timestamp line of 64 MiB between good ones",
            Inputs(kPos, "2021/03/14 08:15:30.000" + std::string(k64MiB, ' ') + "\n" + kStamps), "",
            kRecords),
      Gives("a line of 100,000 tokens", Inputs(many_tokens, kStamps), "",
            "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:32.000\n"),
      Gives("a million blank lines", Inputs(blank + kPos, blank + "x\n" + kStamps),
            "Epochsieve: warning: t.txt:1000001: cannot read time stamp 'x'\n", kRecords),
      Gives("a pos file whose last line has no line end, read by four threads",
            Inputs(two_blocks, kStamps), kNoLineEnd, kRecords)
          .Args({"--threads", "4", "a.pos", "t.txt", "out.txt"}),
      Gives("a pos file whose last line ends, read by four threads: no warning",
            Inputs(two_blocks + "\r\n", kStamps), "", kRecords)
          .Args({"--threads", "4", "a.pos", "t.txt", "out.txt"}),
      Gives("values of 300 digits and more, or of more than 10000 decimals, are interpolated",
            Inputs(long_values, "2021/03/14 08:15:30.100\n"), "", interpolated)
          .Args({"--interpolate", "--tolerance", "0.5", "--values", "1-5", "a.pos", "t.txt",
                 "out.txt"}),
      Refused("a directory without logs as the pos file", {"d", "t.txt", "out.txt"},
              "cannot open pos file 'd': it is a folder that holds no pos file (*.pos)")
          .With(Folder("d")),
      Refused("a directory as the timestamp file", {"a.pos", "d", "out.txt"},
              "cannot open timestamp file 'd': Is a directory")
          .With(Folder("d")),
      Refused("/dev/full as the output", {"a.pos", "t.txt", "/dev/full"},
              "cannot write output file '/dev/full': No space left on device")
          .Needs(Exists("/dev/full")),
      Gives("/dev/full as the output with nothing to write",
            Inputs(kPos, "2021/03/14 09:00:00.000\n"),
            "Epochsieve: warning: 0 of 1 event matched: event 2021/03/14 09:00:00.000, log "
            "2021/03/14 08:15:30.000 to 08:15:32.000 (GPST)\n",
            kPrecious)
          .Args({"a.pos", "t.txt", "/dev/full"})
          .Needs(Exists("/dev/full")),
      Refused("/dev/full as standard output", {"a.pos", "t.txt", "-"},
              "cannot write output file '-': No space left on device")
          .Through(into_full)
          .Needs(Exists("/dev/full")),
      Refused("the pos file as the output, by its absolute path", {"a.pos", "t.txt", absolute_pos},
              "cannot open output file '" + absolute_pos + its_pos_file),
      Refused("the pos file as the output through a hard link in another folder",
              {"a.pos", "t.txt", "sub/hard.pos"},
              "cannot open output file 'sub/hard.pos" + its_pos_file)
          .With([&] {
            fs::create_directory(Path("sub"));
            fs::create_hard_link(Path("a.pos"), Path("sub/hard.pos"));
          }),
      Refused("the pos file as the output through a symbolic link", {"a.pos", "t.txt", "soft.pos"},
              "cannot open output file 'soft.pos" + its_pos_file)
          .With(Symlink(Path("a.pos"), "soft.pos")),
      Refused("the pos file as the output through a symbolic link to its folder",
              {"a.pos", "t.txt", "via/a.pos"}, "cannot open output file 'via/a.pos" + its_pos_file)
          .With([&] { fs::create_directory_symlink(dir_, Path("via")); }),
      Refused("the pos file as the output through a symbolic link, the pos file given by the link",
              {"soft.pos", "t.txt", "a.pos"}, "cannot open output file 'a.pos" + its_pos_file)
          .With(Symlink("a.pos", "soft.pos")),
      Refused("more photos than events, paired in order",
              {"--photos", "p", "--unmatched", "missed.txt", "a.pos", "e.csv", "out.txt"},
              "cannot pair the photos of 'p' with timestamp file 'e.csv': 2 photos but 1 event, "
              "which are paired in order")
          .Also("e.csv", "time,photo\n2021/03/14 08:15:32.000,x\n")
          .With([&] {
            fs::create_directory(Path("p"));
            WriteFile(Path("p/a.jpg"), "");
            WriteFile(Path("p/b.jpg"), "");
          })
          .Absent({"missed.txt"}),
      Refused("the photo list as the unmatched file through a symbolic link",
              {"--photos", "list", "--unmatched", "soft", "a.pos", "e.csv", "out.txt"},
              "cannot open unmatched file 'soft': it is the photo list")
          .Also("e.csv", "time,photo\n2021/03/14 08:15:32.000,x\n")
          .Also("list", "a.jpg\n")
          .With(Symlink("list", "soft")),
      Refused("one of the photos as the output, by another spelling",
              {"--photos", "p", "a.pos", "e.csv", "./p/a.jpg"},
              "cannot open output file './p/a.jpg': it is the photo 'p/a.jpg'")
          .Also("e.csv", "time,photo\n2021/03/14 08:15:32.000,x\n")
          .With([&] {
            fs::create_directory(Path("p"));
            WriteFile(Path("p/a.jpg"), "a photo");
          })
          .Kept({{"p/a.jpg", "a photo"}}),
      Refused("one of the photos listed as the unmatched file through a symbolic link",
              {"--photos", "list", "--unmatched", "soft", "a.pos", "e.csv", "out.txt"},
              "cannot open unmatched file 'soft': it is the photo 'a.jpg'")
          .Also("e.csv", "time,photo\n2021/03/14 08:15:32.000,x\n")
          .Also("list", "a.jpg\n")
          .Also("a.jpg", "a photo")
          .With(Symlink("a.jpg", "soft")),
      Gives("/dev/null as both the pos file and the output: a character device may be both",
            {{"t.txt", kStamps}},
            "Epochsieve: warning: /dev/null: no line holds a date and time such as 2021/03/14 "
            "08:15:30.123\n",
            kPrecious)
          .Args({"/dev/null", "t.txt", "/dev/null"})
          .Needs(Exists("/dev/null")),
  };
  RunTable(rows);
}

// Rows that need what only a POSIX system has: FIFOs, /proc, the texts of
// errors that Windows has no counterpart of, or random input bytes, among
// which a Ctrl-Z would end a Windows text-mode input.
TEST_F(BadInput, TableOfPosixBadInputs) {
  if (IsWindowsTextMode()) GTEST_SKIP() << "these rows are for a POSIX build";
  const std::string is_output = "': it is the output file";
  const std::string its_pos_file = "': it is the pos file";
  const Row streams[] = {
      Refused("the unmatched file a dangling link to an output not yet created",
              {"--unmatched", "link", "a.pos", "t.txt", "new.txt"},
              "cannot open unmatched file 'link" + is_output)
          .With(Symlink("new.txt", "link"))
          .Absent({"new.txt"}),
      Refused("a folder as the unmatched file: a new output is not created",
              {"--unmatched", "adir", "a.pos", "t.txt", "new.txt"},
              "cannot open unmatched file 'adir': Is a directory")
          .With(Folder("adir"))
          .Absent({"new.txt"}),
      Refused("a folder as standard input for the pos file", {"--summary", "-", "t.txt", "out.txt"},
              "cannot read pos file '-': Is a directory")
          .With(Folder("adir"))
          .Through(Redirected("<adir")),
      Refused("an output that cannot be created says why, not that it is missing",
              {"a.pos", "t.txt", "ro/x.txt"},
              "cannot open output file 'ro/x.txt': Permission denied")
          .Needs(UnwritableFolder()),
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
  const Row limits[] = {
      Refused("a limit on the size of the output file: as much as it allows is written",
              {"a.pos", "t.txt", "out.txt"}, "cannot write output file 'out.txt': File too large")
          .In(Inputs(many_epochs, many_stamps))
          .Output(many_records.substr(0, kLimit))
          .Through(limited),
      Refused("a limit on the size of standard output", {"a.pos", "t.txt", "-"},
              "cannot write output file '-': File too large")
          .In(Inputs(many_epochs, many_stamps))
          .Through(limited_standard_output),
      Refused("a limit on the size of the unmatched file",
              {"--unmatched", "u.txt", "a.pos", "t.txt", "out.txt"},
              "cannot write unmatched file 'u.txt': File too large")
          .In(Inputs(kPos, unmatched_stamps))
          .Output("")
          .Through(limited),
  };
  RunTable(limits);

  // Random bytes before good lines. Each line of them in the timestamp file
  // is an unreadable stamp, quoted in its warning as every message quotes a
  // text (the table of quote_test.cc); which lines are named, and how many
  // more there are, is spelled out.
  const std::string garbage_pos = RandomBytes(1 << 20, 1) + "\n" + kPos;
  const std::string garbage_stamps = RandomBytes(1 << 12, 2) + "\n" + kStamps;
  const PipelineOutcome garbage = PlainScan(PipelineInput{garbage_stamps, garbage_pos});
  ASSERT_EQ(garbage.entry_notes.size(), 23u);
  // The pos file's random lines hold NULs, each line's warning the first ten
  // times.
  ASSERT_GT(garbage.stamp_notes.size(), 10u);
  for (const StampNote& note : garbage.stamp_notes)
    ASSERT_EQ(note.problem, StampProblem::kNulByte);
  std::string garbage_warnings;
  for (std::uint64_t line = 1; line <= 10; ++line) {
    const StampNote& note = garbage.entry_notes[line - 1];
    ASSERT_EQ(note.line, line);
    ASSERT_EQ(note.problem, StampProblem::kUnreadable);
    garbage_warnings += "Epochsieve: warning: t.txt:" + std::to_string(line) +
                        ": cannot read time stamp '" + QuoteForMessage(note.text) + "'\n";
  }
  garbage_warnings += "Epochsieve: warning: t.txt: 13 more unreadable time stamps\n";
  // Random bytes hold CRs that no LF follows.
  garbage_warnings += LoneCr("t", ".txt");
  for (std::size_t note = 0; note < 10; ++note)
    garbage_warnings += NulLine(garbage.stamp_notes[note].line);
  garbage_warnings +=
      "Epochsieve: warning: a.pos: " + std::to_string(garbage.stamp_notes.size() - 10) +
      " more lines that hold a NUL byte\n" + LoneCr("a", ".pos");
  std::string partly_bad = "2021/03/14 08:15:30.000 a\n";
  for (std::uint64_t i = 0; i < 12; ++i)
    partly_bad += "2021/03/14 08:15:xx.000 bad\n" + RandomBytes(100, 3 + i) + "\n";
  partly_bad += "2021/03/14 08:15:32.000 b\n";
  // The random lines hold NULs here and there: the first ten warnings, the
  // unreadable stamps' and the NULs', in line order, then the count.
  const PipelineOutcome partly = PlainScan(PipelineInput{kStamps, partly_bad});
  std::string partly_warnings;
  std::size_t nuls = 0;
  for (const StampNote& note : partly.stamp_notes) {
    ASSERT_TRUE(note.problem == StampProblem::kNulByte ||
                note.problem == StampProblem::kUnreadable);
    nuls += note.problem == StampProblem::kNulByte;
  }
  ASSERT_EQ(partly.stamp_notes.size() - nuls, 12u);
  ASSERT_GT(nuls, 0u);
  for (std::size_t n = 0; n < 10; ++n) {
    const StampNote& note = partly.stamp_notes[n];
    partly_warnings += note.problem == StampProblem::kNulByte
                           ? NulLine(note.line)
                           : "Epochsieve: warning: a.pos:" + std::to_string(note.line) +
                                 ": cannot read time stamp '2021/03/14 08:15:xx.000'\n";
  }
  partly_warnings +=
      "Epochsieve: warning: a.pos: " + std::to_string(partly.stamp_notes.size() - 10) +
      " more warnings of time stamps and NUL bytes\n" + LoneCr("a", ".pos");
  const Row cases[] = {
      Gives("random binary bytes, then good lines", Inputs(garbage_pos, garbage_stamps),
            garbage_warnings, kRecords),
      Gives("partly bad: unreadable stamps and garbage between good lines",
            Inputs(partly_bad, kStamps), partly_warnings,
            "2021/03/14 08:15:30.000 a\n2021/03/14 08:15:32.000 b\n"),
      Refused("a symbolic link loop as the pos file", {"loop1", "t.txt", "out.txt"},
              "cannot open pos file 'loop1': Too many levels of symbolic links")
          .With([&] {
            fs::create_symlink("loop2", Path("loop1"));
            fs::create_symlink("loop1", Path("loop2"));
          }),
      Refused("a pos file whose reading fails", {"/proc/self/mem", "t.txt", "out.txt"},
              "cannot read pos file '/proc/self/mem': Input/output error")
          .Needs(Exists("/proc/self/mem")),
      Refused("a timestamp file whose reading fails", {"a.pos", "/proc/self/mem", "out.txt"},
              "cannot read timestamp file '/proc/self/mem': Input/output error")
          .Needs(Exists("/proc/self/mem")),
      Gives("a FIFO as the pos file, with a writer", {{"t.txt", kStamps}}, "", kRecords)
          .Args({"fifo", "t.txt", "out.txt"})
          .Fifo("fifo", kPos),
      Gives("a FIFO as the timestamp file, with a writer", {{"a.pos", kPos}}, "", kRecords)
          .Args({"a.pos", "fifo", "out.txt"})
          .Fifo("fifo", kStamps),
      Gives("a drone's timestamp file as a FIFO, its format seen as it arrives", {{"a.pos", kPos}},
            "", "2021/03/14 08:15:32.000 35.4 139.4 45.4 5\n")
          .Args({"--label", "a.pos", "fifo", "out.txt"})
          .Fifo("fifo", "# flight\n5\t29732.000000\t[2149]\t0,N\t0,E\t0,V\n"),
      Gives("a FIFO as the pos file, whose writer writes nothing", {{"t.txt", kStamps}},
            "Epochsieve: warning: fifo: no line holds a date and time such as 2021/03/14 "
            "08:15:30.123\n",
            "")
          .Args({"fifo", "t.txt", "out.txt"})
          .Fifo("fifo", ""),
      // The check for the same file compares the outputs with the files the
      // run opened, whatever has become of their names since: here the pos
      // file's name is gone while a FIFO holds the run, and another link to
      // it is given as an output.
      Refused("the pos file removed while a FIFO holds the run, the output another link to it",
              {"--threads", "1", "a.pos", "fifo", "out.txt"},
              "cannot open output file 'out.txt" + its_pos_file)
          .In({{"a.pos", kPos}})
          .Kept({})
          .With(OutputLinkedToPosFile())
          .Output(kPos)
          .Fifo("fifo", kStamps)
          .WhileHeld(Remove("a.pos")),
      Refused("the pos file removed while a FIFO holds the run, the unmatched file another link "
              "to it",
              {"--threads", "1", "--unmatched", "u.txt", "a.pos", "fifo", "out.txt"},
              "cannot open unmatched file 'u.txt" + its_pos_file)
          .In({{"a.pos", kPos}})
          .Kept({{"u.txt", kPos}})
          .With(HardLink("a.pos", "u.txt"))
          .Fifo("fifo", kStamps)
          .WhileHeld(Remove("a.pos")),
      Refused("the pos file removed while a FIFO holds the run, standard output appending to a "
              "link",
              {"--threads", "1", "a.pos", "fifo", "-"}, "cannot open output file '-" + its_pos_file)
          .In({{"a.pos", kPos}})
          .Kept({{"log", kPos}})
          .With(HardLink("a.pos", "log"))
          .Fifo("fifo", kStamps)
          .Through(Redirected(">>log"))
          .WhileHeld(Remove("a.pos")),
      Refused("the pos file from standard input removed while a FIFO holds the run",
              {"-", "fifo", "out.txt"}, "cannot open output file 'out.txt" + its_pos_file)
          .In({{"a.pos", kPos}})
          .Kept({})
          .With(OutputLinkedToPosFile())
          .Output(kPos)
          .Fifo("fifo", kStamps)
          .Through(Redirected("", "a.pos"))
          .WhileHeld(Remove("a.pos")),
      // By name, the output is still the pos file, though the name now leads
      // to a file that the run did not open.
      Refused("the pos file renamed while a FIFO holds the run, a new file under its name the "
              "output",
              {"--threads", "1", "a.pos", "fifo", "a.pos"},
              "cannot open output file 'a.pos" + its_pos_file)
          .In({{"a.pos", kPos}})
          .Fifo("fifo", kStamps)
          .WhileHeld([&] {
            fs::rename(Path("a.pos"), Path("a.old"));
            WriteFile(Path("a.pos"), kPos);
          }),
      // A FIFO is not a regular file, so it once slipped through the check for
      // the same file: the tool read its own records back and never ended.
      Refused("a FIFO as the output, the pos file given again", {"fifo", "t.txt", "fifo"},
              "cannot open output file 'fifo" + its_pos_file)
          .In({{"t.txt", kStamps}})
          .Output(std::nullopt)
          .Fifo("fifo", kPos),
  };
  RunTable(cases);

  // A FIFO as the timestamp file holds the run once the pos file is open;
  // meanwhile the pos file's name comes to lead elsewhere. The file that was
  // opened is the one read, by every worker, and what its size was when the
  // reading began is what is read: the records are the plain scan's of that.
  const std::string log = WorkersLog();
  const std::string stamps = StampsOf(log, 61);
  // Shorter, but still of several blocks.
  const std::string other = log.substr(0, log.find('\n', log.size() * 2 / 3) + 1);
  const std::string cut = log.substr(0, log.find('\n', log.size() / 3) + 1);
  const std::string records_of_log = PlainScan(PipelineInput{stamps, log}).output;
  const std::string records_of_cut = PlainScan(PipelineInput{stamps, cut}).output;
  const auto held = [&](const char* name, const char* threads) {
    return Gives(name, {{"a.pos", log}}, "", records_of_log)
        .Args({"--threads", threads, "a.pos", "fifo", "out.txt"})
        .Fifo("fifo", stamps);
  };
  const auto replaced = [&] {
    fs::rename(Path("a.pos"), Path("a.old"));
    WriteFile(Path("a.pos"), other);
  };
  const auto truncated = [&] { fs::resize_file(Path("a.pos"), cut.size()); };
  // A third of the log is left, and a third of the events match.
  const std::string few_of_cut =
      "Epochsieve: warning: 236 of 699 events matched: events 2021/03/14 08:15:30.000 to "
      "09:26:27.800, log 2021/03/14 08:15:30.000 to 08:39:24.600; epochs 0.1 s apart, window "
      "0.1 s\n";
  const Files after_replaced = {{"a.old", log}, {"a.pos", other}};
  const Row moved[] = {
      held("the pos file renamed and replaced while the run waits, with workers", "4")
          .Kept(after_replaced)
          .WhileHeld(replaced),
      held("the pos file renamed and replaced while the run waits, in one pass", "1")
          .Kept(after_replaced)
          .WhileHeld(replaced),
      held("the pos file cut short before its reading began, with workers", "4")
          .Output(records_of_cut)
          .Warns(few_of_cut)
          .Kept({{"a.pos", cut}})
          .WhileHeld(truncated),
      held("the pos file cut short before its reading began, in one pass", "1")
          .Output(records_of_cut)
          .Warns(few_of_cut)
          .Kept({{"a.pos", cut}})
          .WhileHeld(truncated),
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
  EXPECT_EQ(result.err,
            "Epochsieve: cannot read pos file 'a.pos': it shrank while being read; output file "
            "'out.fifo' is incomplete\n");
  // What was written is what one pass writes up to some line: no line is
  // missing before a later one.
  EXPECT_GT(output.size(), std::size_t{64} << 10);
  EXPECT_LT(output.size(), whole.size() / 2);
  EXPECT_TRUE(whole.starts_with(output)) << output.size();
  ExpectInputsUnchanged("cut while read");
}

}  // namespace
}  // namespace epochsieve
