#include "run/open_inputs.h"

#include <ostream>
#include <string>
#include <string_view>

#include "output/format_writer.h"
#include "platform/input_buffer.h"
#include "run/flights.h"
#include "run/photo_events.h"
#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// A list of photos read from one of the inputs would make photos of its
// lines: each line of a drone's timestamp file a photo's path, say.
StepResult CheckPhotoList(const Options& options, const RunFiles& files) {
  if (options.photos_path.empty()) return std::nullopt;
  const Target list = InputTarget(options.photos_path);
  // The photos whose own times are the events are those of the timestamp
  // path; --photos may name them again, and no others.
  if (options.events == EventFormat::kExif || files.is_timestamp_folder) {
    if (files.timestamps.IsSameFileAs(list)) return std::nullopt;
    return Failure{"cannot pair photos with timestamp file", files.timestamps.target().argument,
                   "its own photos are the events, and '--photos' names others, '" +
                       QuoteForMessage(options.photos_path) + "'",
                   true};
  }
  constexpr char kWhat[] = "cannot open photo list";
  if (files.timestamps.IsSameFileAs(list))
    return Failure{kWhat, list.argument, "it is the timestamp file"};
  if (files.IsPosFile(list)) return Failure{kWhat, list.argument, "it is the pos file"};
  return std::nullopt;
}

// An input that starts as gzip does, read as text, gives nothing but
// warnings about its bytes: it is refused before any output is opened.
bool IsGzip(Source& source) {
  constexpr std::string_view kGzipMagic = "\x1f\x8b";
  InputBuffer* buffer = source.buffer();
  if (buffer == nullptr) return false;
  while (buffer->ahead().size() < kGzipMagic.size() && buffer->ReadAhead(kGzipMagic.size()) > 0) {
  }
  return buffer->ahead().starts_with(kGzipMagic);
}

// How to read a compressed input: through gzip, on standard input, with
// the other paths of the run (`others`: the timestamp file or the pos
// file, either side of the "-").
std::string GzipReason(const Options& options, const Source& source, const std::string& others) {
  const Target& target = source.target();
  if (target.is_standard()) return "it is gzip-compressed; pipe it through gzip -dc";
  return "it is gzip-compressed; gzip -dc " + ShellWord(target.argument) + " | " + kProgram + " " +
         others + " " + ShellWord(options.output_path);
}

}  // namespace

RunFiles::RunFiles(const Options& options, const Console& console)
    : pos("pos file", InputTarget(options.pos_path)),
      timestamps("timestamp file", InputTarget(options.timestamp_path)),
      output("output file", OutputTarget(options.output_path), console.out),
      timestamp_warnings(console.err, options.timestamp_path),
      pos_warnings(console.err, options.pos_path) {
  if (!options.unmatched_path.empty()) {
    unmatched.emplace("unmatched file", OutputTarget(options.unmatched_path), console.out);
  }
  also.reserve(options.also.size());
  for (const AlsoOutput& file : options.also) {
    also.emplace_back(std::string(OutputFormatName(file.format)) + " file", OutputTarget(file.path),
                      console.out);
  }
  if (!options.report_path.empty()) {
    report.emplace("report file", OutputTarget(options.report_path), console.out);
  }
  if (!options.geoid_path.empty()) geoid.emplace("geoid file", InputTarget(options.geoid_path));
}

void WarnOfIgnoredArguments(const Options& options, std::ostream& err) {
  for (const std::string& argument : options.ignored_arguments) {
    err << kProgram << ": warning: argument '" << QuoteForMessage(argument)
        << "' after the output file is ignored\n";
  }
}

StepResult OpenInputs(const Options& options, const Console& console, RunFiles& files) {
  // A folder's logs are the day's; the first of them is the pos file that
  // the header and the settings come from.
  if (IsFolderOfLogs(options)) {
    if (StepResult failure = OpenDayLogs(options, console, files.day)) return failure;
    const DayLog& first = *files.day.logs.front();
    files.pos.set_target(InputTarget(first.argument));
    files.pos_warnings.set_path(first.argument);
  }
  if (StepResult failure = files.pos.Open(console)) return failure;
  files.is_tree_of_flights = !options.events || *options.events == EventFormat::kExif
                                 ? IsTreeOfFlights(options.timestamp_path)
                                 : false;
  files.is_timestamp_folder = files.is_tree_of_flights || IsFolderOfPhotoEvents(options, console);
  if (!files.is_timestamp_folder) {
    if (StepResult failure = files.timestamps.Open(console)) return failure;
  }
  files.are_inputs_open = true;
  if (StepResult failure = CheckPhotoList(options, files)) return failure;
  if (IsGzip(files.pos)) {
    return Failure{"cannot read pos file", files.pos.target().argument,
                   GzipReason(options, files.pos, "- " + ShellWord(options.timestamp_path))};
  }
  if (IsGzip(files.timestamps)) {
    return Failure{"cannot read timestamp file", files.timestamps.target().argument,
                   GzipReason(options, files.timestamps, ShellWord(options.pos_path) + " -")};
  }
  return std::nullopt;
}

}  // namespace epochsieve
