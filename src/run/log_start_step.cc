#include "run/log_start_step.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "filter/log_statistics.h"
#include "log/log_start.h"
#include "run/lookaheads.h"
#include "run/report_step.h"

namespace epochsieve {

namespace {

// The header read ahead of the filter, and the log's usual epoch interval
// where the window is taken from it.
void ReadHeader(const Options& options, Source& pos, LogHeader& header,
                std::optional<std::int64_t>& interval_ms) {
  InputBuffer* buffer = pos.buffer();
  if (buffer == nullptr) return;
  const bool is_window_of_log = IsWindowOfLog(options);
  BufferLookahead lookahead(*buffer);
  LogStartOptions start_options;
  start_options.input = InputOptionsOf(pos);
  if (is_window_of_log) start_options.epochs = kIntervalEpochs;
  LogStart start = ReadLogStart(lookahead, start_options);
  header = std::move(start.header);
  if (is_window_of_log) interval_ms = UsualIntervalMs(start.epochs);
}

// The formats give positions in degrees as --geodetic does, from a log
// whose header names its coordinates.
StepResult CheckCoordinates(const Options& options, RunFiles& files, const LogHeader& header) {
  const bool is_format = IsAnyFormat(options);
  // One pass makes one set of values for every file: the records give
  // coordinates in degrees only with --geodetic.
  const bool is_converted = header.form == CoordinateForm::kDms ||
                            header.form == CoordinateForm::kEcef ||
                            header.form == CoordinateForm::kBaseline;
  if (!options.is_geodetic && !is_format) {
    // The report shows the records' positions in degrees.
    if (options.report_path.empty() || !is_converted) return std::nullopt;
    return Failure{"cannot write the report beside the records from pos file",
                   files.pos.target().argument,
                   "the records give its " + std::string(CoordinateFormName(header.form)) +
                       " coordinates as they stand, the report in degrees; --geodetic gives both "
                       "in degrees"};
  }
  constexpr char kWhat[] = "cannot give positions in degrees from pos file";
  if (header.form == CoordinateForm::kNone && options.is_geodetic) {
    return Failure{kWhat, files.pos.target().argument, "its header names no coordinates"};
  }
  if (header.form == CoordinateForm::kBaseline && !header.reference) {
    return Failure{kWhat, files.pos.target().argument,
                   "its header gives no reference position for the baseline"};
  }
  if (is_converted && !options.is_geodetic && options.format == OutputFormat::kRecords) {
    const std::string_view format = OutputFormatName(options.also.front().format);
    return Failure{
        "cannot write the records beside the " + std::string(format) + " file from pos file",
        files.pos.target().argument,
        "the records give its " + std::string(CoordinateFormName(header.form)) +
            " coordinates as they stand, the " + std::string(format) +
            " file in degrees; --geodetic gives both in degrees"};
  }
  files.pos_warnings.set_coordinates(CoordinateFormName(header.form));
  return std::nullopt;
}

// What the first log's header gets a warning for, the other logs of the day
// get too.
void WarnOfDayHeaders(const Options& options, DayLogs& day) {
  for (std::size_t i = 0; i < day.logs.size(); ++i) {
    DayLog& log = *day.logs[i];
    log.warnings.set_coordinates(CoordinateFormName(log.header.form));
    if (i == 0) continue;
    if (options.time_scale && !log.header.scale)
      log.warnings.WarnOfFile("the header names no time scale; the log is taken as GPST");
    if (IsAnyFormat(options) && log.header.form == CoordinateForm::kNone && !options.is_geodetic) {
      log.warnings.WarnOfFile(
          "the header names no coordinates; values 1 to 3 are taken as latitude, longitude and "
          "height");
    }
  }
}

}  // namespace

// The header names the log's time scale, onto which the listed stamps are
// moved, and what its values are. Interpolation without a window given
// takes the log's usual epoch interval, from the moments of its first
// epochs: worked out here, before the list and its index are made and the
// pre-pass reads with it.
StepResult ReadLogHeader(const Options& options, RunFiles& files, RunSettings& settings,
                         RunRecords& records) {
  LogHeader header;
  std::optional<std::int64_t> interval_ms;
  ReadHeader(options, files.pos, header, interval_ms);
  settings = MakeRunSettings(options, std::move(header), interval_ms);
  // A read that failed is the reason the header says nothing; seen here,
  // it costs no output.
  if (StepResult failure = files.pos.ReadFailure()) return failure;
  // Records are kept by the Q that the header names: without it, the option
  // cannot be served, as a bad option cannot.
  if (options.max_q && !settings.header.q_column) {
    return Failure{"option '--max-q' needs a Q column in pos file", files.pos.target().argument,
                   "its header names none", true};
  }
  if (options.time_scale && !settings.header.scale) {
    files.pos_warnings.WarnOfFile("the header names no time scale; the log is taken as GPST");
  }
  if (StepResult failure = CheckCoordinates(options, files, settings.header)) return failure;
  if (!files.day.empty()) {
    if (StepResult failure = CheckDayLogs(options, files.day)) return failure;
    WarnOfDayHeaders(options, files.day);
  }
  records.rows = MakeFormatRows(options, settings.header);
  for (const AlsoOutput& also : options.also)
    records.also.push_back(AlsoRecords{MakeFormatRowsOf(also.format, options, settings.header)});
  if (!options.report_path.empty()) records.report = MakeReportRows(options, settings.header);
  const bool is_unnamed = settings.header.form == CoordinateForm::kNone;
  if (IsAnyFormat(options) && is_unnamed && !options.is_geodetic) {
    files.pos_warnings.WarnOfFile(
        "the header names no coordinates; values 1 to 3 are taken as latitude, longitude and "
        "height");
  }
  return std::nullopt;
}

}  // namespace epochsieve
