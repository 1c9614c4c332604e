#pragma once

// An event file read whole: the format it is read as, its events and the
// lines they stood on, and the events moved onto the log's scale into the
// list that the filter matches against.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"
#include "events/event_format.h"
#include "events/photos.h"
#include "events/rinex_reader.h"
#include "events/table_reader.h"
#include "io/line_reader.h"
#include "io/lookahead.h"
#include "stamps/time_scale.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// The most bytes of an event file looked at for its format: far more than
/// any run of blank and comment lines before its first line takes.
inline constexpr std::size_t kMaxEventFormatBytes = std::size_t{1} << 20;

/// The format of an event file by its start, looked at ahead of its reading
/// (nothing looked at is lost to the reading): DetectEventFormat of its
/// lines up to the first that is neither blank nor a comment (and, when
/// that is a header row, up to kRowsLookedAt such lines after it), read as every
/// input is read (`options`: a byte order mark, CR LF, a Ctrl-Z, a NUL
/// ending a line's text). A file whose first `max_bytes` hold no such line
/// whole is the stamp list.
EventFormat LookAtEventFormat(Lookahead& input, const InputOptions& options,
                              std::size_t max_bytes = kMaxEventFormatBytes);

/// The events of a drone's timestamp file, a receiver's observation file or
/// a table, and the lines they were read from.
struct EventFile {
  /// An event's place in the file: an entry or an unreadable line.
  struct Item {
    bool is_entry = false;
    /// Into `entries` or `unreadable`.
    std::size_t index = 0;
  };

  /// The readable events, in file order, and each one's line as it stood.
  std::vector<EventEntry> entries;
  std::vector<std::string> entry_lines;
  /// The lines that should hold an event but cannot be read, in file order,
  /// and each one's line as it stood.
  std::vector<UnreadableEvent> unreadable;
  std::vector<std::string> unreadable_lines;
  /// Both, in file order.
  std::vector<Item> order;
  /// The lines read.
  std::uint64_t lines = 0;
  /// Why the file cannot be read as its format at all (a RINEX file of
  /// another type, or whose header never ends); empty when it can.
  std::optional<std::string> problem;
  /// The scale of a RINEX file's epochs, once its header has named it.
  std::optional<TimeScale> scale;
  bool is_read_ok = true;
  int error = 0;  // errno of a failed read
  /// The RINEX 2 records that ended before the lines they announced.
  std::vector<ShortRinexRecord> short_records;
  /// A CR that no LF follows, which ends no line (see LineReader::has_lone_cr).
  bool has_lone_cr = false;
};

/// Reads every line of `in` as `format` (kMrk, kRinex or kTable; kStamps is
/// LoadTimestampList's) names it, the table by `table`. Lines end and the
/// input ends as for every input (`options`); a reader is given each line up
/// to its first NUL, and an event keeps its whole line (a table's row that
/// runs over lines, TableRowJoiner, its lines joined by LF). A RINEX file that
/// shows it cannot be read stops the reading, with the problem.
EventFile ReadEventFile(std::istream& in, EventFormat format, const TableOptions& table,
                        const InputOptions& options);

/// Called for each event of a file as it is read, with its line as it
/// stood: an entry or an unreadable line, never NoEvent.
using EventHandler = std::function<void(EventLine& event, std::string_view line)>;

/// ReadEventFile without keeping the events: each entry and each unreadable
/// line goes to `on_event` as it is read, and the file returned holds no
/// entry, no line and no order, only the rest (the lines read, the problem,
/// the scale, the read's result).
EventFile ReadEventFile(std::istream& in, EventFormat format, const TableOptions& table,
                        const InputOptions& options, const EventHandler& on_event);

/// The moment `entry` is compared at: ConvertEventMoment from its own scale
/// (or `shift.from`, the list's, when it names none) onto the log's
/// (`shift.to`; a time whose seconds read 60 as ConvertSixtiethSecond moves
/// it), then ShiftEventMoment by the offset.
EventMoment ListedMoment(const EventEntry& entry, const StampShift& shift);

/// The labels of the entries once photos are paired with them: the file
/// name of its photo (FileNameOf) for an entry that has one, its own label
/// for one that has none.
std::vector<std::string> PhotoLabels(const EventFile& file, const PhotoPairing& pairing,
                                     std::span<const std::string> photos);

/// Appends an entry read from `line` to `list`, labelled `label`, as
/// ListEvents does.
void ListEntry(const EventEntry& entry, std::string_view line, std::string_view label,
               const StampShift& shift, TimestampList& list);

/// Appends every event of the file to `list`, in file order: each entry
/// with its line, its label (from `labels`, one per entry, when given), and
/// its details (its ListedMoment, its offset and its real-time position);
/// each unreadable line with its line and its own label, without details,
/// so that it is kept and never matches, as an unreadable stamp is.
void ListEvents(const EventFile& file, const StampShift& shift, std::span<const std::string> labels,
                TimestampList& list);

}  // namespace epochsieve
