#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// What separates the fields of a table's rows.
enum class Delimiter : std::uint8_t { kComma, kSemicolon, kTab, kSpace };

/// The delimiter of a name as the command line gives it: "comma",
/// "semicolon", "tab" or "space", in lower case. Empty for any other text.
std::optional<Delimiter> ReadDelimiter(std::string_view name);

/// The delimiter's name as ReadDelimiter reads it.
std::string_view DelimiterName(Delimiter delimiter);

/// Every name that ReadDelimiter reads, in the order above.
std::vector<std::string_view> DelimiterNames();

/// The character a delimiter stands for: ',', ';', a tab, or a space for
/// white space.
char DelimiterChar(Delimiter delimiter);

/// The delimiter of a table whose header row is `row`: the first of tab,
/// comma and semicolon, in that order, that the row holds; else white space.
Delimiter DetectDelimiter(std::string_view row);

/// A row cut into its fields, or why it cannot be.
struct TableRow {
  std::vector<std::string> fields;
  /// Empty for a row that is cut.
  std::string problem;
};

/// Cuts a row into fields. With a comma, a semicolon or a tab, every
/// delimiter ends a field (a row of n delimiters has n + 1 fields); with
/// white space, runs of spaces and tabs separate fields and the row's own
/// leading and trailing white space is none. Spaces and tabs around a field
/// that are not its delimiter are not part of it. A field that starts with a
/// double quote runs to the closing one, as in RFC 4180: delimiters inside
/// it are text and a doubled quote is one quote; after the closing quote
/// only white space may stand before the delimiter. A quote inside a field
/// that does not start with one is text. A quoted field must close on its
/// own line: a row whose quote does not close cannot be cut.
TableRow SplitTableRow(std::string_view row, Delimiter delimiter);
/// The same into `result`, whose fields' memory serves again.
void SplitTableRow(std::string_view row, Delimiter delimiter, TableRow& result);

/// A time of a table, to the microsecond, and the scale its zone names.
struct TableTime {
  EventMoment moment;
  /// UTC for "Z", UTC+HH:MM for "+HH:MM"; empty for a time without a zone.
  std::optional<TimeScale> scale;
};

/// Reads a date and a time in one field:
///   2021/03/14 08:15:30.180       2021-03-14T08:15:30.180Z
///   2021-03-14 10:15:30.18+02:00  2021:03:14 08:15:30 (EXIF)
/// The date is a four-digit year, a month and a day of one or two digits
/// each, separated by two of the same '/', '-' or ':', in their ranges; then
/// 'T' or spaces; then the time, ReadTableTimeOfDay. Empty for any other
/// text.
std::optional<TableTime> ReadTableDateTime(std::string_view text);

/// The date alone, as ReadTableDateTime reads it: its days since 1970-01-01.
std::optional<std::int64_t> ReadTableDate(std::string_view text);

/// Reads a time of day: hours (0 to 23), minutes and seconds (0 to 59, or 60
/// for a leap second, which reads as the next minute's 0) of one or two
/// digits each, separated by ':', optionally a point and at least one
/// decimal, rounded to the microsecond (see ReadDecimalSeconds); whole
/// seconds read as .000000. Then optionally the zone, 'Z' or a sign and
/// HH:MM or HHMM, at most 14:00 (minutes below 60). Its moment is the
/// seconds since midnight.
std::optional<TableTime> ReadTableTimeOfDay(std::string_view text);

/// How to read a table's rows; the columns are counted from 1.
struct TableOptions {
  /// The column of the time: a date and time; or a date, with the time in
  /// the next column; or a GPS week (one to four digits), with its seconds
  /// in the next column (as ReadGpsWeekSeconds reads them).
  std::size_t time_column = 1;
  /// The column of the label; empty for the first column after the time.
  std::optional<std::size_t> label_column;
  /// Empty for DetectDelimiter of the header row.
  std::optional<Delimiter> delimiter;
};

/// Reads the events of a table, one line at a time: a camera's or an
/// autopilot's log, CSV, tab-, semicolon- or space-separated, with a header
/// row.
///
/// Blank lines and comment lines ('#' or '%' first, after spaces and tabs)
/// hold no event. The first other line is the header row, which also gives
/// the delimiter, unless its time column reads as a time, in which case it
/// is the first row of a table without a header. Each row after it is an
/// event: its time from the time column (a zone on it names its scale),
/// its label the label column's field (empty where the row has no such
/// column). A row is unreadable when it cannot be cut, has no time column,
/// or its time cannot be read.
class TableEventReader {
 public:
  explicit TableEventReader(TableOptions options) : options_(options) {}

  /// Takes the next line, without its line end, and its number (from 1).
  EventLine Add(std::string_view line, std::uint64_t line_number);

  /// The delimiter, once the first row has given it.
  const std::optional<Delimiter>& delimiter() const { return delimiter_; }
  /// The fields of the header row; empty until it has been read, and for a
  /// table without one.
  const std::vector<std::string>& header() const { return header_; }

 private:
  EventLine ReadRow(const std::vector<std::string>& fields, std::uint64_t line_number) const;

  TableOptions options_;
  std::optional<Delimiter> delimiter_;
  std::vector<std::string> header_;
  bool is_header_read_ = false;
  // The row being read, kept for the next.
  TableRow row_;
};

}  // namespace epochsieve
