/*
 * Writes the warnings of a run, each behind the program's name and, where it concerns a file, the
 * quoted path. StampWarnings and CountedWarnings print up to kMaxWarningsPerFile and merely count
 * the others, which WarnOfTheRest sums up in one line once the last warning has been given. The
 * kinds of warning in StampWarnings draw on one count, and flags set for the hidden ones choose
 * the words of that line. WarnOfLine, WarnOfFile and WarnOfRun stand outside the limit.
 */
#include "run/warnings.h"

#include <algorithm>
#include <cstddef>
#include <ostream>

#include "events/rinex_reader.h"
#include "run/files.h"
#include "run/quote.h"
#include "stamps/moment.h"
#include "text/choice.h"

namespace epochsieve {

namespace {

// Gives the path as one word of a POSIX shell: unchanged when it holds only characters known to be
// plain, else in single quotes.
std::string ShellQuoted(const std::string& path) {
  // An empty path counts as not plain, since without quotes it would vanish from the command. The
  // letters are spelled out as ranges so that the locale has no say; letters beyond ASCII get
  // quotes.
  const bool is_plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./-+,:=@%").find(c) != std::string_view::npos;
  });
  if (is_plain) return path;
  std::string word = "'";
  for (const char c : path) {
    // Nothing can be escaped within single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's.txt becomes 'it'\''s.txt'.
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// The name for a converted copy of the file at `path`: "-lf" before the
// extension of its last part, "events.txt" giving "events-lf.txt".
std::string ConvertedName(const std::string& path) {
  // Either separator, as Windows has both.
  const std::size_t name = path.find_last_of("/\\") + 1;
  // Without a separator, npos + 1 wraps to 0 and the name starts the path. A dot before the name
  // or at its start begins no extension: "logs.d/events" gives "logs.d/events-lf", and ".events"
  // gives ".events-lf".
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name) dot = path.size();
  return path.substr(0, dot) + "-lf" + path.substr(dot);
}

}  // namespace

void StampWarnings::Warn(std::uint64_t line_number, StampProblem problem, std::string_view stamp) {
  // The flags are set only past the limit, so that WarnOfTheRest speaks of what was hidden and not
  // of what has been printed.
  if (++count_ > kMaxWarningsPerFile) {
    if (problem == StampProblem::kNotLaidOut) is_any_hidden_not_laid_out_ = true;
    if (problem == StampProblem::kNoCoordinates) is_any_hidden_coordinates_ = true;
    if (problem == StampProblem::kNulByte) is_any_hidden_nul_ = true;
    // Unreadable stamps and those not laid out both count as stamps here; the latter have a flag
    // of their own as well, for the wording.
    if (problem != StampProblem::kNoCoordinates && problem != StampProblem::kNulByte) {
      is_any_hidden_stamp_ = true;
    }
    return;
  }
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ':' << line_number << ": ";
  switch (problem) {
  case StampProblem::kUnreadable:
    err_ << "cannot read time stamp '" << QuoteForMessage(stamp) << "'\n";
    break;
  case StampProblem::kNotLaidOut:
    // The stamp is read once more from its text, to show which moment it was taken for.
    err_ << "stamp '" << QuoteForMessage(stamp)
         << "' is not laid out as 2021/03/14 08:15:30.123; read as "
         << FormatReading(stamp, ReadStamp(stamp).value_or(StampValue{})) << '\n';
    break;
  case StampProblem::kNoCoordinates:
    err_ << "cannot read " << coordinates_ << " coordinates at '" << QuoteForMessage(stamp)
         << "'; the epoch is passed over\n";
    break;
  case StampProblem::kNulByte:
    err_ << "the line holds a NUL byte: nothing from it on is read\n";
    break;
  }
}

// Draws on the same count as Warn, so a file's stamps and events share one limit.
void StampWarnings::WarnOfEvent(std::uint64_t line_number, std::string_view reason) {
  if (++count_ > kMaxWarningsPerFile) {
    is_any_hidden_event_ = true;
    return;
  }
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ':' << line_number
       << ": unreadable event: " << QuoteForMessage(reason) << '\n';
}

// For a record that announces 5 lines and has 3, it says "has 3 of the 5 lines it announces", and
// names the line of the record that cut it short.
void StampWarnings::WarnOfShortRecord(const ShortRinexRecord& record) {
  if (++count_ > kMaxWarningsPerFile) {
    is_any_hidden_short_record_ = true;
    return;
  }
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ':' << record.line
       << ": the epoch record has " << record.lines << " of the " << record.announced
       << " lines it announces; the epoch record of line " << record.next_line << " ends it\n";
}

void StampWarnings::WarnOfTheRest() {
  if (count_ <= kMaxWarningsPerFile) return;
  // The number covers the hidden warnings of all kinds together: three past the limit give "3
  // more".
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ": "
       << count_ - kMaxWarningsPerFile;
  // The order of the branches decides the wording: short records and events first, then NUL bytes,
  // then coordinates.
  if (is_any_hidden_short_record_) {
    err_ << (is_any_hidden_event_ ? " more unreadable events and short epoch records\n"
                                  : " more short epoch records\n");
  } else if (is_any_hidden_event_) {
    err_ << " more unreadable events\n";
  } else if (is_any_hidden_nul_) {
    // NUL bytes are named along with the other hidden kinds: with stamps alone beside them the
    // line ends in "more warnings of time stamps and NUL bytes".
    if (is_any_hidden_stamp_ || is_any_hidden_coordinates_) {
      err_ << " more warnings of "
           << (is_any_hidden_stamp_ && is_any_hidden_coordinates_ ? "time stamps, coordinates"
               : is_any_hidden_stamp_                             ? "time stamps"
                                                                  : "coordinates")
           << " and NUL bytes\n";
    } else {
      err_ << " more lines that hold a NUL byte\n";
    }
  } else if (is_any_hidden_coordinates_) {
    err_ << (is_any_hidden_stamp_ ? " more warnings of time stamps and coordinates\n"
                                  : " more epochs whose coordinates cannot be read\n");
  } else {
    // Only stamps can be left here, as each warning past the limit sets a flag and the other kinds
    // were dealt with above.
    err_ << (is_any_hidden_not_laid_out_ ? " more time stamps that are unreadable or not laid out\n"
                                         : " more unreadable time stamps\n");
  }
}

// Neither looks at the count nor adds to it, so it is printed even when the file's limit is used
// up.
void StampWarnings::WarnOfLine(std::uint64_t line_number, std::string_view what) {
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ':' << line_number << ": " << what
       << '\n';
}

void StampWarnings::WarnOfFile(std::string_view what) {
  err_ << kProgram << ": warning: " << QuoteForMessage(*path_) << ": " << what << '\n';
}

void CountedWarnings::Warn(std::string_view warning) {
  if (++count_ <= kMaxWarningsPerFile) err_ << kProgram << ": warning: " << warning << '\n';
}

// `what` names the source of the warnings and `rest` their kind: two past the limit give `what`,
// then "2 more" and `rest`. Within the limit nothing is written.
void CountedWarnings::WarnOfTheRest(std::string_view what, std::string_view rest) {
  if (count_ <= kMaxWarningsPerFile) return;
  err_ << kProgram << ": warning: " << what << ": " << count_ - kMaxWarningsPerFile << " more "
       << rest << '\n';
}

void WarnOfRun(std::ostream& err, std::string_view warning) {
  err << kProgram << ": warning: " << warning << '\n';
}

void WarnOfLoneCr(StampWarnings& warnings, const Source& source) {
  // Standard input has no name to put into a command, so the advice is a pipe. The doubled
  // backslashes print as single ones, which tr reads as CR and LF.
  std::string how = "pipe it through tr '\\r' '\\n'";
  if (const Target& target = source.target(); !target.is_standard()) {
    // The output gets a name of its own because the shell empties the target of ">" before tr
    // starts: with the same name on both sides the data would be lost. "events.txt" is converted
    // to "events-lf.txt".
    how = "tr '\\r' '\\n' <" + ShellWord(target.argument) + " >" +
          ShellWord(ConvertedName(target.argument)) + " converts it";
  }
  warnings.WarnOfFile(
      "a CR not followed by LF ends no line: lines parted by CR alone are read as one; " + how);
}

std::string NamesOf(const std::vector<std::string_view>& names) {
  return ListOf(names, "and");
}

std::string ShellWord(const std::string& path) {
  // The shell's quotes go on first, so that the quoting for messages works on the finished word.
  return QuoteForMessage(ShellQuoted(path));
}

}  // namespace epochsieve
