/*
 * Checks the platform layer against real files, pipes, links and standard streams: which names
 * mean one file, what becomes of a closed standard stream, and how input is read through a stream
 * buffer or by offset. A shared fixture gives every test a fresh current folder, so relative names
 * and full paths lead to the same place. Standard streams belong to the whole process, so those
 * tests change them in a forked child on POSIX and under a restoring guard object on Windows. Pipe
 * tests run a writer thread that holds back its second half until the reader has taken the first,
 * which turns unwanted waiting into a failure. Small wrappers over the two C runtimes let the
 * reading tests at the end run unchanged on both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/closed_streams.h"
#include "platform/file_identity.h"
#include "platform/input_buffer.h"
#include "platform/process.h"
#include "platform/read_at.h"
#include "platform/text_mode.h"
#include "temp_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#endif

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The expected answer to whether New.txt and new.txt name one new file on this platform.
constexpr bool kIsCaseBlind = true;

// ends[0] is the reading end and ends[1] the writing end. Binary mode keeps the runtime from
// turning "\n" into two bytes, which would upset the byte counts the pipe tests expect.
bool MakePipe(int ends[2]) {
  return _pipe(ends, 1 << 16, _O_BINARY) == 0;
}
// The descriptor is write-only, which the tests of failed reads depend on. An existing file keeps
// its content, since nothing here truncates it.
int OpenForWriting(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
// Makes a single write call and counts a partial write as failure instead of going on with the
// rest. That suits the few bytes the tests put into a pipe.
bool WriteAll(int descriptor, std::string_view bytes) {
  return _write(descriptor, bytes.data(), static_cast<unsigned int>(bytes.size())) ==
         static_cast<int>(bytes.size());
}
void CloseDescriptor(int descriptor) {
  _close(descriptor);
}
#else
constexpr bool kIsCaseBlind = false;

bool MakePipe(int ends[2]) {
  return pipe(ends) == 0;
}
int OpenForWriting(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT, 0644);
}
bool WriteAll(int descriptor, std::string_view bytes) {
  return write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}
void CloseDescriptor(int descriptor) {
  close(descriptor);
}
#endif

// Binary mode keeps sizes and offsets equal to those of `bytes` on both platforms. The stream is
// flushed and closed on return, so the file is complete when the caller opens it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test works in a fresh folder, which is also the current one; its path
// holds no links, so expected targets can be spelled from it.
class Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links in the temporary folder's own path are resolved here; otherwise a resolved target
    // would not compare equal to one spelled from dir_.
    dir_ = fs::canonical(MakeTempFolder("epochsieve-platform", ""));
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The current folder has to be left before it is removed, because Windows refuses to delete a
    // folder that a process stands in.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  fs::path dir_;
  fs::path previous_;
};

// Identity.

TEST_F(Platform, IdentityTellsOneFileUnderEveryName) {
  fs::create_directories(Path("dir"));
  WriteFile(Path("a.txt"), "a\n");
  WriteFile(Path("b.txt"), "b\n");
  fs::create_hard_link(Path("a.txt"), Path("hard.txt"));
  const auto a = IdentityOfPath("a.txt");
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->is_regular);
  EXPECT_FALSE(a->is_character_device);
  EXPECT_FALSE(a->is_fifo);

  struct Case {
    std::string name;
    bool is_a;
  };
  // hard.txt is a second directory entry for the file of a.txt, so no comparison of paths could
  // find it the same. A folder has an identity too, but a different one.
  const Case cases[] = {
      {"a.txt", true},    {"./a.txt", true}, {"dir/../a.txt", true},
      {"hard.txt", true}, {"b.txt", false},  {"dir", false},
  };
  for (const auto& c : cases) {
    const auto id = IdentityOfPath(c.name);
    ASSERT_TRUE(id.has_value()) << c.name;
    EXPECT_EQ(IsOneFile(*a, *id), c.is_a) << c.name;
    // The comparison is made both ways round, since it must not depend on which file comes first.
    EXPECT_EQ(IsOneFile(*id, *a), c.is_a) << c.name;
  }
  EXPECT_FALSE(IdentityOfPath("dir")->is_regular);
  // A missing file gives an empty result, whether the last name or a folder on the way is what is
  // missing.
  EXPECT_FALSE(IdentityOfPath("missing.txt").has_value());
  EXPECT_FALSE(IdentityOfPath("dir/missing/a.txt").has_value());
}

TEST_F(Platform, SpellingsOfOneNewFileAreOneTarget) {
  fs::create_directories(Path("real/sub"));
  struct Case {
    std::string a;
    std::string b;
    bool is_same;
  };
  // None of these files exists, only the folders do, so the answer has to come from the paths and
  // not from a file's identity. For example, real/sub/../../new.txt goes down two folders and up
  // two again, and ends at new.txt.
  const Case cases[] = {
      {"new.txt", "./new.txt", true},
      {"new.txt", "real/../new.txt", true},
      {"new.txt", "real/sub/../../new.txt", true},
      {"real/sub/x.txt", "real//sub/./x.txt", true},
      {"new.txt", (dir_ / "new.txt").string(), true},
      {"New.txt", "new.txt", kIsCaseBlind},
      {"new.txt", "other.txt", false},
      {"real/new.txt", "new.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSameNewFile(c.a, c.b), c.is_same) << c.a << " and " << c.b;
    EXPECT_EQ(IsSameNewFile(c.b, c.a), c.is_same) << c.b << " and " << c.a;
  }
  // The folder part is worked out while the last name stays as given: real/sub/../new.txt ends in
  // new.txt, within real.
  EXPECT_EQ(TargetOfNewFile("real/sub/../new.txt").filename(), "new.txt");
}

#ifndef _WIN32

TEST_F(Platform, LinksLeadToTheFileThatWritingCreates) {
  fs::create_directories(Path("real/sub"));
  WriteFile(Path("real/existing.txt"), "e\n");
  // A relative link target counts from the folder that holds the link, not from the current one.
  // Here both are dir_; the link in real/sub is the case where they differ.
  fs::create_directory_symlink("real/sub", Path("link_dir"));
  fs::create_symlink("target.txt", Path("dangling"));
  fs::create_symlink("chain2", Path("chain1"));
  fs::create_symlink("real/final.txt", Path("chain2"));
  fs::create_symlink(dir_ / "real/abs.txt", Path("abs_link"));
  // Counted from real/sub, ../up.txt is real/up.txt. Counted from the current folder it would lie
  // outside the test's folder altogether.
  fs::create_symlink("../up.txt", Path("real/sub/up_link"));
  fs::create_symlink("missing/dir/f.txt", Path("deep"));
  fs::create_symlink("real/existing.txt", Path("to_existing"));
  // The two links name each other, so following them never reaches a file, and a resolver without
  // a limit would not return.
  fs::create_symlink("loop2", Path("loop1"));
  fs::create_symlink("loop1", Path("loop2"));

  struct Case {
    fs::path path;
    fs::path target;
  };
  // Two traces: chain1 leads to chain2 and from there to real/final.txt, while link_dir/up_link
  // first becomes real/sub/up_link and then real/up.txt. In the cases deep and nodir/../x.txt a
  // folder is missing, and a target is still expected.
  const Case cases[] = {
      {"new.txt", dir_ / "new.txt"},
      {"./new.txt", dir_ / "new.txt"},
      {"real/../new.txt", dir_ / "new.txt"},
      {"real//sub/./x.txt", dir_ / "real/sub/x.txt"},
      {"link_dir/x.txt", dir_ / "real/sub/x.txt"},
      // `..` leaves the folder the link led to, not the one it stands in.
      {"link_dir/../new.txt", dir_ / "real/new.txt"},
      {"dangling", dir_ / "target.txt"},
      {"./dangling", dir_ / "target.txt"},
      {"chain1", dir_ / "real/final.txt"},
      {"abs_link", dir_ / "real/abs.txt"},
      {"link_dir/up_link", dir_ / "real/up.txt"},
      {"deep", dir_ / "missing/dir/f.txt"},
      {"to_existing", dir_ / "real/existing.txt"},
      {dir_ / "link_dir/../dangling", dir_ / "real/dangling"},
      {dir_ / "chain1", dir_ / "real/final.txt"},
      // A circle of links cannot be opened; the path stays as spelled.
      {"loop1", dir_ / "loop1"},
      {"nodir/../x.txt", dir_ / "x.txt"},
  };
  for (const auto& c : cases) {
    // Paths compare element by element and not by what is on disk, so the result must already be
    // absolute and free of `.`, `..` and links that could be followed.
    EXPECT_EQ(TargetOfNewFile(c.path), c.target) << c.path;
  }

  EXPECT_TRUE(IsSameNewFile("dangling", "target.txt"));
  EXPECT_TRUE(IsSameNewFile("link_dir/../new.txt", "real/new.txt"));
  // Simplifying the text alone would turn link_dir/../new.txt into new.txt. The link leads to
  // real/sub, so the file is real/new.txt.
  EXPECT_FALSE(IsSameNewFile("link_dir/../new.txt", "new.txt"));
}

TEST_F(Platform, IdentityFollowsLinksAndKnowsFifosAndDevices) {
  WriteFile(Path("a.txt"), "a\n");
  fs::create_symlink("a.txt", Path("link"));
  fs::create_symlink("link", Path("link_to_link"));
  fs::create_symlink("new.txt", Path("dangling"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", Path("fifo_link"));
  const auto a = IdentityOfPath("a.txt");
  ASSERT_TRUE(a.has_value());
  for (const char* name : {"link", "link_to_link"}) {
    const auto id = IdentityOfPath(name);
    ASSERT_TRUE(id.has_value()) << name;
    EXPECT_TRUE(IsOneFile(*a, *id)) << name;
  }
  // Identity needs a file that exists at the end of the link, so a dangling link has none,
  // although it does have a target for a new file.
  EXPECT_FALSE(IdentityOfPath("dangling").has_value());

  // The fifo has no writer. An identity lookup that opened it for reading in the usual blocking
  // way would hang here.
  const auto fifo = IdentityOfPath("fifo");
  const auto fifo_link = IdentityOfPath("fifo_link");
  ASSERT_TRUE(fifo.has_value());
  ASSERT_TRUE(fifo_link.has_value());
  EXPECT_TRUE(fifo->is_fifo);
  EXPECT_FALSE(fifo->is_regular);
  EXPECT_TRUE(IsOneFile(*fifo, *fifo_link));
  EXPECT_FALSE(IsOneFile(*fifo, *a));

  const auto null_device = IdentityOfPath("/dev/null");
  ASSERT_TRUE(null_device.has_value());
  EXPECT_TRUE(null_device->is_character_device);
  EXPECT_FALSE(null_device->is_regular);
  EXPECT_FALSE(null_device->is_fifo);
}

// Runs `body` in a child process, which may change its standard streams
// freely; the result is the child's exit status, or -1 when it did not end
// by itself.
int StatusInChild(const std::function<int()>& body) {
  // Buffered output is written before the fork; otherwise the child would hold a copy of it and
  // could print it a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  // _exit skips the exit handlers and stdio flushing inherited from the parent, so the child ends
  // without running the rest of the test program.
  if (child == 0) _exit(body());
  int status = 0;
  // A failed fork, a failed wait and a child ended by a signal all give -1, which no exit status
  // can equal, as those run from 0 to 255.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An inode number is unique only within its device, so both numbers must match. A closed
// descriptor makes fstat fail and the answer is false.
bool IsNullDevice(int descriptor) {
  struct stat stream {};
  struct stat device {};
  return fstat(descriptor, &stream) == 0 && stat("/dev/null", &device) == 0 &&
         stream.st_dev == device.st_dev && stream.st_ino == device.st_ino;
}

TEST_F(Platform, StandardStreamIsTheFileItIsRedirectedTo) {
  WriteFile(Path("out.txt"), "");
  WriteFile(Path("other.txt"), "");
  // A gtest failure recorded in the child would be lost with it, so the body returns a different
  // number for each failed step, and that number shows up in the parent's message.
  const int status = StatusInChild([&] {
    const int file = open(Path("out.txt").c_str(), O_WRONLY);
    if (file < 0 || dup2(file, 1) != 1) return 1;
    const auto stream = IdentityOfStandardStream(1);
    const auto out = IdentityOfPath(Path("out.txt"));
    const auto other = IdentityOfPath(Path("other.txt"));
    if (!stream || !out || !other) return 2;
    if (!IsOneFile(*stream, *out) || IsOneFile(*stream, *other)) return 3;
    if (!stream->is_regular) return 4;
    // With descriptor 1 closed there is no stream to identify, and the result must be empty
    // instead of an earlier answer.
    close(1);
    if (IdentityOfStandardStream(1).has_value()) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Platform, GuardPutsTheNullDeviceOnEachClosedStandardStream) {
  struct Case {
    std::string name;
    std::vector<int> closed;
    StandardStreamsState state;
  };
  // Each case lists the descriptors to close and the flags the guard should then report, in the
  // order input, output, error.
  const Case cases[] = {
      {"none", {}, {false, false, false}},
      {"input", {0}, {true, false, false}},
      {"output", {1}, {false, true, false}},
      {"error", {2}, {false, false, true}},
      {"input and error", {0, 2}, {true, false, true}},
      {"all", {0, 1, 2}, {true, true, true}},
  };
  WriteFile(Path("stream.txt"), "");
  for (const auto& c : cases) {
    const int status = StatusInChild([&] {
      // Every stream starts open on a file of the test's, then some close.
      for (int stream = 0; stream <= 2; ++stream) {
        // Input is opened for reading and the other two for writing, so the access mode check
        // further down applies alike to streams left alone and to streams the guard replaced.
        const int file = open(Path("stream.txt").c_str(), stream == 0 ? O_RDONLY : O_WRONLY);
        if (file < 0 || dup2(file, stream) != stream) return 1;
        close(file);
      }
      for (int stream : c.closed)
        close(stream);
      // POSIX hands out the lowest free descriptor, so without the guard the next file opened
      // could become descriptor 1 and receive whatever is printed.
      const StandardStreamsState state = GuardStandardStreams();
      if (state.was_input_closed != c.state.was_input_closed ||
          state.was_output_closed != c.state.was_output_closed ||
          state.was_error_closed != c.state.was_error_closed) {
        return 2;
      }
      for (int stream = 0; stream <= 2; ++stream) {
        const int flags = fcntl(stream, F_GETFL);
        // The mode matters as well as the device: a null device opened for reading in place of
        // standard output would make writes fail.
        if (flags == -1 || (flags & O_ACCMODE) != (stream == 0 ? O_RDONLY : O_WRONLY)) return 3;
        const bool was_closed =
            std::find(c.closed.begin(), c.closed.end(), stream) != c.closed.end();
        // This works in both directions: a closed stream must now be the null device, and an open
        // one must still be the test's file.
        if (IsNullDevice(stream) != was_closed) return 4;
      }
      // What the tool opens next can take no standard stream's place.
      const int output = open(Path("output.txt").c_str(), O_WRONLY | O_CREAT, 0644);
      return output > 2 ? 0 : 5;
    });
    EXPECT_EQ(status, 0) << c.name << " closed";
  }
}

TEST_F(Platform, StandardInputIsReadAndLeftOpen) {
  WriteFile(Path("in.txt"), "2021/03/14 08:15:30.000\n");
  const int status = StatusInChild([&] {
    const int file = open(Path("in.txt").c_str(), O_RDONLY);
    if (file < 0 || dup2(file, 0) != 0) return 1;
    {
      const auto buffer = StandardInputBuffer();
      std::string text(64, '\0');
      // The file holds 24 bytes, so asking for 64 returns 24 and the string is cut to that length
      // before it is compared.
      text.resize(static_cast<std::size_t>(buffer->sgetn(text.data(), 64)));
      if (text != "2021/03/14 08:15:30.000\n") return 2;
      // Standard input redirected from a regular file is not live, and reaching its end is not an
      // error.
      if (buffer->is_live() || buffer->error() != 0) return 3;
    }
    // The inner scope has destroyed the buffer by now, so this shows that it did not close a
    // descriptor it had merely borrowed.
    return fcntl(0, F_GETFD) != -1 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Platform, ReadErrorsEndTheInputWithTheirReason) {
  fs::create_directories(Path("dir"));
  // A directory given as standard input opens but cannot be read.
  InputBuffer directory(open(Path("dir").c_str(), O_RDONLY), true);
  EXPECT_EQ(directory.sgetc(), EOF);
  EXPECT_EQ(directory.error(), EISDIR);
  // A second attempt must give the same end and the same reason; the error is not cleared by
  // asking again.
  EXPECT_EQ(directory.sgetc(), EOF);
  EXPECT_EQ(directory.error(), EISDIR);

  int ends[2];
  ASSERT_TRUE(MakePipe(ends));
  // Closing both ends leaves a number that refers to no open file. Nothing may be opened between
  // here and the read, or the number could be reused and EBADF would not appear.
  close(ends[0]);
  close(ends[1]);
  InputBuffer closed(ends[0], false);
  char byte = 0;
  EXPECT_EQ(closed.sgetn(&byte, 1), 0);
  EXPECT_EQ(closed.error(), EBADF);
}

TEST_F(Platform, FifosAndDevicesAreLive) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // Opened without waiting for a writer.
  const int fifo = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  EXPECT_TRUE(IsLiveInput(fifo));
  close(fifo);
  const int null_device = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_device, 0);
  EXPECT_TRUE(IsLiveInput(null_device));
  close(null_device);
}

#else

TEST_F(Platform, TheNullDeviceIsACharacterDevice) {
  const auto null_device = IdentityOfPath("NUL");
  ASSERT_TRUE(null_device.has_value());
  EXPECT_TRUE(null_device->is_character_device);
  EXPECT_FALSE(null_device->is_regular);
  const int descriptor = _wopen(L"NUL", _O_RDONLY | _O_BINARY);
  ASSERT_GE(descriptor, 0);
  EXPECT_TRUE(IsLiveInput(descriptor));
  _close(descriptor);
}

// Points standard output at another descriptor while it lives, handle and C
// runtime descriptor both, and back at the end.
class StandardOutputSwap {
 public:
  // The original output is duplicated first, then the flush sends text already buffered to where
  // it belongs, before the caller redirects descriptor 1.
  StandardOutputSwap() : saved_(_dup(1)) { std::fflush(stdout); }
  // A copy would restore the output and close saved_ a second time.
  StandardOutputSwap(const StandardOutputSwap&) = delete;
  StandardOutputSwap& operator=(const StandardOutputSwap&) = delete;
  ~StandardOutputSwap() {
    // The order matters: text buffered during the swap goes to the swapped output, then descriptor
    // 1 is restored, and only then is its handle fetched, since _dup2 gives descriptor 1 a new
    // one.
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
  }

 private:
  int saved_;
};

TEST_F(Platform, StandardStreamIsTheFileItIsRedirectedTo) {
  WriteFile(Path("out.txt"), "");
  WriteFile(Path("other.txt"), "");
  // Declared outside the swap so that the checks run after it has ended; gtest reports on standard
  // output, and a failure message would otherwise land in out.txt.
  std::optional<FileId> stream;
  {
    const StandardOutputSwap swap;
    const int file = OpenForWriting(Path("out.txt"));
    _dup2(file, 1);
    // Descriptor 1 has its own duplicate after _dup2, so the first descriptor can go.
    _close(file);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    stream = IdentityOfStandardStream(1);
  }
  const auto out = IdentityOfPath(Path("out.txt"));
  const auto other = IdentityOfPath(Path("other.txt"));
  ASSERT_TRUE(stream.has_value());
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE(stream->is_regular);
  EXPECT_TRUE(IsOneFile(*stream, *out));
  EXPECT_FALSE(IsOneFile(*stream, *other));
}

TEST_F(Platform, GuardPutsTheNullDeviceOnAMissingStandardOutput) {
  StandardStreamsState state{};
  std::optional<FileId> before;
  std::optional<FileId> after;
  bool is_written = false;
  {
    const StandardOutputSwap swap;
    // Only the Win32 handle is made invalid while the C runtime's descriptor 1 stays open, so the
    // empty identity expected here has to come from the handle.
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
    before = IdentityOfStandardStream(1);
    state = GuardStandardStreams();
    after = IdentityOfStandardStream(1);
    // Writing through the C runtime after the guard shows that descriptor 1 is usable as well as
    // the handle.
    is_written = _write(1, "x", 1) == 1;
  }
  EXPECT_FALSE(before.has_value());
  EXPECT_TRUE(state.was_output_closed);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->is_character_device);
  EXPECT_TRUE(is_written);
}

TEST_F(Platform, InputFilesOpenWhileAnotherProgramWritesThem) {
  WriteFile(Path("held.txt"), "held\n");
  // The writer allows others to read. Windows still refuses a reader that does not itself agree to
  // sharing with a writer, so the open below succeeds only if it asks for write sharing.
  const HANDLE writer = CreateFileW(Path("held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  int error = 0;
  {
    const auto shared = OpenInputFile(Path("held.txt"), error);
    // Closed before the assertion, which returns from the test on failure and would leave the
    // handle open, so that the folder could not be removed.
    CloseHandle(writer);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->sgetc(), 'h');
  }

  // A share mode of 0 shuts out every other open. It would itself fail while the earlier buffer
  // was open, which is why that buffer lives in an inner scope.
  const HANDLE alone = CreateFileW(Path("held.txt").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  const auto refused = OpenInputFile(Path("held.txt"), error);
  CloseHandle(alone);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(error, EACCES);
}

#endif

// Reading.

TEST_F(Platform, InputBufferHandsOverWhatAPipeHoldsWithoutWaitingForMore) {
  int ends[2];
  ASSERT_TRUE(MakePipe(ends));
  // The promise carries the signal from the reader to the writer thread. was_answered needs no
  // lock, as the writer sets it and the test reads it only after the join.
  std::promise<void> first_read;
  std::future<void> is_first_read = first_read.get_future();
  bool was_answered = false;
  std::thread writer([&] {
    WriteAll(ends[1], "LINE1\nLI");
    // The rest comes only once the reader has what the pipe held. A reader
    // that waits for more would wait for ever; the deadline ends the test.
    was_answered = is_first_read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (was_answered) WriteAll(ends[1], "NE2\n");
    // Closing the last writing end is what gives the reader an end of input; without it the loop
    // for the rest would wait for ever.
    CloseDescriptor(ends[1]);
  });
  InputBuffer buffer(ends[0], true);
  // Peeking waits until the pipe holds something and consumes nothing, so in_avail then counts
  // this byte too: all 8 bytes of "LINE1\nLI".
  const int first = buffer.sgetc();
  const std::streamsize available = buffer.in_avail();
  std::string held(static_cast<std::size_t>(std::max<std::streamsize>(available, 0)), '\0');
  held.resize(static_cast<std::size_t>(buffer.sgetn(held.data(), available)));
  first_read.set_value();
  std::string rest;
  for (int c = buffer.sbumpc(); c != EOF; c = buffer.sbumpc())
    rest += static_cast<char>(c);
  writer.join();

  EXPECT_TRUE(was_answered);
  EXPECT_EQ(first, 'L');
  EXPECT_EQ(held, "LINE1\nLI");
  EXPECT_EQ(rest, "NE2\n");
  EXPECT_EQ(buffer.error(), 0);
  EXPECT_TRUE(buffer.is_live());
}

TEST_F(Platform, InputFileIsReadWholeAcrossBlocks) {
  // Two and a half blocks, none of them alike, read as the line reader reads:
  // a look at the first byte, then blocks larger than what is buffered.
  std::string bytes(InputBuffer::kReadSize * 5 / 2 + 3, '\0');
  // The letters run from a to w and repeat after 23 bytes, so a lost or repeated stretch shifts
  // the pattern unless its length is a multiple of 23.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 23);
  WriteFile(Path("big.pos"), bytes);
  int error = 0;
  const auto buffer = OpenInputFile(Path("big.pos"), error);
  ASSERT_NE(buffer, nullptr) << error;
  EXPECT_FALSE(buffer->is_live());
  EXPECT_EQ(buffer->sgetc(), 'a');
  std::string read;
  // Twice the size of a buffered block, so one request has to join what the peek left in the
  // buffer with bytes read afterwards.
  std::string block(InputBuffer::kReadSize * 2, '\0');
  for (std::streamsize got = 0;
       (got = buffer->sgetn(block.data(), static_cast<std::streamsize>(block.size()))) > 0;) {
    read.append(block, 0, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(read.size(), bytes.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
  EXPECT_TRUE(read == bytes);
  EXPECT_EQ(buffer->error(), 0);
}

TEST_F(Platform, InputBufferServesAnIstream) {
  WriteFile(Path("lines.txt"), "first\r\nsecond\nthird");
  int error = 0;
  const auto buffer = OpenInputFile(Path("lines.txt"), error);
  ASSERT_NE(buffer, nullptr) << error;
  std::istream in(buffer.get());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // Bytes arrive untranslated: the carriage return stays on the first line, and the last line
  // counts although no newline ends it.
  EXPECT_EQ(lines, (std::vector<std::string>{"first\r", "second", "third"}));
  EXPECT_FALSE(in.bad());
}

TEST_F(Platform, InputFilesThatCannotBeReadSayWhy) {
  fs::create_directories(Path("dir"));
  struct Case {
    std::string name;
    int error;
  };
  // On POSIX a directory can be opened for reading and fails only when read, so EISDIR at this
  // point means that opening an input checks for one itself.
  const Case cases[] = {
      {"missing.pos", ENOENT},
      {"nodir/missing.pos", ENOENT},
      {"dir", EISDIR},
  };
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_EQ(OpenInputFile(Path(c.name), error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST_F(Platform, ReadingAnOutputOnlyDescriptorFails) {
  const int descriptor = OpenForWriting(Path("out.txt"));
  ASSERT_GE(descriptor, 0);
  InputBuffer buffer(descriptor, true);
  EXPECT_EQ(buffer.sgetc(), EOF);
  EXPECT_EQ(buffer.error(), EBADF);
  // The descriptor refers to a regular file, so it is not live even though it cannot be read.
  EXPECT_FALSE(buffer.is_live());
}

// Reading ahead: the start of an input looked at before the stream reads it.

// Reads what the stream still hands out, in reads of `piece` bytes.
std::string ReadRest(InputBuffer& buffer, std::size_t piece) {
  std::string read;
  // `piece` must be above zero: an empty block makes sgetn return 0 at once, which would look like
  // the end of the input.
  std::string block(piece, '\0');
  for (std::streamsize got = 0;
       (got = buffer.sgetn(block.data(), static_cast<std::streamsize>(block.size()))) > 0;) {
    read.append(block, 0, static_cast<std::size_t>(got));
  }
  return read;
}

TEST_F(Platform, ReadAheadTakesWhatAPipeHoldsAndTheStreamHandsItOutFirst) {
  int ends[2];
  ASSERT_TRUE(MakePipe(ends));
  std::promise<void> first_look;
  std::future<void> is_first_look = first_look.get_future();
  bool was_answered = false;
  std::thread writer([&] {
    // These are 11 bytes, 9 for the header line and 2 for the start of the date, and the first
    // look must return exactly them although it allows 1000.
    WriteAll(ends[1], "% header\n20");
    // The rest comes only once the first look is done: a look ahead that
    // waits for more than the pipe holds would wait for ever.
    was_answered = is_first_look.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (was_answered) WriteAll(ends[1], "21/03/14 08:15:30.000 1 2 3\n");
    CloseDescriptor(ends[1]);
  });
  InputBuffer buffer(ends[0], true);
  const std::size_t first = buffer.ReadAhead(1000);
  // Copied now, so that the later comparison shows what the first look found and not what further
  // looks added.
  const std::string first_ahead(buffer.ahead());
  first_look.set_value();
  std::size_t more = 0;
  // Looks go on until one adds nothing, which here means the writer has closed its end: 11 + 28 =
  // 39 bytes are far below the limit of 1000.
  while (const std::size_t got = buffer.ReadAhead(1000))
    more += got;
  const std::string all_ahead(buffer.ahead());
  // Reads of 7 bytes do not line up with the 11 and 28 that arrived, so handing out must work
  // across that seam.
  const std::string read = ReadRest(buffer, 7);
  writer.join();

  EXPECT_TRUE(was_answered);
  EXPECT_EQ(first, 11u);
  EXPECT_EQ(first_ahead, "% header\n20");
  EXPECT_EQ(more, 28u);
  EXPECT_EQ(all_ahead, "% header\n2021/03/14 08:15:30.000 1 2 3\n");
  EXPECT_EQ(read, all_ahead);
  EXPECT_EQ(buffer.error(), 0);
}

TEST_F(Platform, ReadAheadHoldsNoMoreThanItsLimitAndLosesNothing) {
  // Larger than the limit, than the first buffer ahead and than a block.
  std::string bytes(InputBuffer::kReadSize * 3 / 2 + 11, '\0');
  // 7 and 26 share no factor, so 26 bytes visit 26 different letters, and every second run is
  // shifted by one: byte 0 is a, byte 1 is h, byte 26 is b. The pattern repeats only after 52
  // bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i * 7 % 26 + i / 26 % 2);
  WriteFile(Path("big.pos"), bytes);
  struct Case {
    std::size_t limit;
    bool is_peeked;     // sgetc first, as a standard input is opened
    std::size_t piece;  // what the stream is then read in
  };
  const Case cases[] = {
      {1, false, 1},
      {100, true, 3},
      {(64 << 10) + 1, false, 1 << 20},
      {(64 << 10) + 1, true, 100},
      {InputBuffer::kReadSize, false, 5000},
      {InputBuffer::kReadSize, true, 1 << 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    int error = 0;
    const auto buffer = OpenInputFile(Path("big.pos"), error);
    ASSERT_NE(buffer, nullptr) << error;
    if (c.is_peeked) {
      EXPECT_EQ(buffer->sgetc(), 'a');
    }
    // One call may add less than the limit allows, so it is repeated until it returns 0. With this
    // file 0 means the limit is reached, not the end of the input.
    while (buffer->ReadAhead(c.limit) > 0) {
    }
    // The peek has already buffered a block, and a smaller limit does not take it back: a limit of
    // 100 after a peek leaves kReadSize bytes ahead, while a limit of 1 without one leaves 1.
    EXPECT_EQ(buffer->ahead().size(),
              std::max<std::size_t>(c.limit, c.is_peeked ? InputBuffer::kReadSize : 0));
    EXPECT_TRUE(buffer->ahead() == std::string_view(bytes).substr(0, buffer->ahead().size()));
    // The bytes looked at come first and the rest of the file follows, with no gap or repeat where
    // the two meet.
    const std::string read = ReadRest(*buffer, c.piece);
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(read == bytes);
    // Once handed out, nothing is ahead.
    EXPECT_EQ(buffer->ahead().size(), 0u);
    EXPECT_EQ(buffer->error(), 0);
  }
}

TEST_F(Platform, ReadAheadOfAShortFileStopsAtItsEnd) {
  WriteFile(Path("short.pos"), "% GPST\n");
  int error = 0;
  const auto buffer = OpenInputFile(Path("short.pos"), error);
  ASSERT_NE(buffer, nullptr) << error;
  EXPECT_EQ(buffer->ReadAhead(1 << 20), 7u);
  // A result of 0 at the end of the file leaves the 7 bytes already ahead in place, ready for the
  // stream below.
  EXPECT_EQ(buffer->ReadAhead(1 << 20), 0u);
  EXPECT_EQ(buffer->ahead(), "% GPST\n");
  std::istream in(buffer.get());
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "% GPST");
  EXPECT_FALSE(std::getline(in, line));
  // Running out of input sets the end and fail flags but not the bad one, which would signal a
  // read error.
  EXPECT_FALSE(in.bad());
}

TEST_F(Platform, ReadAheadOfADescriptorThatCannotBeReadFailsWithItsReason) {
  const int descriptor = OpenForWriting(Path("out.txt"));
  ASSERT_GE(descriptor, 0);
  InputBuffer buffer(descriptor, true);
  EXPECT_EQ(buffer.ReadAhead(100), 0u);
  EXPECT_EQ(buffer.error(), EBADF);
  EXPECT_EQ(buffer.ahead().size(), 0u);
  EXPECT_EQ(buffer.sgetc(), EOF);
}

// Reads by offset, from several threads at once, of the file that was
// opened: renamed, replaced under its name or cut short meanwhile, it is the
// one read, and its end is where it ends now.
TEST_F(Platform, ReadsByOffsetGoThroughTheOpenedFile) {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i * 7 % 26 + i / 26 % 2);
  WriteFile(Path("a.pos"), bytes);
  int error = 0;
  const auto buffer = OpenInputFile(Path("a.pos"), error);
  ASSERT_NE(buffer, nullptr) << error;
  EXPECT_EQ(SizeOfRegularFile(*buffer), bytes.size());
  // On Windows this rename works only if the input was opened with delete sharing, and cutting the
  // file short further down needs write sharing.
  fs::rename(Path("a.pos"), Path("old.pos"));
  WriteFile(Path("a.pos"), "another file\n");
  EXPECT_EQ(SizeOfRegularFile(*buffer), bytes.size());

  // Each thread reads every fourth piece, in pieces of an odd size.
  std::string read(bytes.size(), '-');
  // The threads write through one plain pointer into ranges that do not overlap, so they need no
  // lock. The '-' filling is not in the pattern, so a piece left unread would show.
  char* const into = read.data();
  // One slot for each thread, so that no two of them write the same error.
  std::vector<int> errors(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Thread 1 starts at 4093 and goes on at 20465, a step of 4 * 4093 = 16372. The last of the
      // 74 pieces starts at 298789 and is cut to the 1211 bytes that remain.
      for (std::size_t at = t * 4093; at < bytes.size(); at += 4 * 4093) {
        const std::size_t size = std::min<std::size_t>(4093, bytes.size() - at);
        // A short count is a failure here, because the size asked for never passes the end of the
        // file.
        if (ReadAt(*buffer, at, into + at, size, errors[t]) != static_cast<std::ptrdiff_t>(size)) {
          errors[t] = -1;
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(errors, std::vector<int>(4, 0));
  EXPECT_TRUE(read == bytes);

  char piece[100];
  // 10 bytes remain of the 100 asked for, so the count is 10. At the end or beyond it the count is
  // 0, which is not an error.
  EXPECT_EQ(ReadAt(*buffer, bytes.size() - 10, piece, sizeof piece, error), 10);
  EXPECT_EQ(std::string_view(piece, 10), std::string_view(bytes).substr(bytes.size() - 10));
  EXPECT_EQ(ReadAt(*buffer, bytes.size(), piece, sizeof piece, error), 0);
  EXPECT_EQ(ReadAt(*buffer, bytes.size() + 5000, piece, sizeof piece, error), 0);

  // old.pos is now the name of the opened file, so this shortens the one being read: from offset
  // 950 there are 1000 - 950 = 50 bytes left.
  fs::resize_file(Path("old.pos"), 1000);
  EXPECT_EQ(SizeOfRegularFile(*buffer), 1000u);
  EXPECT_EQ(ReadAt(*buffer, 950, piece, sizeof piece, error), 50);
  EXPECT_EQ(ReadAt(*buffer, 5000, piece, sizeof piece, error), 0);
}

TEST_F(Platform, OnlyARegularFileHasASizeToReadBy) {
  int ends[2];
  ASSERT_TRUE(MakePipe(ends));
  const InputBuffer pipe(ends[0], true);
  EXPECT_FALSE(SizeOfRegularFile(pipe).has_value());
  CloseDescriptor(ends[1]);
  WriteFile(Path("empty.pos"), "");
  int error = 0;
  const auto empty = OpenInputFile(Path("empty.pos"), error);
  ASSERT_NE(empty, nullptr) << error;
  // An empty file has the size 0, which must stay distinct from the missing size of a pipe.
  EXPECT_EQ(SizeOfRegularFile(*empty), 0u);
}

TEST_F(Platform, PipesAreLiveRegularFilesAreNot) {
  int ends[2];
  ASSERT_TRUE(MakePipe(ends));
  EXPECT_TRUE(IsLiveInput(ends[0]));
  // The writing end counts as live too, so the answer rests on the kind of file and not on whether
  // it can be read.
  EXPECT_TRUE(IsLiveInput(ends[1]));
  CloseDescriptor(ends[0]);
  CloseDescriptor(ends[1]);
  const int file = OpenForWriting(Path("file.txt"));
  ASSERT_GE(file, 0);
  EXPECT_FALSE(IsLiveInput(file));
  CloseDescriptor(file);
}

}  // namespace
}  // namespace epochsieve
