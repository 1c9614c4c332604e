// Photos and the events they belong to: which files are photos, their
// order, and the pairing by the index in their names or in order.

#include "events/photos.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "stamps/label.h"
#include "stamps/stamp.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// The number picks the word: 1 gives "1 photo", while 0 and 3 give "0 photos" and "3 photos".
std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

using Stray = PhotoPairing::Stray;

// Seconds on one axis for photos and events alike: the offset between the
// camera's clock and the events' scale is what the pairing finds, so only
// differences count, and a double keeps them to well below a microsecond.
double SecondsOf(const EventMoment& moment) {
  return static_cast<double>(moment.seconds) + moment.microseconds * 1e-6;
}

// An event's time, a zone's offset taken off: the photos' are on UTC where
// their OffsetTimeOriginal says so.
double EventSeconds(const EventEntry& event) {
  // 10:00:00 on a scale two hours ahead of UTC (offset_seconds 7200) becomes 08:00:00. An event
  // with no scale, or on another base, keeps its seconds as they are; a constant difference to the
  // photos' clock ends up in the offset that the pairing finds.
  double seconds = SecondsOf(event.moment);
  if (event.scale && event.scale->base == TimeScale::Base::kUtc)
    seconds -= event.scale->offset_seconds;
  return seconds;
}

// Takes its own copy because nth_element reorders the values. An even count gives the upper of the
// two middle values: {1, 2, 3, 4} has middle 2 and gives 3. The list must not be empty, which both
// callers check first.
double Median(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return values[middle];
}

// The list of times may be shorter than the list of photos, or empty; a photo past its end counts
// as one without a time.
bool HasTime(std::span<const std::optional<PhotoTime>> times, std::size_t photo) {
  return photo < times.size() && times[photo].has_value();
}

// Which photo of those that claim one index keeps it (see PairPhotos).
void ChooseKeeper(PhotoPairing::SharedIndex& shared,
                  std::span<const std::optional<PhotoTime>> times, double event_seconds,
                  const double* offset, double tolerance) {
  // The first claimant keeps the index unless times can decide. This stands, with is_by_time left
  // as it was, when no offset is known or when one of the claimants has no time.
  shared.keeper = shared.photos.front();
  if (offset == nullptr) return;
  const double shift = *offset;
  for (const std::size_t photo : shared.photos) {
    if (!HasTime(times, photo)) return;
  }
  shared.is_by_time = true;
  // From here the times decide, and they may reject every claimant: the keeper then stays kNone
  // and the event ends up without a photo.
  shared.keeper = PhotoPairing::kNone;
  for (const std::size_t photo : shared.photos) {
    const double residual = event_seconds - SecondsOf(times[photo]->moment) - shift;
    // The first claimant within the tolerance wins, in photo order, even if a later one lies
    // closer.
    if (std::abs(residual) < tolerance) {
      shared.keeper = photo;
      return;
    }
  }
}

// Pairs photos with events whose labels are photo indices. An empty result means that the indices
// cannot be used at all and PairPhotos should go on to times or order; single photos or events
// that do not match are reported inside the pairing instead.
std::optional<PhotoPairing> PairByIndex(std::span<const std::string> photos,
                                        std::span<const EventEntry> events,
                                        std::span<const UnreadableEvent> unreadable,
                                        std::span<const std::optional<PhotoTime>> times,
                                        double tolerance) {
  if (photos.empty()) return std::nullopt;
  // The keys are views into the events' labels, or the literal "0", so they are valid as long as
  // `events` is.
  std::map<std::string_view, std::size_t> event_of_index;
  for (std::size_t e = 0; e < events.size(); ++e) {
    if (!IsDigits(events[e].label)) return std::nullopt;
    // Labels are compared without leading zeros, so "7" and "007" are the same index. Two events
    // with one index leave no way to tell whose photo it is, and the whole method is given up.
    if (!event_of_index.emplace(IndexNumber(events[e].label), e).second) return std::nullopt;
  }
  // The indices of lines that could not be read but kept their label. A photo with such an index
  // is reported as one whose event is missing, not as a stray.
  std::set<std::string_view> unreadable_indices;
  for (const UnreadableEvent& line : unreadable) {
    if (IsDigits(line.label)) unreadable_indices.insert(IndexNumber(line.label));
  }

  PhotoPairing pairing;
  pairing.basis = PhotoPairing::Basis::kIndex;
  pairing.is_by_index = true;
  pairing.photo_of_event.assign(events.size(), PhotoPairing::kNone);
  // For each event, the photos that carry its index, in photo order. They are collected first and
  // settled below, since the offset needed to settle a shared index comes from the events with a
  // single claimant.
  std::vector<std::vector<std::size_t>> claims(events.size());
  bool is_any_indexed = false;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const auto digits = PhotoIndexDigits(photos[p]);
    if (!digits) {
      pairing.strays.push_back({p, Stray::kNoNumber});
      continue;
    }
    const std::string_view index = IndexNumber(*digits);
    const auto event = event_of_index.find(index);
    if (event != event_of_index.end()) {
      claims[event->second].push_back(p);
      is_any_indexed = true;
    } else if (unreadable_indices.count(index) != 0) {
      pairing.photos_without_event.push_back(p);
      is_any_indexed = true;
    } else {
      pairing.strays.push_back({p, Stray::kNoIndex});
    }
  }
  // When no photo carries an index of the file, readable or not, the numbers in the names count
  // something else.
  if (!is_any_indexed) return std::nullopt;

  // The offset of the camera's clock that the pairs no other photo claims
  // show.
  std::vector<double> offsets;
  for (std::size_t e = 0; e < events.size(); ++e) {
    // Only events with exactly one claimant take part: a shared index may hold a photo of another
    // moment, which would distort the offset.
    if (claims[e].size() == 1 && HasTime(times, claims[e].front()))
      offsets.push_back(EventSeconds(events[e]) - SecondsOf(times[claims[e].front()]->moment));
  }
  const bool has_offset = !offsets.empty();
  // The median keeps a few wrong pairs from moving the offset. Without any timed pair the 0.0 is
  // not used, as ChooseKeeper is then given a null pointer.
  const double offset = has_offset ? Median(std::move(offsets)) : 0.0;
  for (std::size_t e = 0; e < events.size(); ++e) {
    if (claims[e].empty()) {
      pairing.events_without_photo.push_back(e);
      continue;
    }
    if (claims[e].size() == 1) {
      pairing.photo_of_event[e] = claims[e].front();
      continue;
    }
    PhotoPairing::SharedIndex shared{e, claims[e], PhotoPairing::kNone, false};
    ChooseKeeper(shared, times, EventSeconds(events[e]), has_offset ? &offset : nullptr, tolerance);
    pairing.photo_of_event[e] = shared.keeper;
    // An event whose claimants all fail the time test is listed here as well, so
    // events_without_photo stays in event order.
    if (shared.keeper == PhotoPairing::kNone) pairing.events_without_photo.push_back(e);
    for (const std::size_t photo : shared.photos) {
      // With no keeper, kNone equals none of the photos, so all of the claimants become strays.
      if (photo != shared.keeper) pairing.strays.push_back({photo, Stray::kLostIndex});
    }
    pairing.shared.push_back(std::move(shared));
  }
  // The losers of shared indices were added in event order after the strays found in the photo
  // loop; sorting puts them all in photo order.
  std::sort(pairing.strays.begin(), pairing.strays.end(),
            [](const auto& a, const auto& b) { return a.photo < b.photo; });
  return pairing;
}

// A point at the very start is part of the name, so ".jpg" stays whole, and "a.b.JPG" gives "a.b".
std::string_view WithoutExtension(std::string_view name) {
  const std::size_t point = name.rfind('.');
  return point != std::string_view::npos && point > 0 ? name.substr(0, point) : name;
}

// Pairs each event with the photo that its label names, with or without the extension. The
// comparison is exact, upper and lower case included. The result is empty when no label names a
// photo.
std::optional<PhotoPairing> PairByName(std::span<const std::string> photos,
                                       std::span<const EventEntry> events) {
  std::map<std::string_view, std::size_t> photo_of_name;
  std::map<std::string_view, std::size_t> stems;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::string_view name = FileNameOf(photos[p]);
    // emplace keeps the first entry, so of two paths with the same file name in different folders
    // the earlier one answers to it.
    photo_of_name.emplace(name, p);
    const auto [stem, is_new] = stems.emplace(WithoutExtension(name), p);
    // Two files with one stem, such as DSC1.JPG and DSC1.DNG, make "DSC1" ambiguous. The entry
    // stays in the map as kNone, so that a third such file cannot claim the stem either.
    if (!is_new) stem->second = PhotoPairing::kNone;
  }
  const auto photo_named = [&](std::string_view label) {
    if (label.empty()) return PhotoPairing::kNone;
    // The full file name goes first: "DSC1.JPG" still finds its photo when the stem "DSC1" is
    // ambiguous.
    if (const auto named = photo_of_name.find(label); named != photo_of_name.end())
      return named->second;
    if (const auto stem = stems.find(label); stem != stems.end()) return stem->second;
    return PhotoPairing::kNone;
  };
  PhotoPairing pairing;
  pairing.basis = PhotoPairing::Basis::kName;
  pairing.photo_of_event.assign(events.size(), PhotoPairing::kNone);
  std::vector<bool> is_paired(photos.size(), false);
  bool is_any_named = false;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const std::size_t photo = photo_named(events[e].label);
    // A photo that an earlier row names is that row's.
    if (photo == PhotoPairing::kNone || is_paired[photo]) {
      pairing.events_without_photo.push_back(e);
      continue;
    }
    is_any_named = true;
    is_paired[photo] = true;
    pairing.photo_of_event[e] = photo;
  }
  if (!is_any_named) return std::nullopt;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    if (!is_paired[p]) pairing.strays.push_back({p, Stray::kNoRow});
  }
  return pairing;
}

// The photos' and the events' times, each in its own order.
struct TimeLine {
  // In rising order; `item` runs parallel to it and leads from a place back to the index in the
  // caller's list.
  std::vector<double> seconds;
  std::vector<std::size_t> item;  // the photo or event at each place
};

TimeLine SortedTimes(std::vector<double> seconds) {
  TimeLine line;
  line.item.resize(seconds.size());
  for (std::size_t i = 0; i < seconds.size(); ++i)
    line.item[i] = i;
  // Stable, so that items with equal times, such as a burst stamped in whole seconds, keep the
  // order they were given in.
  std::stable_sort(line.item.begin(), line.item.end(),
                   [&](std::size_t a, std::size_t b) { return seconds[a] < seconds[b]; });
  line.seconds.reserve(seconds.size());
  for (const std::size_t i : line.item)
    line.seconds.push_back(seconds[i]);
  return line;
}

// An alignment: for each photo place, its event place, kNone for none.
struct Alignment {
  // Both the position and the value are places in the sorted TimeLines, not indices of the
  // caller's lists; AlignByTime translates them through `item`.
  std::vector<std::size_t> event_of_photo;
  std::size_t pairs = 0;
};

// How far the running offset follows a residual: a slow drift is followed,
// a single odd pair is not.
constexpr double kDriftGain = 1.0 / 8;

// The two sequences merged at the offset `offset`: a pair where event minus
// photo lies within `tolerance` of the running offset. A photo that lies
// too early for the event at hand lies too early for every later one, and
// an event too early for the photo at hand for every later photo, so that
// skipping it loses no pair: one pass, linear in the two counts.
Alignment Merge(const TimeLine& events, const TimeLine& photos, double offset, double tolerance) {
  // For example, events at 10, 12, 14 and photos at 0, 4 with offset 10: the first two pair, then
  // event 12 leaves a residual of -2 and is skipped, and event 14 pairs with photo 4.
  Alignment alignment;
  alignment.event_of_photo.assign(photos.seconds.size(), PhotoPairing::kNone);
  std::size_t e = 0;
  std::size_t p = 0;
  while (e < events.seconds.size() && p < photos.seconds.size()) {
    const double residual = events.seconds[e] - photos.seconds[p] - offset;
    if (std::abs(residual) < tolerance) {
      alignment.event_of_photo[p] = e;
      ++alignment.pairs;
      // `offset` is this call's own copy. A residual of 0.08 s moves it by 0.01 s, so a steady
      // drift between the clocks does not build up to the tolerance over a long series.
      offset += residual * kDriftGain;
      ++e;
      ++p;
    } else if (residual > 0) {
      // The event comes later than the photo even after the offset, so this photo has no event
      // left and is passed over.
      ++p;
    } else {
      ++e;
    }
  }
  return alignment;
}

// The offsets worth trying: event minus photo at the places that an
// alignment which skips a few items at either end pairs (shifts of -2 to 2
// from the first items, and from the last), grouped within the tolerance,
// the most frequent first; at most kMaxOffsets. Whatever an alignment skips
// in between, the items before its first skip or after its last pair at one
// of these shifts, so its offset is among them, at a cost of a sort of ten
// values a photo.
constexpr std::size_t kMaxOffsets = 8;

// A shift s compares photo place p with event place p + s. The shifts are signed, since either
// list may be the longer one.
std::vector<double> OffsetsToTry(const TimeLine& events, const TimeLine& photos, double tolerance) {
  const auto m = static_cast<std::ptrdiff_t>(events.seconds.size());
  const auto n = static_cast<std::ptrdiff_t>(photos.seconds.size());
  std::set<std::ptrdiff_t> shifts;
  for (std::ptrdiff_t shift = -2; shift <= 2; ++shift) {
    shifts.insert(shift);
    // The shift m - n sets the last photo against the last event. With 10 events and 12 photos the
    // set holds -4 to 2, seven shifts, as the overlap counts once; with equal counts it is five.
    shifts.insert(m - n + shift);
  }
  std::vector<double> differences;
  for (const std::ptrdiff_t s : shifts) {
    // Starting at -s for a negative shift keeps p + s from falling below 0, so the casts to an
    // unsigned index below are sound.
    for (std::ptrdiff_t p = std::max<std::ptrdiff_t>(0, -s); p < n && p + s < m; ++p) {
      differences.push_back(events.seconds[static_cast<std::size_t>(p + s)] -
                            photos.seconds[static_cast<std::size_t>(p)]);
    }
  }
  std::sort(differences.begin(), differences.end());
  struct Group {
    std::size_t count;
    double median;
  };
  std::vector<Group> groups;
  for (std::size_t first = 0; first < differences.size();) {
    std::size_t end = first;
    // A group's width is measured from its first difference, not from neighbour to neighbour, so a
    // long chain of close values cannot grow into one wide group.
    while (end < differences.size() && differences[end] - differences[first] < tolerance)
      ++end;
    // The middle member stands for the group: with first 4 and end 7 it is the difference at 5.
    groups.push_back({end - first, differences[first + (end - first) / 2]});
    first = end;
  }
  // Groups of equal size keep their rising order, which makes the choice of the first kMaxOffsets
  // repeatable.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.count > b.count; });
  std::vector<double> offsets;
  for (std::size_t g = 0; g < groups.size() && g < kMaxOffsets; ++g)
    offsets.push_back(groups[g].median);
  return offsets;
}

// The first photo place at which event minus photo, taken in order, leaves
// its running offset by the tolerance; none when it never does.
std::optional<std::size_t> FirstOutOfStep(const TimeLine& events, const TimeLine& photos,
                                          double tolerance) {
  const std::size_t count = std::min(events.seconds.size(), photos.seconds.size());
  if (count == 0) return std::nullopt;
  std::vector<double> first;
  // Up to 15 differences set the starting offset through their median, so that one odd pair at the
  // start does not put all that follow out of step.
  for (std::size_t k = 0; k < std::min<std::size_t>(count, 15); ++k)
    first.push_back(events.seconds[k] - photos.seconds[k]);
  double offset = Median(std::move(first));
  for (std::size_t k = 0; k < count; ++k) {
    const double residual = events.seconds[k] - photos.seconds[k] - offset;
    if (std::abs(residual) >= tolerance) return k;
    offset += residual * kDriftGain;
  }
  return std::nullopt;
}

// Pairs event e with photo e in the order of the caller's lists, without looking at times. With
// different counts nothing is paired: photo_of_event stays empty and the mismatch holds both
// counts.
PhotoPairing InOrder(std::size_t photos, std::size_t events) {
  PhotoPairing pairing;
  if (photos != events) {
    pairing.mismatch = PhotoCountMismatch{photos, events};
    return pairing;
  }
  pairing.photo_of_event.resize(events);
  for (std::size_t e = 0; e < events; ++e)
    pairing.photo_of_event[e] = e;
  return pairing;
}

// Every entry of `times` must hold a value, as they are dereferenced unchecked, and there must be
// at least one photo and one event; PairPhotos checks this before the call.
PhotoPairing AlignByTime(std::span<const EventEntry> event_entries,
                         std::span<const std::optional<PhotoTime>> times, double tolerance) {
  std::vector<double> event_seconds;
  for (const EventEntry& event : event_entries)
    event_seconds.push_back(EventSeconds(event));
  std::vector<double> photo_seconds;
  for (const auto& time : times)
    photo_seconds.push_back(SecondsOf(time->moment));
  const TimeLine events = SortedTimes(std::move(event_seconds));
  const TimeLine photos = SortedTimes(std::move(photo_seconds));
  const std::size_t n = photos.seconds.size();
  const std::size_t m = events.seconds.size();

  const std::optional<std::size_t> out_of_step = FirstOutOfStep(events, photos, tolerance);
  // Turns an alignment of sorted places into a pairing of the caller's indices. Photos left over
  // become strays, and events left over are listed in event order.
  const auto paired = [&](const Alignment& alignment, PhotoPairing::Basis basis) {
    PhotoPairing pairing;
    pairing.basis = basis;
    pairing.photo_of_event.assign(m, PhotoPairing::kNone);
    for (std::size_t p = 0; p < n; ++p) {
      const std::size_t e = alignment.event_of_photo[p];
      if (e == PhotoPairing::kNone) {
        pairing.strays.push_back({photos.item[p], Stray::kNoTime});
      } else {
        pairing.photo_of_event[events.item[e]] = photos.item[p];
      }
    }
    for (std::size_t e = 0; e < m; ++e) {
      if (pairing.photo_of_event[e] == PhotoPairing::kNone)
        pairing.events_without_photo.push_back(e);
    }
    std::sort(pairing.strays.begin(), pairing.strays.end(),
              [](const auto& a, const auto& b) { return a.photo < b.photo; });
    return pairing;
  };
  // Equal counts that stay in step need no search. The places are those of the sorted times, so
  // photos listed out of time order still get their own event.
  if (n == m && !out_of_step) {
    Alignment in_order;
    in_order.event_of_photo.resize(n);
    for (std::size_t p = 0; p < n; ++p)
      in_order.event_of_photo[p] = p;
    in_order.pairs = n;
    return paired(in_order, PhotoPairing::Basis::kOrder);
  }

  std::optional<Alignment> best;
  std::optional<Alignment> second;
  for (const double offset : OffsetsToTry(events, photos, tolerance)) {
    Alignment alignment = Merge(events, photos, offset, tolerance);
    // Different offsets often merge to the same pairs. Counted as a rival, such a repeat would tie
    // with the best and make a clear result look ambiguous.
    if (best && alignment.event_of_photo == best->event_of_photo) continue;
    if (second && alignment.event_of_photo == second->event_of_photo) continue;
    // A tie with the best does not replace it but is kept as the second, which is what makes
    // is_clear false below.
    if (!best || alignment.pairs > best->pairs) {
      second = std::move(best);
      best = std::move(alignment);
    } else if (!second || alignment.pairs > second->pairs) {
      second = std::move(alignment);
    }
  }
  const bool is_clear = best && (!second || second->pairs < best->pairs);
  // At least half of the shorter list must pair: with 10 photos and 12 events, 5 pairs are enough
  // and 4 are not.
  const bool is_enough = best && best->pairs * 2 >= std::min(n, m) && best->pairs > 0;
  if (is_clear && is_enough) return paired(*best, PhotoPairing::Basis::kTime);

  // The times did not settle it, so the result is the pairing by order, or a mismatch, with the
  // first doubtful photo in time order noted beside it.
  PhotoPairing pairing = InOrder(n, m);
  if (!best) return pairing;
  if (!is_enough) {
    for (std::size_t p = 0; p < n && !pairing.unaligned_photo; ++p) {
      if (best->event_of_photo[p] == PhotoPairing::kNone) pairing.unaligned_photo = photos.item[p];
    }
  } else {
    // Enough pairs but no clear winner means that a second alignment with as many pairs exists, so
    // `second` can be dereferenced here.
    pairing.is_ambiguous = true;
    for (std::size_t p = 0; p < n && !pairing.unaligned_photo; ++p) {
      if (best->event_of_photo[p] != second->event_of_photo[p])
        pairing.unaligned_photo = photos.item[p];
    }
  }
  // The same counts pair in order as without times, where the times stop
  // fitting said.
  if (n == m && out_of_step) {
    pairing.unaligned_photo = photos.item[*out_of_step];
    pairing.is_ambiguous = false;
  }
  return pairing;
}

// A single photo without a time, or a list of another length, rules out the alignment by time.
bool IsEveryPhotoTimed(std::size_t photos, std::span<const std::optional<PhotoTime>> times) {
  if (photos == 0 || times.size() != photos) return false;
  return std::all_of(times.begin(), times.end(), [](const auto& time) { return time.has_value(); });
}

// A copy's suffix at the end of `stem`: its length, 0 for none.
std::size_t CopySuffixLength(std::string_view stem) {
  // The start of the run of digits that stops right before `end`, or npos when there is no digit
  // there.
  const auto ends_with_number = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && IsDigit(stem[start - 1]))
      --start;
    return start < end ? start : std::string_view::npos;
  };
  // "(2)" or " (2)".
  if (stem.size() >= 3 && stem.back() == ')') {
    const std::size_t start = ends_with_number(stem.size() - 1);
    if (start != std::string_view::npos && start > 0 && stem[start - 1] == '(') {
      std::size_t length = stem.size() - (start - 1);
      if (start >= 2 && stem[start - 2] == ' ') ++length;
      // In "DSC1 (2)" the bracket opens at 5 of 8, which gives 3, and the space before it makes 4,
      // leaving "DSC1". A name that is nothing but "(2)" is kept.
      if (length < stem.size()) return length;
    }
  }
  for (const std::string_view suffix : {" - Copy", " copy"}) {
    if (stem.size() > suffix.size() && stem.substr(stem.size() - suffix.size()) == suffix)
      return suffix.size();
  }
  // " copy 2".
  const std::size_t start = ends_with_number(stem.size());
  // "DSC1 copy 2" has its number at 10 of 11, so 1 + 6 characters go and "DSC1" is left.
  if (start != std::string_view::npos) {
    const std::string_view before = stem.substr(0, start);
    constexpr std::string_view kCopy = " copy ";
    if (before.size() > kCopy.size() && before.substr(before.size() - kCopy.size()) == kCopy)
      return stem.size() - start + kCopy.size();
  }
  return 0;
}

}  // namespace

// "0012" gives "12"; "000" and an empty text both give "0", a literal that outlives the call.
// Otherwise the result is a view into `digits`.
std::string_view IndexNumber(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

bool IsImageName(std::string_view name) {
  // The folders are cut off first, so that a point in a folder's name is not taken for the start
  // of an extension.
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
  // Either kind of slash separates, on every platform. A path that ends in one gives an empty
  // name.
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::optional<std::string_view> PhotoListName(std::string_view line) {
  if (IsBlankLine(line) || IsCommentLine(line)) return std::nullopt;
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t");
  // Only the blanks around the name are cut; those inside it, as in "DSC1 (2).JPG", belong to it.
  return line.substr(first, last + 1 - first);
}

bool HoldsTabOrControlCharacter(std::string_view name) {
  return name.find('\t') != std::string_view::npos || HoldsControlCharacter(name);
}

void SortPhotoNames(std::vector<std::string>& names) {
  // Plain byte order, not numeric: "DSC10.JPG" comes before "DSC2.JPG", while "DSC0002.JPG" comes
  // before "DSC0010.JPG". When photos pair in order, this order decides which event each one gets.
  std::sort(names.begin(), names.end());
}

// Unlike PhotoIndexDigits, this leaves a copy's suffix in place: "DSC1 (2).JPG" gives "2" here and
// "1" there.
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

std::string_view PhotoNameStem(std::string_view path) {
  std::string_view stem = WithoutExtension(FileNameOf(path));
  // Suffixes can be stacked: "DSC1 copy (2)" loses " (2)" and then " copy". Each length found is
  // shorter than the stem, so the loop ends before the stem is empty.
  while (const std::size_t length = CopySuffixLength(stem))
    stem.remove_suffix(length);
  return stem;
}

std::optional<std::string_view> PhotoIndexDigits(std::string_view path) {
  const std::string_view stem = PhotoNameStem(path);
  std::size_t end = stem.size();
  // Text after the number is passed over: "DSC_0012_V.JPG" gives "0012", with its zeros, which
  // IndexNumber takes off for the comparison.
  while (end > 0 && !IsDigit(stem[end - 1]))
    --end;
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && IsDigit(stem[start - 1]))
    --start;
  return stem.substr(start, end - start);
}

// The tolerance in seconds, from 0.25 to 1.25, by how finely both sides are stamped. Whole-second
// photos with fractional events give 1.0; whole seconds on both sides give 1.25.
double PairingTolerance(std::span<const std::optional<PhotoTime>> times,
                        std::span<const EventEntry> events) {
  // One photo without a fraction is enough to widen the tolerance for all; photos without any time
  // do not count.
  const bool is_any_whole = std::any_of(
      times.begin(), times.end(), [](const auto& time) { return time && !time->has_sub_seconds; });
  const bool is_every_event_whole =
      !events.empty() && std::all_of(events.begin(), events.end(), [](const EventEntry& event) {
        return event.moment.microseconds == 0;
      });
  return (is_any_whole ? 1.0 : 0.25) + (is_every_event_whole ? 0.25 : 0.0);
}

// Tries the methods from the most to the least specific: index or name, then times, then plain
// order. The first one that yields a pairing decides.
PhotoPairing PairPhotos(std::span<const std::string> photos, std::span<const EventEntry> events,
                        std::span<const UnreadableEvent> unreadable, bool may_pair_by_index,
                        const PairingEvidence& evidence) {
  const double tolerance = PairingTolerance(evidence.times, events);
  if (may_pair_by_index) {
    if (auto by_index = PairByIndex(photos, events, unreadable, evidence.times, tolerance))
      return std::move(*by_index);
  } else if (evidence.may_pair_by_name) {
    if (auto by_name = PairByName(photos, events)) return std::move(*by_name);
  }
  if (IsEveryPhotoTimed(photos.size(), evidence.times) && !events.empty())
    return AlignByTime(events, evidence.times, tolerance);
  return InOrder(photos.size(), events.size());
}

}  // namespace epochsieve
