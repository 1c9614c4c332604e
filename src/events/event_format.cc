// Which reader an event file wants, by name or by its first line.

#include "events/event_format.h"

#include <array>

#include "events/mrk_reader.h"
#include "events/rinex_reader.h"
#include "events/table_reader.h"
#include "output/text_escape.h"
#include "stamps/label.h"
#include "stamps/stamp.h"

namespace epochsieve {

namespace {

struct NamedFormat {
  std::string_view name;
  EventFormat format;
};

constexpr std::array<NamedFormat, 4> kFormats = {{
    {"stamps", EventFormat::kStamps},
    {"mrk", EventFormat::kMrk},
    {"rinex", EventFormat::kRinex},
    {"table", EventFormat::kTable},
}};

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

// True when the lines of `rest` that are not blank or comments begin with a
// readable stamp and none holds the delimiter of the would-be header row
// `header` before them: a stamp list whose first line is a note ("Flight 3,
// camera A"), which reads as it always did. The rows of a table hold their
// delimiter, if not all of them.
bool IsNoteBeforeStamps(std::string_view header, std::span<const std::string_view> rest) {
  const char delimiter = DelimiterChar(DetectDelimiter(header));
  bool is_first = true;
  for (const std::string_view line : rest) {
    if (IsBlankLine(line) || IsCommentLine(line)) continue;
    if (is_first && !ReadStamp(line)) return false;
    if (line.find(delimiter) != std::string_view::npos) return false;
    is_first = false;
  }
  return !is_first;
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
