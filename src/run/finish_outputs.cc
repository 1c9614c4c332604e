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

namespace epochsieve {

namespace {

// The warning of each event left out of the file `what` names: the first
// few in full, the rest counted, as for odd stamps.
void WarnOfLeftOut(std::ostream& err, const Source& timestamps,
                   const std::vector<LeftOutRecord>& left_out, std::string_view what) {
  const std::string file = QuoteForMessage(timestamps.target().argument);
  const std::size_t told = std::min<std::size_t>(left_out.size(), kMaxWarningsPerFile);
  for (std::size_t i = 0; i < told; ++i) {
    err << kProgram << ": warning: timestamp file '" << file << "': event '"
        << QuoteForMessage(left_out[i].event) << "' left out of the " << what << " file: ";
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
    err << kProgram << ": warning: timestamp file '" << file << "': " << left_out.size() - told
        << " more events left out of the " << what << " file\n";
  }
}

// Without photos, every event of a drone named by its index is left out
// alike: one warning for all, after those of the others.
void WarnOfLeftOutByIndex(const Options& options, std::ostream& err, const Source& timestamps,
                          const RunRecords& records) {
  std::vector<LeftOutRecord> others;
  std::size_t unnamed = 0;
  for (const LeftOutRecord& record : records.LeftOut()) {
    if (record.reason == LeaveOut::kNoPhoto) {
      ++unnamed;
    } else {
      others.push_back(record);
    }
  }
  WarnOfLeftOut(err, timestamps, others, OutputFormatName(options.format));
  err << kProgram << ": warning: timestamp file '" << QuoteForMessage(timestamps.target().argument)
      << "': " << unnamed << (unnamed == 1 ? " event" : " events") << " left out of the "
      << OutputFormatName(options.format)
      << " file: without --photos their names would be the drone's photo indices; --photos "
         "names each after its photo\n";
}

// What the format's file holds that a reader should know: names that a
// spreadsheet would run, heights that are not what the format names.
void WarnOfFormat(const Options& options, std::ostream& err, const FormatWriter& writer) {
  const std::string output = QuoteForMessage(options.output_path);
  if (const std::size_t names = writer.formula_like_names()) {
    err << kProgram << ": warning: " << output << ": the name '"
        << QuoteForMessage(writer.first_formula_like_name()) << "'"
        << (names > 1 ? " and " + std::to_string(names - 1) + " more" : std::string()) << " start"
        << (names > 1 ? "" : "s")
        << " with =, +, -, @, a tab or a CR, which a spreadsheet runs as a formula; the "
        << OutputFormatName(options.format) << " file keeps the photos' names as they are\n";
  }
  if (options.format == OutputFormat::kExiftool && options.geoid_path.empty()) {
    err << kProgram << ": warning: " << output
        << ": GPSAltitude is the height above the WGS84 ellipsoid, not above sea level as "
           "EXIF has it: off by the geoid's height, tens of metres in places\n";
  }
}

}  // namespace

StepResult FinishOutput(const Options& options, std::ostream& err, RunFiles& files,
                        const RunRecords& records) {
  if (records.is_named_by_index) {
    WarnOfLeftOutByIndex(options, err, files.timestamps, records);
  } else {
    WarnOfLeftOut(err, files.timestamps, records.LeftOut(), OutputFormatName(options.format));
  }
  if (records.rows) {
    WarnOfFormat(options, err, *records.rows->writer);
    std::string end;
    records.rows->writer->AppendEnd(end);
    RecordSink sink(files.output.stream());
    if (!sink.Write(end)) {
      return Failure{"cannot write output file", options.output_path, Reason(sink.error())};
    }
  }
  return files.output.Close();
}

StepResult WriteUnmatchedFile(std::ostream& err, RunFiles& files, const TimestampList& list,
                              const RunRecords& records) {
  if (!files.unmatched) return std::nullopt;
  std::vector<std::uint8_t> left_out(list.size(), 0);
  for (const LeftOutRecord& record : records.LeftOut())
    if (record.entry < left_out.size()) left_out[record.entry] = 1;
  std::vector<std::size_t> entries;
  WriteUnmatched(files.unmatched->stream(), list, PlatformLineEnd(), left_out, &entries);
  std::vector<LeftOutRecord> control;
  for (const std::size_t entry : entries) {
    // No name: the line is what the file holds.
    control.push_back(LeftOutRecord{std::string(list.text(entry)), LeaveOut::kControl, {}, entry});
  }
  WarnOfLeftOut(err, files.timestamps, control, "unmatched");
  return files.unmatched->Close();
}

}  // namespace epochsieve
