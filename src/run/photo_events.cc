#include "run/photo_events.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "events/event_entry.h"
#include "events/event_file.h"
#include "events/photos.h"
#include "output/fixed_decimals.h"
#include "output/photo_paths.h"
#include "photos/photo_time.h"
#include "platform/process.h"
#include "run/photo_files.h"
#include "run/photo_tags.h"
#include "run/quote.h"
#include "run/track_step.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// What each photo without an event costs, after the reason.
constexpr char kNoEvent[] = "the photo gets no event";

// "the photos' times name", "1 photo's time names", "3 photos' times name":
// `count` of `all`, then the verb in the number it takes.
std::string PhotosTimes(std::size_t count, std::size_t all, std::string_view one_verb,
                        std::string_view many_verb) {
  if (count == 1 && all > 1) return "1 photo's time " + std::string(one_verb);
  return (count == all ? std::string("the photos'") : std::to_string(count) + " photos'") +
         " times " + std::string(many_verb);
}

// How the photos' times were read, for the warnings once they are listed.
struct PhotoTimes {
  // Photos with a time, and among them those that name no zone of their
  // own, those whose zone --time-scale would have moved otherwise, and those
  // with a fraction of their second.
  std::size_t timed = 0;
  std::size_t without_zone = 0;
  std::size_t zone_over_scale = 0;
  std::size_t with_sub_seconds = 0;
};

// The formats that name the photos get each event's photo: the event's line
// is the photo's path.
void GivePhotosToFormat(const LoadedEvents& events, FormatRows* rows) {
  if (rows == nullptr) return;
  auto writer = std::make_unique<PhotoPathWriter>(std::move(rows->writer));
  for (const std::size_t photo : events.photo_of_entry) {
    if (photo == PhotoPairing::kNone) continue;
    const std::string& path = events.photo_paths[photo];
    writer->AddPhoto(path, FileNameOf(path), path);
  }
  rows->writer = std::move(writer);
}

// The warnings of the times as a whole: no zone, a zone over --time-scale,
// whole seconds.
void WarnOfTimes(const Options& options, const PhotoTimes& times, StampWarnings& warnings) {
  if (times.timed == 0) return;
  if (times.without_zone > 0 && !options.time_scale) {
    const bool is_one = times.without_zone == 1 && times.timed > 1;
    warnings.WarnOfFile(PhotosTimes(times.without_zone, times.timed, "names", "name") +
                        " no zone (OffsetTimeOriginal) and " + (is_one ? "is" : "are") +
                        " taken as UTC; for a camera on local time, --time-scale utc+HH:MM "
                        "names its zone");
  }
  if (times.zone_over_scale > 0) {
    warnings.WarnOfFile(
        "--time-scale is ignored where the photo's own zone "
        "(OffsetTimeOriginal) is another: " +
        PhotosTimes(times.zone_over_scale, times.timed, "is", "are") +
        " read on the zone the camera wrote");
  }
}

}  // namespace

bool IsFolderOfPhotoEvents(const Options& options, const Console& console) {
  if (options.events && *options.events != EventFormat::kExif) return false;
  if (options.timestamp_path == "-") return false;
  std::error_code ignored;
  if (!std::filesystem::is_directory(PathOf(options.timestamp_path), ignored)) return false;
  if (options.events) return true;
  const auto listed = ListPhotos(options.timestamp_path, console);
  const auto* list = std::get_if<PhotoList>(&listed);
  return list != nullptr && !list->photos.empty();
}

std::string WholeSecondsWarning(std::optional<double> metres_per_second) {
  std::string warning =
      "the photos' times have whole seconds only (no SubSecTimeOriginal): each photo's time may "
      "be up to a second off, as far as the camera moves in a second";
  if (metres_per_second)
    warning += ", a median of " + FormatFixed(*metres_per_second, 1) + " m in the log";
  return warning;
}

void WarnOfWholeSeconds(RunFiles& files, const RunSettings& settings, const LoadedEvents& events,
                        std::optional<Track>& track) {
  if (!events.are_times_whole_seconds) return;
  std::optional<double> metres_per_second;
  if (const Track* log = TrackOfRun(files, settings, track))
    metres_per_second = log->MedianSpeed(OutageGapMs(log->MedianIntervalMs()));
  files.timestamp_warnings.WarnOfFile(WholeSecondsWarning(metres_per_second));
}

StepResult LoadPhotoEvents(const Options& options, const Console& console,
                           const RunSettings& settings, RunFiles& files, LoadedEvents& events,
                           RunRecords& records) {
  const std::string& argument = files.timestamps.target().argument;
  events.is_read = true;
  // A photo of its own is the list of that photo, not a list of the lines
  // its bytes happen to hold.
  auto listed = !files.is_timestamp_folder && argument != "-" && IsImageName(FileNameOf(argument))
                    ? std::variant<PhotoList, Failure>(PhotoList{{argument}, {}})
                    : ListPhotos(argument, console);
  if (auto* failure = std::get_if<Failure>(&listed)) return std::move(*failure);
  PhotoList& list = std::get<PhotoList>(listed);
  WarnOfUnnamedPhotos(console.err, argument, list.unnamed);
  events.photo_paths = std::move(list.photos);
  const std::vector<std::string>& photos = events.photo_paths;
  events.photo_tags = ReadTagsOfPhotos(photos, console.err, kNoEvent);
  CountedWarnings untimed(console.err);
  PhotoTimes times;
  TimestampList& listed_events = *events.list;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::string& path = photos[p];
    const std::string_view name = FileNameOf(path);
    const std::optional<PhotoTags>& tags = events.photo_tags[p];
    const std::optional<EventMoment> moment = tags ? OriginalMoment(*tags) : std::nullopt;
    if (!moment) {
      // Kept and never matched, as an event file's unreadable line is.
      if (tags) {
        untimed.Warn(QuoteForMessage(path) + ": its tags hold no readable DateTimeOriginal; " +
                     kNoEvent);
      }
      listed_events.AddEvent(path, name, std::nullopt);
      events.photo_of_entry.push_back(PhotoPairing::kNone);
      ++events.loaded.unreadable;
      continue;
    }
    EventEntry entry;
    entry.moment = *moment;
    entry.scale = OriginalScale(*tags);
    ++times.timed;
    if (!entry.scale) {
      ++times.without_zone;
      if (!options.time_scale) entry.scale = kUtcTime;
    } else if (options.time_scale && *entry.scale != *options.time_scale) {
      ++times.zone_over_scale;
    }
    if (HasSubSeconds(*tags)) ++times.with_sub_seconds;
    entry.label = name;
    entry.line = p + 1;
    ListEntry(entry, path, name, settings.stamp_shift, listed_events);
    events.photo_of_entry.push_back(p);
  }
  untimed.WarnOfTheRest("photos", "photos without DateTimeOriginal");
  events.loaded.lines = photos.size();
  StampWarnings& warnings = files.timestamp_warnings;
  if (photos.empty()) {
    warnings.WarnOfFile("it holds no photo, so no event");
  } else if (times.timed == 0) {
    warnings.WarnOfFile("no photo has a readable time (DateTimeOriginal), so no event");
  }
  WarnOfTimes(options, times, warnings);
  events.are_times_whole_seconds = times.timed > 0 && times.with_sub_seconds == 0;
  GivePhotosToFormat(events, records.rows.get());
  for (AlsoRecords& also : records.also)
    GivePhotosToFormat(events, also.rows.get());
  return std::nullopt;
}

}  // namespace epochsieve
