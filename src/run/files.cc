#include "run/files.h"

#include <cerrno>
#include <ostream>
#include <system_error>

#include "run/platform.h"

namespace epochsieve {

namespace {

constexpr std::string_view kStandardStream = "-";

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// For two paths, either of which may not exist yet: the same file, or the
// same path under another spelling.
bool IsSamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (Exists(a) && Exists(b)) return IsSameFile(a, b);
  std::error_code error_a;
  std::error_code error_b;
  const auto canonical_a = std::filesystem::weakly_canonical(a, error_a);
  const auto canonical_b = std::filesystem::weakly_canonical(b, error_b);
  return !error_a && !error_b && canonical_a == canonical_b;
}

}  // namespace

std::string Reason(int error) {
  if (error == 0) return "unknown error";
  return std::generic_category().message(error);
}

Target InputTarget(const std::string& argument) {
  if (argument == kStandardStream) return Target{argument, {}, Target::kStandardInput};
  return Target{argument, PathOf(argument), Target::kNoStream};
}

Target OutputTarget(const std::string& argument) {
  if (argument == kStandardStream) return Target{argument, {}, Target::kStandardOutput};
  return Target{argument, PathOf(argument), Target::kNoStream};
}

bool IsSameTarget(const Target& a, const Target& b) {
  if (a.is_standard() && b.is_standard()) return a.stream == b.stream;
  if (a.is_standard()) return IsStandardStreamFile(a.stream, b.path);
  if (b.is_standard()) return IsStandardStreamFile(b.stream, a.path);
  return IsSamePath(a.path, b.path);
}

std::optional<Failure> OpenInput(std::ifstream& stream, const Target& target,
                                 std::string_view what) {
  // A directory opens on some systems but cannot be read, and fails to open
  // on others with a less telling reason; both say so.
  errno = 0;
  stream.open(target.path, std::ios::in | std::ios::binary);
  const int error = errno;
  if (IsDirectory(target.path)) {
    stream.close();
    return Failure{"cannot open " + std::string(what), target.argument, Reason(EISDIR)};
  }
  if (!stream.is_open()) {
    return Failure{"cannot open " + std::string(what), target.argument, Reason(error)};
  }
  return std::nullopt;
}

Destination::Destination(std::string_view what, Target target, std::ostream& standard_output)
    : what_(what), target_(std::move(target)), standard_output_(standard_output) {}

std::optional<Failure> Destination::Open() {
  if (target_.is_standard()) {
    // The records carry their own line ends.
    SetStandardOutputBinary();
    return std::nullopt;
  }
  const bool existed = Exists(target_.path);
  errno = 0;
  file_.open(target_.path, std::ios::out | std::ios::binary | std::ios::app);
  const int error = errno;
  if (!file_.is_open()) {
    return Failure{"cannot open " + what_, target_.argument,
                   Reason(IsDirectory(target_.path) ? EISDIR : error)};
  }
  is_created_ = !existed;
  return std::nullopt;
}

std::optional<Failure> Destination::Empty() {
  if (target_.is_standard() || is_created_) return std::nullopt;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(target_.path, ignored)) return std::nullopt;
  file_.close();
  errno = 0;
  file_.open(target_.path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) return Failure{"cannot open " + what_, target_.argument, Reason(errno)};
  return std::nullopt;
}

void Destination::Discard() {
  if (!is_created_) return;
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(target_.path, ignored);
  is_created_ = false;
}

std::optional<Failure> Destination::Close() {
  errno = 0;
  if (target_.is_standard()) {
    standard_output_.flush();
  } else {
    file_.close();
  }
  if (stream().fail()) return Failure{"cannot write " + what_, target_.argument, Reason(errno)};
  return std::nullopt;
}

std::ostream& Destination::stream() {
  if (target_.is_standard()) return standard_output_;
  return file_;
}

}  // namespace epochsieve
