#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace epochsieve {

/// What an event file holds.
enum class EventFormat : std::uint8_t {
  /// The list of stamps, one per line, as it always was.
  kStamps,
  /// A drone's timestamp file (DJI's `..._Timestamp.MRK`).
  kMrk,
  /// A receiver's observation file with event marks (RINEX 2, 3 or 4).
  kRinex,
  /// A camera's or an autopilot's log as a table with a header row.
  kTable,
  /// No file: the photos of a folder (or of a list), each an event at the
  /// moment its own tags give (DateTimeOriginal).
  kExif,
};

/// The format of a name as the command line gives it: "stamps", "mrk",
/// "rinex", "table" or "exif", in lower case. Empty for any other text.
std::optional<EventFormat> ReadEventFormat(std::string_view name);

/// The format's name as ReadEventFormat reads it.
std::string_view EventFormatName(EventFormat format);

/// Every name that ReadEventFormat reads, in the order above.
std::vector<std::string_view> EventFormatNames();

/// True for a table's header row: a row that is no readable stamp
/// (ReadStamp), holds a tab, a comma or a semicolon, and cut by the first of
/// them (DetectDelimiter) has at least two fields that are not empty and
/// none that starts with a digit, a sign or a point: names, not values. A
/// row delimited by white space alone is not taken for one, so that a stamp
/// list whose first line is an unreadable note reads as it always did; nor
/// is a row that holds a control character other than the tab, or bytes
/// that are not valid UTF-8: names are text, and a file of binary bytes or
/// of terminal escapes reads as the stamp list it always was.
bool IsTableHeaderRow(std::string_view line);

/// The format of an event file by its first lines (without their line ends,
/// a byte order mark or a Ctrl-Z), from the first line that is not blank
/// and not a comment ('#' or '%' first): RINEX when it is a RINEX header's
/// first line (IsRinexHeaderLine), an MRK when it is shaped as a timestamp
/// line (IsMrkLine), a table when it is a header row (IsTableHeaderRow)
/// unless the lines after it all begin with a readable stamp and either none
/// holds the row's delimiter or some are cut from their labels by it and
/// others by a space or a tab (a note before a stamp list), and else, as for
/// a file without such a line, the stamp list.
EventFormat DetectEventFormat(std::span<const std::string_view> lines);

/// The lines after a header row that DetectEventFormat is given, at most,
/// to tell a table from a note before a stamp list.
inline constexpr std::size_t kRowsLookedAt = 16;

}  // namespace epochsieve
