#include "run/load_stamps.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "events/table_reader.h"
#include "filter/log_statistics.h"
#include "run/lookaheads.h"
#include "run/quote.h"
#include "run/swap_check.h"

namespace epochsieve {

namespace {

// What the lines of a list of stamps show besides their stamps: a column
// line among the comments, and the first line that begins with a table's
// time, and whether that time names a zone.
struct ListedLines {
  bool has_column_line = false;
  std::uint64_t table_time_line = 0;
  std::string table_time_text;
  bool is_table_time_zoned = false;
};

// A list of stamps reads its lines at fixed places and on one scale: a
// line written as a table writes its times loses what a table reads.
void WarnOfTableTime(const ListedLines& lines, const RunSettings& settings,
                     StampWarnings& warnings) {
  if (lines.table_time_line == 0) return;
  const std::string stamp = "stamp '" + QuoteForMessage(lines.table_time_text) + "' ";
  const std::string scale = FormatTimeScale(settings.stamp_shift.from);
  warnings.WarnOfLine(
      lines.table_time_line,
      lines.is_table_time_zoned
          ? stamp + "names a zone, which a list of stamps does not read: it is taken on " + scale +
                " ('--events table' reads the zone)"
          : stamp +
                "is written as a table's time: a list of stamps reads its date and time "
                "to the millisecond, on " +
                scale + " ('--events table' reads it as a table)");
}

}  // namespace

StepResult LoadStamps(const RunSettings& settings, RunFiles& files, LoadedEvents& events) {
  TimestampList& list = *events.list;
  StampWarnings& warnings = files.timestamp_warnings;
  ListedLines lines;
  events.is_read = true;
  events.loaded = LoadTimestampList(
      files.timestamps.stream(), list, InputOptionsOf(files.timestamps),
      [&warnings](std::uint64_t line, StampProblem problem, std::string_view text) {
        warnings.Warn(line, problem, text);
      },
      [&lines](std::string_view line) {
        if (IsColumnLine(line)) lines.has_column_line = true;
      },
      [&lines](std::uint64_t line_number, std::string_view line) {
        if (lines.table_time_line == 0 && BeginsWithTableTime(line, &lines.is_table_time_zoned)) {
          lines.table_time_line = line_number;
          lines.table_time_text = line;
        }
      });
  if (StepResult failure = files.timestamps.ReadFailure()) return failure;
  if (!events.loaded.is_read_ok) {
    return Failure{"cannot read timestamp file", files.timestamps.target().argument,
                   Reason(events.loaded.error)};
  }
  warnings.WarnOfTheRest();
  if (events.loaded.has_lone_cr) WarnOfLoneCr(warnings, files.timestamps);
  WarnOfTableTime(lines, settings, warnings);
  if (list.size() > 0 && events.loaded.unreadable == list.size()) {
    warnings.WarnOfFile("no line holds a readable time stamp");
  }
  events.shape = ShapeOfList(list, lines.has_column_line);
  events.is_shape_known = true;
  return std::nullopt;
}

}  // namespace epochsieve
