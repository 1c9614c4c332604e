// Which reader an event file wants, by name or by its first line.

#include "events/event_format.h"

#include <array>

#include "events/mrk_reader.h"
#include "events/rinex_reader.h"
#include "events/table_reader.h"
#include "stamps/label.h"
#include "stamps/stamp.h"
#include "text/utf8.h"

namespace epochsieve {

namespace {

struct NamedFormat {
  std::string_view name;
  EventFormat format;
};

constexpr std::array<NamedFormat, 5> kFormats = {{
    {"stamps", EventFormat::kStamps},
    {"mrk", EventFormat::kMrk},
    {"rinex", EventFormat::kRinex},
    {"table", EventFormat::kTable},
    {"exif", EventFormat::kExif},
}};

// Where a stamp's fraction starts, and the label's separator at the
// earliest (LabelOf).
constexpr std::size_t kStampFractionStart = 19;

bool StartsAsValue(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<EventFormat> ReadEventFormat(std::string_view name) {
  for (const NamedFormat& named : kFormats) {
    if (named.name == name) return named.format;
  }
  return std::nullopt;
}

std::string_view EventFormatName(EventFormat format) {
  for (const NamedFormat& named : kFormats) {
    if (named.format == format) return named.name;
  }
  return "stamps";
}

std::vector<std::string_view> EventFormatNames() {
  std::vector<std::string_view> names;
  for (const NamedFormat& named : kFormats)
    names.push_back(named.name);
  return names;
}

namespace {

// True for a byte of a control character other than the tab: names are text.
bool IsControl(char c) {
  return (c >= '\0' && c < ' ' && c != '\t') || c == '\x7f';
}

// True when the stamp at the start of `line` is cut from the rest by a space
// or a tab, not by the delimiter of a table: a stamp list's line
// ("2021/03/14 08:15:30.180 DSC1.JPG"), which a table whose time is in its
// first column cannot read.
bool IsCutAsAStampList(std::string_view line, Delimiter delimiter) {
  const TableRow row = SplitTableRow(line, delimiter);
  if (!row.problem.empty() || row.fields.empty()) return false;
  const std::string& first = row.fields.front();
  if (ReadTableDateTime(first)) return false;
  const std::size_t cut = first.find_first_of(" \t", kStampFractionStart);
  return cut != std::string::npos && ReadTableDateTime(first.substr(0, cut)).has_value();
}

// True when the lines of `rest` that are not blank or comments all begin
// with a readable stamp, and either none holds the delimiter of the
// would-be header row `header` before them, or some are cut from their
// labels by the delimiter and others by a space or a tab: a stamp list whose
// first line is a note ("Flight 3, camera A"), which reads as it always did,
// its labels cut by any of them. The rows of a table whose time is in its
// first column hold their delimiter right after the time.
bool IsNoteBeforeStamps(std::string_view header, std::span<const std::string_view> rest) {
  const Delimiter delimiter = DetectDelimiter(header);
  const char delimiter_char = DelimiterChar(delimiter);
  bool is_any = false;
  bool is_any_delimited = false;
  bool is_any_cut_as_stamps = false;
  bool is_any_cut_by_delimiter = false;
  for (const std::string_view line : rest) {
    if (IsBlankLine(line) || IsCommentLine(line)) continue;
    if (!ReadStamp(line)) return false;
    is_any = true;
    const bool is_delimited = line.find(delimiter_char) != std::string_view::npos;
    if (is_delimited) is_any_delimited = true;
    if (IsCutAsAStampList(line, delimiter)) {
      is_any_cut_as_stamps = true;
    } else if (is_delimited) {
      is_any_cut_by_delimiter = true;
    }
  }
  return is_any && (!is_any_delimited || (is_any_cut_as_stamps && is_any_cut_by_delimiter));
}

}  // namespace

bool IsTableHeaderRow(std::string_view line) {
  if (ReadStamp(line)) return false;
  for (char c : line) {
    if (IsControl(c)) return false;
  }
  if (!IsValidUtf8(line)) return false;
  const Delimiter delimiter = DetectDelimiter(line);
  if (delimiter == Delimiter::kSpace) return false;
  const TableRow row = SplitTableRow(line, delimiter);
  if (!row.problem.empty()) return false;
  std::size_t names = 0;
  for (const std::string& field : row.fields) {
    if (field.empty()) continue;
    if (StartsAsValue(field[0])) return false;
    ++names;
  }
  return names >= 2;
}

EventFormat DetectEventFormat(std::span<const std::string_view> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsBlankLine(line) || IsCommentLine(line)) continue;
    if (IsRinexHeaderLine(line)) return EventFormat::kRinex;
    if (IsMrkLine(line)) return EventFormat::kMrk;
    if (IsTableHeaderRow(line)) {
      return IsNoteBeforeStamps(line, lines.subspan(i + 1)) ? EventFormat::kStamps
                                                            : EventFormat::kTable;
    }
    return EventFormat::kStamps;
  }
  return EventFormat::kStamps;
}

}  // namespace epochsieve
