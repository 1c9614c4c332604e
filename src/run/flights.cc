/*
 * Turns a tree of folders into one day of events: finds the folders that hold photos, loads each
 * as a run of its own and joins the results. FindFlightsBelow walks the tree, LoadFlights hands
 * each folder found to LoadEvents with options made for it, and AppendFlight adds what comes back
 * to the day, noting in a Flight which entries and photos belong to it. Once the filter has marked
 * the entries it took, the warnings and the summary lines go back through those ranges to tell the
 * flights apart.
 */
#include "run/flights.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "events/photos.h"
#include "filter/log_statistics.h"
#include "output/format_writer.h"
#include "output/photo_paths.h"
#include "output/utc_time.h"
#include "platform/process.h"
#include "run/load_events.h"
#include "run/quote.h"
#include "run/warnings.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

namespace fs = std::filesystem;

// What a folder of the tree holds of its own.
struct FolderContents {
  // Both lists hold bare names as UTF-8 bytes, not paths; a caller joins them to the folder
  // itself.
  std::vector<std::string> subfolders;
  std::vector<std::string> timestamp_files;
  bool has_image = false;
};

// The folder's subfolders that a tree reads (no link to a folder), its drone
// timestamp files and whether it holds an image file; empty for a folder
// that cannot be read, whose error goes to `error`.
FolderContents ContentsOf(const fs::path& folder, std::error_code& error) {
  FolderContents contents;
  fs::directory_iterator entry(folder, error);
  // The loop ends both at the last entry and at a failed step, so the caller must look at `error`
  // before it trusts the contents.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::u8string name = entry->path().filename().u8string();
    std::string bytes(name.begin(), name.end());
    // An entry whose type cannot be found counts as neither folder nor file and is passed over; it
    // does not fail the whole folder.
    std::error_code ignored;
    if (entry->is_directory(ignored)) {
      // is_directory follows links, so a link to a folder gets this far and has to be turned away
      // by is_symlink.
      if (!entry->is_symlink(ignored) && !IsLeftOutFolderName(bytes))
        contents.subfolders.push_back(std::move(bytes));
      continue;
    }
    if (!entry->is_regular_file(ignored) || bytes.starts_with('.')) continue;
    if (IsImageName(bytes)) {
      contents.has_image = true;
    } else if (IsDroneTimestampName(bytes)) {
      contents.timestamp_files.push_back(std::move(bytes));
    }
  }
  // A directory is listed in no set order; sorting makes the order of the flights, and the names
  // in a failure, the same on every run.
  SortPhotoNames(contents.subfolders);
  SortPhotoNames(contents.timestamp_files);
  return contents;
}

// The flights of `folder` and below it, appended to `flights`.
std::optional<Failure> FindFlightsBelow(const std::string& argument, const fs::path& folder,
                                        const std::string& below_root,
                                        std::vector<FlightFolder>& flights,
                                        std::vector<std::string>* lone_timestamp_files) {
  // An empty `below_root` marks the root, which is never a flight itself. The first failure ends
  // the walk and is passed up through each level; flights found before it stay in `flights`.
  std::error_code error;
  const FolderContents contents = ContentsOf(folder, error);
  const std::string path = below_root.empty() ? argument : JoinedPath(argument, below_root);
  if (error) return Failure{"cannot read folder of flights", path, error.message()};
  if (!below_root.empty() && contents.has_image) {
    if (contents.timestamp_files.size() > 1) {
      return Failure{"cannot read flight", path,
                     "it holds two drone timestamp files, '" +
                         QuoteForMessage(contents.timestamp_files[0]) + "' and '" +
                         QuoteForMessage(contents.timestamp_files[1]) + "'"};
    }
    FlightFolder flight{below_root, path, ""};
    if (!contents.timestamp_files.empty())
      flight.timestamp_file = JoinedPath(path, contents.timestamp_files.front());
    // Returning here keeps the walk out of a flight's subfolders, so photos further down make no
    // flight of their own.
    flights.push_back(std::move(flight));
    return std::nullopt;
  }
  if (!below_root.empty() && lone_timestamp_files != nullptr) {
    for (const std::string& name : contents.timestamp_files)
      lone_timestamp_files->push_back(JoinedPath(path, name));
  }
  for (const std::string& name : contents.subfolders) {
    // The name goes through char8_t so that the path reads its bytes as UTF-8, not in the
    // platform's narrow encoding.
    const fs::path sub = folder / fs::path(std::u8string(name.begin(), name.end()));
    const std::string sub_below = below_root.empty() ? name : below_root + "/" + name;
    if (auto failure = FindFlightsBelow(argument, sub, sub_below, flights, lone_timestamp_files))
      return failure;
  }
  return std::nullopt;
}

// The formats that name the photos get each event's photo, named by its
// path below the tree's root.
void GivePhotosToFormat(const LoadedEvents& events, FormatRows* rows) {
  // There are no rows when no format is to be written. Otherwise the writer is wrapped, not
  // replaced: the new one takes over the old one, and rows->writer is empty until the last line
  // gives it back.
  if (rows == nullptr) return;
  auto writer = std::make_unique<PhotoPathWriter>(std::move(rows->writer));
  const TimestampList& list = *events.list;
  for (const Flight& flight : events.flights) {
    for (std::size_t e = flight.first_entry; e < flight.first_entry + flight.entries; ++e) {
      const std::size_t photo = events.photo_of_entry[e];
      // An event paired with no photo adds nothing to the writer.
      if (photo == PhotoPairing::kNone) continue;
      writer->AddPhoto(
          list.text(e), list.label(e),
          flight.below_root + "/" + std::string(FileNameOf(events.photo_paths[photo])));
    }
  }
  rows->writer = std::move(writer);
}

// The flight's events, photos and tags appended to the day's.
void AppendFlight(const FlightFolder& folder, LoadedEvents& flight, LoadedEvents& day) {
  // The ranges must be taken before anything is appended: the day's sizes at this point are where
  // the flight starts. With 10 entries in the day and 6 in the flight, the flight owns entries 10
  // to 15.
  Flight added;
  added.folder = folder.path;
  added.below_root = folder.below_root;
  added.timestamp_file = folder.timestamp_file.empty() ? folder.path : folder.timestamp_file;
  added.first_entry = day.list->size();
  added.entries = flight.list->size();
  added.first_photo = day.photo_paths.size();
  added.photos = flight.photo_paths.size();
  added.is_of_own_times = flight.format == EventFormat::kExif;
  const TimestampList& list = *flight.list;
  for (std::size_t e = 0; e < list.size(); ++e) {
    // An unreadable event is added too, without a moment, so that the day's entry numbers stay in
    // step with photo_of_entry.
    day.list->AddEvent(list.text(e), list.label(e),
                       list.is_readable(e) ? std::optional(list.event(e)) : std::nullopt);
  }
  for (std::string& path : flight.photo_paths)
    day.photo_paths.push_back(std::move(path));
  for (std::optional<PhotoTags>& tags : flight.photo_tags)
    day.photo_tags.push_back(std::move(tags));
  for (const std::size_t photo : flight.photo_of_entry) {
    // Photo numbers count from the flight's first photo and are shifted to the day's: with 6
    // photos already there, photo 2 becomes 8. kNone is a mark, not a number, and must pass
    // unshifted.
    day.photo_of_entry.push_back(photo == PhotoPairing::kNone ? PhotoPairing::kNone
                                                              : photo + added.first_photo);
  }
  for (const std::size_t photo : flight.photos_without_event)
    day.photos_without_event.push_back(photo + added.first_photo);
  day.loaded.lines += flight.loaded.lines;
  day.loaded.unreadable += flight.loaded.unreadable;
  day.flights.push_back(std::move(added));
}

// An event's moment in milliseconds, as the log's statistics count them.
std::int64_t MillisecondsOf(const EventMoment& moment) {
  // Digits below the millisecond are cut off: 12 s and 345678 µs give 12345.
  return moment.seconds * 1000 + moment.microseconds / 1000;
}

}  // namespace

bool IsDroneTimestampName(std::string_view name) {
  constexpr std::string_view kEnd = "_timestamp.mrk";
  // Something must stand before the ending, so "_Timestamp.MRK" alone is refused. The length check
  // also keeps the substr below from starting before the name.
  if (name.starts_with('.') || name.size() <= kEnd.size()) return false;
  return EqualsIgnoringAsciiCase(name.substr(name.size() - kEnd.size()), kEnd);
}

bool IsLeftOutFolderName(std::string_view name) {
  if (name.empty() || name.starts_with('.')) return true;
  for (const std::string_view output : {"opensfm", "entwine_pointcloud", "1_initial",
                                        "2_densification", "3_dsm_ortho", "4_index"}) {
    if (EqualsIgnoringAsciiCase(name, output)) return true;
  }
  constexpr std::string_view kOdm = "odm_";
  constexpr std::string_view kFiles = ".files";
  // The prefix alone is not enough: "odm_" is read as a folder, "odm_report" is left out.
  if (name.size() > kOdm.size() && EqualsIgnoringAsciiCase(name.substr(0, kOdm.size()), kOdm))
    return true;
  return name.size() > kFiles.size() &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - kFiles.size()), kFiles);
}

bool IsTreeOfFlights(const std::string& argument) {
  if (argument == "-") return false;
  const fs::path root = PathOf(argument);
  std::error_code error;
  if (!fs::is_directory(root, error)) return false;
  const FolderContents contents = ContentsOf(root, error);
  // A root that cannot be read is no tree, unlike a folder below it that cannot be read.
  if (error || contents.has_image || !contents.timestamp_files.empty()) return false;
  const auto found = FindFlights(argument);
  // The pointer is null when FindFlights gave a failure instead of a list.
  const auto* flights = std::get_if<std::vector<FlightFolder>>(&found);
  // A tree with a folder that cannot be read is still a tree: its run
  // names that folder.
  return flights == nullptr || !flights->empty();
}

std::variant<std::vector<FlightFolder>, Failure> FindFlights(
    const std::string& argument, std::vector<std::string>* lone_timestamp_files) {
  std::vector<FlightFolder> flights;
  if (auto failure =
          FindFlightsBelow(argument, PathOf(argument), "", flights, lone_timestamp_files))
    return *failure;
  return flights;
}

StepResult LoadFlights(const Options& options, const Console& console, const RunSettings& settings,
                       RunFiles& files, LoadedEvents& events, RunRecords& records) {
  // The day's list must already exist, as LoadEvents makes it before it comes here. A failure in
  // one flight ends the loading of the whole day.
  events.is_read = true;
  std::vector<std::string> lone_timestamp_files;
  auto found = FindFlights(files.timestamps.target().argument, &lone_timestamp_files);
  if (auto* failure = std::get_if<Failure>(&found)) return std::move(*failure);
  for (const std::string& path : lone_timestamp_files) {
    std::string warning = "'";
    warning += QuoteForMessage(path);
    warning += "' has no photo beside it: its folder is no flight, and its events are left out";
    WarnOfRun(console.err, warning);
  }
  bool is_any_drone = false;
  bool are_all_whole_seconds = true;
  for (const FlightFolder& folder : std::get<std::vector<FlightFolder>>(found)) {
    // Each flight is read as a run of its folder alone reads it.
    const bool is_of_own_times =
        folder.timestamp_file.empty() || options.events == EventFormat::kExif;
    // A copy, since the format and both paths are changed for this flight alone. Setting the
    // format also spares LoadEvents from looking at the file's first lines.
    Options flight_options = options;
    flight_options.events = is_of_own_times ? EventFormat::kExif : EventFormat::kMrk;
    flight_options.timestamp_path = is_of_own_times ? folder.path : folder.timestamp_file;
    // With the photos' own times the folder is itself the source of the events, so there are no
    // photos to pair with them.
    flight_options.photos_path = is_of_own_times ? std::string() : folder.path;
    RunFiles flight_files(flight_options, console);
    flight_files.is_timestamp_folder = is_of_own_times;
    if (!is_of_own_times) {
      if (StepResult failure = flight_files.timestamps.Open(console)) return failure;
    }
    LoadedEvents flight;
    // The flight gets records of its own, so loading it leaves the day's writers alone; they are
    // given the photos once, after the last flight.
    RunRecords flight_records;
    // LoadEvents calls this function for a tree and is called back here for a single flight, this
    // time with one folder or file as its source.
    if (StepResult failure =
            LoadEvents(flight_options, console, settings, flight_files, flight, flight_records)) {
      return failure;
    }
    is_any_drone = is_any_drone || !is_of_own_times;
    are_all_whole_seconds = are_all_whole_seconds && flight.are_times_whole_seconds;
    AppendFlight(folder, flight, events);
  }
  // One drone flight is enough to make the whole day kMrk and to rule out whole seconds, even if
  // every other flight is of its photos' own times.
  events.format = is_any_drone ? EventFormat::kMrk : EventFormat::kExif;
  events.are_times_whole_seconds = !is_any_drone && are_all_whole_seconds;
  GivePhotosToFormat(events, records.rows.get());
  for (AlsoRecords& also : records.also)
    GivePhotosToFormat(events, also.rows.get());
  return std::nullopt;
}

void WarnOfFlightsOutsideLog(std::ostream& err, const RunSettings& settings,
                             const LoadedEvents& events, const FilterResult& filtered) {
  const std::optional<std::int64_t> log_earliest = filtered.log.earliest_ms();
  const std::optional<std::int64_t> log_latest = filtered.log.latest_ms();
  // The added millisecond makes up for the fraction the cast cuts off: a window of 0.5 s gives
  // 501.
  const std::int64_t window_ms = static_cast<std::int64_t>(settings.window * 1000.0) + 1;
  const TimestampList& list = *events.list;
  for (const Flight& flight : events.flights) {
    std::optional<EventMoment> first;
    std::optional<EventMoment> last;
    std::size_t readable = 0;
    bool is_any_taken = false;
    for (std::size_t e = flight.first_entry; e < flight.first_entry + flight.entries; ++e) {
      if (!list.is_readable(e)) continue;
      ++readable;
      // One event taken shows that the log reaches this flight, so it needs no warning.
      if (!list.is_untaken(e)) is_any_taken = true;
      const EventMoment& moment = list.event_moment(e);
      if (!first || moment < *first) first = moment;
      if (!last || moment > *last) last = moment;
    }
    if (readable == 0 || is_any_taken) continue;
    // The flight's span, first to last event, is compared with the log's, widened by the window at
    // both ends. For a log from 10000 to 20000 ms and a window of 501, a last event at 9600 is
    // still covered, one at 9400 is not. A log without epochs covers nothing.
    const bool is_covered = log_earliest && log_latest &&
                            MillisecondsOf(*last) >= *log_earliest - window_ms &&
                            MillisecondsOf(*first) <= *log_latest + window_ms;
    if (is_covered) continue;
    std::string from;
    std::string to;
    // `first` and `last` are set here, because a flight with no readable event was passed over
    // above.
    AppendIsoUtc(from, UtcTimeOf(first->seconds, first->microseconds, settings.log_scale, 3));
    AppendIsoUtc(to, UtcTimeOf(last->seconds, last->microseconds, settings.log_scale, 3));
    WarnOfRun(err, "flight '" + QuoteForMessage(flight.folder) + "': no epoch of the log comes " +
                       "near its " + std::to_string(readable) +
                       (readable == 1 ? " event" : " events") + ", which need the log from " +
                       from + " to " + to);
  }
}

// Reads the marks the filter left in the list, so it gives true counts only after the filter is
// done.
FlightCounts CountsOf(const Flight& flight, const LoadedEvents& events, const RunRecords& records) {
  const TimestampList& list = *events.list;
  const std::size_t end = flight.first_entry + flight.entries;
  const auto is_mine = [&](std::size_t entry) {
    return entry >= flight.first_entry && entry < end;
  };
  FlightCounts counts;
  counts.photos = flight.photos;
  counts.events = flight.entries;
  std::size_t taken = 0;
  for (std::size_t e = flight.first_entry; e < end; ++e) {
    if (list.is_untaken(e)) {
      ++counts.unmatched;
    } else {
      ++taken;
    }
  }
  std::size_t without_record = 0;
  for (const LeftOutRecord& record : records.LeftOut())
    if (is_mine(record.entry)) ++without_record;
  for (const std::size_t entry : records.refused->entries) {
    if (!is_mine(entry)) continue;
    // A refused entry was taken by the filter but counts as unmatched as well, while a record left
    // out by the format only lowers the records. Of 6 events with 1 untaken and 1 refused, 4
    // records and 2 unmatched remain.
    ++without_record;
    ++counts.unmatched;
  }
  // The counts are unsigned, so the difference is held at 0 instead of wrapping round to a huge
  // number.
  counts.records = taken > without_record ? taken - without_record : 0;
  for (const std::size_t photo : events.photos_without_event) {
    if (photo >= flight.first_photo && photo < flight.first_photo + flight.photos)
      ++counts.photos_without_event;
  }
  return counts;
}

std::string FlightLine(const Flight& flight, const FlightCounts& counts) {
  std::string line =
      "flight '" + QuoteForMessage(flight.folder) + "': " + std::to_string(counts.photos) +
      (counts.photos == 1 ? " photo, " : " photos, ") + std::to_string(counts.events) +
      " events listed, " + std::to_string(counts.records) + " records written, " +
      std::to_string(counts.unmatched) + " events unmatched";
  // This part and those after it appear only when they have something to tell; a plain flight's
  // line ends with its unmatched events.
  if (counts.photos_without_event != 0) {
    line += ", " + std::to_string(counts.photos_without_event) +
            (counts.photos_without_event == 1 ? " photo" : " photos") + " without an event";
  }
  if (flight.is_of_own_times) line += ", the photos' own times";
  if (!flight.offset_found.empty()) line += ", --offset auto " + flight.offset_found;
  if (!flight.clock_check.empty()) line += ", " + flight.clock_check;
  return line;
}

void WriteFlightSummaries(const Options& options, std::ostream& err, const LoadedEvents& events,
                          const RunRecords& records) {
  // Each flight is counted afresh from the day's lists, so nothing has to be gathered when no
  // summary is asked for.
  if (!options.is_summary) return;
  for (const Flight& flight : events.flights)
    err << kProgram << ": " << FlightLine(flight, CountsOf(flight, events, records)) << '\n';
}

}  // namespace epochsieve
