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
/// that does not start with one is text. A row whose quote does not close
/// cannot be cut (TableRowJoiner joins a row's lines first).
TableRow SplitTableRow(std::string_view row, Delimiter delimiter);
/// The same into `result`, whose fields' memory serves again.
void SplitTableRow(std::string_view row, Delimiter delimiter, TableRow& result);

/// The most lines a row of a table runs over: a quoted field that holds
/// line breaks is a few lines long, and a quote that does not close is not
/// left to take the rest of the file.
inline constexpr std::size_t kMaxRowLines = 64;

/// A table's lines joined into its rows. A quoted field may hold line breaks
/// (RFC 4180), so a row whose quote does not close on its own line runs on
/// over the lines after it, blank and comment lines too, joined by LF, until
/// a line closes it, up to kMaxRowLines lines in all. A row whose quote no
/// line of those closes, that the file ends in, or that cannot be cut once
/// it closes ("text follows the closing quote") is its first line alone,
/// which cannot be cut, and the lines after it are taken again as lines of
/// their own; so a stray quote costs its own row, as it would with no line
/// break allowed. The delimiter is the one given, else DetectDelimiter of
/// the first line that is not blank or a comment, as TableEventReader takes
/// it.
class TableRowJoiner {
 public:
  /// A row of one line or more, joined by LF.
  struct Row {
    /// As the reader reads it (each line up to its first NUL), and as it
    /// stood.
    std::string text;
    std::string line;
    /// The number of its first line.
    std::uint64_t line_number = 0;
  };

  /// What a line gives.
  enum class Joined : std::uint8_t {
    /// The line is a row of its own, as it is: nothing was held before it.
    kLine,
    /// Nothing yet: the line is held, with the row it is part of.
    kHeld,
    /// Rows are made whole (Next); the line is taken among them.
    kRows,
  };

  explicit TableRowJoiner(std::optional<Delimiter> delimiter) : delimiter_(delimiter) {}

  /// Takes the next line: `text` as the reader reads it, `line` as it stood.
  Joined Add(std::string_view text, std::string_view line, std::uint64_t line_number);
  /// The file has ended: the lines still held are given as rows (Next).
  void Finish();
  /// The next row made whole, in file order; false when there is none.
  bool Next(Row& row);

 private:
  // Where a row's text stands, as far as its quotes go.
  enum class State : std::uint8_t {
    kFieldStart,
    kPlain,
    kQuoted,
    kQuoteSeen,  // a quote inside a quoted field: closing, or doubled
    kAfterClose,
    kBad,  // the row cannot be cut
  };

  State Scan(std::string_view text, State state) const;
  bool OpensRow(std::string_view text);
  void Continue(Row line);
  void TakeAgain(Row line);
  void Unjoin();

  std::optional<Delimiter> delimiter_;
  State state_ = State::kFieldStart;
  std::vector<Row> held_;
  std::vector<Row> ready_;
  std::size_t next_ = 0;
};

/// A time of a table, to the microsecond, and the scale its zone names.
struct TableTime {
  EventMoment moment;
  /// UTC for "Z", UTC+HH:MM for "+HH:MM", GPS time for a GPS week and its
  /// seconds; empty for a time without a zone.
  std::optional<TimeScale> scale;
  /// True when the seconds read 60 (23:59:60), which the moment counts as
  /// the next minute's 0: the leap second of a clock on UTC.
  bool is_sixtieth_second = false;
};

/// Reads a date and a time in one field:
///   2021/03/14 08:15:30.180       2021-03-14T08:15:30.180Z
///   2021-03-14 10:15:30.18+02:00  2021:03:14 08:15:30 (EXIF)
/// The date is a four-digit year, a month and a day of one or two digits
/// each, separated by two of the same '/', '-' or ':', in their ranges; then
/// 'T' or spaces; then the time, ReadTableTimeOfDay. Empty for any other
/// text.
std::optional<TableTime> ReadTableDateTime(std::string_view text);

/// True when `line`, a line of a list of stamps, begins with a time as a
/// table writes it, which a list of stamps does not read whole: the time
/// after a 'T' ("2021-03-14T08:15:30.180"), or with a zone
/// ("2021/03/14 08:15:30.180Z", "2021-03-14 10:15:30.18+02:00"), as
/// ReadTableDateTime reads it up to the first tab, comma, semicolon or
/// space after the date's. `has_zone` tells which, when it is given.
bool BeginsWithTableTime(std::string_view line, bool* has_zone = nullptr);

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
  /// in the next column (as ReadGpsWeekSeconds reads them), on GPS time.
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
/// the delimiter, unless its time column reads as a time or as a value that
/// is no name (it starts with a digit, a sign or a point and holds no letter
/// but 'T' and 'Z'), in which case it is the first row of a table without a
/// header. Each row after it is an event: its time from the time column (a
/// zone on it names its scale), its label the label column's field (empty
/// where the row has no such column). A row is unreadable when it cannot be
/// cut, has no time column, or its time cannot be read. The reader takes
/// rows, which TableRowJoiner makes of a file's lines.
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
