#pragma once

// A folder of pos files read as one log: the day's logs, each a solution log
// of its own (its own header, time scale, coordinates and columns), read in
// the order of their epochs. Where two overlap in time, --logs-overlap says
// whose epochs count; the other's within the overlap are passed over, so
// each log is read as the byte ranges that are left of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/header.h"
#include "run/command_line.h"
#include "run/files.h"
#include "run/warnings.h"
#include "stamps/moment.h"

namespace epochsieve {

/// A part of a log that is read: whole lines, from `begin` to `end` bytes.
struct LogPiece {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  /// The lines of the log before `begin`, which the line numbers of the
  /// piece's warnings count too.
  std::uint64_t lines_before = 0;
};

/// One log of the day.
struct DayLog {
  DayLog(std::string argument, std::ostream& err);
  DayLog(const DayLog&) = delete;
  DayLog& operator=(const DayLog&) = delete;

  /// The folder's argument and the file's name, as messages name it.
  std::string argument;
  Source source;
  StampWarnings warnings;
  LogHeader header;
  /// Its size when it was opened.
  std::uint64_t size = 0;
  /// The moments of its first and its last epoch, on its own scale; empty
  /// for a log without any.
  std::optional<Moment> first;
  std::optional<Moment> last;
  /// What is read of it, in file order; the whole file unless another log
  /// overlaps it.
  std::vector<LogPiece> pieces;
  /// The lines passed over, between and around the pieces.
  std::uint64_t lines_passed_over = 0;
};

/// A part of the day, in time order: a piece of one of the logs.
struct DaySegment {
  std::size_t log = 0;
  std::size_t piece = 0;
};

/// The day's logs in time order, and the pieces read, in time order.
struct DayLogs {
  std::vector<std::unique_ptr<DayLog>> logs;
  std::vector<DaySegment> segments;

  bool empty() const { return logs.empty(); }
};

/// True when the pos path names a folder: its logs are the day's.
bool IsFolderOfLogs(const Options& options);

/// Lists the folder's logs (its own files named *.pos in any letter case,
/// hidden ones left out, a file under two names read once), opens each,
/// reads its header and the moments of its first and last epochs, and puts
/// them in time order; logs of two time scales are a failure, and so are two
/// that overlap unless --logs-overlap says which wins. Fails for a folder
/// without any log.
std::optional<Failure> OpenDayLogs(const Options& options, const Console& console, DayLogs& day);

/// The logs' headers against each other and the options: the records
/// without --geodetic only from logs of one coordinate form and one set of
/// columns; the values a record takes named alike in each log otherwise; a
/// Q column in each for --max-q; the degrees of --geodetic and the formats
/// from each. The first log's own are checked as a pos file's are; a log
/// without epochs gives no record and is not held against the others.
std::optional<Failure> CheckDayLogs(const Options& options, const DayLogs& day);

/// True when `target` names one of the day's logs.
bool IsOneOfTheLogs(const DayLogs& day, const Target& target);

}  // namespace epochsieve
