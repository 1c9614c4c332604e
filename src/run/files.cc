/*
 * Opens, compares and closes the inputs and outputs that a run's arguments name, be they files or
 * standard streams. Arguments become targets first, and targets are compared by the identity of
 * the file behind them where there is one, so that an output can be recognised as one of the
 * inputs. An output is opened without touching what it holds, emptied by a separate step that has
 * to come before the first write, and closed with a check; if the run fails, a file it created can
 * be removed again. Failures are returned as values with the argument and the system's reason.
 */
#include "run/files.h"

#include <cerrno>
#include <ostream>
#include <system_error>
#include <utility>

#include "platform/file_identity.h"
#include "platform/input_buffer.h"
#include "platform/process.h"

namespace epochsieve {

namespace {

// The argument that names a standard stream.
constexpr std::string_view kStandardStreamArgument = "-";

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// Links are followed, so a dangling one counts as not existing, and so does a path that cannot be
// queried.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::optional<FileId> IdentityOf(const Target& target) {
  if (target.is_standard()) return IdentityOfStandardStream(target.standard_stream);
  return IdentityOfPath(target.path);
}

// A character device such as a terminal or the null device may be both.
bool IsOneTarget(const FileId& a, const FileId& b) {
  return IsOneFile(a, b) && !a.is_character_device;
}

}  // namespace

std::string Reason(int error) {
  // Streams can fail without setting errno, and the message for 0 would speak of success.
  if (error == 0) return "unknown error";
  return std::generic_category().message(error);
}

// Looks at the folder's own entries, not at subfolders, and returns names in whatever order the
// system lists them. An error part way through discards the names gathered so far.
std::variant<std::vector<std::string>, std::error_code> NamesOfFiles(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& is_wanted) {
  std::error_code error;
  std::vector<std::string> names;
  std::filesystem::directory_iterator entry(folder, error);
  // Incrementing with an error code reports a failure instead of throwing, as a range-based loop
  // would. The error is tested before the iterator is used, and again after the loop, because a
  // failed step also ends it.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    // A link to a regular file passes this test; an entry whose type cannot be read is left out.
    if (!entry->is_regular_file(ignored)) continue;
    const std::u8string name = entry->path().filename().u8string();
    std::string bytes(name.begin(), name.end());
    if (bytes.starts_with('.') || !is_wanted(bytes)) continue;
    names.push_back(std::move(bytes));
  }
  if (error) return error;
  return names;
}

// Adds a separator only where the argument lacks one: "logs" and "logs/" both give "logs/a.pos".
std::string JoinedPath(const std::string& argument, std::string_view name) {
  const bool is_ended = argument.ends_with('/') || argument.ends_with('\\');
  std::string path = argument;
  if (!is_ended) path += '/';
  path += name;
  return path;
}

// The same "-" means input here and output in OutputTarget, so the caller has to know the role of
// the argument. A standard target has an empty path.
Target InputTarget(const std::string& argument) {
  if (argument == kStandardStreamArgument) return Target{argument, {}, Target::kStandardInput};
  return Target{argument, PathOf(argument), Target::kNotStandard};
}

Target OutputTarget(const std::string& argument) {
  if (argument == kStandardStreamArgument) return Target{argument, {}, Target::kStandardOutput};
  return Target{argument, PathOf(argument), Target::kNotStandard};
}

bool IsSameTarget(const Target& a, const Target& b) {
  // This comes before the identities because IsOneTarget denies that two character devices are
  // one, which would be wrong for the same stream named twice.
  if (a.is_standard() && b.is_standard() && a.standard_stream == b.standard_stream) return true;
  const auto identity_a = IdentityOf(a);
  const auto identity_b = IdentityOf(b);
  if (identity_a && identity_b) return IsOneTarget(*identity_a, *identity_b);
  // A file that does not exist yet is the same as another only when both
  // names would create one file.
  if (identity_a || identity_b || a.is_standard() || b.is_standard()) return false;
  return IsSameNewFile(a.path, b.path);
}

Source::Source(std::string_view what, Target target) : what_(what), target_(std::move(target)) {}

std::optional<Failure> Source::Open(const Console& console) {
  if (target_.is_standard()) {
    if (console.state.was_input_closed) {
      return Failure{"cannot read " + what_, target_.argument, Reason(EBADF)};
    }
    buffer_ = console.in_buffer;
    stream_ = &console.in;
    // A directory or a stream that cannot be read fails its first read: seen
    // before any output is opened, it costs no file. For a pipe this waits
    // for its first byte.
    stream_->rdbuf()->sgetc();
    // The peek above leaves its byte for the reader, and its result is ignored: an empty input is
    // no failure, only an error the buffer has recorded is.
    return ReadFailure();
  }
  int error = 0;
  file_buffer_ = OpenInputFile(target_.path, error);
  if (!file_buffer_) return Failure{"cannot open " + what_, target_.argument, Reason(error)};
  file_stream_.emplace(file_buffer_.get());
  buffer_ = file_buffer_.get();
  // This points into a member of the object, so a Source has to stay where it is once opened.
  stream_ = &*file_stream_;
  opened_ = file_buffer_->Identity();
  return std::nullopt;
}

// The path may lead to another file by now, so the identity taken when the input was opened is
// compared as well.
bool Source::IsSameFileAs(const Target& output) const {
  if (IsSameTarget(output, target_)) return true;
  if (!opened_) return false;
  const auto written = IdentityOf(output);
  return written && IsOneTarget(*written, *opened_);
}

// Worth asking again after reading, since an error may come at any later read. Before Open there
// is no buffer and so no failure.
std::optional<Failure> Source::ReadFailure() const {
  if (buffer_ == nullptr || buffer_->error() == 0) return std::nullopt;
  return Failure{"cannot read " + what_, target_.argument, Reason(buffer_->error())};
}

bool Source::is_live() const {
  return buffer_ != nullptr && buffer_->is_live();
}

Destination::Destination(std::string_view what, Target target, std::ostream& standard_output)
    : what_(what), target_(std::move(target)), standard_output_(standard_output) {}

std::optional<Failure> Destination::Open(const Console& console) {
  if (target_.is_standard()) {
    if (console.state.was_output_closed) {
      return Failure{"cannot write " + what_, target_.argument, Reason(EBADF)};
    }
    // The records carry their own line ends.
    SetStandardOutputBinary();
    return std::nullopt;
  }
  // Has to be asked before the open below, which creates a missing file.
  const bool existed = Exists(target_.path);
  // A dangling link creates the file it points to, which is what a failed
  // run removes again, and not the link.
  if (!existed) created_path_ = TargetOfNewFile(target_.path);
  errno = 0;
  // Append mode creates a missing file but keeps the contents of an existing one until Truncate is
  // called.
  file_.open(target_.path, std::ios::out | std::ios::binary | std::ios::app);
  // Copied at once, since the calls that follow may change errno.
  const int error = errno;
  if (!file_.is_open()) {
    return Failure{"cannot open " + what_, target_.argument,
                   Reason(IsDirectory(target_.path) ? EISDIR : error)};
  }
  is_created_ = !existed;
  if (is_created_) created_ = IdentityOfPath(created_path_);
  return std::nullopt;
}

// Only an existing regular file needs emptying: one created by Open is empty already, and pipes or
// devices keep the stream they have.
std::optional<Failure> Destination::Truncate() {
  if (target_.is_standard() || is_created_) return std::nullopt;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(target_.path, ignored)) return std::nullopt;
  // An fstream that is still open refuses a second open.
  file_.close();
  errno = 0;
  file_.open(target_.path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) return Failure{"cannot open " + what_, target_.argument, Reason(errno)};
  return std::nullopt;
}

// Returns true only when a file was removed. One that was there before Open is kept, and so is one
// that has since taken the created file's place, which the identities tell apart. Clearing the
// flag makes a second call do nothing.
bool Destination::Discard() {
  if (!is_created_) return false;
  file_.close();
  is_created_ = false;
  const auto now = IdentityOfPath(created_path_);
  if (!created_ || !now || !IsOneFile(*created_, *now)) return false;
  std::error_code error;
  return std::filesystem::remove(created_path_, error) && !error;
}

// Buffered records may reach the system only here, so a full disk can first show now. The stream's
// fail state also lasts from earlier writes, for which errno may be 0 and the reason unknown.
std::optional<Failure> Destination::Close() {
  errno = 0;
  if (target_.is_standard()) {
    standard_output_.flush();
  } else {
    file_.close();
  }
  if (stream().fail()) return Failure{"cannot write " + what_, target_.argument, Reason(errno)};
  is_closed_ = true;
  return std::nullopt;
}

bool Destination::is_character_device() const {
  const auto identity = IdentityOf(target_);
  return identity && identity->is_character_device;
}

std::ostream& Destination::stream() {
  if (target_.is_standard()) return standard_output_;
  return file_;
}

}  // namespace epochsieve
