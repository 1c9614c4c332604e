// Photos and the events they belong to: which files are photos, their
// order, and the pairing by the index in their names or in order.

#include "events/photos.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "stamps/label.h"
#include "stamps/stamp.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

std::optional<PhotoPairing> PairByIndex(std::span<const std::string> photos,
                                        std::span<const EventEntry> events,
                                        std::span<const UnreadableEvent> unreadable) {
  if (photos.empty()) return std::nullopt;
  std::map<std::string_view, std::size_t> event_of_index;
  for (std::size_t e = 0; e < events.size(); ++e) {
    if (!IsDigits(events[e].label)) return std::nullopt;
    if (!event_of_index.emplace(IndexNumber(events[e].label), e).second) return std::nullopt;
  }
  std::set<std::string_view> unreadable_indices;
  for (const UnreadableEvent& line : unreadable) {
    if (IsDigits(line.label)) unreadable_indices.insert(IndexNumber(line.label));
  }

  PhotoPairing pairing;
  pairing.is_by_index = true;
  pairing.photo_of_event.assign(events.size(), PhotoPairing::kNone);
  std::set<std::string_view> photo_indices;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const auto digits = LastDigitGroup(photos[p]);
    if (!digits) return std::nullopt;
    const std::string_view index = IndexNumber(*digits);
    if (!photo_indices.insert(index).second) return std::nullopt;
    const auto event = event_of_index.find(index);
    if (event != event_of_index.end()) {
      pairing.photo_of_event[event->second] = p;
    } else if (unreadable_indices.count(index) != 0) {
      pairing.photos_without_event.push_back(p);
    } else {
      return std::nullopt;
    }
  }
  for (std::size_t e = 0; e < events.size(); ++e) {
    if (pairing.photo_of_event[e] == PhotoPairing::kNone) pairing.events_without_photo.push_back(e);
  }
  return pairing;
}

// The first photo whose number is no index of the file's lines, when the
// number of another photo is one.
std::optional<std::size_t> UnindexedPhoto(std::span<const std::string> photos,
                                          std::span<const EventEntry> events,
                                          std::span<const UnreadableEvent> unreadable) {
  std::set<std::string_view> indices;
  for (const EventEntry& event : events) {
    if (IsDigits(event.label)) indices.insert(IndexNumber(event.label));
  }
  for (const UnreadableEvent& line : unreadable) {
    if (IsDigits(line.label)) indices.insert(IndexNumber(line.label));
  }
  std::optional<std::size_t> first;
  bool is_any_indexed = false;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const auto digits = LastDigitGroup(photos[p]);
    if (digits && indices.count(IndexNumber(*digits)) != 0) {
      is_any_indexed = true;
    } else if (!first) {
      first = p;
    }
  }
  return is_any_indexed ? first : std::nullopt;
}

}  // namespace

std::string_view IndexNumber(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

bool IsImageName(std::string_view name) {
  name = FileNameOf(name);
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point == 0) return false;
  const std::string_view extension = name.substr(point + 1);
  for (const std::string_view image : {"jpg", "jpeg", "dng", "tif", "tiff"}) {
    if (EqualsIgnoringAsciiCase(extension, image)) return true;
  }
  return false;
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::optional<std::string_view> PhotoListName(std::string_view line) {
  if (IsBlankLine(line) || IsCommentLine(line)) return std::nullopt;
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last + 1 - first);
}

bool HoldsTabOrControlCharacter(std::string_view name) {
  return name.find('\t') != std::string_view::npos || HoldsControlCharacter(name);
}

void SortPhotoNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
}

std::optional<std::string_view> LastDigitGroup(std::string_view path) {
  std::string_view name = FileNameOf(path);
  const std::size_t point = name.rfind('.');
  if (point != std::string_view::npos && point > 0) name = name.substr(0, point);
  std::size_t end = name.size();
  while (end > 0 && !IsDigit(name[end - 1]))
    --end;
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && IsDigit(name[start - 1]))
    --start;
  return name.substr(start, end - start);
}

std::string DescribeMismatch(const PhotoCountMismatch& mismatch) {
  return Count(mismatch.photos, "photo", "photos") + " but " +
         Count(mismatch.events, "event", "events") + ", which are paired in order";
}

PhotoPairing PairPhotos(std::span<const std::string> photos, std::span<const EventEntry> events,
                        std::span<const UnreadableEvent> unreadable, bool may_pair_by_index) {
  PhotoPairing pairing;
  if (may_pair_by_index) {
    if (auto by_index = PairByIndex(photos, events, unreadable)) return std::move(*by_index);
    pairing.unindexed_photo = UnindexedPhoto(photos, events, unreadable);
  }
  if (photos.size() != events.size()) {
    pairing.mismatch = PhotoCountMismatch{photos.size(), events.size()};
    return pairing;
  }
  pairing.photo_of_event.resize(events.size());
  for (std::size_t e = 0; e < events.size(); ++e)
    pairing.photo_of_event[e] = e;
  return pairing;
}

}  // namespace epochsieve
