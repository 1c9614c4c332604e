/*
 * Gathers what a finished run knows into one report page and copies the run's error output along
 * the way. TeeStream stands in for the error stream from the start, while MakeReportRows sets up a
 * writer that collects each record's numbers during filtering. WriteReport comes last: it turns
 * the track into plain seconds and degrees, has RowsOf join events, records, refusals and left-out
 * entries by their index in the list, and then writes the page. It dereferences the filter result
 * and the event list, so both must exist by then.
 */
#include "run/report_step.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filter/log_statistics.h"
#include "filter/log_values.h"
#include "geodesy/wgs84.h"
#include "report/report_page.h"
#include "report/report_records.h"
#include "run/clock_step.h"
#include "run/flights.h"
#include "run/summary.h"
#include "run/track_step.h"
#include "run/warnings.h"
#include "stamps/fine_moment.h"

namespace epochsieve {

TeeStream::TeeStream(std::ostream& to) : std::ostream(nullptr), buffer_(to) {
  // The base class is constructed before buffer_, so it starts with a null buffer, which sets
  // badbit. Attaching the real buffer here also clears that state; without it every write would
  // fail.
  rdbuf(&buffer_);
  // A stream that writes each warning at once goes on doing so.
  flags(to.flags());
}

// The buffer sets no put area, so each single character arrives here. An eof argument carries no
// character and is answered with a success value.
TeeStream::Buffer::int_type TeeStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  // The copy is taken before the write, so text holds the byte even when the target stream fails.
  text += byte;
  to.put(byte);
  return to ? c : traits_type::eof();
}

std::streamsize TeeStream::Buffer::xsputn(const char* s, std::streamsize n) {
  text.append(s, static_cast<std::size_t>(n));
  to.write(s, n);
  // Reporting 0 after a failure makes the tee's own stream state go bad, as the target's did.
  return to ? n : 0;
}

int TeeStream::Buffer::sync() {
  to.flush();
  return to ? 0 : -1;
}

namespace {

// The track as the page draws it: seconds from the track's origin, which
// the rows' moments count from too.
std::vector<ReportEpoch> ReportTrackOf(const Track* track) {
  std::vector<ReportEpoch> epochs;
  // Without a track the page gets no epochs, and GapAround then finds no gap for any row.
  if (track == nullptr) return epochs;
  epochs.reserve(track->size());
  for (std::size_t i = 0; i < track->size(); ++i) {
    const TrackEpoch& epoch = (*track)[i];
    ReportEpoch& drawn = epochs.emplace_back();
    drawn.seconds = static_cast<double>(track->origin_seconds()) +
                    static_cast<double>(epoch.ticks) / static_cast<double>(kTicksPerSecond);
    drawn.latitude = epoch.latitude;
    drawn.longitude = epoch.longitude;
    drawn.q = epoch.q;
  }
  return epochs;
}

// The interval between the epochs of the track at or before `seconds` and
// after it: 0 at an epoch's own moment (to the millisecond, as the log
// writes them), empty outside the track.
std::optional<double> GapAround(const std::vector<ReportEpoch>& track, double seconds) {
  // Both searches need epochs in ascending time. With epochs at 10.0, 10.2 and 15.0, a moment of
  // 10.2004 searches from 10.1999, finds 10.2 and gives 0; a moment of 12.0 gives 15.0 - 10.2 =
  // 4.8.
  const auto at = std::lower_bound(
      track.begin(), track.end(), seconds - 0.0005,
      [](const ReportEpoch& epoch, double moment) { return epoch.seconds < moment; });
  if (at != track.end() && at->seconds <= seconds + 0.0005) return 0.0;
  const auto after = std::upper_bound(
      track.begin(), track.end(), seconds,
      [](double moment, const ReportEpoch& epoch) { return moment < epoch.seconds; });
  // This must precede std::prev below, which has no element to step back to when the moment lies
  // before the first epoch or the track is empty.
  if (after == track.begin() || after == track.end()) return std::nullopt;
  return after->seconds - std::prev(after)->seconds;
}

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are dropped, so "a\r\n\nb" gives "a" and "b". Each line is copied into its own
    // string and outlives the text it came from.
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The report's writer among the files beside the output file.
const ReportRecords* ReportWriterOf(const RunRecords& records) {
  // The cast gives null for a writer of another type, which RowsOf treats like having no records.
  return records.report ? dynamic_cast<const ReportRecords*>(records.report->writer.get())
                        : nullptr;
}

// A row of the table for each event of the list, in the list's order.
std::vector<ReportRow> RowsOf(const Options& options, const RunState& run,
                              const std::vector<ReportEpoch>& track,
                              std::optional<double> outage_seconds) {
  const TimestampList& list = *run.events.list;
  const LoadedEvents& events = run.events;
  std::unordered_map<std::size_t, const ReportRecord*> record_of;
  if (const ReportRecords* writer = ReportWriterOf(run.records)) {
    // emplace keeps the first record if an entry has more than one.
    for (const ReportRecord& record : writer->records())
      record_of.emplace(record.entry, &record);
  }
  std::unordered_map<std::size_t, std::vector<std::string>> flags_of;
  for (const LeftOutRecord& left : run.records.LeftOut()) {
    const std::string file = std::string(OutputFormatName(options.format)) +
                             (options.format == OutputFormat::kRecords ? "" : " file");
    flags_of[left.entry].push_back(
        "left out of the " +
        (options.format == OutputFormat::kRecords ? std::string("records") : file) + ": " +
        std::string(LeaveOutReason(left.reason)));
  }
  // The same index i picks the writer, the file and the option, so these three lists must stay in
  // the same order.
  for (std::size_t i = 0; i < run.records.also.size(); ++i) {
    for (const LeftOutRecord& left : run.records.also[i].rows->left_out) {
      flags_of[left.entry].push_back("left out of the " + run.files.also[i].what() + " '" +
                                     options.also[i].path +
                                     "': " + std::string(LeaveOutReason(left.reason)));
    }
  }
  std::unordered_map<std::size_t, bool> refused;
  for (const std::size_t entry : run.records.refused->entries)
    refused[entry] = true;
  std::vector<ReportRow> rows;
  rows.reserve(list.size());
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    ReportRow& row = rows.emplace_back();
    // photo_of_entry is empty when no photos were paired; the bounds check turns that into kNone.
    const std::size_t photo =
        entry < events.photo_of_entry.size() ? events.photo_of_entry[entry] : PhotoPairing::kNone;
    if (photo != PhotoPairing::kNone && photo < events.photo_paths.size()) {
      row.name = std::filesystem::path(events.photo_paths[photo]).filename().string();
    } else if (!list.label(entry).empty()) {
      row.name = std::string(list.label(entry));
    } else {
      row.name = std::string(list.text(entry));
    }
    std::optional<Geodetic> own;
    if (const RealTimePosition* real_time = list.event_real_time(entry)) {
      // The event's real-time position wins over the photo's tags. Tags count only when both
      // latitude and longitude are present, and they get height 0.
      own = real_time->position;
    } else if (photo != PhotoPairing::kNone && photo < events.photo_tags.size() &&
               events.photo_tags[photo] && events.photo_tags[photo]->latitude &&
               events.photo_tags[photo]->longitude) {
      own = Geodetic{*events.photo_tags[photo]->latitude, *events.photo_tags[photo]->longitude, 0};
    }
    if (own) {
      row.own_latitude = own->latitude;
      row.own_longitude = own->longitude;
    }
    if (list.is_readable(entry)) {
      if (const auto moment = EpochMilliseconds(list.value(entry)))
        row.gap_seconds = GapAround(track, static_cast<double>(*moment) / 1000.0);
    }
    const auto found = record_of.find(entry);
    // A refusal outweighs a stored record: such an entry is shown as unmatched even if the writer
    // kept its numbers.
    if (found != record_of.end() && !refused.count(entry)) {
      const ReportRecord& record = *found->second;
      row.is_matched = true;
      row.numbers = record.numbers;
      if (own) {
        // Both points get the same height, so a height difference cannot enter the result. Only
        // the horizontal part is used: 3 m east and 4 m north give 5 m.
        const Enu offset = GeodeticOffset(
            *own, Geodetic{std::strtod(record.numbers.latitude.c_str(), nullptr),
                           std::strtod(record.numbers.longitude.c_str(), nullptr), own->height});
        row.own_distance_m = std::hypot(offset.east, offset.north);
      }
      // Only interpolation draws on epochs across a gap. The comparison is strict: with a
      // threshold of 0.4 s, a gap of 0.4 s is not flagged and one of 0.6 s is.
      if (options.mode == MatchMode::kInterpolate && outage_seconds && row.gap_seconds &&
          *row.gap_seconds > *outage_seconds)
        row.flags.push_back("bridges an outage");
      const auto flags = flags_of.find(entry);
      if (flags != flags_of.end())
        row.flags.insert(row.flags.end(), flags->second.begin(), flags->second.end());
      continue;
    }
    // The order matters, as an entry gets only the first reason that applies. The last two cases
    // separate an entry that was taken, but has no record here, from one that nothing took.
    if (!list.is_readable(entry)) {
      row.flags.push_back("unreadable");
    } else if (refused.count(entry)) {
      row.flags.push_back("unmatched: its Q is above " + std::to_string(options.max_q.value_or(0)) +
                          " (--max-q)");
    } else if (!list.is_untaken(entry)) {
      row.flags.push_back("matched, but its record holds no position");
    } else {
      row.flags.push_back("unmatched");
    }
  }
  return rows;
}

}  // namespace

std::shared_ptr<FormatRows> MakeReportRows(const Options& options, const LogHeader& header) {
  FormatLayout layout;
  layout.is_height_above_geoid = !options.geoid_path.empty();
  auto rows = std::make_shared<FormatRows>();
  rows->writer =
      std::make_unique<ReportRecords>(std::move(layout), header.q_column, header.ns_column);
  // A header that names no time scale is taken as GPST.
  rows->scale = TimeScaleOf(header.scale.value_or(LogScale::kGpst));
  rows->is_position_unnamed = header.form == CoordinateForm::kNone;
  // Without a known coordinate form the deviation columns and value_reach keep their defaults.
  if (header.form != CoordinateForm::kNone) {
    rows->sdn_value = header.sdn_column;
    rows->sde_value = header.sde_column;
    rows->sdu_value = header.sdu_column;
    // The reach is one past the highest column used: for columns 3 and 4 it becomes 5, unless it
    // was already larger.
    for (const auto& column : {header.q_column, header.ns_column})
      if (column) rows->value_reach = std::max(rows->value_reach, *column + 1);
  }
  return rows;
}

StepResult WriteReport(const Options& options, RunState& run, const std::string& warnings) {
  if (!run.files.report) return std::nullopt;
  ReportData data;
  data.title = "Epochsieve: " + options.pos_path + " and " + options.timestamp_path;
  data.track = ReportTrackOf(TrackOfRun(run.files, run.settings, run.track));
  // An outage is a gap of more than twice the usual interval, so 200 ms gives 0.4 s. With no usual
  // interval the threshold stays empty and no row is flagged.
  if (const auto interval = run.filtered->log.UsualIntervalMs())
    data.outage_seconds = 2.0 * static_cast<double>(*interval) / 1000.0;
  data.rows = RowsOf(options, run, data.track, data.outage_seconds);
  data.is_height_above_geoid = !options.geoid_path.empty();
  // The page carries the summary whether or not the user asked for one, so the switch is set on a
  // copy. The text goes to a string stream and not to standard error.
  Options summary_options = options;
  summary_options.is_summary = true;
  std::ostringstream summary;
  WriteFlightSummaries(summary_options, summary, run.events, run.records);
  WriteSummary(summary_options, run.settings, summary, run.events, run.records, *run.filtered);
  for (std::string& line : LinesOf(summary.str())) {
    const std::string prefix = std::string(kProgram) + ": ";
    // rfind with position 0 tests only the start of the line, so the program's name is cut there
    // and nowhere else.
    data.summary.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
  }
  data.clock_offset_found = run.settings.clock_found;
  if (options.offset_ms != 0) data.offset_given = FormatOffset(options.offset_ms) + " s";
  data.warnings = LinesOf(warnings);
  if (run.records.report && run.records.report->bad_position) {
    // This warning is added to the page alone; it is not written to standard error.
    data.warnings.push_back("the report shows no record from the epoch at " +
                            *run.records.report->bad_position +
                            " on: values 1 to 3 are no latitude, longitude and height");
  }
  Destination& file = *run.files.report;
  // Cleared first, so that the reason given below does not come from an earlier, unrelated call.
  errno = 0;
  file.stream() << ReportPage(data);
  if (!file.stream())
    return Failure{"cannot write " + file.what(), file.target().argument, Reason(errno)};
  // A failure while closing becomes the result of the step, and so of the run.
  return file.Close();
}

}  // namespace epochsieve
