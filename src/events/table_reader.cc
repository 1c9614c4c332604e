// Camera and autopilot logs as tables: rows cut as RFC 4180 cuts them, the
// time in one column or two, the label in another.

#include "events/table_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "stamps/calendar.h"
#include "stamps/label.h"
#include "stamps/stamp.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// IsWeek tests this limit, so "2310" goes on to be read as a GPS week while an unseparated date
// such as "20210314" does not.
constexpr std::size_t kMaxWeekDigits = 4;

struct NamedDelimiter {
  std::string_view name;
  Delimiter delimiter;
};

// ReadDelimiter and DelimiterName both search this one table, so a name and its value cannot drift
// apart. A delimiter added to the enum needs an entry here, or DelimiterName falls through to
// "space" for it.
constexpr std::array<NamedDelimiter, 4> kDelimiters = {{
    {"comma", Delimiter::kComma},
    {"semicolon", Delimiter::kSemicolon},
    {"tab", Delimiter::kTab},
    {"space", Delimiter::kSpace},
}};

// True for a field that reads as a value rather than a name: it starts with
// a digit, a sign or a point and holds no letter but a time's 'T' and 'Z'
// ("2021/13/14 08:15:30", "2310", not "1st time").
bool IsValueLike(std::string_view field) {
  if (field.empty()) return false;
  const char first = field[0];
  if (!IsDigit(first) && first != '+' && first != '-' && first != '.') return false;
  for (char c : field) {
    const bool is_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // A small 'z' passes because ReadZone takes it as UTC; a small 't' does not, as
    // ReadTableDateTime takes only 'T' between date and time.
    if (is_letter && c != 'T' && c != 'Z' && c != 'z') return false;
  }
  return true;
}

bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// One or two digits from `i`, read into `value`.
bool ReadSmallNumber(std::string_view text, std::size_t& i, int& value) {
  const std::size_t start = i;
  value = 0;
  while (i < text.size() && IsDigit(text[i]) && i - start < 2)
    value = value * 10 + (text[i++] - '0');
  // The loop stops after two digits, so a third one is caught here: "123" reads 12 and then fails
  // on the '3'. `i` and `value` have changed even when this returns false.
  return i > start && (i == text.size() || !IsDigit(text[i]));
}

// The days of a month of the proleptic Gregorian calendar.
int DaysInMonth(std::int64_t year, int month) {
  // `month` must already be 1 to 12, since it indexes the array; ReadDatePrefix checks that before
  // it calls. The century rule makes 2000 a leap year and 1900 none.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool is_leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && is_leap ? 29 : kDays[month - 1];
}

// The date at the start of `text`, its days since 1970-01-01; `end` is where
// it ends.
std::optional<std::int64_t> ReadDatePrefix(std::string_view text, std::size_t& end) {
  // The shortest date, "2021/3/4", has 8 characters, so the year's digits and the separator can be
  // read below without a bounds check.
  if (text.size() < 8) return std::nullopt;
  std::int64_t year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    year = year * 10 + (text[i] - '0');
  }
  const char separator = text[4];
  if (separator != '/' && separator != '-' && separator != ':') return std::nullopt;
  std::size_t i = 5;
  int month = 0;
  int day = 0;
  // The second separator must equal the first, so "2021/03-14" is no date.
  if (!ReadSmallNumber(text, i, month) || i >= text.size() || text[i] != separator)
    return std::nullopt;
  ++i;
  if (!ReadSmallNumber(text, i, day)) return std::nullopt;
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // A day past the month's end would count on into the next month.
  if (day > DaysInMonth(year, month)) return std::nullopt;
  // `end` is written only when the date is good; callers test the result before they rely on it.
  end = i;
  return DaysFromCivil(year, month, day);
}

// The zone after a time: "Z", or a sign and HH:MM or HHMM.
std::optional<TimeScale> ReadZone(std::string_view zone) {
  if (zone == "Z" || zone == "z") return kUtcTime;
  if (zone.size() != 5 && zone.size() != 6) return std::nullopt;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  // The minutes start at index 4 in "+05:30" and at index 3 in "+0530".
  const std::size_t minutes_at = zone.size() == 6 ? 4 : 3;
  if (zone.size() == 6 && zone[3] != ':') return std::nullopt;
  for (std::size_t i : {std::size_t{1}, std::size_t{2}, minutes_at, minutes_at + 1}) {
    if (!IsDigit(zone[i])) return std::nullopt;
  }
  const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
  const int minutes = (zone[minutes_at] - '0') * 10 + (zone[minutes_at + 1] - '0');
  const std::int32_t magnitude = hours * 3600 + minutes * 60;
  // The minutes need their own test because the sum would hide them: "+0575" comes to 22500 s,
  // well within the limit. "-03:30" passes with 12600 s and gives an offset of -12600.
  if (minutes >= 60 || magnitude > kMaxClockOffsetSeconds) return std::nullopt;
  return TimeScale{TimeScale::Base::kUtc, zone[0] == '-' ? -magnitude : magnitude};
}

bool IsWeek(std::string_view text) {
  if (text.empty() || text.size() > kMaxWeekDigits) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Takes an index from 0 and names the column counted from 1, as TableOptions counts them.
std::string ColumnText(std::size_t index) {
  return "column " + std::to_string(index + 1);
}

}  // namespace

char DelimiterChar(Delimiter delimiter) {
  switch (delimiter) {
  case Delimiter::kComma:
    return ',';
  case Delimiter::kSemicolon:
    return ';';
  case Delimiter::kTab:
    return '\t';
  case Delimiter::kSpace:
    break;
  }
  return ' ';
}

std::optional<Delimiter> ReadDelimiter(std::string_view name) {
  for (const NamedDelimiter& named : kDelimiters) {
    if (named.name == name) return named.delimiter;
  }
  return std::nullopt;
}

std::string_view DelimiterName(Delimiter delimiter) {
  for (const NamedDelimiter& named : kDelimiters) {
    if (named.delimiter == delimiter) return named.name;
  }
  return "space";
}

std::vector<std::string_view> DelimiterNames() {
  std::vector<std::string_view> names;
  for (const NamedDelimiter& named : kDelimiters)
    names.push_back(named.name);
  return names;
}

// The order decides rows that hold more than one of these: a row with tabs between its fields and
// commas inside them is cut at the tabs.
Delimiter DetectDelimiter(std::string_view row) {
  if (row.find('\t') != std::string_view::npos) return Delimiter::kTab;
  if (row.find(',') != std::string_view::npos) return Delimiter::kComma;
  if (row.find(';') != std::string_view::npos) return Delimiter::kSemicolon;
  return Delimiter::kSpace;
}

namespace {

// What pads a field and what ends it, for one delimiter.
struct FieldRules {
  // With white space as the delimiter a tab ends a field just as a space does, so IsEndOfField
  // cannot go by `separator` alone.
  bool is_white_space;
  char separator;

  // White space around a field: spaces and tabs that do not delimit.
  bool IsPadding(char c) const { return IsSpaceOrTab(c) && c != separator; }
  bool IsEndOfField(char c) const { return is_white_space ? IsSpaceOrTab(c) : c == separator; }
};

// Reads the field that opens with the quote at row[i] into `field`, a
// doubled quote standing for one, and moves `i` to the end of the field;
// why it cannot be read, if it cannot.
std::optional<std::string> ReadQuotedField(std::string_view row, std::size_t& i,
                                           const FieldRules& rules, std::size_t number,
                                           std::string& field) {
  ++i;
  bool is_closed = false;
  while (i < row.size()) {
    // For the field "a ""b""" in its outer quotes, each inner pair adds one quote and steps over
    // two characters, giving a "b"; the single quote left at the end has no partner and closes the
    // field.
    if (row[i] != '"') {
      field += row[i++];
    } else if (i + 1 < row.size() && row[i + 1] == '"') {
      field += '"';
      i += 2;
    } else {
      ++i;
      is_closed = true;
      break;
    }
  }
  if (!is_closed) return "the quote that opens field " + std::to_string(number) + " does not close";
  // The end of the field is tested before white space, because in a tab-separated table the tab is
  // both, and skipping it would swallow the delimiter.
  while (i < row.size() && !rules.IsEndOfField(row[i]) && IsSpaceOrTab(row[i]))
    ++i;
  if (i < row.size() && !rules.IsEndOfField(row[i]))
    return "text follows the closing quote of field " + std::to_string(number);
  return std::nullopt;
}

// The unquoted field from row[i] to its end, without its padding; moves `i`
// to the end.
void ReadPlainField(std::string_view row, std::size_t& i, const FieldRules& rules,
                    std::string& field) {
  const std::size_t start = i;
  while (i < row.size() && !rules.IsEndOfField(row[i]))
    ++i;
  std::size_t end = i;
  // The start needs no trimming, as SplitTableRow has already stepped over the padding before the
  // field.
  while (end > start && rules.IsPadding(row[end - 1]))
    --end;
  field.assign(row.substr(start, end - start));
}

}  // namespace

TableRow SplitTableRow(std::string_view row, Delimiter delimiter) {
  TableRow result;
  SplitTableRow(row, delimiter, result);
  return result;
}

// The strings already in `result.fields` are overwritten in place and `count` tracks how many
// belong to this row, so until the final resize the vector may still hold fields of an earlier,
// longer row.
void SplitTableRow(std::string_view row, Delimiter delimiter, TableRow& result) {
  result.problem.clear();
  const FieldRules rules{delimiter == Delimiter::kSpace, DelimiterChar(delimiter)};
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    while (i < row.size() &&
           (rules.is_white_space ? IsSpaceOrTab(row[i]) : rules.IsPadding(row[i])))
      ++i;
    // Trailing white space opens no further field here. With the other delimiters the loop goes on
    // instead: in "a,b," the last comma leaves `i` at the end, and the next pass adds an empty
    // third field before it stops.
    if (rules.is_white_space && i == row.size()) break;
    if (count == result.fields.size()) result.fields.emplace_back();
    std::string& field = result.fields[count];
    field.clear();
    if (i < row.size() && row[i] == '"') {
      if (auto problem = ReadQuotedField(row, i, rules, count + 1, field)) {
        // A row that cannot be cut gives no fields at all, not the ones cut before the bad quote.
        result.fields.clear();
        result.problem = std::move(*problem);
        return;
      }
    } else {
      ReadPlainField(row, i, rules, field);
    }
    ++count;
    if (i == row.size()) break;
    ++i;  // the delimiter
  }
  result.fields.resize(count);
}

// Follows the same quoting rules as SplitTableRow but only tracks the state, storing no text. The
// state passes in and out, so a row can be scanned line by line without going over its earlier
// lines again. The two must agree on what closes a field, or rows would be joined that the reader
// then cuts differently.
TableRowJoiner::State TableRowJoiner::Scan(std::string_view text, State state) const {
  const Delimiter delimiter = delimiter_.value_or(Delimiter::kSpace);
  const FieldRules rules{delimiter == Delimiter::kSpace, DelimiterChar(delimiter)};
  for (const char c : text) {
    // A quote inside a quoted field can be judged only by the character after it. If that is no
    // second quote, the field has closed, and the same character goes on to the switch to be
    // judged as text after the close.
    if (state == State::kQuoteSeen) {
      if (c == '"') {
        state = State::kQuoted;  // a doubled quote
        continue;
      }
      state = State::kAfterClose;
    }
    switch (state) {
    case State::kFieldStart:
      if (c == '"') {
        state = State::kQuoted;
      } else if (!rules.IsEndOfField(c) && !IsSpaceOrTab(c)) {
        state = State::kPlain;
      }
      break;
    case State::kPlain:
      if (rules.IsEndOfField(c)) state = State::kFieldStart;
      break;
    case State::kQuoted:
      if (c == '"') state = State::kQuoteSeen;
      break;
    case State::kAfterClose:
      if (rules.IsEndOfField(c)) {
        state = State::kFieldStart;
      } else if (!IsSpaceOrTab(c)) {
        return State::kBad;
      }
      break;
    case State::kQuoteSeen:  // taken before the switch
    case State::kBad:
      return State::kBad;
    }
  }
  // A quote that ends the line closes its field.
  return state == State::kQuoteSeen ? State::kAfterClose : state;
}

// Fixes the delimiter before looking for quotes, so a first row without quotes settles it too. A
// row already in kBad gives false: more lines cannot mend it, and SplitTableRow will report its
// problem.
bool TableRowJoiner::OpensRow(std::string_view text) {
  if (IsBlankLine(text) || IsCommentLine(text)) return false;
  if (!delimiter_) delimiter_ = DetectDelimiter(text);
  // Most rows quote nothing.
  if (text.find('"') == std::string_view::npos) return false;
  state_ = Scan(text, State::kFieldStart);
  return state_ == State::kQuoted;
}

// Rows made ready should be drained with Next before the next call. A line answered with kLine is
// not queued, so it would otherwise overtake rows still waiting in `ready_`.
TableRowJoiner::Joined TableRowJoiner::Add(std::string_view text, std::string_view line,
                                           std::uint64_t line_number) {
  if (held_.empty()) {
    if (!OpensRow(text)) return Joined::kLine;
    held_.push_back(Row{std::string(text), std::string(line), line_number});
    return Joined::kHeld;
  }
  Continue(Row{std::string(text), std::string(line), line_number});
  // Rows may be ready while later lines are still held, since an undone join can leave another
  // open quote among the lines taken again.
  return next_ < ready_.size() ? Joined::kRows : Joined::kHeld;
}

void TableRowJoiner::Continue(Row line) {
  // The state is kQuoted whenever lines are held, so the line break counts as text of the field,
  // just as it will in the joined row.
  state_ = Scan("\n", state_);
  state_ = Scan(line.text, state_);
  held_.push_back(std::move(line));
  // The 64th line is the last that may close the quote; if it does not, the join is undone.
  if (state_ == State::kQuoted && held_.size() < kMaxRowLines) return;
  if (state_ == State::kQuoted || state_ == State::kBad) {
    Unjoin();
    return;
  }
  // The first line's Row becomes the joined one, so the row keeps that line's number.
  Row row = std::move(held_.front());
  for (std::size_t i = 1; i < held_.size(); ++i) {
    (row.text += '\n') += held_[i].text;
    (row.line += '\n') += held_[i].line;
  }
  held_.clear();
  ready_.push_back(std::move(row));
}

// Does the work of Add for lines the joiner already owns. Its caller no longer has them, so a line
// that is a row of its own goes to `ready_` too.
void TableRowJoiner::TakeAgain(Row line) {
  if (!held_.empty()) {
    Continue(std::move(line));
  } else if (OpensRow(line.text)) {
    held_.push_back(std::move(line));
  } else {
    ready_.push_back(std::move(line));
  }
}

// The lines are moved out first because TakeAgain fills `held_` anew. It may come back here
// through Continue, but each call gives up its first line for good and passes on fewer, so the
// recursion ends.
void TableRowJoiner::Unjoin() {
  std::vector<Row> lines = std::move(held_);
  held_.clear();
  ready_.push_back(std::move(lines.front()));
  for (std::size_t i = 1; i < lines.size(); ++i)
    TakeAgain(std::move(lines[i]));
}

void TableRowJoiner::Finish() {
  // Lines taken again may open a row that again does not close, so this repeats; each round
  // releases at least one line.
  while (!held_.empty())
    Unjoin();
}

bool TableRowJoiner::Next(Row& row) {
  // Rows already given stay in the vector as moved-from shells until the last is taken; then both
  // are reset together, so that `next_` never points past the rows.
  if (next_ == ready_.size()) {
    ready_.clear();
    next_ = 0;
    return false;
  }
  row = std::move(ready_[next_++]);
  return true;
}

std::optional<std::int64_t> ReadTableDate(std::string_view text) {
  std::size_t end = 0;
  const auto days = ReadDatePrefix(text, end);
  if (!days || end != text.size()) return std::nullopt;
  return days;
}

std::optional<TableTime> ReadTableTimeOfDay(std::string_view text) {
  std::size_t i = 0;
  int hour = 0;
  int minute = 0;
  if (!ReadSmallNumber(text, i, hour) || i >= text.size() || text[i] != ':') return std::nullopt;
  ++i;
  if (!ReadSmallNumber(text, i, minute) || i >= text.size() || text[i] != ':') return std::nullopt;
  const std::size_t seconds_start = ++i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
  }
  // The scan above only finds where the number ends; whether its digits and decimals are
  // acceptable is left to ReadDecimalSeconds.
  const auto seconds = ReadDecimalSeconds(text.substr(seconds_start, i - seconds_start), 2);
  if (!seconds || hour > 23 || minute > 59 || seconds->seconds > 60) return std::nullopt;
  TableTime time;
  // "08:15:30.18" gives 29730 s and 180000 µs. "23:59:60" gives 86400, which is the following
  // midnight once the days are added.
  time.moment = EventMoment{hour * 3600 + minute * 60 + seconds->seconds, seconds->microseconds};
  time.is_sixtieth_second = seconds->seconds == 60;
  if (i < text.size()) {
    // Whatever is left must be a zone in full, so a space before the 'Z' makes the time
    // unreadable.
    time.scale = ReadZone(text.substr(i));
    if (!time.scale) return std::nullopt;
  }
  return time;
}

std::optional<TableTime> ReadTableDateTime(std::string_view text) {
  std::size_t i = 0;
  const auto days = ReadDatePrefix(text, i);
  if (!days || i >= text.size()) return std::nullopt;
  if (text[i] == 'T') {
    ++i;
  } else if (text[i] == ' ') {
    while (i < text.size() && text[i] == ' ')
      ++i;
  } else {
    return std::nullopt;
  }
  auto time = ReadTableTimeOfDay(text.substr(i));
  if (!time) return std::nullopt;
  time->moment.seconds += *days * 86400;
  return time;
}

bool BeginsWithTableTime(std::string_view line, bool* has_zone) {
  // Each line of a long list asks, and the usual stamp is told at once: a
  // date ends at 8 to 10, where a 'T' would stand, and its time, which
  // position 12 is in (or in the spaces before it), at the zone.
  constexpr std::size_t kInTime = 12;
  // This also keeps the look at positions 8 to 10 in range. It turns no stamp away, as the
  // shortest, "2021/3/4T1:2:3", has 14 characters.
  if (line.size() <= kInTime) return false;
  const bool is_t = line[8] == 'T' || line[9] == 'T' || line[10] == 'T';
  if (!is_t) {
    std::size_t at = kInTime;
    while (at < line.size() && line[at] == ' ')
      ++at;
    while (at < line.size() && (IsDigit(line[at]) || line[at] == ':' || line[at] == '.'))
      ++at;
    // Without a 'T' only a zone can make the line count, so the first character that is not part
    // of the time decides: "2021/03/14 08:15:30,A" stops at the comma and is rejected without
    // being parsed.
    if (at == line.size()) return false;
    const char c = line[at];
    if (c != 'Z' && c != 'z' && c != '+' && c != '-') return false;
  }
  std::size_t i = 0;
  if (!ReadDatePrefix(line, i) || i >= line.size()) return false;
  const bool is_after_t = line[i] == 'T';
  if (is_after_t) {
    ++i;
  } else if (line[i] == ' ') {
    while (i < line.size() && line[i] == ' ')
      ++i;
  } else {
    return false;
  }
  const std::size_t end = std::min(line.find_first_of(" \t,;", i), line.size());
  const auto time = ReadTableTimeOfDay(line.substr(i, end - i));
  if (!time || (!is_after_t && !time->scale)) return false;
  // Written only when the result is true; otherwise the caller's value stays as it was.
  if (has_zone) *has_zone = time->scale.has_value();
  return true;
}

EventLine TableEventReader::ReadRow(const std::vector<std::string>& fields,
                                    std::uint64_t line_number) const {
  const auto unreadable = [&](std::string reason) -> EventLine {
    return UnreadableEvent{line_number, std::move(reason), {}};
  };
  const std::size_t at = options_.time_column - 1;
  if (at >= fields.size())
    return unreadable("the row has " + std::to_string(fields.size()) + " fields, no time in " +
                      ColumnText(at));
  const std::string& field = fields[at];
  if (field.empty()) return unreadable("the time in " + ColumnText(at) + " is empty");

  std::optional<TableTime> time;
  // The index of the default label column: one past the time column, or two past it when the time
  // takes a second field.
  std::size_t after = at + 1;
  if (auto date_time = ReadTableDateTime(field)) {
    // In a space-separated table an unquoted "2021/03/14 08:15:30" is already cut in two, so it is
    // read by the next branch, as a date and the field after it.
    time = date_time;
  } else if (const auto days = ReadTableDate(field)) {
    if (at + 1 >= fields.size())
      return unreadable("the date in " + ColumnText(at) + " has no time after it");
    time = ReadTableTimeOfDay(fields[at + 1]);
    if (!time)
      return unreadable("cannot read the time '" + fields[at + 1] + "' in " + ColumnText(at + 1));
    time->moment.seconds += *days * 86400;
    after = at + 2;
  } else if (IsWeek(field)) {
    if (at + 1 >= fields.size())
      return unreadable("the GPS week in " + ColumnText(at) + " has no seconds after it");
    const auto moment = ReadGpsWeekSeconds(field, fields[at + 1]);
    if (!moment)
      return unreadable("cannot read the seconds of the week '" + fields[at + 1] + "' in " +
                        ColumnText(at + 1));
    // A GPS week and its seconds count GPS time, whatever the list's scale.
    time = TableTime{*moment, kGpsTime};
    after = at + 2;
  } else {
    return unreadable("cannot read the time '" + field + "' in " + ColumnText(at));
  }

  EventEntry entry;
  entry.moment = time->moment;
  entry.scale = time->scale;
  entry.is_sixtieth_second = time->is_sixtieth_second;
  const std::size_t label_at = options_.label_column ? *options_.label_column - 1 : after;
  if (label_at < fields.size()) entry.label = fields[label_at];
  entry.line = line_number;
  return entry;
}

EventLine TableEventReader::Add(std::string_view line, std::uint64_t line_number) {
  if (IsBlankLine(line) || IsCommentLine(line)) return NoEvent{};
  // A row joined over lines (TableRowJoiner) is taken by its first line.
  if (!delimiter_)
    delimiter_ = options_.delimiter.value_or(DetectDelimiter(line.substr(0, line.find('\n'))));
  SplitTableRow(line, *delimiter_, row_);
  if (!is_header_read_) {
    // Set whether or not the row can be cut, so only one row is ever considered as the header. If
    // its quotes are bad, it gives no event and `header_` stays empty.
    is_header_read_ = true;
    if (row_.problem.empty()) {
      EventLine first = ReadRow(row_.fields, line_number);
      // A time that cannot be read names no column.
      const std::size_t at = options_.time_column - 1;
      const bool is_value = at < row_.fields.size() && IsValueLike(row_.fields[at]);
      // A first row whose time looks like a value but cannot be read, such as "2021/13/14
      // 08:15:30", is returned as an unreadable event; taking it for a header would lose it
      // silently.
      if (std::holds_alternative<EventEntry>(first) || is_value) return first;
      header_ = row_.fields;
    }
    return NoEvent{};
  }
  if (!row_.problem.empty()) return UnreadableEvent{line_number, row_.problem, {}};
  return ReadRow(row_.fields, line_number);
}

}  // namespace epochsieve
