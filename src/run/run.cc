#include "run/run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>

#include "filter/filter.h"
#include "run/platform.h"
#include "stamps/stamps.h"

namespace epochsieve {

namespace {

constexpr char kProgram[] = "Epochsieve";
constexpr char kVersion[] = "Epochsieve 1.0.0";

constexpr char kHelp[] = R"(Epochsieve: writes the lines of a pos file whose date and time lie within
0.1 s of a stamp listed in a timestamp file, reduced to date, time and three
values.

Usage: Epochsieve [pos file] [timestamp file] [output file]
       Epochsieve --help | --version

Pos file:        lines of space-separated tokens; a token such as 2021/03/14
                 followed by a 12-character time such as 08:15:30.123 starts
                 a group, and the three tokens after it are its values.
Timestamp file:  one stamp per line, such as 2021/03/14 08:15:30.180.
Output file:     one line per match: date, time and the three values.
                 Each listed stamp is taken by the first line it matches.

Exit status:     0 success, 1 usage, 2 a file could not be opened, read or
                 written.
)";

// How many warnings a file gets before the rest are only counted.
constexpr std::uint64_t kMaxWarningsPerFile = 10;

std::string Reason(int error) {
  if (error == 0) return "unknown error";
  return std::generic_category().message(error);
}

void Fail(std::ostream& err, std::string_view what, const std::string& path, int error) {
  err << kProgram << ": " << what << " '" << path << "': " << Reason(error) << '\n';
}

// Warnings about unreadable stamps of one file: the first few in full, the
// rest counted in a closing line.
class StampWarnings {
 public:
  StampWarnings(std::ostream& err, const std::string& path) : err_(err), path_(path) {}

  void Warn(std::uint64_t line_number, std::string_view stamp) {
    if (++count_ <= kMaxWarningsPerFile) {
      err_ << kProgram << ": warning: " << path_ << ':' << line_number
           << ": cannot read time stamp '" << stamp << "'\n";
    }
  }

  void Close() {
    if (count_ > kMaxWarningsPerFile) {
      err_ << kProgram << ": warning: " << path_ << ": " << count_ - kMaxWarningsPerFile
           << " more unreadable time stamps\n";
    }
  }

 private:
  std::ostream& err_;
  const std::string& path_;
  std::uint64_t count_ = 0;
};

// Opens an input file; a directory opens on some systems but cannot be read.
bool OpenInput(std::ifstream& stream, const std::filesystem::path& path, int& error) {
  errno = 0;
  stream.open(path, std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    error = errno;
    return false;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = EISDIR;
    return false;
  }
  return true;
}

}  // namespace

std::variant<Options, Request> ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 2) {
    if (arguments[1] == "--help") return Request::kHelp;
    if (arguments[1] == "--version") return Request::kVersion;
  }
  if (arguments.size() < 4) return Request::kUsage;
  return Options{arguments[1], arguments[2], arguments[3]};
}

ExitStatus Run(const Options& options, std::ostream& err) {
  const std::filesystem::path pos_path = PathOf(options.pos_path);
  const std::filesystem::path timestamp_path = PathOf(options.timestamp_path);
  const std::filesystem::path output_path = PathOf(options.output_path);
  const InputOptions input = PlatformInputOptions();
  int error = 0;

  // Both inputs are opened and the list is loaded before the output is
  // created, so a mistyped input never costs an existing output file.
  std::ifstream pos;
  if (!OpenInput(pos, pos_path, error)) {
    Fail(err, "cannot open pos file", options.pos_path, error);
    return kExitFileError;
  }
  std::ifstream timestamps;
  if (!OpenInput(timestamps, timestamp_path, error)) {
    Fail(err, "cannot open timestamp file", options.timestamp_path, error);
    return kExitFileError;
  }

  TimestampList list;
  StampWarnings timestamp_warnings(err, options.timestamp_path);
  const LoadResult loaded =
      LoadTimestampList(timestamps, list, input, [&](std::uint64_t line, std::string_view text) {
        timestamp_warnings.Warn(line, text);
      });
  if (!loaded.is_read_ok) {
    Fail(err, "cannot read timestamp file", options.timestamp_path, loaded.error);
    return kExitFileError;
  }
  timestamp_warnings.Close();
  timestamps.close();

  // Truncating the pos file would destroy the input before it is read.
  if (IsSameFile(pos_path, output_path)) {
    err << kProgram << ": cannot open output file '" << options.output_path
        << "': it is the pos file\n";
    return kExitFileError;
  }
  errno = 0;
  std::ofstream output(output_path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!output.is_open()) {
    Fail(err, "cannot open output file", options.output_path, errno);
    return kExitFileError;
  }

  StampWarnings pos_warnings(err, options.pos_path);
  FilterOptions filter_options;
  filter_options.input = input;
  filter_options.line_end = PlatformLineEnd();
  const FilterResult filtered = FilterStream(
      pos, output, list, filter_options,
      [&](std::uint64_t line, std::string_view stamp) { pos_warnings.Warn(line, stamp); });
  if (!filtered.is_write_ok) {
    Fail(err, "cannot write output file", options.output_path, filtered.error);
    return kExitFileError;
  }
  if (!filtered.is_read_ok) {
    Fail(err, "cannot read pos file", options.pos_path, filtered.error);
    return kExitFileError;
  }
  pos_warnings.Close();

  errno = 0;
  output.close();
  if (output.fail()) {
    Fail(err, "cannot write output file", options.output_path, errno);
    return kExitFileError;
  }
  return kExitSuccess;
}

int RunMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* request = std::get_if<Request>(&parsed)) {
    switch (*request) {
      case Request::kHelp:
        out << kHelp;
        return out.flush() ? kExitSuccess : kExitFileError;
      case Request::kVersion:
        out << kVersion << '\n';
        return out.flush() ? kExitSuccess : kExitFileError;
      case Request::kUsage:
        out << kUsageLine;
        out.flush();
        return kExitUsage;
    }
  }
  return Run(std::get<Options>(parsed), err);
}

}  // namespace epochsieve
