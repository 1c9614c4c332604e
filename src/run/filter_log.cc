#include "run/filter_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filter/log_values.h"
#include "filter/records.h"
#include "platform/read_at.h"
#include "platform/text_mode.h"
#include "prepass/prepass.h"
#include "run/lookaheads.h"
#include "run/quote.h"

namespace epochsieve {

namespace {

// What the filter is told: the form of the records, the mode, and the
// log's values as its header names them.
FilterOptions FilterOptionsOfRun(const Options& options, const RunSettings& settings,
                                 const Source& pos, const RunRecords& records) {
  FilterOptions filter_options;
  filter_options.input = InputOptionsOf(pos);
  filter_options.format.values = options.values;
  filter_options.format.is_labelled = options.is_labelled;
  filter_options.format.is_lever_arm_on = options.is_lever_arm_on;
  filter_options.format.line_end = PlatformLineEnd();
  filter_options.mode = options.mode;
  filter_options.format.log = LogValuesOf(settings.header, settings.is_geodetic);
  filter_options.format.rows = records.rows;
  filter_options.format.geoid = records.geoid;
  for (const AlsoRecords& also : records.also)
    filter_options.format.also.push_back(also.rows);
  if (records.report) filter_options.format.also.push_back(records.report);
  if (!records.rows && options.is_labelled)
    filter_options.format.left_out = records.records_left_out;
  filter_options.max_gap_ms = options.max_gap_ms;
  filter_options.format.max_q = options.max_q;
  filter_options.format.refused = records.refused;
  return filter_options;
}

// A regular pos file, which the pre-pass can read in parts at once; pipes,
// FIFOs and standard input are read in one pass as their data arrives.
// The parts are read through the file that was opened, by offset, whatever
// became of its name since.
std::optional<PrePass::File> PosByOffset(const Source& pos) {
  const InputBuffer* buffer = pos.buffer();
  if (pos.target().is_standard() || buffer == nullptr || buffer->is_live()) return std::nullopt;
  const auto size = SizeOfRegularFile(*buffer);
  if (!size) return std::nullopt;
  return PrePass::File{*size,
                       [buffer](std::uint64_t offset, char* to, std::size_t count, int& error) {
                         return ReadAt(*buffer, offset, to, count, error);
                       }};
}

// What begins a format's file is written before any record, even when none
// follows.
StepResult WriteBegin(const Options& options, RunFiles& files, const RunRecords& records) {
  if (records.rows) {
    std::string begin;
    records.rows->writer->AppendBegin(begin);
    RecordSink sink(files.output.stream());
    if (!sink.Write(begin)) {
      return Failure{"cannot write output file", options.output_path, Reason(sink.error())};
    }
  }
  // Each file of --also gets its rows through a sink of its own, as they
  // are made.
  for (std::size_t i = 0; i < records.also.size(); ++i) {
    FormatRows& rows = *records.also[i].rows;
    Destination& file = files.also[i];
    rows.sink = std::make_shared<RecordSink>(file.stream());
    std::string begin;
    rows.writer->AppendBegin(begin);
    if (!rows.sink->Write(begin)) {
      return Failure{"cannot write " + file.what(), file.target().argument,
                     Reason(rows.sink->error())};
    }
  }
  return std::nullopt;
}

// The first record whose height above the geoid the grid could not give.
Failure MissedHeightFailure(const Options& options, const RunFiles& files,
                            const MissedHeight& missed) {
  const std::string& pos = files.pos.target().argument;
  const std::string time = QuoteForMessage(missed.time);
  if (!missed.is_position) {
    return Failure{
        "cannot write positions from pos file", pos,
        "values 1 to 3 of the epoch at " + time + " are no latitude, longitude and height"};
  }
  const std::string position = "the position at " + time + " (latitude " +
                               QuoteForMessage(missed.latitude) + ", longitude " +
                               QuoteForMessage(missed.longitude) + ")";
  const std::string grid = "the geoid grid '" + QuoteForMessage(options.geoid_path) + "'";
  return Failure{"cannot give heights above the geoid from pos file", pos,
                 missed.miss == GeoidMiss::kOutside ? position + " lies outside " + grid
                                                    : grid + " has no value at " + position};
}

// The one warning of the events whose record --max-q refused, with their
// count; none when there are none.
void WarnOfRefused(StampWarnings& warnings, const RefusedRecords& refused, unsigned max_q) {
  const std::size_t count = refused.entries.size();
  if (count == 0) return;
  const bool is_one = count == 1;
  std::string what = std::to_string(count) + (is_one ? " event" : " events") +
                     " left unmatched: " + (is_one ? "its epoch's" : "their epochs'") + " Q ";
  const std::string above = "is above " + std::to_string(max_q);
  if (refused.unreadable == 0) {
    what += above;
  } else if (refused.unreadable == count) {
    what += "cannot be read";
  } else {
    what += above + " or cannot be read";
  }
  warnings.WarnOfFile(what + " (--max-q)");
}

// The failures of the writes of the records.
StepResult CheckWritten(const Options& options, RunFiles& files, const RunRecords& records,
                        const FilterResult& filtered) {
  if (!filtered.is_write_ok) {
    return Failure{"cannot write output file", options.output_path, Reason(filtered.error)};
  }
  for (std::size_t i = 0; i < records.also.size(); ++i) {
    const RecordSink& sink = *records.also[i].rows->sink;
    if (!sink.is_ok()) {
      return Failure{"cannot write " + files.also[i].what(), files.also[i].target().argument,
                     Reason(sink.error())};
    }
  }
  const FormatRows* rows = records.rows ? records.rows.get() : nullptr;
  if (rows == nullptr && !records.also.empty()) rows = records.also.front().rows.get();
  if (rows != nullptr && rows->bad_position) {
    return Failure{"cannot write positions from pos file", files.pos.target().argument,
                   "values 1 to 3 of the epoch at " + *rows->bad_position +
                       " are no latitude, longitude and height"};
  }
  if (records.geoid && records.geoid->missed)
    return MissedHeightFailure(options, files, *records.geoid->missed);
  return std::nullopt;
}

// What the filter met in one pos file: a failed read, then the warnings of
// its lines and of the file.
StepResult CheckRead(Source& pos, StampWarnings& warnings, const FilterResult& filtered) {
  if (StepResult failure = pos.ReadFailure()) return failure;
  if (!filtered.is_read_ok) {
    return Failure{"cannot read pos file", pos.target().argument,
                   filtered.error == PrePass::kFileShrank ? "it shrank while being read"
                                                          : Reason(filtered.error)};
  }
  warnings.WarnOfTheRest();
  if (filtered.has_lone_cr) WarnOfLoneCr(warnings, pos);
  // A log still being written may have been read up to the middle of a line.
  if (filtered.is_last_line_unended) warnings.WarnOfFile("the last line has no line end");
  if (filtered.groups == 0) {
    warnings.WarnOfFile("no line holds a date and time such as 2021/03/14 08:15:30.123");
  }
  return std::nullopt;
}

// What the filter met in the pos file: its failures, then the warnings of
// its lines and of the file.
StepResult CheckFiltered(const Options& options, RunFiles& files, const RunRecords& records,
                         const FilterResult& filtered) {
  if (StepResult failure = CheckWritten(options, files, records, filtered)) return failure;
  if (StepResult failure = CheckRead(files.pos, files.pos_warnings, filtered)) return failure;
  if (options.max_q) WarnOfRefused(files.pos_warnings, *records.refused, *options.max_q);
  return std::nullopt;
}

// What a format's rows take from the header of the log whose records they
// are given: its coordinates' and accuracies' places.
void TakeLogHeader(FormatRows& rows, const LogHeader& header, bool is_report) {
  const bool is_named = header.form != CoordinateForm::kNone;
  rows.is_position_unnamed = !is_named;
  rows.sdn_value = is_named ? header.sdn_column : std::nullopt;
  rows.sde_value = is_named ? header.sde_column : std::nullopt;
  rows.sdu_value = is_named ? header.sdu_column : std::nullopt;
  if (is_report && is_named) {
    for (const auto& column : {header.q_column, header.ns_column})
      if (column) rows.value_reach = std::max(rows.value_reach, *column + 1);
  }
}

// What the filter made of a later piece of the day, added to the earlier
// ones'.
void AppendFiltered(FilterResult& day, const FilterResult& piece) {
  day.lines += piece.lines;
  day.records += piece.records;
  day.unreadable += piece.unreadable;
  day.groups += piece.groups;
  if (!piece.is_read_ok || !piece.is_write_ok) {
    day.is_read_ok = day.is_read_ok && piece.is_read_ok;
    day.is_write_ok = day.is_write_ok && piece.is_write_ok;
    day.error = piece.error;
  }
  day.is_last_line_unended = day.is_last_line_unended || piece.is_last_line_unended;
  day.has_lone_cr = day.has_lone_cr || piece.has_lone_cr;
  day.log.Append(piece.log);
  day.gaps.bridged += piece.gaps.bridged;
  day.gaps.widest_ms = std::max(day.gaps.widest_ms, piece.gaps.widest_ms);
  // The median of the real-time check is the one over the most records.
  if (piece.real_time.compared > day.real_time.compared) {
    day.real_time.median_m = piece.real_time.median_m;
  }
  day.real_time.compared += piece.real_time.compared;
}

// The day's logs, filtered piece by piece in time order into the one
// output, each by workers as a pos file is, with the values its own header
// names. The index goes on from one piece to the next, as it does from
// one line to the next; the records a deferred mode keeps back are written
// at the end of each piece, so an interpolation never bridges two logs.
StepResult FilterDay(const Options& options, const RunSettings& settings, RunFiles& files,
                     TimestampIndex& index, const RunRecords& records,
                     std::optional<FilterResult>& filtered) {
  DayLogs& day = files.day;
  std::vector<FilterResult> of_log(day.logs.size());
  filtered.emplace();
  for (const DaySegment& segment : day.segments) {
    DayLog& log = *day.logs[segment.log];
    const LogPiece piece = log.pieces[segment.piece];
    if (records.rows) TakeLogHeader(*records.rows, log.header, false);
    for (const AlsoRecords& also : records.also)
      TakeLogHeader(*also.rows, log.header, false);
    if (records.report) TakeLogHeader(*records.report, log.header, true);
    FilterOptions filter_options = FilterOptionsOfRun(options, settings, log.source, records);
    filter_options.format.log = LogValuesOf(log.header, settings.is_geodetic);
    const InputBuffer* buffer = log.source.buffer();
    const PrePass::File file{
        piece.end - piece.begin,
        [buffer, piece](std::uint64_t offset, char* to, std::size_t count, int& error) {
          const std::uint64_t left = piece.end - piece.begin - offset;
          if (offset >= piece.end - piece.begin) return std::ptrdiff_t{0};
          return ReadAt(*buffer, piece.begin + offset, to,
                        static_cast<std::size_t>(std::min<std::uint64_t>(count, left)), error);
        }};
    StampWarnings& warnings = log.warnings;
    const std::uint64_t before = piece.lines_before;
    const auto on_warning = [&warnings, before](std::uint64_t line, StampProblem problem,
                                                std::string_view stamp) {
      warnings.Warn(before + line, problem, stamp);
    };
    const unsigned workers = std::max(1U, PrePass::WorkersFor(file.size, options.threads));
    const FilterResult result =
        FilterWithPrePass(file, files.output.stream(), index, filter_options, workers, on_warning);
    AppendFiltered(of_log[segment.log], result);
    AppendFiltered(*filtered, result);
    if (!result.is_write_ok || !result.is_read_ok) break;
  }
  if (StepResult failure = CheckWritten(options, files, records, *filtered)) return failure;
  for (std::size_t i = 0; i < day.logs.size(); ++i) {
    DayLog& log = *day.logs[i];
    filtered->lines += log.lines_passed_over;
    if (StepResult failure = CheckRead(log.source, log.warnings, of_log[i])) return failure;
  }
  if (options.max_q) WarnOfRefused(files.pos_warnings, *records.refused, *options.max_q);
  return std::nullopt;
}

}  // namespace

StepResult FilterLog(const Options& options, const RunSettings& settings, RunFiles& files,
                     TimestampIndex& index, const RunRecords& records,
                     std::optional<FilterResult>& filtered) {
  if (StepResult failure = WriteBegin(options, files, records)) return failure;
  if (!files.day.empty()) return FilterDay(options, settings, files, index, records, filtered);
  const FilterOptions filter_options = FilterOptionsOfRun(options, settings, files.pos, records);
  StampWarnings& warnings = files.pos_warnings;
  const auto on_warning = [&warnings](std::uint64_t line, StampProblem problem,
                                      std::string_view stamp) {
    warnings.Warn(line, problem, stamp);
  };
  const std::optional<PrePass::File> file = PosByOffset(files.pos);
  // A pos file read by offset already (--offset auto) is read so again: on
  // Windows, a read by offset moves the position its stream would read at.
  const unsigned least = options.offset_search_ms ? 1 : 0;
  if (const unsigned workers =
          file ? std::max(least, PrePass::WorkersFor(file->size, options.threads)) : 0) {
    filtered =
        FilterWithPrePass(*file, files.output.stream(), index, filter_options, workers, on_warning);
  } else {
    filtered =
        FilterStream(files.pos.stream(), files.output.stream(), index, filter_options, on_warning);
  }
  return CheckFiltered(options, files, records, *filtered);
}

}  // namespace epochsieve
