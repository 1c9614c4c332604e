#include "run/pair_photos.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "events/photos.h"
#include "output/photo_paths.h"
#include "run/photo_files.h"
#include "run/photo_tags.h"
#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// Paired by the index: each event without its photo, each photo without
// its event (that of a line that cannot be read).
void WarnOfUnpaired(const Options& options, std::ostream& err, const EventFile& file,
                    const PhotoPairing& pairing, const std::vector<std::string>& photos) {
  const std::string path = QuoteForMessage(options.timestamp_path);
  const std::string folder = QuoteForMessage(options.photos_path);
  CountedWarnings warnings(err);
  for (const std::size_t e : pairing.events_without_photo) {
    const EventEntry& event = file.entries[e];
    const std::string label = QuoteForMessage(event.label);
    warnings.Warn(path + ':' + std::to_string(event.line) + ": no photo of '" + folder +
                  "' has the index " + label + "; the event keeps " + label + " as its label");
  }
  for (const std::size_t p : pairing.photos_without_event) {
    const std::string_view index = IndexNumber(LastDigitGroup(photos[p]).value_or(""));
    std::uint64_t line = 0;
    for (const UnreadableEvent& unreadable : file.unreadable) {
      if (line == 0 && !unreadable.label.empty() && IndexNumber(unreadable.label) == index)
        line = unreadable.line;
    }
    warnings.Warn(QuoteForMessage(photos[p]) + ": its event, " + path + ':' + std::to_string(line) +
                  ", cannot be read; the photo gets no record");
  }
  warnings.WarnOfTheRest(folder, "photos without an event or events without a photo");
}

// The formats that name the photos get each paired event's photo.
void GivePhotosToFormat(const EventFile& file, const PhotoPairing& pairing,
                        const std::vector<std::string>& labels,
                        const std::vector<std::string>& photos, FormatRows* rows) {
  if (rows == nullptr) return;
  auto writer = std::make_unique<PhotoPathWriter>(std::move(rows->writer));
  for (std::size_t e = 0; e < file.entries.size(); ++e) {
    const std::size_t photo = pairing.photo_of_event[e];
    if (photo != PhotoPairing::kNone)
      writer->AddPhoto(file.entry_lines[e], labels[e], photos[photo]);
  }
  rows->writer = std::move(writer);
}

}  // namespace

StepResult PairPhotosWith(const Options& options, const Console& console, const EventFile& file,
                          EventFormat format, const Target& timestamps,
                          std::vector<std::string>& labels, LoadedEvents& events,
                          RunRecords& records) {
  auto listed = ListPhotos(options.photos_path, console);
  if (auto* failure = std::get_if<Failure>(&listed)) return std::move(*failure);
  const PhotoList& list = std::get<PhotoList>(listed);
  WarnOfUnnamedPhotos(console.err, options.photos_path, list.unnamed);
  const std::vector<std::string>& photos = list.photos;
  events.photo_paths = photos;
  events.photo_tags = ReadTagsOfPhotos(photos, console.err, "", true);
  const PhotoPairing pairing =
      PairPhotos(photos, file.entries, file.unreadable, format == EventFormat::kMrk);
  if (pairing.unindexed_photo && !pairing.mismatch) {
    WarnOfRun(console.err,
              QuoteForMessage(photos[*pairing.unindexed_photo]) +
                  ": its number is no photo index of '" + QuoteForMessage(options.timestamp_path) +
                  "', so the photos are paired with the events in order, not by their numbers");
  }
  if (pairing.mismatch) {
    return Failure{"cannot pair the photos of '" + QuoteForMessage(options.photos_path) +
                       "' with timestamp file",
                   timestamps.argument, DescribeMismatch(*pairing.mismatch)};
  }
  WarnOfUnpaired(options, console.err, file, pairing, photos);
  events.photo_of_entry.clear();
  for (const EventFile::Item& item : file.order) {
    events.photo_of_entry.push_back(item.is_entry ? pairing.photo_of_event[item.index]
                                                  : PhotoPairing::kNone);
  }
  labels = PhotoLabels(file, pairing, photos);
  GivePhotosToFormat(file, pairing, labels, photos, records.rows.get());
  for (AlsoRecords& also : records.also)
    GivePhotosToFormat(file, pairing, labels, photos, also.rows.get());
  return std::nullopt;
}

}  // namespace epochsieve
