// An event file read whole, and its events listed.

#include "events/event_file.h"

#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "events/mrk_reader.h"
#include "events/rinex_reader.h"
#include "io/line_reader.h"
#include "stamps/label.h"
#include "stamps/stamp.h"

namespace epochsieve {

namespace {

// One line of the file to the reader of its format.
class LineReading {
 public:
  LineReading(EventFormat format, const TableOptions& table)
      : format_(format), table_(table), rows_(table.delimiter) {}

  /// Hands each event that the line, `text` as the reader reads it and
  /// `line` as it stood, makes ready to `on_event` with its line or lines:
  /// a table's row may run over several.
  template <typename OnEvent>
  void Add(std::string_view text, std::string_view line, std::uint64_t line_number,
           OnEvent& on_event) {
    switch (format_) {
    case EventFormat::kMrk:
      Give(ReadMrkLine(text, line_number), line, on_event);
      return;
    case EventFormat::kRinex:
      Give(rinex_.Add(text, line_number), line, on_event);
      return;
    case EventFormat::kTable:
    case EventFormat::kStamps:
    case EventFormat::kExif:
      break;
    }
    switch (rows_.Add(text, line, line_number)) {
    case TableRowJoiner::Joined::kLine:
      Give(table_.Add(text, line_number), line, on_event);
      break;
    case TableRowJoiner::Joined::kHeld:
      break;
    case TableRowJoiner::Joined::kRows:
      GiveRows(on_event);
      break;
    }
  }

  /// The file has ended: the rows of a table still held.
  template <typename OnEvent>
  void Finish(OnEvent& on_event) {
    rows_.Finish();
    GiveRows(on_event);
  }

  /// Why the file cannot be read as its format, once it shows it.
  std::optional<std::string> Problem(bool is_at_end) const {
    // Only an observation file can be refused as a whole. Before the end the reader is asked for
    // an error it has already met; at the end it is asked to finish.
    if (format_ != EventFormat::kRinex) return std::nullopt;
    return is_at_end ? rinex_.Finish() : rinex_.error();
  }

  std::vector<ShortRinexRecord> short_records() const {
    return format_ == EventFormat::kRinex ? rinex_.short_records()
                                          : std::vector<ShortRinexRecord>{};
  }

  std::optional<TimeScale> scale() const {
    return format_ == EventFormat::kRinex ? rinex_.scale() : std::nullopt;
  }

 private:
  template <typename OnEvent>
  static void Give(EventLine event, std::string_view line, OnEvent& on_event) {
    if (!std::holds_alternative<NoEvent>(event)) on_event(event, line);
  }

  template <typename OnEvent>
  void GiveRows(OnEvent& on_event) {
    while (rows_.Next(row_)) {
      Give(table_.Add(row_.text, row_.line_number), row_.line, on_event);
    }
  }

  EventFormat format_;
  RinexEventReader rinex_;
  TableEventReader table_;
  TableRowJoiner rows_;
  // The row being given, kept for the next.
  TableRowJoiner::Row row_;
};

}  // namespace

// Settles the format from the first line that is neither blank nor a comment, unless that line
// looks like a table's; then further rows are gathered and judged together with it.
EventFormat LookAtEventFormat(Lookahead& input, const InputOptions& options,
                              std::size_t max_bytes) {
  LookaheadBuffer buffer(input, max_bytes);
  std::istream in(&buffer);
  LineReader reader(in, LookaheadOptions(options), kLookaheadReadSize);
  std::string_view line;
  // The first line that is not blank or a comment, and for a header row the
  // lines after it, which tell a table from a note before a stamp list.
  std::vector<std::string> looked_at;
  // Stops at the end of the input, at a line cut by the limit, or once enough rows are gathered;
  // what was gathered until then is still judged.
  while (reader.Next(line)) {
    // A line that the limit cut short is not whole.
    if (reader.is_unended() && buffer.is_cut()) break;
    if (!reader.is_nul_free()) line = WithoutNul(line);
    if (IsBlankLine(line) || IsCommentLine(line)) continue;
    if (looked_at.empty()) {
      const EventFormat format = DetectEventFormat(std::span<const std::string_view>(&line, 1));
      if (format != EventFormat::kTable) return format;
    }
    // Copied, because `line` is set anew by each read while the rows are needed together after the
    // loop.
    looked_at.emplace_back(line);
    // Tested after the row is added, so the first line and up to `kRowsLookedAt` lines after it
    // are judged.
    if (looked_at.size() > kRowsLookedAt) break;
  }
  // Reached with nothing gathered when the input holds only blank lines and comments, or when its
  // first telling line was cut short.
  if (looked_at.empty()) return EventFormat::kStamps;
  // The views point into `looked_at`, so they are made only once it has stopped growing.
  const std::vector<std::string_view> lines(looked_at.begin(), looked_at.end());
  return DetectEventFormat(lines);
}

namespace {

// Reads the file's lines, handing each event with its line to `on_event`;
// the file gets the rest.
template <typename OnEvent>
void ReadEvents(std::istream& in, EventFormat format, const TableOptions& table,
                const InputOptions& options, EventFile& file, OnEvent on_event) {
  LineReading reading(format, table);
  LineReader reader(in, options);
  std::string_view line;
  bool is_stopped = false;
  while (!is_stopped && reader.Next(line)) {
    ++file.lines;
    const std::string_view text = reader.is_nul_free() ? line : WithoutNul(line);
    reading.Add(text, line, reader.line_number(), on_event);
    // A file that is no observation file is not read on to its end.
    is_stopped = reading.Problem(false).has_value();
  }
  reading.Finish(on_event);
  file.is_read_ok = reader.is_read_ok();
  file.error = reader.read_error();
  file.has_lone_cr = reader.has_lone_cr();
  if (file.is_read_ok) file.problem = reading.Problem(!is_stopped);
  file.scale = reading.scale();
  file.short_records = reading.short_records();
}

}  // namespace

EventFile ReadEventFile(std::istream& in, EventFormat format, const TableOptions& table,
                        const InputOptions& options) {
  EventFile file;
  // Each item of `order` notes which list its event went to and its index there. The index is the
  // list's size, so it must be taken before the event is added. Entries and their lines grow
  // together and share that index, as do the unreadable events and theirs.
  ReadEvents(in, format, table, options, file, [&file](EventLine& event, std::string_view line) {
    if (auto* entry = std::get_if<EventEntry>(&event)) {
      file.order.push_back({true, file.entries.size()});
      file.entries.push_back(std::move(*entry));
      file.entry_lines.emplace_back(line);
    } else if (auto* unreadable = std::get_if<UnreadableEvent>(&event)) {
      file.order.push_back({false, file.unreadable.size()});
      file.unreadable.push_back(std::move(*unreadable));
      file.unreadable_lines.emplace_back(line);
    }
  });
  return file;
}

// Keeps no events: the handler gets each one as it is read, and the returned file has its line
// count, read state, problem and scale, but empty lists.
EventFile ReadEventFile(std::istream& in, EventFormat format, const TableOptions& table,
                        const InputOptions& options, const EventHandler& on_event) {
  EventFile file;
  ReadEvents(in, format, table, options, file, on_event);
  return file;
}

EventMoment ListedMoment(const EventEntry& entry, const StampShift& shift) {
  const TimeScale from = entry.scale.value_or(shift.from);
  const EventMoment moment =
      entry.is_sixtieth_second
          ? EventMoment{ConvertSixtiethSecond(entry.moment.seconds, from, shift.to),
                        entry.moment.microseconds}
          : ConvertEventMoment(entry.moment, from, shift.to);
  return ShiftEventMoment(moment, shift.offset_ms);
}

std::vector<std::string> PhotoLabels(const EventFile& file, const PhotoPairing& pairing,
                                     std::span<const std::string> photos) {
  std::vector<std::string> labels;
  labels.reserve(file.entries.size());
  for (std::size_t e = 0; e < file.entries.size(); ++e) {
    // A pairing shorter than the entries is allowed: an event beyond its end counts as unpaired
    // and, like one whose photo index is out of range, keeps its own label. The result so has one
    // label for each entry, in the same order.
    const std::size_t photo =
        e < pairing.photo_of_event.size() ? pairing.photo_of_event[e] : PhotoPairing::kNone;
    if (photo == PhotoPairing::kNone || photo >= photos.size()) {
      labels.push_back(file.entries[e].label);
    } else {
      labels.emplace_back(FileNameOf(photos[photo]));
    }
  }
  return labels;
}

void ListEntry(const EventEntry& entry, std::string_view line, std::string_view label,
               const StampShift& shift, TimestampList& list) {
  list.AddEvent(line, label,
                EventDetails{ListedMoment(entry, shift), entry.offset, entry.real_time});
}

void ListEvents(const EventFile& file, const StampShift& shift, std::span<const std::string> labels,
                TimestampList& list) {
  for (const EventFile::Item& item : file.order) {
    if (!item.is_entry) {
      list.AddEvent(file.unreadable_lines[item.index], file.unreadable[item.index].label,
                    std::nullopt);
      continue;
    }
    const EventEntry& entry = file.entries[item.index];
    const std::string& label = item.index < labels.size() ? labels[item.index] : entry.label;
    ListEntry(entry, file.entry_lines[item.index], label, shift, list);
  }
}

}  // namespace epochsieve
