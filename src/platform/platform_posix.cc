#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <limits>
#include <system_error>

#include "platform/closed_streams.h"
#include "platform/file_identity.h"
#include "platform/input_buffer.h"
#include "platform/process.h"
#include "platform/read_at.h"
#include "platform/text_mode.h"

namespace epochsieve {

namespace {

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

FileId IdentityOfStatus(const struct stat& status) {
  return FileId{static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino), S_ISCHR(status.st_mode),
                S_ISREG(status.st_mode), S_ISFIFO(status.st_mode)};
}

std::optional<FileId> IdentityOfDescriptor(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

}  // namespace

#if defined(__GLIBC__)
// glibc gives threads arenas of their own; two are plenty here.
void ShareAllocatorMemory() {
  mallopt(M_ARENA_MAX, 2);
}
#else
void ShareAllocatorMemory() {}
#endif

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// POSIX streams carry bytes unchanged and a terminal shows UTF-8 as it is.
void SetUpStandardStreams() {}

// SIGXFSZ would end the program; ignored, the write fails with EFBIG.
void FailWritesPastFileSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void SetStandardOutputBinary() {}

std::filesystem::path PathOf(const std::string& argument) {
  return std::filesystem::path(argument);
}

InputOptions PlatformInputOptions() {
  return InputOptions{};
}

std::string_view PlatformLineEnd() {
  return "\n";
}

std::optional<FileId> IdentityOfPath(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

std::optional<FileId> IdentityOfStandardStream(int stream) {
  return IdentityOfDescriptor(stream);
}

bool IsOneFile(const FileId& a, const FileId& b) {
  return a.device == b.device && a.file == b.file;
}

std::filesystem::path TargetOfNewFile(const std::filesystem::path& path) {
  // std::filesystem::weakly_canonical stops at the first name that does not
  // exist, and a dangling link is one: the file it points to would be missed.
  // So the path is walked a name at a time, as the kernel walks it.
  std::error_code error;
  const std::filesystem::path spelled = std::filesystem::absolute(path, error).lexically_normal();
  std::filesystem::path walked =
      path.is_absolute() ? path.root_path() : std::filesystem::current_path(error);
  if (error) return spelled;
  const std::filesystem::path relative = path.relative_path();
  std::deque<std::filesystem::path> names(relative.begin(), relative.end());
  int links = 0;
  // Past a name that is missing or cannot be looked at, opening fails; the
  // rest is joined as it is spelled.
  bool is_walking = true;
  while (!names.empty()) {
    const std::filesystem::path name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") continue;
    // `walked` holds no links, so its lexical parent is the real one.
    if (name == "..") {
      walked = walked.parent_path();
      continue;
    }
    std::filesystem::path next = walked / name;
    struct stat status {};
    if (is_walking && ::lstat(next.c_str(), &status) != 0) is_walking = false;
    if (!is_walking || !S_ISLNK(status.st_mode)) {
      walked = std::move(next);
      continue;
    }
    // Links that lead round in a circle make opening fail, with ELOOP.
    const std::filesystem::path target = std::filesystem::read_symlink(next, error);
    if (error || ++links > kMaxLinks) return spelled;
    // A relative target starts from the folder that holds the link.
    if (target.is_absolute()) walked = target.root_path();
    const std::filesystem::path target_names = target.relative_path();
    names.insert(names.begin(), target_names.begin(), target_names.end());
  }
  return walked.lexically_normal();
}

bool IsSameNewFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  return TargetOfNewFile(a) == TargetOfNewFile(b);
}

StandardStreamsState GuardStandardStreams() {
  StandardStreamsState state{};
  bool* const was_closed[] = {&state.was_input_closed, &state.was_output_closed,
                              &state.was_error_closed};
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    *was_closed[stream] = true;
    // open() takes the lowest free number, which is this stream's: the ones
    // before it are open by now.
    const int null_device = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != stream) {
      ::dup2(null_device, stream);
      ::close(null_device);
    }
  }
  return state;
}

InputBuffer::InputBuffer(int descriptor, bool is_owned)
    : descriptor_(descriptor),
      is_owned_(is_owned),
      is_live_(IsLiveInput(descriptor)),
      read_size_(kReadSize) {}

InputBuffer::~InputBuffer() {
  if (is_owned_) ::close(descriptor_);
}

std::optional<FileId> InputBuffer::Identity() const {
  return IdentityOfDescriptor(descriptor_);
}

std::ptrdiff_t InputBuffer::ReadOnce(char* to, std::size_t size) {
  if (error_ != 0) return -1;
  for (;;) {
    const ssize_t got = ::read(descriptor_, to, std::min(size, read_size_));
    if (got >= 0) return got;
    if (errno != EINTR) break;
  }
  error_ = errno != 0 ? errno : EIO;
  return -1;
}

std::unique_ptr<InputBuffer> StandardInputBuffer() {
  return std::make_unique<InputBuffer>(STDIN_FILENO, false);
}

std::unique_ptr<InputBuffer> OpenInputFile(const std::filesystem::path& path, int& error) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  // A directory opens for reading but cannot be read.
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    error = EISDIR;
    return nullptr;
  }
  return std::make_unique<InputBuffer>(descriptor, true);
}

bool IsLiveInput(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode);
}

// Reads by offset.

std::optional<std::uint64_t> SizeOfRegularFile(const InputBuffer& buffer) {
  struct stat status {};
  if (::fstat(buffer.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::ptrdiff_t ReadAt(const InputBuffer& buffer, std::uint64_t offset, char* to, std::size_t size,
                      int& error) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  // More than any read here asks for; Linux reads at most about 2 GiB a call.
  constexpr std::size_t kLargestRead = std::size_t{1} << 30;
  for (;;) {
    const ssize_t got =
        ::pread(buffer.descriptor(), to, std::min(size, kLargestRead), static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) break;
  }
  error = errno != 0 ? errno : EIO;
  return -1;
}

}  // namespace epochsieve
