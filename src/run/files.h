#pragma once

#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace epochsieve {

/// Why a step of the run failed, printed as "what 'path': reason".
struct Failure {
  std::string what;
  std::string path;
  std::string reason;
};

/// The text of an errno value.
std::string Reason(int error);

/// A file the run reads or writes: a path, or a standard stream ("-").
struct Target {
  enum Stream { kNoStream = -1, kStandardInput = 0, kStandardOutput = 1 };

  std::string argument;  // as given, for messages
  std::filesystem::path path;
  Stream stream = kNoStream;

  bool is_standard() const { return stream != kNoStream; }
};

/// The target an input argument names: standard input for "-".
Target InputTarget(const std::string& argument);
/// The target an output argument names: standard output for "-".
Target OutputTarget(const std::string& argument);

/// True when writing one target could harm the other or feed it: the same
/// file under any name or link, or a standard stream that a redirection made
/// that file. Character devices such as a terminal or the null device may be
/// both.
bool IsSameTarget(const Target& a, const Target& b);

/// Opens an input file for reading; empty, or the failure.
std::optional<Failure> OpenInput(std::ifstream& stream, const Target& target,
                                 std::string_view what);

/// An output of the run: a file, or standard output. Opening does not empty
/// the file, so that every output can be opened before any is emptied.
class Destination {
 public:
  Destination(std::string_view what, Target target, std::ostream& standard_output);

  /// Opens the file for writing, creating it when missing.
  std::optional<Failure> Open();
  /// Empties a file that existed before the run.
  std::optional<Failure> Empty();
  /// Removes the file again when this run created it and nothing came of the
  /// run: another output could not be opened.
  void Discard();
  /// Writes out what is buffered and closes a file.
  std::optional<Failure> Close();

  std::ostream& stream();
  const Target& target() const { return target_; }

 private:
  std::string what_;  // "output file", "unmatched file"
  Target target_;
  std::ostream& standard_output_;
  std::ofstream file_;
  bool is_created_ = false;
};

}  // namespace epochsieve
