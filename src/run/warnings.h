#pragma once

// The warnings of a run, each a line of standard error that begins
// "Epochsieve: warning: ": those of one file's lines, the first few in full
// and the rest counted in a closing line, and those of the run as a whole.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "stamps/stamp.h"

namespace epochsieve {

class Source;
struct ShortRinexRecord;

/// The program's name, with which every message begins.
inline constexpr char kProgram[] = "Epochsieve";

/// How many warnings a file gets before the rest are only counted.
inline constexpr std::uint64_t kMaxWarningsPerFile = 10;

/// Warnings about the stamps of one file: the first few in full, the rest
/// counted in a closing line.
class StampWarnings {
 public:
  StampWarnings(std::ostream& err, const std::string& path) : err_(err), path_(&path) {}

  /// The file the warnings name from now on.
  void set_path(const std::string& path) { path_ = &path; }

  /// What the pos file's coordinates are called in a warning about them.
  void set_coordinates(std::string_view name) { coordinates_ = name; }

  void Warn(std::uint64_t line_number, StampProblem problem, std::string_view stamp);

  /// An event of an event file that cannot be read, and why.
  void WarnOfEvent(std::uint64_t line_number, std::string_view reason);

  /// A RINEX record that the next epoch record cut short.
  void WarnOfShortRecord(const ShortRinexRecord& record);

  /// The closing line that counts the warnings not given in full.
  void WarnOfTheRest();

  /// One warning about a line, not counted among the stamps' own.
  void WarnOfLine(std::uint64_t line_number, std::string_view what);

  /// One warning about the file as a whole.
  void WarnOfFile(std::string_view what);

 private:
  std::ostream& err_;
  const std::string* path_;
  std::uint64_t count_ = 0;
  bool is_any_hidden_not_laid_out_ = false;
  bool is_any_hidden_coordinates_ = false;
  bool is_any_hidden_stamp_ = false;
  bool is_any_hidden_event_ = false;
  bool is_any_hidden_short_record_ = false;
  bool is_any_hidden_nul_ = false;
  std::string_view coordinates_;
};

/// Warnings of one kind, each a line of its own: the first few in full, the
/// rest counted in a closing line.
class CountedWarnings {
 public:
  explicit CountedWarnings(std::ostream& err) : err_(err) {}

  void Warn(std::string_view warning);

  /// The closing line, "what: N more <rest>", when any was not given.
  void WarnOfTheRest(std::string_view what, std::string_view rest);

 private:
  std::ostream& err_;
  std::uint64_t count_ = 0;
};

/// One warning about the run as a whole.
void WarnOfRun(std::ostream& err, std::string_view warning);

/// Lines are parted by LF alone, or CR LF: those of a file with line ends of
/// CR alone run on as one. The warning says how to convert the file.
void WarnOfLoneCr(StampWarnings& warnings, const Source& source);

/// "a", "a and b", "a, b and c".
std::string NamesOf(const std::vector<std::string_view>& names);

/// A path as one word of a shell command: as it is when nothing in it is
/// special to a shell, else in single quotes; quoted for a message.
std::string ShellWord(const std::string& path);

}  // namespace epochsieve
