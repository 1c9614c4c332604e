#include "run/outputs.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// Why `output` may not be written when it is an input besides the pos file,
// the timestamp file and the geoid grid: what --photos gave: the list
// of photos (read whole before any output is opened, but the user's list
// all the same) or one of the photos themselves, whichever option named
// them; or, in a tree of flights, a flight's own timestamp file, which the
// command line did not name as the timestamp file. Empty when it is none.
std::optional<std::string> OtherInputOf(const Options& options, const LoadedEvents& events,
                                        const Target& output) {
  const std::vector<std::string>& photo_paths = events.photo_paths;
  if (!options.photos_path.empty()) {
    const Target list = InputTarget(options.photos_path);
    std::error_code error;
    const bool is_folder = !list.is_standard() && std::filesystem::is_directory(list.path, error);
    if (!is_folder && IsSameTarget(list, output)) return "it is the photo list";
  }
  for (const std::string& photo : photo_paths) {
    if (IsSameTarget(InputTarget(photo), output)) {
      return "it is the photo '" + QuoteForMessage(photo) + "'";
    }
  }
  for (const Flight& flight : events.flights) {
    if (flight.timestamp_file != flight.folder &&
        IsSameTarget(InputTarget(flight.timestamp_file), output)) {
      return "it is the timestamp file of flight '" + QuoteForMessage(flight.folder) + "'";
    }
  }
  return std::nullopt;
}

// Writing the pos file would destroy the input before it is read, and two
// outputs in one file would garble both. The pos file is the one that was
// opened, which its name may no longer lead to.
StepResult CheckDestinations(const Options& options, const RunFiles& files,
                             const LoadedEvents& events) {
  const Target& output = files.output.target();
  if (files.IsPosFile(output)) {
    return Failure{"cannot open output file", output.argument, "it is the pos file"};
  }
  if (const auto photo = OtherInputOf(options, events, output)) {
    return Failure{"cannot open output file", output.argument, *photo};
  }
  if (files.geoid && files.geoid->IsSameFileAs(output)) {
    return Failure{"cannot open output file", output.argument, "it is the geoid file"};
  }
  if (!files.unmatched) return std::nullopt;
  const Target& unmatched = files.unmatched->target();
  if (files.IsPosFile(unmatched)) {
    return Failure{"cannot open unmatched file", unmatched.argument, "it is the pos file"};
  }
  if (const auto photo = OtherInputOf(options, events, unmatched)) {
    return Failure{"cannot open unmatched file", unmatched.argument, *photo};
  }
  if (files.geoid && files.geoid->IsSameFileAs(unmatched)) {
    return Failure{"cannot open unmatched file", unmatched.argument, "it is the geoid file"};
  }
  if (IsSameTarget(unmatched, output)) {
    return Failure{"cannot open unmatched file", unmatched.argument, "it is the output file"};
  }
  return std::nullopt;
}

// A file of --also is none of the inputs, the timestamp file too (which the
// output file may be, as it always could), and no other output.
StepResult CheckAlsoDestinations(const Options& options, const RunFiles& files,
                                 const LoadedEvents& events) {
  for (std::size_t i = 0; i < files.also.size(); ++i) {
    const Target& also = files.also[i].target();
    const std::string what = "cannot open " + files.also[i].what();
    if (files.IsPosFile(also)) return Failure{what, also.argument, "it is the pos file"};
    if (files.timestamps.IsSameFileAs(also)) {
      return Failure{what, also.argument, "it is the timestamp file"};
    }
    if (const auto photo = OtherInputOf(options, events, also)) {
      return Failure{what, also.argument, *photo};
    }
    if (IsSameTarget(also, files.output.target())) {
      return Failure{what, also.argument, "it is the output file"};
    }
    if (files.unmatched && IsSameTarget(also, files.unmatched->target())) {
      return Failure{what, also.argument, "it is the unmatched file"};
    }
    for (std::size_t before = 0; before < i; ++before) {
      const Destination& other = files.also[before];
      if (IsSameTarget(also, other.target())) {
        return Failure{
            what, also.argument,
            "it is the " + other.what() + " '" + QuoteForMessage(other.target().argument) + "'"};
      }
    }
  }
  return std::nullopt;
}

// The report is none of the inputs and no other output.
StepResult CheckReportDestination(const Options& options, const RunFiles& files,
                                  const LoadedEvents& events) {
  if (!files.report) return std::nullopt;
  const Target& report = files.report->target();
  const std::string what = "cannot open report file";
  if (files.IsPosFile(report)) return Failure{what, report.argument, "it is the pos file"};
  if (files.timestamps.IsSameFileAs(report)) {
    return Failure{what, report.argument, "it is the timestamp file"};
  }
  if (const auto photo = OtherInputOf(options, events, report)) {
    return Failure{what, report.argument, *photo};
  }
  if (files.geoid && files.geoid->IsSameFileAs(report)) {
    return Failure{what, report.argument, "it is the geoid file"};
  }
  if (IsSameTarget(report, files.output.target())) {
    return Failure{what, report.argument, "it is the output file"};
  }
  if (files.unmatched && IsSameTarget(report, files.unmatched->target())) {
    return Failure{what, report.argument, "it is the unmatched file"};
  }
  for (const Destination& also : files.also) {
    if (IsSameTarget(report, also.target())) {
      return Failure{
          what, report.argument,
          "it is the " + also.what() + " '" + QuoteForMessage(also.target().argument) + "'"};
    }
  }
  return std::nullopt;
}

}  // namespace

StepResult OpenOutputs(const Options& options, const Console& console, RunFiles& files,
                       const LoadedEvents& events) {
  if (StepResult failure = CheckDestinations(options, files, events)) return failure;
  if (StepResult failure = CheckAlsoDestinations(options, files, events)) return failure;
  if (StepResult failure = CheckReportDestination(options, files, events)) return failure;
  StepResult failure = files.output.Open(console);
  if (!failure && files.unmatched) failure = files.unmatched->Open(console);
  for (std::size_t i = 0; !failure && i < files.also.size(); ++i)
    failure = files.also[i].Open(console);
  if (!failure && files.report) failure = files.report->Open(console);
  if (!failure) failure = files.output.Truncate();
  if (!failure && files.unmatched) failure = files.unmatched->Truncate();
  for (std::size_t i = 0; !failure && i < files.also.size(); ++i)
    failure = files.also[i].Truncate();
  if (!failure && files.report) failure = files.report->Truncate();
  if (failure) {
    files.output.Discard();
    if (files.unmatched) files.unmatched->Discard();
    for (Destination& also : files.also)
      also.Discard();
    if (files.report) files.report->Discard();
  }
  files.are_outputs_open = !failure;
  return failure;
}

void AbandonOutputs(RunFiles& files, Failure& failure) {
  if (!files.are_outputs_open) return;
  std::vector<std::string> incomplete;
  std::vector<Destination*> outputs = {&files.output};
  if (files.unmatched) outputs.push_back(&*files.unmatched);
  for (Destination& also : files.also)
    outputs.push_back(&also);
  if (files.report) outputs.push_back(&*files.report);
  for (Destination* output : outputs) {
    const bool is_failed = output->has_failed();
    if (output->Discard() || output->is_closed() || is_failed) continue;
    if (output->is_character_device()) continue;
    incomplete.push_back(output->what() + " '" + QuoteForMessage(output->target().argument) + "'");
  }
  if (incomplete.empty()) return;
  std::vector<std::string_view> names(incomplete.begin(), incomplete.end());
  failure.reason +=
      "; " + NamesOf(names) + (incomplete.size() == 1 ? " is" : " are") + " incomplete";
}

}  // namespace epochsieve
