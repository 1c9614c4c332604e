#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <system_error>

#include "platform/closed_streams.h"
#include "platform/file_identity.h"
#include "platform/input_buffer.h"
#include "platform/process.h"
#include "platform/read_at.h"
#include "platform/text_mode.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <shellapi.h> needs the types of <windows.h>.
#include <shellapi.h>

namespace epochsieve {

namespace {

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

std::wstring WideOf(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The length of the longest start of `text` that does not end inside a UTF-8
// sequence.
std::size_t CompleteLength(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// Writes UTF-8 text to a console as UTF-16, so that every character shows
// whatever code page the console is set to. A sequence split between two
// writes waits for its end.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { WriteOut(pending_.size()); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    pending_.push_back(traits_type::to_char_type(c));
    if (pending_.size() >= kWriteSize && !WriteOut(CompleteLength(pending_))) {
      return traits_type::eof();
    }
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kWriteSize && !WriteOut(CompleteLength(pending_))) return 0;
    return count;
  }

  int sync() override { return WriteOut(CompleteLength(pending_)) ? 0 : -1; }

 private:
  static constexpr std::size_t kWriteSize = 4096;

  bool WriteOut(std::size_t length) {
    const std::wstring wide = WideOf(std::string_view(pending_).substr(0, length));
    pending_.erase(0, length);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &written, nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

// Points a standard stream at a console buffer while the program runs, and
// back at its own buffer before the standard streams are flushed a last time.
class ConsoleAttachment {
 public:
  ConsoleAttachment(std::ostream& stream, HANDLE console)
      : stream_(stream), buffer_(console), original_(stream.rdbuf(&buffer_)) {}
  ConsoleAttachment(const ConsoleAttachment&) = delete;
  ConsoleAttachment& operator=(const ConsoleAttachment&) = delete;
  ~ConsoleAttachment() {
    stream_.flush();
    stream_.rdbuf(original_);
  }

 private:
  std::ostream& stream_;
  ConsoleBuffer buffer_;
  std::streambuf* original_;
};

// The console behind a standard handle; none when the stream is redirected
// to a file or a pipe.
std::optional<HANDLE> ConsoleOf(DWORD standard_handle) {
  const HANDLE handle = GetStdHandle(standard_handle);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
    return std::nullopt;
  }
  return handle;
}

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A console takes reads of a few kilobytes at a time; larger ones fail on
// older versions of Windows for want of console memory.
constexpr std::size_t kConsoleReadSize = 16 * 1024;

bool IsOpenHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The errno that the C runtime gives for a failed system call, for the
// reasons that opening a file for reading meets.
int ErrnoOf(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_FILENAME_EXCED_RANGE:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_NETWORK_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
  case ERROR_NOT_READY:
    return EACCES;
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  default:
    return EINVAL;
  }
}

// Files whose system gives no identifier (a pipe created in this process,
// on some versions the null device) each get a number of their own above
// every file index, so that they match nothing but never two unknowns each
// other.
std::uint64_t UnknownFileNumber() {
  static std::atomic<std::uint64_t> next{std::uint64_t{1} << 63};
  return next++;
}

FileId IdentityOfHandle(HANDLE handle) {
  FileId id{};
  const DWORD type = GetFileType(handle);
  id.is_character_device = type == FILE_TYPE_CHAR;
  id.is_fifo = type == FILE_TYPE_PIPE;
  FILE_STANDARD_INFO standard{};
  id.is_regular =
      type == FILE_TYPE_DISK &&
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
      !standard.Directory;
  // The 128-bit identifier of FileIdInfo is the one that also answers for a
  // handle the process was given (Wine's standard handles) and that stays
  // unique on ReFS; NTFS leaves its upper half 0. Windows 7 knows only the
  // 64-bit index.
  FILE_ID_INFO extended{};
  BY_HANDLE_FILE_INFORMATION plain{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &extended, sizeof extended)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, extended.FileId.Identifier, sizeof low);
    std::memcpy(&high, extended.FileId.Identifier + sizeof low, sizeof high);
    id.device = extended.VolumeSerialNumber;
    id.file = low ^ (high * 0x9E3779B97F4A7C15u);
  } else if (GetFileInformationByHandle(handle, &plain)) {
    id.device = plain.dwVolumeSerialNumber;
    id.file = (std::uint64_t{plain.nFileIndexHigh} << 32) | plain.nFileIndexLow;
  } else {
    id.file = UnknownFileNumber();
  }
  return id;
}

// The full path that the system would open for `path`: `.`, `..`, `/` and
// trailing dots and spaces are taken as Windows takes them, by spelling.
std::wstring FullPathOf(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full;
}

// The path of an existing folder as the system resolves it, links and
// junctions followed; empty when it cannot be opened.
std::wstring FinalPathOf(const std::wstring& folder) {
  const HANDLE handle = CreateFileW(folder.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD size =
      GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size >= resolved.size()) {
    resolved.resize(size);
    size = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  resolved.resize(size < resolved.size() ? size : 0);
  return resolved;
}

}  // namespace

// The Windows heap is shared by the threads of a process.
void ShareAllocatorMemory() {}

std::vector<std::string> CommandLineArguments(int /*argc*/, char** /*argv*/) {
  // The narrow argv holds the arguments in the ANSI code page, which cannot
  // spell every file name; the wide command line can.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

void SetUpStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  // A console shows the characters of UTF-8 text only when told them in
  // UTF-16. Redirected, the streams stay in text mode: messages end in CR LF
  // and names pass as UTF-8.
  static std::optional<ConsoleAttachment> out;
  static std::optional<ConsoleAttachment> err;
  if (const auto console = ConsoleOf(STD_OUTPUT_HANDLE)) out.emplace(std::cout, *console);
  if (const auto console = ConsoleOf(STD_ERROR_HANDLE)) err.emplace(std::cerr, *console);
}

// Windows sets no limit on the size of a process's files.
void FailWritesPastFileSizeLimit() {}

void SetStandardOutputBinary() {
  std::cout.flush();
  _setmode(_fileno(stdout), _O_BINARY);
}

std::filesystem::path PathOf(const std::string& argument) {
  const std::wstring wide = WideOf(argument);
  // Paths of MAX_PATH characters or more open only in the extended form,
  // which must be absolute and normalised already.
  constexpr std::size_t kLongestPlainDirectory = 248;
  if (wide.empty() || wide.starts_with(L"\\\\?\\")) return std::filesystem::path(wide);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::filesystem::path(wide);
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  if (full.size() < kLongestPlainDirectory) return std::filesystem::path(wide);
  if (full.starts_with(L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
  return std::filesystem::path(L"\\\\?\\" + full);
}

InputOptions PlatformInputOptions() {
  InputOptions options;
  options.is_ctrl_z_end = true;
  return options;
}

std::string_view PlatformLineEnd() {
  return "\r\n";
}

std::optional<FileId> IdentityOfPath(const std::filesystem::path& path) {
  // No access is asked for, so a file that others hold open, or that this
  // user may not read, still tells who it is; links are followed.
  const HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const FileId id = IdentityOfHandle(handle);
  CloseHandle(handle);
  return id;
}

std::optional<FileId> IdentityOfStandardStream(int stream) {
  if (stream < 0 || stream > 2) return std::nullopt;
  const HANDLE handle = GetStdHandle(kStandardHandles[stream]);
  if (!IsOpenHandle(handle)) return std::nullopt;
  return IdentityOfHandle(handle);
}

bool IsOneFile(const FileId& a, const FileId& b) {
  if (a.file != b.file || a.is_regular != b.is_regular || a.is_fifo != b.is_fifo ||
      a.is_character_device != b.is_character_device) {
    return false;
  }
  // Wine gives the standard handles it makes of a file no volume (0); the
  // file identifier alone then decides.
  return a.device == b.device || (a.is_regular && (a.device == 0 || b.device == 0));
}

// Windows resolves `..` by spelling, before any link is looked at, and opens
// a link at the end of the path as the file it points to; the folders on the
// way are resolved by the system, links and junctions included.
std::filesystem::path TargetOfNewFile(const std::filesystem::path& path) {
  const std::filesystem::path full(FullPathOf(path.native()));
  const std::wstring folder = FinalPathOf(full.parent_path().native());
  if (folder.empty()) return full.lexically_normal();
  return std::filesystem::path(folder) / full.filename();
}

bool IsSameNewFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  // File names on Windows differ only when they differ beyond case.
  const std::wstring target_a = TargetOfNewFile(a).native();
  const std::wstring target_b = TargetOfNewFile(b).native();
  return CompareStringOrdinal(target_a.c_str(), static_cast<int>(target_a.size()), target_b.c_str(),
                              static_cast<int>(target_b.size()), TRUE) == CSTR_EQUAL;
}

// A process started without a standard handle (a service, a parent that
// closed it) gets the null device in its place, as the handle and as the C
// runtime's descriptor, so that nothing opened later is taken for it. The C
// stream is reopened on it too where the runtime allows; Wine's does not for
// a stream it set up with no descriptor, and writes to that stream then fail,
// which loses them just the same.
StandardStreamsState GuardStandardStreams() {
  StandardStreamsState state{};
  bool* const was_closed[] = {&state.was_input_closed, &state.was_output_closed,
                              &state.was_error_closed};
  FILE* const files[] = {stdin, stdout, stderr};
  for (int stream = 0; stream <= 2; ++stream) {
    if (IsOpenHandle(GetStdHandle(kStandardHandles[stream]))) continue;
    *was_closed[stream] = true;
    if (_wfreopen(L"NUL", stream == 0 ? L"r" : L"w", files[stream]) != nullptr) {
      // The stream keeps the descriptor it was given; the standard number
      // gets a copy.
      const int reopened = _fileno(files[stream]);
      if (reopened != stream) _dup2(reopened, stream);
    } else {
      const int null_device = _wopen(L"NUL", stream == 0 ? _O_RDONLY : _O_WRONLY);
      if (null_device < 0) continue;
      if (null_device != stream) {
        _dup2(null_device, stream);
        _close(null_device);
      }
    }
    SetStdHandle(kStandardHandles[stream], reinterpret_cast<HANDLE>(_get_osfhandle(stream)));
  }
  return state;
}

InputBuffer::InputBuffer(int descriptor, bool is_owned)
    : descriptor_(descriptor),
      is_owned_(is_owned),
      is_live_(IsLiveInput(descriptor)),
      read_size_(GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_CHAR
                     ? kConsoleReadSize
                     : kReadSize) {}

InputBuffer::~InputBuffer() {
  if (is_owned_) _close(descriptor_);
}

std::optional<FileId> InputBuffer::Identity() const {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
  if (!IsOpenHandle(handle)) return std::nullopt;
  return IdentityOfHandle(handle);
}

std::ptrdiff_t InputBuffer::ReadOnce(char* to, std::size_t size) {
  if (error_ != 0) return -1;
  // _read of a descriptor in binary mode is one ReadFile, and reports a pipe
  // whose writer has gone as its end.
  errno = 0;
  const int got = _read(descriptor_, to, static_cast<unsigned int>(std::min(size, read_size_)));
  if (got >= 0) return got;
  error_ = errno != 0 ? errno : EIO;
  return -1;
}

std::unique_ptr<InputBuffer> StandardInputBuffer() {
  _setmode(0, _O_BINARY);
  return std::make_unique<InputBuffer>(0, false);
}

std::unique_ptr<InputBuffer> OpenInputFile(const std::filesystem::path& path, int& error) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    // A folder opens only for its own operations, and says it is denied.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : ErrnoOf(reason);
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    error = EMFILE;
    return nullptr;
  }
  return std::make_unique<InputBuffer>(descriptor, true);
}

bool IsLiveInput(int descriptor) {
  const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

// Reads by offset.

std::optional<std::uint64_t> SizeOfRegularFile(const InputBuffer& buffer) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(buffer.descriptor()));
  if (!IsOpenHandle(handle) || GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      standard.Directory || standard.EndOfFile.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
}

// On a handle opened for synchronous reads, as input files are, ReadFile at
// an offset waits for its bytes like any read; the system takes one such
// read at a time for each handle, each at its own offset.
std::ptrdiff_t ReadAt(const InputBuffer& buffer, std::uint64_t offset, char* to, std::size_t size,
                      int& error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(buffer.descriptor()));
  constexpr std::size_t kLargestRead = std::size_t{1} << 30;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(handle, to, static_cast<DWORD>(std::min(size, kLargestRead)), &got, &at)) {
    return static_cast<std::ptrdiff_t>(got);
  }
  const DWORD reason = GetLastError();
  // A read at or past the end says so rather than reading nothing.
  if (reason == ERROR_HANDLE_EOF) return 0;
  const int mapped = ErrnoOf(reason);
  error = mapped == EINVAL ? EIO : mapped;
  return -1;
}

}  // namespace epochsieve
