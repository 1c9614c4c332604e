#include "run/finish_outputs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/records.h"
#include "output/format_writer.h"
#include "platform/text_mode.h"
#include "run/quote.h"
#include "run/warnings.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// The timestamp file each event was read from, as the warnings name it: the
// run's, or in a tree of flights the flight's own (its drone timestamp
// file, or its folder of photos).
class EventFiles {
 public:
  EventFiles(const Source& timestamps, const std::vector<Flight>& flights)
      : run_(timestamps.target().argument), flights_(flights) {}

  const std::string& run() const { return run_; }

  const std::string& Of(std::size_t entry) const {
    for (const Flight& flight : flights_) {
      if (entry >= flight.first_entry && entry - flight.first_entry < flight.entries)
        return flight.timestamp_file;
    }
    return run_;
  }

 private:
  std::string run_;
  const std::vector<Flight>& flights_;
};

// The warning of each event left out of `file` ("odm file", "unmatched
// file"): the first few in full, the rest counted, as for odd stamps.
void WarnOfLeftOut(std::ostream& err, const EventFiles& timestamps,
                   const std::vector<LeftOutRecord>& left_out, std::string_view file) {
  const std::size_t told = std::min<std::size_t>(left_out.size(), kMaxWarningsPerFile);
  for (std::size_t i = 0; i < told; ++i) {
    err << kProgram << ": warning: timestamp file '"
        << QuoteForMessage(timestamps.Of(left_out[i].entry)) << "': event '"
        << QuoteForMessage(left_out[i].event) << "' left out of the " << file << ": ";
    if (left_out[i].reason == LeaveOut::kControl && left_out[i].name.empty()) {
      err << "the line holds a control character\n";
    } else if (left_out[i].reason == LeaveOut::kControl) {
      // A photo's name is no part of the event's line.
      err << "the name '" << QuoteForMessage(left_out[i].name) << "' holds a control character\n";
    } else {
      err << LeaveOutReason(left_out[i].reason) << '\n';
    }
  }
  if (left_out.size() > told) {
    err << kProgram << ": warning: timestamp file '" << QuoteForMessage(timestamps.run())
        << "': " << left_out.size() - told << " more events left out of the " << file << "\n";
  }
}

// Without photos, every event of a drone named by its index is left out
// alike: one warning for all, after those of the others.
void WarnOfLeftOutByIndex(std::ostream& err, const EventFiles& timestamps,
                          const std::vector<LeftOutRecord>& left_out, std::string_view file) {
  std::vector<LeftOutRecord> others;
  std::size_t unnamed = 0;
  for (const LeftOutRecord& record : left_out) {
    if (record.reason == LeaveOut::kNoPhoto) {
      ++unnamed;
    } else {
      others.push_back(record);
    }
  }
  WarnOfLeftOut(err, timestamps, others, file);
  err << kProgram << ": warning: timestamp file '" << QuoteForMessage(timestamps.run())
      << "': " << unnamed << (unnamed == 1 ? " event" : " events") << " left out of the " << file
      << ": without --photos their names would be the drone's photo indices; --photos "
         "names each after its photo\n";
}

// What the format's file holds that a reader should know: names that a
// spreadsheet would run, heights that are not what the format names.
void WarnOfFormat(std::ostream& err, const std::string& path, const FormatWriter& writer) {
  const std::string output = QuoteForMessage(path);
  if (const std::size_t names = writer.formula_like_names()) {
    err << kProgram << ": warning: " << output << ": the name '"
        << QuoteForMessage(writer.first_formula_like_name()) << "'"
        << (names > 1 ? " and " + std::to_string(names - 1) + " more" : std::string()) << " start"
        << (names > 1 ? "" : "s")
        << " with =, +, -, @, a tab or a CR, which a spreadsheet runs as a formula; the "
        << OutputFormatName(writer.format()) << " file keeps the photos' names as they are\n";
  }
  if (writer.format() == OutputFormat::kExiftool && !writer.layout().is_height_above_geoid) {
    err << kProgram << ": warning: " << output
        << ": GPSAltitude is the height above the WGS84 ellipsoid, not above sea level as "
           "EXIF has it: off by the geoid's height, tens of metres in places\n";
  }
}

// The warnings of the events left out of a format's file, named
// `file`.
void WarnOfFile(std::ostream& err, const EventFiles& timestamps,
                const std::vector<LeftOutRecord>& left_out, bool is_named_by_index,
                std::string_view file) {
  if (is_named_by_index) {
    WarnOfLeftOutByIndex(err, timestamps, left_out, file);
  } else {
    WarnOfLeftOut(err, timestamps, left_out, file);
  }
}

// A file of --also: the warnings of what it leaves out and holds, each
// naming it, and its end.
StepResult FinishAlso(std::ostream& err, const EventFiles& timestamps, Destination& file,
                      const AlsoRecords& also) {
  const std::string& path = file.target().argument;
  WarnOfFile(err, timestamps, also.rows->left_out, also.is_named_by_index,
             file.what() + " '" + QuoteForMessage(path) + "'");
  WarnOfFormat(err, path, *also.rows->writer);
  std::string end;
  also.rows->writer->AppendEnd(end);
  if (!also.rows->sink->Write(end)) {
    return Failure{"cannot write " + file.what(), path, Reason(also.rows->sink->error())};
  }
  return file.Close();
}

}  // namespace

StepResult FinishOutput(const Options& options, std::ostream& err, RunFiles& files,
                        const LoadedEvents& events, const RunRecords& records) {
  const EventFiles timestamps(files.timestamps, events.flights);
  // Beside the files of --also, the output file's warnings name it too.
  std::string file = std::string(OutputFormatName(options.format)) + " file";
  if (!records.also.empty()) file += " '" + QuoteForMessage(options.output_path) + "'";
  WarnOfFile(err, timestamps, records.LeftOut(), records.is_named_by_index, file);
  if (records.rows) {
    WarnOfFormat(err, options.output_path, *records.rows->writer);
    std::string end;
    records.rows->writer->AppendEnd(end);
    RecordSink sink(files.output.stream());
    if (!sink.Write(end)) {
      return Failure{"cannot write output file", options.output_path, Reason(sink.error())};
    }
  }
  if (StepResult failure = files.output.Close()) return failure;
  for (std::size_t i = 0; i < records.also.size(); ++i) {
    if (StepResult failure = FinishAlso(err, timestamps, files.also[i], records.also[i]))
      return failure;
  }
  return std::nullopt;
}

StepResult WriteUnmatchedFile(std::ostream& err, RunFiles& files, const LoadedEvents& events,
                              const RunRecords& records) {
  if (!files.unmatched) return std::nullopt;
  const TimestampList& list = *events.list;
  std::vector<std::uint8_t> left_out(list.size(), 0);
  for (const LeftOutRecord& record : records.LeftOut())
    if (record.entry < left_out.size()) left_out[record.entry] = 1;
  for (const std::size_t entry : records.refused->entries)
    if (entry < left_out.size()) left_out[entry] = 1;
  std::vector<std::size_t> entries;
  std::ostream& out = files.unmatched->stream();
  const auto write_photos = [&](std::size_t first, std::size_t end) {
    for (const std::size_t photo : events.photos_without_event) {
      const std::string& path = events.photo_paths[photo];
      // A name that would break the line is left out, as a line of the
      // timestamp file would be.
      if (photo < first || photo >= end || HoldsControlCharacter(path)) continue;
      out << "# a photo without an event: " << path << PlatformLineEnd();
    }
  };
  // Only a table's row runs over lines; a photo's path, the text of an
  // event of the photos' own times, never does.
  const bool are_rows_over_lines = events.format == EventFormat::kTable;
  if (events.flights.empty()) {
    WriteUnmatched(out, list, PlatformLineEnd(), left_out, &entries, 0, TimestampList::kNone,
                   are_rows_over_lines);
    write_photos(0, events.photo_paths.size());
  }
  // A tree's flights each under a comment line that names its folder, when
  // it has any event or photo to list.
  for (const Flight& flight : events.flights) {
    const std::size_t end = flight.first_entry + flight.entries;
    const std::size_t end_photo = flight.first_photo + flight.photos;
    bool is_any = false;
    for (std::size_t e = flight.first_entry; e < end && !is_any; ++e)
      is_any = list.is_untaken(e) || left_out[e] != 0;
    for (const std::size_t photo : events.photos_without_event)
      is_any = is_any || (photo >= flight.first_photo && photo < end_photo);
    if (!is_any) continue;
    out << "# flight: " << (HoldsControlCharacter(flight.folder) ? "" : flight.folder)
        << PlatformLineEnd();
    WriteUnmatched(out, list, PlatformLineEnd(), left_out, &entries, flight.first_entry, end,
                   are_rows_over_lines);
    write_photos(flight.first_photo, end_photo);
  }
  std::vector<LeftOutRecord> control;
  for (const std::size_t entry : entries) {
    // No name: the line is what the file holds.
    control.push_back(LeftOutRecord{std::string(list.text(entry)), LeaveOut::kControl, {}, entry});
  }
  WarnOfLeftOut(err, EventFiles(files.timestamps, events.flights), control, "unmatched file");
  return files.unmatched->Close();
}

}  // namespace epochsieve
