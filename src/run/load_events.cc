#include "run/load_events.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "events/event_file.h"
#include "output/format_writer.h"
#include "output/photo_paths.h"
#include "run/flights.h"
#include "run/load_stamps.h"
#include "run/lookaheads.h"
#include "run/pair_photos.h"
#include "run/photo_events.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// What an event file is, in a warning.
std::string_view DescribeEventFormat(EventFormat format) {
  switch (format) {
  case EventFormat::kStamps:
    return "a list of stamps";
  case EventFormat::kMrk:
    return "a drone's timestamp file (mrk)";
  case EventFormat::kRinex:
    return "a receiver's observation file (rinex)";
  case EventFormat::kTable:
    return "a table";
  case EventFormat::kExif:
    return "the photos' own times (exif)";
  }
  return "";
}

// The format the timestamp file's first lines show, looked at ahead of
// its reading; a stream that cannot be looked at is read as stamps.
EventFormat LookAtFormat(Source& timestamps) {
  InputBuffer* buffer = timestamps.buffer();
  if (buffer == nullptr) return EventFormat::kStamps;
  BufferLookahead lookahead(*buffer);
  return LookAtEventFormat(lookahead, InputOptionsOf(timestamps));
}

// The table's options are ignored for a file read as another format.
void WarnOfTableOptions(const Options& options, EventFormat format, StampWarnings& warnings) {
  const auto given = TableOptionsGiven(options);
  if (given.empty() || format == EventFormat::kTable) return;
  // A table whose first line is not taken for a header row may be named.
  const bool is_maybe_table = format == EventFormat::kStamps && !options.events;
  warnings.WarnOfFile("read as " + std::string(DescribeEventFormat(format)) + ", not a table: " +
                      NamesOf(given) + (given.size() == 1 ? " is" : " are") + " ignored" +
                      (is_maybe_table ? " ('--events table' reads it as a table)" : ""));
}

// A table's time given as a GPS week and its seconds: the only one of a
// table on GPS time, which no zone names.
bool IsGpsWeekOfTable(EventFormat format, const EventEntry& entry) {
  return format == EventFormat::kTable && entry.scale == kGpsTime;
}

// An event file as it was read: the readable events and whether any is a
// table's GPS week.
struct ReadEvents {
  EventFile file;
  std::size_t entries = 0;
  bool is_any_week = false;
};

// Photos are paired with the events of the whole file (`is_kept`); without
// them, each event is listed as it is read, and the file keeps only the
// unreadable ones, for their warnings.
ReadEvents ReadEventsOf(const Options& options, const RunSettings& settings, EventFormat format,
                        bool is_kept, Source& timestamps, TimestampList& list) {
  ReadEvents read;
  std::vector<UnreadableEvent> unreadable_events;
  const auto on_event = [&](EventLine& event, std::string_view line) {
    if (const auto* entry = std::get_if<EventEntry>(&event)) {
      ListEntry(*entry, line, entry->label, settings.stamp_shift, list);
      ++read.entries;
      if (IsGpsWeekOfTable(format, *entry)) read.is_any_week = true;
    } else if (auto* unreadable = std::get_if<UnreadableEvent>(&event)) {
      list.AddEvent(line, unreadable->label, std::nullopt);
      unreadable_events.push_back(std::move(*unreadable));
    }
  };
  const InputOptions input = InputOptionsOf(timestamps);
  read.file = is_kept ? ReadEventFile(timestamps.stream(), format, options.table, input)
                      : ReadEventFile(timestamps.stream(), format, options.table, input, on_event);
  if (!is_kept) {
    read.file.unreadable = std::move(unreadable_events);
  } else {
    read.entries = read.file.entries.size();
    for (const EventEntry& entry : read.file.entries) {
      if (IsGpsWeekOfTable(format, entry)) read.is_any_week = true;
    }
  }
  return read;
}

// The times of a drone's timestamp file, of a receiver's event marks and
// a table's GPS weeks are on the scale they name; --time-scale does not
// move them.
void WarnOfIgnoredTimeScale(const Options& options, EventFormat format, const ReadEvents& read,
                            StampWarnings& warnings) {
  if (!options.time_scale) return;
  if (read.is_any_week) {
    warnings.WarnOfFile(
        "--time-scale is ignored for the times given as a GPS week and its seconds: they are "
        "GPS time");
  }
  if (format == EventFormat::kMrk) {
    warnings.WarnOfFile(
        "--time-scale is ignored: the times of a drone's timestamp file are GPS time");
  } else if (format == EventFormat::kRinex) {
    warnings.WarnOfFile(
        "--time-scale is ignored: the times of a RINEX file are on the scale its header "
        "names" +
        (read.file.scale ? " (" + FormatTimeScale(*read.file.scale) + ")" : std::string()));
  }
}

// The unreadable events and the records cut short, in line order: a
// record cut short may hold an event that cannot be read.
void WarnOfEventLines(const EventFile& file, StampWarnings& warnings) {
  std::size_t next_short = 0;
  for (const UnreadableEvent& event : file.unreadable) {
    for (; next_short < file.short_records.size() &&
           file.short_records[next_short].line <= event.line;
         ++next_short) {
      warnings.WarnOfShortRecord(file.short_records[next_short]);
    }
    warnings.WarnOfEvent(event.line, event.reason);
  }
  for (; next_short < file.short_records.size(); ++next_short)
    warnings.WarnOfShortRecord(file.short_records[next_short]);
  warnings.WarnOfTheRest();
}

// A file with no readable event, whatever its format.
void WarnOfNoEvent(const Options& options, EventFormat format, const ReadEvents& read,
                   StampWarnings& warnings) {
  if (read.entries == 0 && read.file.unreadable.empty()) {
    warnings.WarnOfFile("read as " + std::string(DescribeEventFormat(format)) +
                        ", it holds no event");
  } else if (read.entries == 0) {
    // A table by its first line alone may be a list of stamps after a note.
    const bool is_table_by_first_line = format == EventFormat::kTable && !options.events;
    warnings.WarnOfFile(std::string("no line holds a readable event") +
                        (is_table_by_first_line
                             ? "; read as a table by its first line: --time-column names "
                               "the column of the time, '--events stamps' reads stamps"
                             : ""));
  }
}

// An event file: its events moved onto the log's scale, labelled by their
// photos when --photos gives them.
StepResult LoadEventFile(const Options& options, const Console& console,
                         const RunSettings& settings, RunFiles& files, LoadedEvents& events,
                         RunRecords& records) {
  const std::string& argument = files.timestamps.target().argument;
  const bool is_kept = !options.photos_path.empty();
  events.is_read = true;
  ReadEvents read =
      ReadEventsOf(options, settings, events.format, is_kept, files.timestamps, *events.list);
  const EventFile& file = read.file;
  if (StepResult failure = files.timestamps.ReadFailure()) return failure;
  if (!file.is_read_ok) return Failure{"cannot read timestamp file", argument, Reason(file.error)};
  if (file.problem) return Failure{"cannot read timestamp file", argument, *file.problem};
  events.loaded.lines = file.lines;
  events.loaded.unreadable = file.unreadable.size();
  WarnOfIgnoredTimeScale(options, events.format, read, files.timestamp_warnings);
  WarnOfEventLines(file, files.timestamp_warnings);
  if (file.has_lone_cr) WarnOfLoneCr(files.timestamp_warnings, files.timestamps);
  WarnOfNoEvent(options, events.format, read, files.timestamp_warnings);
  if (!is_kept) {
    // A drone's events are labelled by their photo indices, which name no
    // photo: a format that names every photo leaves them out.
    if (events.format == EventFormat::kMrk && records.rows && NamesEveryPhoto(options.format)) {
      records.rows->writer = std::make_unique<PhotoPathWriter>(std::move(records.rows->writer));
      records.is_named_by_index = true;
    }
    for (AlsoRecords& also : records.also) {
      if (events.format != EventFormat::kMrk || !NamesEveryPhoto(also.rows->writer->format()))
        continue;
      also.rows->writer = std::make_unique<PhotoPathWriter>(std::move(also.rows->writer));
      also.is_named_by_index = true;
    }
    return std::nullopt;
  }
  std::vector<std::string> labels;
  if (StepResult failure = PairPhotosWith(options, console, file, events.format,
                                          files.timestamps.target(), labels, events, records)) {
    return failure;
  }
  ListEvents(file, settings.stamp_shift, labels, *events.list);
  return std::nullopt;
}

}  // namespace

StepResult LoadEvents(const Options& options, const Console& console, const RunSettings& settings,
                      RunFiles& files, LoadedEvents& events, RunRecords& records) {
  events.list.emplace(settings.stamp_shift);
  if (files.is_tree_of_flights)
    return LoadFlights(options, console, settings, files, events, records);
  events.format = options.events              ? *options.events
                  : files.is_timestamp_folder ? EventFormat::kExif
                                              : LookAtFormat(files.timestamps);
  WarnOfTableOptions(options, events.format, files.timestamp_warnings);
  if (events.format == EventFormat::kExif)
    return LoadPhotoEvents(options, console, settings, files, events, records);
  if (events.format != EventFormat::kStamps) {
    return LoadEventFile(options, console, settings, files, events, records);
  }
  if (!options.photos_path.empty()) {
    return Failure{"cannot pair photos with timestamp file", files.timestamps.target().argument,
                   "it is a list of stamps; '--events table' reads it as a table of events"};
  }
  return LoadStamps(settings, files, events);
}

}  // namespace epochsieve
