/*
 * Lists the photos, reads their tags quietly, turns the tags into times and hands names and times
 * to PairPhotos, whose result drives all that follows. A mismatch in that result ends the step
 * with a failure. Otherwise the helpers word the warnings, and the pairing is spread over the
 * event list, the labels and the format writers. Photos and events are referred to by position
 * throughout, so the lists of paths, tags and times must stay parallel, as must the entries, their
 * lines and their labels.
 */
#include "run/pair_photos.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "events/photos.h"
#include "output/photo_paths.h"
#include "photos/photo_time.h"
#include "run/photo_files.h"
#include "run/photo_tags.h"
#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// The label an event keeps without its photo, in a warning.
std::string KeepsLabel(const EventEntry& event) {
  if (event.label.empty()) return "the event has no label";
  const std::string label = QuoteForMessage(event.label);
  return "the event keeps " + label + " as its label";
}

// The photos that claim one index, and which of them keeps it.
std::string DescribeShared(const PhotoPairing::SharedIndex& shared, const EventEntry& event,
                           const std::vector<std::string>& photos) {
  // Quoted once, in the order of shared.photos, so that position i means the same photo in both
  // lists. The list is complete before names_of takes views into it; growing it later could leave
  // those views dangling.
  std::vector<std::string> quoted;
  for (const std::size_t p : shared.photos)
    quoted.push_back(QuoteForMessage(photos[p]));
  // With true it names all claimants, with false those that lost to the keeper.
  const auto names_of = [&](bool is_keeper_too) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < shared.photos.size(); ++i) {
      if (is_keeper_too || shared.photos[i] != shared.keeper) names.push_back(quoted[i]);
    }
    return NamesOf(names);
  };
  const std::string label = QuoteForMessage(event.label);
  std::string text = names_of(true) + " claim its index " + label;
  // Without a keeper the sentence ends here, since the text below needs a photo to name as the one
  // that keeps the index.
  if (shared.keeper == PhotoPairing::kNone) {
    return text + ", but the own time of none of them fits the event's: " + KeepsLabel(event) +
           ", and none of them gets a record";
  }
  std::string keeper;
  for (std::size_t i = 0; i < shared.photos.size(); ++i) {
    if (shared.photos[i] == shared.keeper) keeper = quoted[i];
  }
  // The size counts the keeper too: of two claimants one is left over and "gets" no record, of
  // three two are left and "get" none.
  const bool is_one_other = shared.photos.size() == 2;
  return text + ": " + keeper + " keeps it, " +
         (shared.is_by_time ? "its own time fitting the event's" : "the first of them") + "; " +
         names_of(false) + (is_one_other ? " gets" : " get") + " no record";
}

// Why a photo got no event, in its warning.
std::string DescribeStray(PhotoPairing::Stray why, const std::string& path) {
  switch (why) {
  case PhotoPairing::Stray::kNoNumber:
    return "its name holds no photo index of '" + path + "'";
  case PhotoPairing::Stray::kNoIndex:
    return "its number is no photo index of '" + path + "'";
  case PhotoPairing::Stray::kLostIndex:
    return "another photo of its index keeps the event";
  case PhotoPairing::Stray::kNoRow:
    return "no row of '" + path + "' names it";
  case PhotoPairing::Stray::kNoTime:
    return "its own time fits no event of '" + path + "'";
  }
  return "";
}

// Each event without its photo, each photo without its event (that of a
// line that cannot be read, or of none), each index that photos share.
void WarnOfUnpaired(const Options& options, std::ostream& err, const EventFile& file,
                    const PhotoPairing& pairing, const std::vector<std::string>& photos) {
  // Both are quoted here once and then reused as plain text in the messages below; quoting them
  // again would quote twice.
  const std::string path = QuoteForMessage(options.timestamp_path);
  const std::string folder = QuoteForMessage(options.photos_path);
  CountedWarnings warnings(err);
  const auto where = [&](const EventEntry& event) {
    return path + ':' + std::to_string(event.line) + ": ";
  };
  // Marks events by their position in file.entries. DescribeShared has already said what becomes
  // of a marked event, so the loop over events without a photo passes over it instead of warning
  // twice.
  std::vector<bool> is_shared(file.entries.size(), false);
  for (const PhotoPairing::SharedIndex& shared : pairing.shared) {
    is_shared[shared.event] = true;
    const EventEntry& event = file.entries[shared.event];
    warnings.Warn(where(event) + DescribeShared(shared, event, photos));
  }
  for (const std::size_t e : pairing.events_without_photo) {
    if (is_shared[e]) continue;
    const EventEntry& event = file.entries[e];
    const std::string label = QuoteForMessage(event.label);
    // The wording follows the evidence the pairing rested on, so that the user learns what failed
    // to match: an index, a file name or a time. By time and by order share one text.
    switch (pairing.basis) {
    case PhotoPairing::Basis::kIndex:
      warnings.Warn(where(event) + "no photo of '" + folder + "' has the index " + label + "; " +
                    KeepsLabel(event));
      break;
    case PhotoPairing::Basis::kName:
      warnings.Warn(where(event) +
                    (event.label.empty() ? "the row names no photo of '" + folder + "'"
                                         : "no photo of '" + folder + "' is named " + label) +
                    "; " + KeepsLabel(event));
      break;
    case PhotoPairing::Basis::kTime:
    case PhotoPairing::Basis::kOrder:
      warnings.Warn(where(event) + "the own time of no photo of '" + folder +
                    "' fits this event's; " + KeepsLabel(event));
      break;
    }
  }
  for (const std::size_t p : pairing.photos_without_event) {
    const std::string_view index = IndexNumber(PhotoIndexDigits(photos[p]).value_or(""));
    // Zero stands for not found yet, so the first unreadable line with the photo's index wins and
    // later ones of the same index are ignored. Both sides go through IndexNumber, so numbers are
    // compared in one form.
    std::uint64_t line = 0;
    for (const UnreadableEvent& unreadable : file.unreadable) {
      if (line == 0 && !unreadable.label.empty() && IndexNumber(unreadable.label) == index)
        line = unreadable.line;
    }
    warnings.Warn(QuoteForMessage(photos[p]) + ": its event, " + path + ':' + std::to_string(line) +
                  ", cannot be read; the photo gets no record");
  }
  for (const PhotoPairing::StrayPhoto& stray : pairing.strays) {
    // The photos that lost their index are named with it.
    if (stray.why == PhotoPairing::Stray::kLostIndex) continue;
    warnings.Warn(QuoteForMessage(photos[stray.photo]) + ": " + DescribeStray(stray.why, path) +
                  "; the photo gets no record");
  }
  // Comes after all three loops, as they share one counter: the closing summary covers events and
  // photos together.
  warnings.WarnOfTheRest(folder, "photos without an event or events without a photo");
}

// Each photo's own time, where its tags give one.
std::vector<std::optional<PhotoTime>> PhotoTimes(
    const std::vector<std::optional<PhotoTags>>& tags) {
  // One element per photo, empty where there is no time, so that times[p] belongs to photos[p].
  // Skipping a photo here would shift the times of those after it.
  std::vector<std::optional<PhotoTime>> times;
  times.reserve(tags.size());
  for (const std::optional<PhotoTags>& photo : tags) {
    const std::optional<EventMoment> moment = photo ? OriginalMoment(*photo) : std::nullopt;
    if (!moment) {
      times.emplace_back();
      continue;
    }
    PhotoTime time{*moment, HasSubSeconds(*photo)};
    // Takes the zone's offset off the camera's local time to get UTC: at +02:00 the offset is 120
    // minutes, so 7200 seconds are subtracted and 10:00:00 becomes 08:00:00. A zone west of UTC
    // has a negative offset and moves the time forward. Without an offset the time stays as the
    // camera wrote it.
    if (photo->offset_minutes) time.moment.seconds -= std::int64_t{*photo->offset_minutes} * 60;
    times.emplace_back(time);
  }
  return times;
}

// Where the photos' own times stop fitting the events', when no alignment
// of them is clear.
std::string DescribeUnaligned(const PhotoPairing& pairing, const std::vector<std::string>& photos) {
  // Dereferenced without a check: call this just when pairing.unaligned_photo is set, as both
  // callers make sure.
  const std::string photo = QuoteForMessage(photos[*pairing.unaligned_photo]);
  return pairing.is_ambiguous
             ? "their own times fit the events in more than one way from " + photo + " on"
             : "their own times fit the events' in no way from " + photo + " on";
}

// The formats that name the photos get each paired event's photo.
void GivePhotosToFormat(const EventFile& file, const PhotoPairing& pairing,
                        const std::vector<std::string>& labels,
                        const std::vector<std::string>& photos, FormatRows* rows) {
  // A run may have no rows for a format, and then there is no writer to wrap.
  if (rows == nullptr) return;
  // The new writer takes ownership of the old one and then replaces it in rows. In between
  // rows->writer is empty, so nothing may write rows until the last line has run.
  auto writer = std::make_unique<PhotoPathWriter>(std::move(rows->writer));
  for (std::size_t e = 0; e < file.entries.size(); ++e) {
    const std::size_t photo = pairing.photo_of_event[e];
    if (photo != PhotoPairing::kNone)
      writer->AddPhoto(file.entry_lines[e], labels[e], photos[photo]);
  }
  rows->writer = std::move(writer);
}

}  // namespace

// The order of steps matters: failures return before any label or writer is changed, though the
// paths and tags in events are already set by the time a mismatch is found.
StepResult PairPhotosWith(const Options& options, const Console& console, const EventFile& file,
                          EventFormat format, const Target& timestamps,
                          std::vector<std::string>& labels, LoadedEvents& events,
                          RunRecords& records) {
  auto listed = ListPhotos(options.photos_path, console);
  if (auto* failure = std::get_if<Failure>(&listed)) return std::move(*failure);
  const PhotoList& list = std::get<PhotoList>(listed);
  WarnOfUnnamedPhotos(console.err, options.photos_path, list.unnamed);
  // A reference into listed, which lives to the end of the function; the next line therefore
  // copies the paths and must not move them.
  const std::vector<std::string>& photos = list.photos;
  events.photo_paths = photos;
  // Quiet, because unreadable tags cost a photo nothing but its time as evidence here; it can
  // still be paired by other means.
  events.photo_tags = ReadTagsOfPhotos(photos, console.err, "", true);
  const std::vector<std::optional<PhotoTime>> times = PhotoTimes(events.photo_tags);
  PairingEvidence evidence;
  evidence.may_pair_by_name = format == EventFormat::kTable;
  evidence.times = times;
  const PhotoPairing pairing =
      PairPhotos(photos, file.entries, file.unreadable, format == EventFormat::kMrk, evidence);
  // An unaligned photo alone is no failure: it is added to the reason of a mismatch, and without a
  // mismatch it leads to the warning further down.
  if (pairing.mismatch) {
    std::string reason = DescribeMismatch(*pairing.mismatch);
    if (pairing.unaligned_photo) reason += "; " + DescribeUnaligned(pairing, photos);
    return Failure{"cannot pair the photos of '" + QuoteForMessage(options.photos_path) +
                       "' with timestamp file",
                   timestamps.argument, reason};
  }
  if (pairing.unaligned_photo) {
    WarnOfRun(console.err, "the photos of '" + QuoteForMessage(options.photos_path) +
                               "': " + DescribeUnaligned(pairing, photos) +
                               ", so they are paired with the events in order");
  }
  WarnOfUnpaired(options, console.err, file, pairing, photos);
  events.photos_without_event.clear();
  for (const PhotoPairing::StrayPhoto& stray : pairing.strays)
    events.photos_without_event.push_back(stray.photo);
  // file.order mixes entries with unreadable lines, while photo_of_event counts entries alone, so
  // the list is rebuilt with one element per item. Entry 0, an unreadable line and entry 1, paired
  // with photos 0 and 1, give 0, kNone, 1.
  events.photo_of_entry.clear();
  for (const EventFile::Item& item : file.order) {
    events.photo_of_entry.push_back(item.is_entry ? pairing.photo_of_event[item.index]
                                                  : PhotoPairing::kNone);
  }
  // Must come before the writers are wrapped, as GivePhotosToFormat reads labels[e] for each
  // paired entry.
  labels = PhotoLabels(file, pairing, photos);
  GivePhotosToFormat(file, pairing, labels, photos, records.rows.get());
  for (AlsoRecords& also : records.also)
    GivePhotosToFormat(file, pairing, labels, photos, also.rows.get());
  return std::nullopt;
}

}  // namespace epochsieve
