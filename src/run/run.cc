#include "run/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

#include "filter/filter.h"
#include "run/platform.h"
#include "stamps/stamps.h"

namespace epochsieve {

namespace {

constexpr char kProgram[] = "Epochsieve";
constexpr char kVersion[] = "Epochsieve " EPOCHSIEVE_VERSION;

constexpr char kHelp[] =
    R"(Epochsieve: writes the lines of a pos file whose date and time lie within
0.1 s of a stamp listed in a timestamp file, reduced to date, time and three
values.

Usage: Epochsieve [options] [pos file] [timestamp file] [output file]
       Epochsieve --help | --version

Options (before the three files; -- ends them):
  --tolerance SECONDS  match within SECONDS instead of 0.1 (more than 0, at
                       most 86400), e.g. --tolerance 0.5 for 1 Hz logs
  --nearest            each stamp takes the closest line inside the window,
                       not the first, e.g. --nearest --tolerance 0.05
  --unmatched FILE     write the listed stamps that took no line to FILE,
                       e.g. --unmatched missed.txt
  --summary            end with one line of counts on standard error
  --help, --version    as the first argument only

A pos file named - is read from standard input; an output file named - is
written to standard output.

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

// The path that names standard input as the pos file, or standard output as
// the output file.
constexpr std::string_view kStandardStream = "-";

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// Opens an input file. A directory opens on some systems but cannot be read,
// and fails to open on others with a less telling reason; both say so.
bool OpenInput(std::ifstream& stream, const std::filesystem::path& path, int& error) {
  errno = 0;
  stream.open(path, std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    error = IsDirectory(path) ? EISDIR : errno;
    return false;
  }
  if (IsDirectory(path)) {
    error = EISDIR;
    return false;
  }
  return true;
}

// Creates or empties an output file.
bool OpenOutput(std::ofstream& stream, const std::filesystem::path& path, int& error) {
  errno = 0;
  stream.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (stream.is_open()) return true;
  error = IsDirectory(path) ? EISDIR : errno;
  return false;
}

// For two outputs, either of which may not exist yet: the same file, or the
// same path under another spelling.
bool IsSameDestination(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return IsSameFile(a, b);
  }
  std::error_code error_a;
  std::error_code error_b;
  const auto canonical_a = std::filesystem::weakly_canonical(a, error_a);
  const auto canonical_b = std::filesystem::weakly_canonical(b, error_b);
  return !error_a && !error_b && canonical_a == canonical_b;
}

// Why the output or the unmatched file must not be written, or empty.
// Truncating the pos file would destroy the input before it is read, under
// any name or link, and a redirection can make a standard stream the pos file
// too; two outputs in one file would garble both.
std::string RefuseDestinations(const Options& options, const std::filesystem::path& pos_path,
                               const std::filesystem::path& output_path,
                               const std::filesystem::path& unmatched_path) {
  const bool is_pos_standard = options.pos_path == kStandardStream;
  const bool is_output_standard = options.output_path == kStandardStream;
  bool is_output_pos = false;
  if (is_output_standard) {
    is_output_pos = !is_pos_standard && IsStandardStreamFile(1, pos_path);
  } else if (is_pos_standard) {
    is_output_pos = IsStandardStreamFile(0, output_path);
  } else {
    is_output_pos = IsSameFile(pos_path, output_path);
  }
  if (is_output_pos)
    return "cannot open output file '" + options.output_path + "': it is the pos file";
  if (options.unmatched_path.empty()) return "";
  if (is_pos_standard ? IsStandardStreamFile(0, unmatched_path)
                      : IsSameFile(pos_path, unmatched_path)) {
    return "cannot open unmatched file '" + options.unmatched_path + "': it is the pos file";
  }
  if (!is_output_standard && IsSameDestination(output_path, unmatched_path)) {
    return "cannot open unmatched file '" + options.unmatched_path + "': it is the output file";
  }
  return "";
}

// A tolerance in seconds: a plain decimal number, more than 0 and at most a day.
std::optional<double> ReadTolerance(const std::string& text) {
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  const double seconds = std::strtod(text.c_str(), nullptr);
  if (!(seconds > 0.0 && seconds <= 86400.0)) return std::nullopt;
  return seconds;
}

}  // namespace

std::variant<Options, Request, UsageError> ParseCommandLine(
    const std::vector<std::string>& arguments) {
  if (arguments.size() >= 2) {
    if (arguments[1] == "--help") return Request::kHelp;
    if (arguments[1] == "--version") return Request::kVersion;
  }
  Options options;
  std::size_t next = 1;
  for (; next < arguments.size(); ++next) {
    const std::string& argument = arguments[next];
    if (argument == "--") {
      ++next;
      break;
    }
    // "-" alone names standard input or output, and is no option.
    if (argument.size() < 2 || argument[0] != '-') break;

    std::string name = argument;
    std::optional<std::string> value;
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const bool is_valued = name == "--tolerance" || name == "--unmatched";
    if (is_valued && !value) {
      if (next + 1 == arguments.size()) {
        return UsageError{"option '" + name + "' needs a value"};
      }
      value = arguments[++next];
    }
    if (!is_valued && value) return UsageError{"option '" + name + "' takes no value"};

    if (name == "--tolerance") {
      const auto tolerance = ReadTolerance(*value);
      if (!tolerance) {
        return UsageError{"bad value '" + *value +
                          "' for option '--tolerance': seconds, more than 0 and at most 86400"};
      }
      options.tolerance = *tolerance;
    } else if (name == "--unmatched") {
      options.unmatched_path = *value;
    } else if (name == "--nearest") {
      options.is_nearest = true;
    } else if (name == "--summary") {
      options.is_summary = true;
    } else if (name == "--help" || name == "--version") {
      return UsageError{"option '" + name + "' must be the first argument"};
    } else {
      return UsageError{"unknown option '" + name + "'"};
    }
  }
  if (arguments.size() - next < 3) return Request::kUsage;
  options.pos_path = arguments[next];
  options.timestamp_path = arguments[next + 1];
  options.output_path = arguments[next + 2];
  return options;
}

ExitStatus Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::filesystem::path pos_path = PathOf(options.pos_path);
  const std::filesystem::path timestamp_path = PathOf(options.timestamp_path);
  const std::filesystem::path output_path = PathOf(options.output_path);
  const InputOptions input = PlatformInputOptions();
  int error = 0;

  // Both inputs are opened and the list is loaded before the output is
  // created, so a mistyped input never costs an existing output file.
  const bool is_pos_standard = options.pos_path == kStandardStream;
  const bool is_output_standard = options.output_path == kStandardStream;
  std::ifstream pos_file;
  if (!is_pos_standard && !OpenInput(pos_file, pos_path, error)) {
    Fail(err, "cannot open pos file", options.pos_path, error);
    return kExitFileError;
  }
  std::istream& pos = is_pos_standard ? in : pos_file;
  std::ifstream timestamps;
  if (!OpenInput(timestamps, timestamp_path, error)) {
    Fail(err, "cannot open timestamp file", options.timestamp_path, error);
    return kExitFileError;
  }

  TimestampList list(options.tolerance);
  StampWarnings timestamp_warnings(err, options.timestamp_path);
  const LoadResult loaded = LoadTimestampList(
      timestamps, list, input,
      [&](std::uint64_t line, std::string_view text) { timestamp_warnings.Warn(line, text); });
  if (!loaded.is_read_ok) {
    Fail(err, "cannot read timestamp file", options.timestamp_path, loaded.error);
    return kExitFileError;
  }
  timestamp_warnings.Close();
  timestamps.close();

  const bool has_unmatched = !options.unmatched_path.empty();
  const std::filesystem::path unmatched_path = PathOf(options.unmatched_path);
  if (const std::string refusal =
          RefuseDestinations(options, pos_path, output_path, unmatched_path);
      !refusal.empty()) {
    err << kProgram << ": " << refusal << '\n';
    return kExitFileError;
  }
  std::ofstream output_file;
  if (is_output_standard) {
    // The records carry their own line ends.
    SetStandardOutputBinary();
  } else {
    if (!OpenOutput(output_file, output_path, error)) {
      Fail(err, "cannot open output file", options.output_path, error);
      return kExitFileError;
    }
  }
  std::ostream& output = is_output_standard ? out : output_file;
  std::ofstream unmatched;
  if (has_unmatched) {
    if (!OpenOutput(unmatched, unmatched_path, error)) {
      Fail(err, "cannot open unmatched file", options.unmatched_path, error);
      return kExitFileError;
    }
  }

  StampWarnings pos_warnings(err, options.pos_path);
  FilterOptions filter_options;
  filter_options.input = input;
  filter_options.line_end = PlatformLineEnd();
  filter_options.is_nearest = options.is_nearest;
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
  if (is_output_standard) {
    output.flush();
  } else {
    output_file.close();
  }
  if (output.fail()) {
    Fail(err, "cannot write output file", options.output_path, errno);
    return kExitFileError;
  }
  if (has_unmatched) {
    errno = 0;
    for (std::size_t entry = 0; entry < list.size() && unmatched; ++entry) {
      if (!list.is_live(entry)) continue;
      const std::string_view text = list.text(entry);
      unmatched.write(text.data(), static_cast<std::streamsize>(text.size()));
      unmatched.write(filter_options.line_end.data(),
                      static_cast<std::streamsize>(filter_options.line_end.size()));
    }
    unmatched.close();
    if (unmatched.fail()) {
      Fail(err, "cannot write unmatched file", options.unmatched_path, errno);
      return kExitFileError;
    }
  }
  if (options.is_summary) {
    err << kProgram << ": " << filtered.lines << " pos lines, " << list.size() << " stamps listed, "
        << filtered.records << " records written, " << list.live_count() << " stamps unmatched, "
        << loaded.unreadable + filtered.unreadable << " unreadable stamps\n";
  }
  return kExitSuccess;
}

int RunMain(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err) {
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
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    err << kProgram << ": " << error->message << '\n' << kUsageLine << '\n';
    return kExitUsage;
  }
  return Run(std::get<Options>(parsed), in, out, err);
}

}  // namespace epochsieve
