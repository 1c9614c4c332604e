#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/closed_streams.h"
#include "platform/file_identity.h"
#include "platform/input_buffer.h"

namespace epochsieve {

/// Why a step of the run failed, printed as "what 'argument': reason".
struct Failure {
  std::string what;
  std::string argument;  // the file's name as given
  std::string reason;
  /// An option that the inputs cannot serve, found once they are read: a
  /// usage error, with exit status 1 and no usage line.
  bool is_usage = false;
};

/// The text of an errno value.
std::string Reason(int error);

/// The names (UTF-8) of the regular files in `folder` that are not hidden
/// (a name that starts with '.') and that `is_wanted` takes, in no order;
/// the error of a folder that cannot be read.
std::variant<std::vector<std::string>, std::error_code> NamesOfFiles(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& is_wanted);

/// `argument` (a folder as given) joined to `name` by '/', or by nothing
/// when it ends in '/' or '\\'.
std::string JoinedPath(const std::string& argument, std::string_view name);

/// A file the run reads or writes: a path, or a standard stream ("-").
struct Target {
  enum StandardStream { kNotStandard = -1, kStandardInput = 0, kStandardOutput = 1 };

  std::string argument;  // as given, for messages
  std::filesystem::path path;
  StandardStream standard_stream = kNotStandard;

  bool is_standard() const { return standard_stream != kNotStandard; }
};

/// The target an input argument names: standard input for "-".
Target InputTarget(const std::string& argument);
/// The target an output argument names: standard output for "-".
Target OutputTarget(const std::string& argument);

/// True when writing one target could harm the other or feed it: the same
/// file under any name, link or spelling, a file not yet created that both
/// would create, or a standard stream that a redirection made that file.
/// Character devices such as a terminal or the null device may be both.
bool IsSameTarget(const Target& a, const Target& b);

/// The standard streams of a run, and what became of them before it began.
struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  /// What `in` reads, when it reads the process's standard input: the source
  /// of its read errors and of whether it is live.
  InputBuffer* in_buffer = nullptr;
  StandardStreamsState state{};
};

/// An input of the run: a file, or standard input.
class Source {
 public:
  Source(std::string_view what, Target target);

  /// Opens the file, or readies standard input.
  std::optional<Failure> Open(const Console& console);
  /// The failure of a read that looked like the end of the input.
  std::optional<Failure> ReadFailure() const;

  /// True when writing `output` could harm this input: it names the same
  /// file (see IsSameTarget), or it is the file that Open opened, whatever
  /// has become of this input's name since (removed, or given to another
  /// file).
  bool IsSameFileAs(const Target& output) const;

  /// Names another file, before Open.
  void set_target(Target target) { target_ = std::move(target); }

  std::istream& stream() { return *stream_; }
  /// A pipe, a FIFO or a terminal, read as its data arrives.
  bool is_live() const;
  const Target& target() const { return target_; }
  /// What the stream reads, once opened.
  const InputBuffer* buffer() const { return buffer_; }
  InputBuffer* buffer() { return buffer_; }

 private:
  std::string what_;  // "pos file", "timestamp file"
  Target target_;
  std::unique_ptr<InputBuffer> file_buffer_;
  std::optional<std::istream> file_stream_;
  InputBuffer* buffer_ = nullptr;
  std::istream* stream_ = nullptr;
  // The file that was opened, for a file rather than standard input (whose
  // stream IsSameTarget looks at already).
  std::optional<FileId> opened_;
};

/// An output of the run: a file, or standard output. Opening does not
/// truncate the file, so that every output can be opened before any is
/// truncated.
class Destination {
 public:
  Destination(std::string_view what, Target target, std::ostream& standard_output);

  /// Opens the file for writing, creating it when missing; standard output
  /// that was closed when the run began cannot be written.
  std::optional<Failure> Open(const Console& console);
  /// Truncates a file that existed before the run.
  std::optional<Failure> Truncate();
  /// Removes the file again when this run created it and nothing came of the
  /// run: another output could not be opened, or a later step failed. A file
  /// that existed before the run is never removed; nor is a file that took
  /// the created one's name since. Returns true when it removed the file.
  bool Discard();
  /// Writes out what is buffered and closes a file.
  std::optional<Failure> Close();

  std::ostream& stream();
  const Target& target() const { return target_; }
  /// "output file", "unmatched file".
  const std::string& what() const { return what_; }
  /// Close succeeded: all that was written is in the file.
  bool is_closed() const { return is_closed_; }
  /// A write or the closing failed.
  bool has_failed() { return stream().fail(); }
  /// A terminal or the null device, which holds nothing of what was written.
  bool is_character_device() const;

 private:
  std::string what_;  // "output file", "unmatched file"
  Target target_;
  std::ostream& standard_output_;
  std::ofstream file_;
  bool is_created_ = false;
  bool is_closed_ = false;
  // The file that opening created, where the links of the name led, and
  // which file it is.
  std::filesystem::path created_path_;
  std::optional<FileId> created_;
};

}  // namespace epochsieve
