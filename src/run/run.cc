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
#include "filter/records.h"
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

// The argument that names standard input as the pos file, or standard output
// as the output file.
constexpr std::string_view kStandardStream = "-";

// Why a step of the run failed: printed as "what 'path': reason".
struct Failure {
  std::string what;
  std::string path;
  std::string reason;
};
using StepResult = std::optional<Failure>;

Failure FileFailure(std::string_view what, const std::string& path, int error) {
  return Failure{std::string(what), path, Reason(error)};
}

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

// A file the run reads or writes: a path, or a standard stream.
struct Target {
  std::string argument;  // as given, for messages
  std::filesystem::path path;
  int stream = -1;  // 0 or 1 for standard input or output, else -1

  bool is_standard() const { return stream >= 0; }
};

Target InputTarget(const std::string& argument) {
  if (argument == kStandardStream) return Target{argument, {}, 0};
  return Target{argument, PathOf(argument), -1};
}

Target OutputTarget(const std::string& argument) {
  if (argument == kStandardStream) return Target{argument, {}, 1};
  return Target{argument, PathOf(argument), -1};
}

// For two paths, either of which may not exist yet: the same file, or the
// same path under another spelling.
bool IsSamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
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

// True when writing one target could harm the other or feed it: the same
// file under any name or link, or a standard stream that a redirection made
// that file.
bool IsSameTarget(const Target& a, const Target& b) {
  if (a.is_standard() && b.is_standard()) return a.stream == b.stream;
  if (a.is_standard()) return IsStandardStreamFile(a.stream, b.path);
  if (b.is_standard()) return IsStandardStreamFile(b.stream, a.path);
  return IsSamePath(a.path, b.path);
}

// The state of one run, which its steps fill in turn.
class RunSteps {
 public:
  RunSteps(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
      : options_(options),
        in_(in),
        out_(out),
        err_(err),
        pos_(InputTarget(options.pos_path)),
        timestamps_(InputTarget(options.timestamp_path)),
        output_(OutputTarget(options.output_path)),
        list_(options.window),
        timestamp_warnings_(err, options.timestamp_path),
        pos_warnings_(err, options.pos_path) {
    if (!options.unmatched_path.empty())
      unmatched_ = Target{options.unmatched_path, PathOf(options.unmatched_path), -1};
  }

  // Both inputs are opened and the list is loaded before any output is
  // created, so a mistyped input never costs an existing output file.
  StepResult Run() {
    using Step = StepResult (RunSteps::*)();
    for (const Step step :
         {&RunSteps::OpenInputs, &RunSteps::LoadList, &RunSteps::CheckDestinations,
          &RunSteps::OpenOutputs, &RunSteps::Filter, &RunSteps::FinishOutput,
          &RunSteps::WriteUnmatchedFile, &RunSteps::WriteSummary}) {
      if (StepResult failure = (this->*step)()) return failure;
    }
    return std::nullopt;
  }

 private:
  StepResult OpenInputs() {
    int error = 0;
    if (!pos_.is_standard() && !OpenInput(pos_file_, pos_.path, error)) {
      return FileFailure("cannot open pos file", pos_.argument, error);
    }
    if (!OpenInput(timestamp_file_, PathOf(timestamps_.argument), error)) {
      return FileFailure("cannot open timestamp file", timestamps_.argument, error);
    }
    return std::nullopt;
  }

  StepResult LoadList() {
    loaded_ = LoadTimestampList(timestamp_file_, list_, input_,
                                [this](std::uint64_t line, std::string_view text) {
                                  timestamp_warnings_.Warn(line, text);
                                });
    if (!loaded_.is_read_ok) {
      return FileFailure("cannot read timestamp file", timestamps_.argument, loaded_.error);
    }
    timestamp_warnings_.Close();
    timestamp_file_.close();
    return std::nullopt;
  }

  // Truncating the pos file would destroy the input before it is read, and
  // two outputs in one file would garble both.
  StepResult CheckDestinations() {
    if (IsSameTarget(output_, pos_)) {
      return Failure{"cannot open output file", output_.argument, "it is the pos file"};
    }
    if (!unmatched_) return std::nullopt;
    if (IsSameTarget(*unmatched_, pos_)) {
      return Failure{"cannot open unmatched file", unmatched_->argument, "it is the pos file"};
    }
    if (IsSameTarget(*unmatched_, output_)) {
      return Failure{"cannot open unmatched file", unmatched_->argument, "it is the output file"};
    }
    return std::nullopt;
  }

  StepResult OpenOutputs() {
    int error = 0;
    if (output_.is_standard()) {
      // The records carry their own line ends.
      SetStandardOutputBinary();
    } else if (!OpenOutput(output_file_, output_.path, error)) {
      return FileFailure("cannot open output file", output_.argument, error);
    }
    if (unmatched_ && !OpenOutput(unmatched_file_, unmatched_->path, error)) {
      return FileFailure("cannot open unmatched file", unmatched_->argument, error);
    }
    return std::nullopt;
  }

  StepResult Filter() {
    FilterOptions filter_options;
    filter_options.input = input_;
    filter_options.line_end = PlatformLineEnd();
    filter_options.mode = options_.mode;
    filtered_ = FilterStream(
        pos(), output(), list_, filter_options,
        [this](std::uint64_t line, std::string_view stamp) { pos_warnings_.Warn(line, stamp); });
    if (!filtered_.is_write_ok) {
      return FileFailure("cannot write output file", output_.argument, filtered_.error);
    }
    if (!filtered_.is_read_ok) {
      return FileFailure("cannot read pos file", pos_.argument, filtered_.error);
    }
    pos_warnings_.Close();
    return std::nullopt;
  }

  StepResult FinishOutput() {
    errno = 0;
    if (output_.is_standard()) {
      out_.flush();
    } else {
      output_file_.close();
    }
    if (output().fail()) return FileFailure("cannot write output file", output_.argument, errno);
    return std::nullopt;
  }

  StepResult WriteUnmatchedFile() {
    if (!unmatched_) return std::nullopt;
    errno = 0;
    WriteUnmatched(unmatched_file_, list_, PlatformLineEnd());
    unmatched_file_.close();
    if (unmatched_file_.fail()) {
      return FileFailure("cannot write unmatched file", unmatched_->argument, errno);
    }
    return std::nullopt;
  }

  StepResult WriteSummary() {
    if (options_.is_summary) {
      err_ << kProgram << ": " << filtered_.lines << " pos lines, " << list_.size()
           << " stamps listed, " << filtered_.records << " records written, " << list_.live_count()
           << " stamps unmatched, " << loaded_.unreadable + filtered_.unreadable
           << " unreadable stamps\n";
    }
    return std::nullopt;
  }

  std::istream& pos() { return pos_.is_standard() ? in_ : pos_file_; }
  std::ostream& output() { return output_.is_standard() ? out_ : output_file_; }

  const Options& options_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  const InputOptions input_ = PlatformInputOptions();
  Target pos_;
  Target timestamps_;
  Target output_;
  std::optional<Target> unmatched_;
  std::ifstream pos_file_;
  std::ifstream timestamp_file_;
  std::ofstream output_file_;
  std::ofstream unmatched_file_;
  TimestampList list_;
  StampWarnings timestamp_warnings_;
  StampWarnings pos_warnings_;
  LoadResult loaded_;
  FilterResult filtered_;
};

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
  if (!(seconds > 0.0 && seconds <= kMaxWindow)) return std::nullopt;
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
      options.window = *tolerance;
    } else if (name == "--unmatched") {
      options.unmatched_path = *value;
    } else if (name == "--nearest") {
      options.mode = MatchMode::kNearest;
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
  RunSteps steps(options, in, out, err);
  if (const StepResult failure = steps.Run()) {
    err << kProgram << ": " << failure->what << " '" << failure->path << "': " << failure->reason
        << '\n';
    return kExitFileError;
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
