/*
 * Reads one input as an event file and a photo list in several ways that must agree, and returns
 * text that tells where they differ, or an empty string when nothing is wrong. CheckEvents splits
 * the input, draws the options from its hash and runs the checks once for each Ctrl-Z mode. For
 * the formats other than plain stamps, CheckFormat takes the file read whole as the reference,
 * compares other readings with it as text, and goes on to the events, the list and the photo
 * pairing only when those readings agree. The checks share an `account` string that they append
 * faults to, so an empty account means success.
 */
#include "event_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <sstream>
#include <streambuf>
#include <vector>

#include "events/event_file.h"
#include "events/event_format.h"
#include "events/photos.h"
#include "log/group.h"
#include "plain_scan.h"
#include "stamps/gps_week.h"
#include "stamps/label.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_list.h"
#include "string_lookahead.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// A string handed out `step` bytes a read, as a pipe hands over what has
// arrived, so that lines fall across the reads' edges.
class PieceBuffer : public std::streambuf {
 public:
  // The text is a view and is not copied, so its bytes must outlive the buffer and the stream on
  // it. The step must be at least 1: with 0 the get area would be empty while underflow still
  // reads its first byte.
  PieceBuffer(std::string_view text, std::size_t step) : text_(text), step_(step) {}

 protected:
  // Each refill points the get area straight at the next bytes of the text, so nothing is copied.
  // Ten bytes at a step of 4 come as 4, 4 and 2 bytes, and the refill after that finds handed_ at
  // 10 and reports the end.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (handed_ >= text_.size()) return traits_type::eof();
    // Only read through the get area, never written.
    char* const begin = const_cast<char*>(text_.data()) + handed_;
    const std::size_t size = std::min(step_, text_.size() - handed_);
    setg(begin, begin, begin + size);
    handed_ += size;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string_view text_;
  std::size_t step_;
  std::size_t handed_ = 0;
};

// The options of a run come from this number, so the same input is checked with the same options
// each time and a failure can be repeated. The product wraps at 64 bits, which is defined for
// unsigned integers.
std::uint64_t Hash(std::string_view data) {
  std::uint64_t hash = 1469598103934665603u;  // FNV-1a
  for (char c : data) {
    // Where char is signed, a byte above 127 would be widened with its sign and flip the upper
    // bits too; the cast gives the same hash on each platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

// to_chars without a precision writes the shortest text that reads back as the same double, so two
// finite values that differ in their last bit also differ as text. It writes no terminating NUL,
// so the returned pointer marks the end of the string.
std::string Number(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string ScaleText(const std::optional<TimeScale>& scale) {
  return scale ? FormatTimeScale(*scale) : "none";
}

std::string FormatName(EventFormat format) {
  return std::string(EventFormatName(format));
}

// Everything an event holds, in one line of text, so that two readings
// compare as strings and a difference shows.
std::string Describe(const EventEntry& entry) {
  std::string out = "entry of line " + std::to_string(entry.line) + " at " +
                    FormatEventMoment(entry.moment) + " (" + std::to_string(entry.moment.seconds) +
                    " s " + std::to_string(entry.moment.microseconds) + " us) on " +
                    ScaleText(entry.scale) + ", label " + Escaped(entry.label);
  // Optional parts are written only when they are there, so an event without an offset and one
  // with an offset of 0 0 0 do not compare as equal.
  if (entry.offset) {
    out += ", offset " + Number(entry.offset->north_mm) + ' ' + Number(entry.offset->east_mm) +
           ' ' + Number(entry.offset->down_mm);
  }
  if (entry.real_time) {
    const RealTimePosition& real_time = *entry.real_time;
    out += ", real time " + Number(real_time.position.latitude) + ' ' +
           Number(real_time.position.longitude) + ' ' + Number(real_time.position.height);
    if (real_time.deviations) {
      out += " deviations " + Number(real_time.deviations->north) + ' ' +
             Number(real_time.deviations->east) + ' ' + Number(real_time.deviations->up);
    }
    if (real_time.status) out += " status " + std::to_string(*real_time.status);
  }
  return out;
}

std::string Describe(const UnreadableEvent& event) {
  return "unreadable line " + std::to_string(event.line) + ": " + Escaped(event.reason) +
         ", label " + Escaped(event.label);
}

std::string Describe(const EventFile& file) {
  std::string out = std::to_string(file.lines) + " lines, problem " +
                    (file.problem ? Escaped(*file.problem) : "none") + ", scale " +
                    ScaleText(file.scale) + (file.is_read_ok ? "" : ", read failed") + "\n";
  // The order interleaves the two lists as the file has them: an entry, an unreadable line and
  // another entry are {true, 0}, {false, 0}, {true, 1}. The indices are used unchecked here, so
  // they must lie within their lists.
  for (const EventFile::Item& item : file.order) {
    if (item.is_entry) {
      out += Describe(file.entries[item.index]) + " from " + Escaped(file.entry_lines[item.index]);
    } else {
      out += Describe(file.unreadable[item.index]) + " from " +
             Escaped(file.unreadable_lines[item.index]);
    }
    out += '\n';
  }
  return out;
}

std::string Describe(const TimestampList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += Escaped(list.text(i)) + " label " + Escaped(list.label(i));
    // An unreadable entry has no moment to show, so it ends here, before event_moment is asked for
    // one.
    if (!list.is_readable(i)) {
      out += " unreadable\n";
      continue;
    }
    const EventMoment& moment = list.event_moment(i);
    out += " at " + std::to_string(moment.seconds) + " s " + std::to_string(moment.microseconds) +
           " us";
    if (const AntennaOffset* offset = list.event_offset(i)) {
      out += " offset " + Number(offset->north_mm) + ' ' + Number(offset->east_mm) + ' ' +
             Number(offset->down_mm);
    }
    // Only the presence of a real-time position is compared in a list; its numbers are compared by
    // the description of the event file.
    if (list.event_real_time(i) != nullptr) out += " with a real-time position";
    out += '\n';
  }
  return out;
}

// What one reading depends on besides the text. The functions that need live input or another
// Ctrl-Z mode change a copy, so one Reading can serve several readings in turn.
struct Reading {
  EventFormat format = EventFormat::kStamps;
  TableOptions table;
  InputOptions options;
};

EventFile ReadWhole(std::string_view text, const Reading& reading) {
  std::istringstream in{std::string(text)};
  return ReadEventFile(in, reading.format, reading.table, reading.options);
}

// The file read in pieces of `step` bytes as live input, its events handed
// over one at a time and kept here as ReadEventFile keeps them.
EventFile ReadInPieces(std::string_view text, const Reading& reading, std::size_t step,
                       std::string& account) {
  // The stream keeps a pointer to the buffer, so the buffer is declared first and destroyed last.
  PieceBuffer buffer(text, step);
  std::istream in(&buffer);
  InputOptions options = reading.options;
  options.is_live = true;
  EventFile kept;
  EventFile rest = ReadEventFile(
      in, reading.format, reading.table, options, [&kept](EventLine& event, std::string_view line) {
        if (auto* entry = std::get_if<EventEntry>(&event)) {
          // The index is taken before the entry is added, when the size of the list is still the
          // position that the new entry will get.
          kept.order.push_back({true, kept.entries.size()});
          kept.entries.push_back(std::move(*entry));
          kept.entry_lines.emplace_back(line);
        } else if (auto* unreadable = std::get_if<UnreadableEvent>(&event)) {
          kept.order.push_back({false, kept.unreadable.size()});
          kept.unreadable.push_back(std::move(*unreadable));
          kept.unreadable_lines.emplace_back(line);
        } else {
          // The problem becomes part of the file's description, so this shows up as a difference
          // from the file read whole.
          kept.problem = "a NoEvent was handed over";
        }
      });
  // With a callback, the events must come through it alone. If the returned file held them too, a
  // caller would meet them twice.
  if (!rest.entries.empty() || !rest.unreadable.empty() || !rest.order.empty())
    account += "the file read event by event kept events of its own\n";
  kept.lines = rest.lines;
  // A problem noted by the callback is kept in preference to the reader's own. The other totals
  // are known only once the reading has ended, and so come from the returned file.
  if (!kept.problem) kept.problem = rest.problem;
  kept.scale = rest.scale;
  kept.is_read_ok = rest.is_read_ok;
  kept.error = rest.error;
  return kept;
}

// A reason may quote a field of a table's row over several lines, which
// holds their LFs (`is_row_over_lines`); a message escapes them.
void CheckReason(const std::string& reason, bool is_row_over_lines, std::string& account) {
  if (reason.empty()) {
    account += "an unreadable line has no reason\n";
  } else if (reason.back() == '.') {
    account += "the reason " + Escaped(reason) + " ends in a period\n";
  }
  // The lengths are given because a string_view made from the bare literal would stop at its first
  // NUL: the set "\n\0" would lose the NUL, and "\0" would be empty.
  const std::string_view forbidden =
      is_row_over_lines ? std::string_view("\0", 1) : std::string_view("\n\0", 2);
  if (reason.find_first_of(forbidden) != std::string::npos)
    account += "the reason " + Escaped(reason) + " holds a line end or a NUL\n";
}

bool HasLineEndOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos;
}

// A moment is written as FormatEventMoment writes it and reads back as the
// same moment, where its year has four digits.
void CheckMoment(const EventMoment& moment, std::string& account) {
  // Microseconds count forward from the whole second, also before 1970: half a second before the
  // epoch is -1 s and 500000 us, not 0 s and -500000 us. A moment outside this range is reported
  // and not formatted.
  if (moment.microseconds < 0 || moment.microseconds >= kMicrosecondsPerSecond) {
    account += "a moment has " + std::to_string(moment.microseconds) + " microseconds\n";
    return;
  }
  const std::string text = FormatEventMoment(moment);
  // A year of four digits gives 10 characters of date, a space, 8 of time, a point and 6 digits,
  // 26 in all. The minus needs its own test, since a negative year of three digits has the same
  // length.
  if (text.size() != 26 || text.front() == '-') return;
  // The text names no zone, so a scale in the result is as much a fault as another moment.
  const auto read = ReadTableDateTime(text);
  if (!read || read->moment != moment || read->scale) {
    account += "the moment " + std::to_string(moment.seconds) + " s " +
               std::to_string(moment.microseconds) + " us, written " + text +
               ", does not read back as itself\n";
  }
}

// What holds of each event of one reading: its line as the file's lines
// stand, its moment, its label, its scale, in the way of its format.
void CheckEventsOf(const EventFile& file, const Reading& reading,
                   const std::vector<std::string_view>& lines, std::string& account) {
  // The loop below uses one index for an event and its line, and so needs lists of equal length.
  // Together with the test for repeated items, the last condition also proves that the order names
  // each event exactly once.
  if (file.entry_lines.size() != file.entries.size() ||
      file.unreadable_lines.size() != file.unreadable.size() ||
      file.order.size() != file.entries.size() + file.unreadable.size()) {
    account += "the file's lists of events differ in length\n";
    return;
  }
  // A RINEX reading with a problem may have ended before the last line, so it may count fewer
  // lines than the text has, but not more. Other readings must count them all.
  const bool is_stopped = reading.format == EventFormat::kRinex && file.problem;
  if (is_stopped ? file.lines > lines.size() : file.lines != lines.size()) {
    account += std::to_string(file.lines) + " lines read of " + std::to_string(lines.size()) + "\n";
    return;
  }
  std::set<std::pair<bool, std::size_t>> items;
  std::uint64_t last_line = 0;
  std::uint64_t events = 0;  // of a RINEX file, readable or not
  for (const EventFile::Item& item : file.order) {
    // This comes before the index is used for the first time. Four events and four distinct items
    // within range leave no event out, so missing events need no test of their own.
    if (!items.insert({item.is_entry, item.index}).second ||
        item.index >= (item.is_entry ? file.entries.size() : file.unreadable.size())) {
      account += "the file's order names an event twice or none\n";
      return;
    }
    const std::uint64_t line =
        item.is_entry ? file.entries[item.index].line : file.unreadable[item.index].line;
    const std::string& text =
        item.is_entry ? file.entry_lines[item.index] : file.unreadable_lines[item.index];
    if (line <= last_line || line > file.lines) {
      account += "an event of line " + std::to_string(line) + " follows one of line " +
                 std::to_string(last_line) + "\n";
      return;
    }
    // A table's row whose quoted field runs over several lines keeps them
    // all, joined by LF.
    const std::size_t more_lines =
        reading.format == EventFormat::kTable
            ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))
            : 0;
    std::string expected(lines[line - 1]);
    for (std::size_t i = 0; i < more_lines && line + i < lines.size(); ++i)
      expected.append("\n").append(lines[line + i]);
    last_line = line + more_lines;
    if (text != expected) {
      account += "the event of line " + std::to_string(line) + " keeps the line " + Escaped(text) +
                 ", not " + Escaped(expected) + "\n";
    }
    const std::string& label =
        item.is_entry ? file.entries[item.index].label : file.unreadable[item.index].label;
    // A label may hold an LF only when its row runs over several lines; a NUL is a fault even
    // there.
    const bool is_row_over_lines = more_lines > 0 && label.find('\0') == std::string::npos;
    if (HasLineEndOrNul(label) && !is_row_over_lines)
      account += "the label " + Escaped(label) + " holds a line end\n";
    if (reading.format == EventFormat::kMrk && !label.empty() && !IsDigits(label))
      account += "the MRK label " + Escaped(label) + " is no photo index\n";
    if (reading.format == EventFormat::kTable && !item.is_entry && !label.empty())
      account += "an unreadable row has the label " + Escaped(label) + "\n";
    // The count goes up only for an event that has a label, as the increment comes after the test
    // for an empty one. Labels "1", "" and "2" pass, while "1" and "3" fail because the second
    // should be 2.
    if (reading.format == EventFormat::kRinex && !label.empty() &&
        label != std::to_string(++events)) {
      account +=
          "RINEX event " + Escaped(label) + " should be event " + std::to_string(events) + "\n";
    }
    // An unreadable line has a reason in place of a moment and a scale, so the checks of the
    // moment and of the format's own rules are for entries alone.
    if (!item.is_entry) {
      CheckReason(file.unreadable[item.index].reason, more_lines > 0, account);
      continue;
    }
    const EventEntry& entry = file.entries[item.index];
    CheckMoment(entry.moment, account);
    switch (reading.format) {
    case EventFormat::kMrk:
      if (entry.scale != kGpsTime) account += "an MRK event is not on GPS time\n";
      if (label.empty() || !entry.offset) account += "an MRK event has no index or no offset\n";
      if (entry.moment.seconds < GpsWeekSeconds(1, 0))
        account += "an MRK event lies before GPS week 1\n";
      if (entry.real_time && (std::abs(entry.real_time->position.latitude) > 90.0 ||
                              std::abs(entry.real_time->position.longitude) > 180.0))
        account += "an MRK real-time position lies out of range\n";
      break;
    case EventFormat::kRinex:
      // The scale stands once for the whole file, so a readable event needs a header that gave
      // one, and must be on that same scale.
      if (!file.scale || entry.scale != file.scale)
        account += "a RINEX event is not on the header's scale\n";
      if (label.empty()) account += "a RINEX event has no number\n";
      break;
    case EventFormat::kTable:
      // A zone on UTC, or GPS time for a GPS week and its seconds.
      if (entry.scale && *entry.scale != kGpsTime &&
          (entry.scale->base != TimeScale::Base::kUtc ||
           std::abs(entry.scale->offset_seconds) > kMaxClockOffsetSeconds))
        account += "a table's zone is " + ScaleText(entry.scale) + "\n";
      break;
    case EventFormat::kStamps:
    case EventFormat::kExif:
      break;
    }
  }
  if (reading.format != EventFormat::kRinex && file.scale)
    account += "a file that is no RINEX file has a scale\n";
}

// The two ways a run lists the events: each as it is read, or from the file
// kept whole (with photos); the same list either way, each readable event at
// its moment moved onto the log's scale and by the offset.
void CheckListing(std::string_view text, const Reading& reading, const EventFile& file,
                  const StampShift& shift, std::string& account) {
  // The empty third argument passes no photo labels, so the entries go by the labels of their
  // events, as the entries of the streamed list do.
  TimestampList kept(shift);
  ListEvents(file, shift, {}, kept);
  TimestampList streamed(shift);
  std::istringstream in{std::string(text)};
  ReadEventFile(in, reading.format, reading.table, reading.options,
                [&](EventLine& event, std::string_view line) {
                  if (const auto* entry = std::get_if<EventEntry>(&event)) {
                    ListEntry(*entry, line, entry->label, shift, streamed);
                  } else if (const auto* unreadable = std::get_if<UnreadableEvent>(&event)) {
                    // An unreadable event is added without a moment rather than left out. It keeps
                    // its place, so entry i of the list stays item i of the file's order.
                    streamed.AddEvent(line, unreadable->label, std::nullopt);
                  }
                });
  if (Describe(kept) != Describe(streamed)) {
    account += "the events listed as they are read:\n" + Describe(streamed) +
               "differ from those listed from the file:\n" + Describe(kept);
    return;
  }
  // The loop below looks up file.order by the list's index, which is sound only when both have the
  // same length.
  if (kept.size() != file.order.size()) {
    account += "the list holds " + std::to_string(kept.size()) + " entries for " +
               std::to_string(file.order.size()) + " events\n";
    return;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const EventFile::Item& item = file.order[i];
    if (kept.is_readable(i) != item.is_entry) {
      account += "entry " + std::to_string(i) + " is listed readable or not, as its event is not\n";
      continue;
    }
    if (!item.is_entry) continue;
    const EventEntry& entry = file.entries[item.index];
    const EventMoment& listed = kept.event_moment(i);
    if (listed != ListedMoment(entry, shift) || kept.label(i) != entry.label)
      account += "entry " + std::to_string(i) + " is listed with another moment or label\n";
    if (listed.microseconds < 0 || listed.microseconds >= kMicrosecondsPerSecond)
      account += "a listed moment has " + std::to_string(listed.microseconds) + " microseconds\n";
    // An event without a scale of its own is taken to be on shift.from; one that has a scale, such
    // as a table row with a zone, is converted from that.
    const EventMoment converted =
        ConvertEventMoment(entry.moment, entry.scale.value_or(shift.from), shift.to);
    // The offset is applied after the conversion, so taking it away must give back the converted
    // moment exactly. With an offset of 18000 ms the listed moment is 18 s later, and a shift of
    // -18000 ms must undo that, the microseconds included.
    if (ShiftEventMoment(listed, -shift.offset_ms) != converted)
      account += "entry " + std::to_string(i) + "'s offset does not shift back\n";
  }
}

// The lines of a photo list as the run reads them, one photo a line.
std::vector<std::string> ReadPhotoList(std::istream& in, const InputOptions& options) {
  LineReader reader(in, options);
  std::vector<std::string> photos;
  std::string_view line;
  while (reader.Next(line)) {
    // A line for which PhotoListName gives no name adds no photo. The names are copied into
    // strings, so they do not depend on the reader's line once it moves on.
    if (const auto name = PhotoListName(line)) photos.emplace_back(*name);
  }
  return photos;
}

void CheckPhotoList(std::string_view list, const InputOptions& options, std::size_t step,
                    std::vector<std::string>& photos, std::string& account) {
  std::istringstream in{std::string(list)};
  // The photos of the whole reading are also the result for the caller, which pairs them with the
  // events later.
  photos = ReadPhotoList(in, options);
  PieceBuffer buffer(list, step);
  std::istream pieces(&buffer);
  InputOptions live = options;
  live.is_live = true;
  if (ReadPhotoList(pieces, live) != photos)
    account +=
        "the photo list read in pieces of " + std::to_string(step) + " bytes names other photos\n";
  for (const std::string& photo : photos) {
    // The test for an empty name comes first because front and back need at least one character.
    if (photo.empty() || photo.front() == ' ' || photo.front() == '\t' || photo.back() == ' ' ||
        photo.back() == '\t' || photo.find('\n') != std::string::npos || IsCommentLine(photo)) {
      account += "the photo list names the photo " + Escaped(photo) + "\n";
    }
  }
}

std::string Plural(std::size_t count, std::string_view what) {
  return std::to_string(count) + ' ' + std::string(what);
}

}  // namespace

// Returns the first fault found, or an empty string for a correct pairing. The checks build on one
// another: the sizes are checked before they serve as bounds, and the unpaired photos are settled
// before the reasons for them are judged.
std::string DescribePairingFault(std::span<const std::string> photos, const EventFile& file,
                                 bool may_pair_by_index, const PhotoPairing& pairing) {
  using Basis = PhotoPairing::Basis;
  using Stray = PhotoPairing::Stray;
  const std::size_t events = file.entries.size();
  // A mismatch means that nothing was paired: its counts must be the real ones and must differ,
  // and each list of the pairing must be empty.
  if (pairing.mismatch) {
    if (pairing.mismatch->photos != photos.size() || pairing.mismatch->events != events ||
        photos.size() == events || pairing.is_by_index || !pairing.photo_of_event.empty() ||
        !pairing.events_without_photo.empty() || !pairing.photos_without_event.empty() ||
        !pairing.strays.empty())
      return "a mismatch of " + Plural(pairing.mismatch->photos, "photos") + " and " +
             Plural(pairing.mismatch->events, "events") + " for " +
             Plural(photos.size(), "photos") + " and " + Plural(events, "events") + "\n";
    return "";
  }
  if (pairing.photo_of_event.size() != events)
    return Plural(pairing.photo_of_event.size(), "events paired") + " of " +
           Plural(events, "events") + "\n";
  if (pairing.is_by_index != (pairing.basis == Basis::kIndex))
    return "paired by index and by something else at once\n";
  if (pairing.is_by_index && !may_pair_by_index) return "paired by index where it may not be\n";
  const auto index_of = [](std::string_view label) { return IndexNumber(label); };
  // Marks the photos already given to an event, so that a photo given to a second one is found.
  // The photos left unmarked must be explained further down.
  std::vector<bool> is_paired(photos.size(), false);
  std::vector<std::size_t> without_photo;
  for (std::size_t e = 0; e < events; ++e) {
    const std::size_t photo = pairing.photo_of_event[e];
    if (photo == PhotoPairing::kNone) {
      without_photo.push_back(e);
      continue;
    }
    if (photo >= photos.size()) return "event " + std::to_string(e) + " has no such photo\n";
    if (is_paired[photo]) return "photo " + Escaped(photos[photo]) + " is paired twice\n";
    is_paired[photo] = true;
    // In order means that event 0 has photo 0, event 1 has photo 1 and so on.
    if (pairing.basis == Basis::kOrder && photo != e)
      return "in order, event " + std::to_string(e) + " has photo " + std::to_string(photo) + "\n";
    const auto digits = PhotoIndexDigits(photos[photo]);
    // Both sides go through IndexNumber, so its results are compared and not the digits as they
    // are written.
    if (pairing.is_by_index && (!digits || index_of(*digits) != index_of(file.entries[e].label)))
      return "photo " + Escaped(photos[photo]) + " is paired with event " +
             Escaped(file.entries[e].label) + "\n";
  }
  if (pairing.basis == Basis::kOrder) {
    if (photos.size() != events || !without_photo.empty() ||
        !pairing.events_without_photo.empty() || !pairing.photos_without_event.empty() ||
        !pairing.strays.empty())
      return "in order, some photos or events go without\n";
    return "";
  }
  // without_photo was filled in rising order, so the pairing must list its events in that order
  // too.
  if (pairing.events_without_photo != without_photo)
    return "the events without a photo are not those left unpaired\n";
  // Each photo left unpaired is of an unreadable line or a stray, and only
  // one of them.
  std::vector<std::size_t> without_event;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    if (!is_paired[p]) without_event.push_back(p);
  }
  // Both groups are put together and sorted. With photos 1 and 3 unpaired, {3} without an event
  // and {1} as a stray give {1, 3}, which matches; photo 3 in both groups would give {1, 3, 3} and
  // fail. A match also proves that the numbers are within range for the lookups below.
  std::vector<std::size_t> accounted = pairing.photos_without_event;
  for (const PhotoPairing::StrayPhoto& stray : pairing.strays)
    accounted.push_back(stray.photo);
  std::sort(accounted.begin(), accounted.end());
  if (accounted != without_event)
    return "the photos without an event are not those left unpaired\n";
  // Tells whether an event of the chosen kind, readable or not, has this index. Labels that are
  // not all digits are passed over before IndexNumber sees them.
  const auto is_index_of = [&](std::string_view index, bool is_unreadable) {
    if (is_unreadable) {
      return std::any_of(file.unreadable.begin(), file.unreadable.end(),
                         [&](const UnreadableEvent& line) {
                           return IsDigits(line.label) && index_of(line.label) == index;
                         });
    }
    return std::any_of(file.entries.begin(), file.entries.end(), [&](const EventEntry& entry) {
      return IsDigits(entry.label) && index_of(entry.label) == index;
    });
  };
  for (const std::size_t p : pairing.photos_without_event) {
    const auto digits = PhotoIndexDigits(photos[p]);
    if (!pairing.is_by_index || !digits || !is_index_of(index_of(*digits), true))
      return "photo " + Escaped(photos[p]) + " goes without an event but names no unreadable one\n";
  }
  for (const PhotoPairing::StrayPhoto& stray : pairing.strays) {
    const auto digits = PhotoIndexDigits(photos[stray.photo]);
    // Each reason must fit the way the photos were paired. By index, kNoNumber is a name without
    // digits, kNoIndex a number that no event has, and kLostIndex a number of a readable event
    // that this photo was nevertheless not paired with. A value outside the enum falls through to
    // false and is reported.
    const bool is_right = [&] {
      switch (stray.why) {
      case Stray::kNoNumber:
        return pairing.is_by_index && !digits;
      case Stray::kNoIndex:
        return pairing.is_by_index && digits && !is_index_of(index_of(*digits), false) &&
               !is_index_of(index_of(*digits), true);
      case Stray::kLostIndex:
        return pairing.is_by_index && digits && is_index_of(index_of(*digits), false);
      case Stray::kNoRow:
        return pairing.basis == Basis::kName;
      case Stray::kNoTime:
        return pairing.basis == Basis::kTime;
      }
      return false;
    }();
    if (!is_right) return "photo " + Escaped(photos[stray.photo]) + " is a stray for no reason\n";
  }
  return "";
}

namespace {

void CheckPairing(std::span<const std::string> photos, const EventFile& file,
                  std::string& account) {
  // The same photos are paired with and without leave to go by index, since without it a pairing
  // by index is itself a fault.
  for (const bool may_pair_by_index : {false, true}) {
    const PhotoPairing pairing =
        PairPhotos(photos, file.entries, file.unreadable, may_pair_by_index);
    const std::string fault = DescribePairingFault(photos, file, may_pair_by_index, pairing);
    if (!fault.empty()) {
      account +=
          std::string(may_pair_by_index ? "paired by index or in order: " : "paired in order: ") +
          fault;
      continue;
    }
    // After a mismatch photo_of_event is empty, so the loop below would read past its end.
    if (pairing.mismatch) continue;
    const std::vector<std::string> labels = PhotoLabels(file, pairing, photos);
    for (std::size_t e = 0; e < file.entries.size(); ++e) {
      const std::size_t photo = pairing.photo_of_event[e];
      // A paired event is labelled with the file name of its photo; an event without one keeps its
      // own label.
      const std::string_view expected =
          photo == PhotoPairing::kNone ? file.entries[e].label : FileNameOf(photos[photo]);
      if (labels[e] != expected) {
        account += "event " + std::to_string(e) + " is labelled " + Escaped(labels[e]) + "\n";
        break;
      }
    }
  }
}

// The format the run sees at the file's start, looked at in reads of any
// size and up to any limit, against the plain lines: DetectEventFormat of the
// first line that is neither blank nor a comment and the rows after it, of
// the lines the limit leaves whole.
void CheckDetection(std::string_view text, const InputOptions& options, std::uint64_t pick,
                    std::string& account) {
  const auto expected = [&](std::string_view bytes, bool is_whole) {
    std::vector<std::string_view> lines = PlainLines(bytes, options.is_ctrl_z_end);
    const bool is_ended_by_ctrl_z =
        options.is_ctrl_z_end && bytes.find('\x1a') != std::string_view::npos;
    // When only the start of the text is given, its last line may be cut and must not count:
    // "ab\ncd" up to 4 bytes is "ab\nc", and only "ab" is whole. A Ctrl-Z that ends the input is a
    // real end, so the line before it stays.
    if (!is_whole && !is_ended_by_ctrl_z && !bytes.ends_with('\n') && !lines.empty())
      lines.pop_back();
    std::vector<std::string_view> looked_at;
    for (std::string_view line : lines) {
      line = WithoutNul(line);
      if (IsBlankLine(line) || IsCommentLine(line)) continue;
      looked_at.push_back(line);
      // The loop stops at one more than kRowsLookedAt, which is the first line that counts and
      // that many rows after it.
      if (looked_at.size() > kRowsLookedAt) break;
    }
    return DetectEventFormat(looked_at);
  };
  const EventFormat format = expected(text, true);
  const std::size_t step = 1 + pick % 13;
  // The file is looked at in one read and in reads of 1 to 13 bytes. An empty text still needs a
  // read size of at least 1.
  for (const std::size_t each : {std::max<std::size_t>(text.size(), 1), step}) {
    StringLookahead lookahead(text, each);
    const EventFormat seen = LookAtEventFormat(lookahead, options);
    if (seen != format) {
      account += "looked at in reads of " + std::to_string(each) + " bytes, the file is " +
                 FormatName(seen) + ", not " + FormatName(format) + "\n";
    }
  }
  // A limit at the very end of the file would leave an unended last line
  // whole, but the looking cannot tell the end of the input from the limit
  // there, and takes the line for cut.
  if (text.size() < 2) return;
  // The limit lies between 1 and one less than the size; with a size of 1 the remainder would be a
  // division by zero. The step used pick % 13, so the limit takes the quotient: a pick of 1000 and
  // 100 bytes give a step of 13 and a limit of 1 + 76 % 99 = 77.
  const std::size_t limit = 1 + (pick / 13) % (text.size() - 1);
  StringLookahead lookahead(text, step);
  const EventFormat seen = LookAtEventFormat(lookahead, options, limit);
  const EventFormat within = expected(text.substr(0, limit), false);
  if (seen != within) {
    account += "looked at up to " + std::to_string(limit) + " of " + std::to_string(text.size()) +
               " bytes, the file is " + FormatName(seen) + ", not " + FormatName(within) + "\n";
  }
}

// One format read in every way, with the options of `reading`.
std::string CheckFormat(std::string_view text, const Reading& reading, const StampShift& shift,
                        std::size_t step, std::span<const std::string> photos) {
  std::string account;
  const EventFile file = ReadWhole(text, reading);
  const std::string described = Describe(file);
  const auto compare = [&](const EventFile& other, const std::string& how) {
    const std::string other_described = Describe(other);
    if (other_described != described)
      account += how + ":\n" + other_described + "differs from the file read whole:\n" + described;
  };
  compare(ReadInPieces(text, reading, step, account),
          "read in pieces of " + std::to_string(step) + " bytes");
  // The line end must change nothing, so it is added only where it ends an open last line. In an
  // empty text it would make a new line, and after a CR it would complete a CR LF.
  if (!text.empty() && !text.ends_with('\n') && !text.ends_with('\r'))
    compare(ReadWhole(std::string(text) + "\n", reading), "with a line end after its last line");
  // Only a text with no CR at all is converted, so that each CR in the copy belongs to a line end.
  if (text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    compare(ReadWhole(crlf, reading), "with CR LF line ends");
  }
  // Reading up to the Ctrl-Z must equal reading the text cut there with the mode off. Without a
  // Ctrl-Z in this part of the input, find gives npos and substr keeps the whole text.
  if (reading.options.is_ctrl_z_end) {
    Reading plain = reading;
    plain.options.is_ctrl_z_end = false;
    compare(ReadWhole(text.substr(0, text.find('\x1a')), plain), "cut at its Ctrl-Z");
  }
  // The checks below judge this one reading, so they wait until the other readings agree with it.
  if (!account.empty()) return account;
  CheckEventsOf(file, reading, PlainLines(text, reading.options.is_ctrl_z_end), account);
  CheckListing(text, reading, file, shift, account);
  CheckPairing(photos, file, account);
  return account;
}

// The list of stamps, read whole and in pieces alike, each unreadable stamp
// counted.
std::string CheckStamps(std::string_view text, const Reading& reading, const StampShift& shift,
                        std::size_t step) {
  const StampShift stamp_shift{shift.from, shift.to, shift.offset_ms};
  std::string account;
  // Returns the loaded list as text for comparison, and reports a wrong count of unreadable stamps
  // straight to the account. It runs once for each way of reading, so such a fault can appear
  // twice.
  const auto load = [&](std::istream& in, const InputOptions& options) {
    TimestampList list(stamp_shift);
    const LoadResult result = LoadTimestampList(in, list, options, {});
    std::string out = std::to_string(result.lines) + " lines, " +
                      std::to_string(result.unreadable) + " unreadable\n";
    std::uint64_t unreadable = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      out += Escaped(list.text(i)) + (list.is_readable(i) ? " at " : " unreadable ") +
             std::to_string(list.value(i).seconds) + " s " + Number(list.value(i).fraction) + "\n";
      unreadable += list.is_readable(i) ? 0 : 1;
    }
    if (unreadable != result.unreadable) {
      account += std::to_string(unreadable) + " stamps cannot be read, " +
                 std::to_string(result.unreadable) + " counted\n";
    }
    return out;
  };
  std::istringstream whole_in{std::string(text)};
  const std::string whole = load(whole_in, reading.options);
  PieceBuffer buffer(text, step);
  std::istream pieces_in(&buffer);
  InputOptions live = reading.options;
  live.is_live = true;
  const std::string pieces = load(pieces_in, live);
  if (pieces != whole) {
    account += "the stamps read in pieces of " + std::to_string(step) + " bytes:\n" + pieces +
               "differ from those read whole:\n" + whole;
  }
  return account;
}

}  // namespace

// The mark counts only at the start of a line. At the very start it leaves the event file empty;
// later, the event file keeps the LF before the mark, and the mark itself belongs to neither part.
// Without a mark the same bytes serve as both files. The results are views into the data, which
// must outlive them.
EventFuzzFiles SplitEventFuzzInput(std::string_view data) {
  if (data.starts_with(kPhotoListMark)) return {{}, data.substr(kPhotoListMark.size())};
  std::string separator = "\n";
  separator += kPhotoListMark;
  const std::size_t mark = data.find(separator);
  if (mark == std::string_view::npos) return {data, data};
  return {data.substr(0, mark + 1), data.substr(mark + 1 + kPhotoListMark.size())};
}

std::string CheckEvents(std::string_view data) {
  const EventFuzzFiles files = SplitEventFuzzInput(data);
  std::uint64_t pick = Hash(data);
  // Takes the choices from the hash one after another, as digits of mixed bases. A pick of 1000
  // gives next(4) = 0 and leaves 250, then next(6) = 4 and leaves 41, then next(5) = 1: time
  // column 1, label column 4 and a comma. A call added or moved changes the options drawn after it
  // for the same input.
  const auto next = [&pick](std::uint64_t n) {
    const std::uint64_t value = pick % n;
    pick /= n;
    return static_cast<std::size_t>(value);
  };
  // The options a run may be given, picked by the input's bytes.
  constexpr TimeScale kScales[] = {kGpsTime, kUtcTime, kJapanTime,
                                   TimeScale{TimeScale::Base::kUtc, -5 * 3600}};
  constexpr std::int64_t kOffsets[] = {0, 18000, -17, 1, -86400000, 999};
  constexpr Delimiter kDelimiters[] = {Delimiter::kComma, Delimiter::kSemicolon, Delimiter::kTab,
                                       Delimiter::kSpace};
  TableOptions table;
  table.time_column = 1 + next(4);
  // A draw of 0 leaves the option unset, here and for the delimiter, so the reader's behaviour
  // without it is checked too.
  if (const std::size_t label = next(6); label > 0) table.label_column = label;
  if (const std::size_t delimiter = next(5); delimiter > 0)
    table.delimiter = kDelimiters[delimiter - 1];
  StampShift shift;
  shift.from = kScales[next(std::size(kScales))];
  // Only the first two scales are drawn as targets, GPS time and UTC, while the source may be each
  // of the four.
  shift.to = kScales[next(2)];
  shift.offset_ms = kOffsets[next(std::size(kOffsets))];
  const std::size_t step = 1 + next(97);
  const std::string options_text =
      "time column " + std::to_string(table.time_column) + ", label column " +
      (table.label_column ? std::to_string(*table.label_column) : "none") + ", delimiter " +
      (table.delimiter ? std::string(DelimiterName(*table.delimiter)) : "none") + ", scale " +
      FormatTimeScale(shift.from) + " onto " + FormatTimeScale(shift.to) + ", offset " +
      std::to_string(shift.offset_ms) + " ms";

  std::string account;
  // The Ctrl-Z mode is added only for input that holds such a byte, in either part, which spares
  // the other inputs a second round.
  std::vector<bool> ctrl_z_modes = {false};
  if (data.find('\x1a') != std::string_view::npos) ctrl_z_modes.push_back(true);
  for (const bool is_ctrl_z_end : ctrl_z_modes) {
    InputOptions options;
    options.is_ctrl_z_end = is_ctrl_z_end;
    const std::string mode = is_ctrl_z_end ? " in Windows text mode" : "";
    std::string found;
    // The pick is drawn inside the loop, so the second mode looks at the file with a pick of its
    // own.
    CheckDetection(files.event_file, options, next(1u << 20), found);
    std::vector<std::string> photos;
    // Fills `photos`, which the checks of the formats below pair with the events, so it has to
    // come before them.
    CheckPhotoList(files.photo_list, options, step, photos, found);
    if (!found.empty()) account += "the event file's format or its photos" + mode + ":\n" + found;
    for (const EventFormat format :
         {EventFormat::kStamps, EventFormat::kMrk, EventFormat::kRinex, EventFormat::kTable}) {
      const Reading reading{format, table, options};
      // Plain stamps are loaded by LoadTimestampList and not by ReadEventFile, so they have a
      // check of their own and take no part in the pairing.
      const std::string other = format == EventFormat::kStamps
                                    ? CheckStamps(files.event_file, reading, shift, step)
                                    : CheckFormat(files.event_file, reading, shift, step, photos);
      if (!other.empty()) {
        // The options are put into the message because they come from the hash and cannot be seen
        // in the input itself.
        account += "read as " + FormatName(format) + mode + " with " + options_text + ":\n" + other;
      }
    }
  }
  return account;
}

}  // namespace epochsieve
