#include "run/run.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "run/clock_step.h"
#include "run/doubts.h"
#include "run/filter_log.h"
#include "run/finish_outputs.h"
#include "run/flights.h"
#include "run/load_events.h"
#include "run/load_geoid.h"
#include "run/log_start_step.h"
#include "run/open_inputs.h"
#include "run/outputs.h"
#include "run/photo_events.h"
#include "run/quote.h"
#include "run/report_step.h"
#include "run/run_state.h"
#include "run/summary.h"
#include "run/swap_check.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

constexpr char kVersion[] = "Epochsieve " EPOCHSIEVE_VERSION;

// One run, as the steps that make it; each step fills in what the later ones
// use, and the first failure ends the run. Both inputs are opened and the
// list is loaded before any output is opened, and every output is opened
// before any is truncated, so neither a mistyped input nor a mistyped output
// costs an existing file.
// `warnings` is what the run has written to standard error, with --report.
StepResult RunSteps(const Options& options, const Console& console, RunState& run,
                    const std::string& warnings) {
  std::ostream& err = console.err;
  RunFiles& files = run.files;
  RunSettings& settings = run.settings;
  LoadedEvents& events = run.events;
  RunRecords& records = run.records;
  WarnOfIgnoredArguments(options, err);
  if (auto failure = OpenInputs(options, console, files)) return failure;
  if (auto failure = ReadLogHeader(options, files, settings, records)) return failure;
  if (auto failure = LoadGeoid(console, files, settings, records)) return failure;
  if (auto failure = LoadEvents(options, console, settings, files, events, records)) return failure;
  if (auto failure = EstimateClock(options, err, files, settings, events, run.track))
    return failure;
  // The matcher and the pre-pass's workers ask the index; it is built once,
  // before either starts, and the workers only read it.
  run.index.emplace(*events.list, settings.window);
  if (auto failure = OpenOutputs(options, console, files, events)) return failure;
  if (auto failure = FilterLog(options, settings, files, *run.index, records, run.filtered))
    return failure;
  if (auto failure = FinishOutput(options, err, files, events, records)) return failure;
  if (auto failure = WriteUnmatchedFile(err, files, events, records)) return failure;
  CheckFlightClocks(options, err, files, settings, events, run.track);
  std::optional<PhotoGpsCheck> photo_gps;
  CheckPhotoGps(options, err, files, settings, events, run.track, photo_gps);
  WarnOfWholeSeconds(files, settings, events, run.track);
  WarnOfDoubts(options, settings, err, events, *run.filtered);
  WarnOfFlightsOutsideLog(err, settings, events, *run.filtered);
  WriteFlightSummaries(options, err, events, records);
  WriteSummary(options, settings, err, events, records, *run.filtered,
               photo_gps ? std::optional(PhotoGpsClause(*photo_gps)) : std::nullopt);
  if (auto failure = WriteReport(options, run, warnings)) return failure;
  return std::nullopt;
}

}  // namespace

ExitStatus Run(const Options& options, const Console& given) {
  // With --report, what the run writes to standard error is kept for the
  // page as well.
  std::optional<TeeStream> tee;
  if (!options.report_path.empty()) tee.emplace(given.err);
  const Console console{given.in, given.out, tee ? *tee : given.err, given.in_buffer, given.state};
  RunState run(options, console);
  static const std::string kNoWarnings;
  if (StepResult failure = RunSteps(options, console, run, tee ? tee->text() : kNoWarnings)) {
    // The two paths given the other way round are the likelier cause.
    if (IsSwappedAtFailure(options, run)) {
      WarnOfRun(console.err, SwappedWarning(options.pos_path, options.timestamp_path));
    }
    AbandonOutputs(run.files, *failure);
    console.err << kProgram << ": " << failure->what << " '" << QuoteForMessage(failure->argument)
                << "': " << failure->reason << '\n';
    return failure->is_usage ? kExitUsage : kExitFileError;
  }
  if (const auto below = BelowMinimum(options, run.events, run.records)) {
    console.err << kProgram << ": " << *below << '\n';
    return kExitFewMatched;
  }
  return kExitSuccess;
}

int RunMain(const std::vector<std::string>& arguments, const Console& console) {
  std::ostream& out = console.out;
  std::ostream& err = console.err;
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* request = std::get_if<Request>(&parsed)) {
    switch (*request) {
    case Request::kHelp:
      out << HelpText();
      return out.flush() ? kExitSuccess : kExitFileError;
    case Request::kVersion:
      out << kVersion << '\n';
      return out.flush() ? kExitSuccess : kExitFileError;
    case Request::kUsage:
      out << kUsageLine;
      out.flush();
      return kExitUsage;
    }
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    err << kProgram << ": " << error->message << '\n' << kUsageLine << '\n';
    return kExitUsage;
  }
  return Run(std::get<Options>(parsed), console);
}

}  // namespace epochsieve
