#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <system_error>

#include "run/platform.h"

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

}  // namespace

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

void SetStandardOutputBinary() {
  std::cout.flush();
  _setmode(_fileno(stdout), _O_BINARY);
}

bool IsStandardStreamFile(int stream, const std::filesystem::path& path) {
  const HANDLE standard = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  FILE_ID_INFO standard_id{};
  if (standard == INVALID_HANDLE_VALUE || standard == nullptr ||
      GetFileType(standard) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(standard, FileIdInfo, &standard_id, sizeof standard_id)) {
    return false;
  }
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_ID_INFO file_id{};
  const bool is_known =
      GetFileInformationByHandleEx(file, FileIdInfo, &file_id, sizeof file_id) != 0;
  CloseHandle(file);
  // Wine leaves the volume of a redirected standard handle at 0; the file
  // identifier alone then decides.
  const bool is_same_volume = standard_id.VolumeSerialNumber == 0 ||
                              standard_id.VolumeSerialNumber == file_id.VolumeSerialNumber;
  return is_known && is_same_volume &&
         std::memcmp(&standard_id.FileId, &file_id.FileId, sizeof file_id.FileId) == 0;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool is_same = std::filesystem::equivalent(a, b, error);
  return !error && is_same;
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

}  // namespace epochsieve
