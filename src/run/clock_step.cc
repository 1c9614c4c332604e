/*
 * Finds how far the camera's clock is off the log and checks the result. EstimateClock gathers
 * with EvidenceOf the positions that the events give of their own, reads the track, searches for
 * the offset at which the track passes them best, and rebuilds the event list with moved moments;
 * for a tree of flights it does so flight by flight. CheckPhotoGps and CheckFlightClocks compare
 * the same evidence with the track at offset 0, so they judge the moments the list holds when they
 * are called. The track is passed along by the caller and shared by these steps.
 */
#include "run/clock_step.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <utility>
#include <variant>
#include <vector>

#include "events/lever_arm.h"
#include "events/photos.h"
#include "filter/log_values.h"
#include "output/fixed_decimals.h"
#include "platform/input_buffer.h"
#include "platform/read_at.h"
#include "run/doubts.h"
#include "run/lookaheads.h"
#include "run/quote.h"
#include "run/track_step.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// The microseconds are widened first, so the product is worked out in 64 bits.
FineMoment FineOf(const EventMoment& moment) {
  return FineMoment{moment.seconds, std::int64_t{moment.microseconds} * kTicksPerMicrosecond};
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// What the evidence is, after "from the ".
std::string EvidenceText(ClockEvidenceKind kind, std::uint64_t count) {
  // Both phrases must read on after "from the", since the messages put them there.
  if (kind == ClockEvidenceKind::kRealTime) {
    return "drone's real-time positions of " + Counted(count, "fixed photo", "fixed photos");
  }
  return "photos' own GPS positions of " + Counted(count, "photo", "photos");
}

// Metres to the millimetre.
std::string Metres(double metres) {
  return FormatFixed(metres, 3) + " m";
}

// Seconds of a span: "60", "0.5".
std::string SpanText(std::int64_t span_ms) {
  return FormatMilliseconds(span_ms);
}

// The reason no offset was found.
std::string ClockReason(const ClockFailure& failure, ClockEvidenceKind kind, std::uint64_t evidence,
                        std::int64_t span_ms) {
  const std::string within = "within " + SpanText(span_ms) + " s either way";
  // The best offset has to be set for a failure at the edge, and both the best and its rival for
  // an undetermined one: they are read here without a test. A failure for want of evidence leaves
  // the switch for the text at the end.
  switch (failure.problem) {
  case ClockProblem::kNoEvidence:
    break;
  case ClockProblem::kOffTrack:
    return "no moment of the " + EvidenceText(kind, evidence) + " lies on the log's epochs " +
           within;
  case ClockProblem::kAtEdge:
    return "the best offset, " + FormatOffset(failure.best->offset_ms) +
           " s, lies at the edge of the offsets searched " + within +
           "; '--offset auto:SECONDS' searches a wider span";
  case ClockProblem::kUndetermined:
    return "the offset is not determined: " + FormatOffset(failure.best->offset_ms) +
           " s gives a median " + Metres(failure.best->fit.median_m) + " from the " +
           EvidenceText(kind, failure.best->fit.compared) + ", and " +
           FormatOffset(failure.rival->offset_ms) + " s nearly as little, " +
           Metres(failure.rival->fit.median_m) + ": the log's positions moved too little";
  }
  return "its events give no position of their own to compare the log with: no drone's fixed "
         "real-time position, no GPS position in a photo's tags";
}

// Every event of the list moved `offset_ms` later, and the shift that
// moves them.
void MoveEvents(std::int64_t offset_ms, RunSettings& settings, LoadedEvents& events) {
  // Set before the new list is made, because that list is built with this shift.
  settings.stamp_shift.offset_ms = offset_ms;
  const TimestampList& list = *events.list;
  TimestampList moved(settings.stamp_shift);
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    // An unreadable entry is added again without details rather than dropped, so the entries after
    // it keep their numbers, by which the photos and the flights refer to them.
    if (!list.is_readable(entry)) {
      moved.AddEvent(list.text(entry), list.label(entry), std::nullopt);
      continue;
    }
    EventDetails details = list.event(entry);
    details.moment = ShiftEventMoment(details.moment, offset_ms);
    moved.AddEvent(list.text(entry), list.label(entry), details);
  }
  // This replaces the list that the reference above reads from, so it has to stay the last step.
  events.list = std::move(moved);
}

// Each flight's events moved later by its own offset, `offset_of_flight`
// in the flights' order.
void MoveFlights(const std::vector<std::int64_t>& offset_of_flight, const RunSettings& settings,
                 LoadedEvents& events) {
  // The shift in the settings stays as it was, since no single offset holds for all flights.
  const TimestampList& list = *events.list;
  TimestampList moved(settings.stamp_shift);
  // The new list is made from the flights' ranges alone, in their order. Entry numbers therefore
  // stand as long as the ranges follow one another from entry 0 and cover the list.
  for (std::size_t f = 0; f < events.flights.size(); ++f) {
    const Flight& flight = events.flights[f];
    for (std::size_t entry = flight.first_entry; entry < flight.first_entry + flight.entries;
         ++entry) {
      if (!list.is_readable(entry)) {
        moved.AddEvent(list.text(entry), list.label(entry), std::nullopt);
        continue;
      }
      EventDetails details = list.event(entry);
      details.moment = ShiftEventMoment(details.moment, offset_of_flight[f]);
      moved.AddEvent(list.text(entry), list.label(entry), details);
    }
  }
  events.list = std::move(moved);
}

// The median of offsets: the middle one, or the mean of the middle two,
// to the millisecond towards 0.
std::int64_t MedianOffset(std::vector<std::int64_t> offsets) {
  // Sorts its own copy, so the caller's offsets keep their order. The list must not be empty, as
  // the lines below read its middle.
  std::sort(offsets.begin(), offsets.end());
  const std::size_t half = offsets.size() / 2;
  if (offsets.size() % 2 == 1) return offsets[half];
  // For 1000 and 1501 the sum 2501 gives 1250, and for -1000 and -1501 it gives -1250, as integer
  // division drops the fraction.
  return (offsets[half - 1] + offsets[half]) / 2;
}

// The search of --offset auto over `track`, as the options and the log's
// interval set it.
// The track that --offset auto searches, read again from the pos file: a
// usage error for one that can be read only once.
StepResult ReadTrackToSearch(RunFiles& files, const RunSettings& settings,
                             std::optional<Track>& track) {
  // Asked before anything is read, so a pipe is refused with its input untouched.
  if (!IsReadableAgain(files.pos)) {
    return Failure{"option '--offset auto' cannot read pos file", files.pos.target().argument,
                   "it reads the log twice, and standard input, a pipe or a device can be read "
                   "only once",
                   true};
  }
  auto read = ReadTrackAgain(files, settings);
  if (auto* failure = std::get_if<Failure>(&read)) return std::move(*failure);
  track = std::move(std::get<Track>(read));
  return std::nullopt;
}

ClockSearch SearchOf(const Options& options, const Track& track) {
  ClockSearch search;
  // Needs the search span to be set; EstimateClock returns early when it is not.
  search.span_ms = *options.offset_search_ms;
  const auto interval = track.MedianIntervalMs();
  // The search steps by the log's usual interval, or by a second when the log shows none.
  search.step_ms = interval.value_or(1000);
  // A gap limit given in the options wins over the one derived from the interval.
  search.max_gap_ms = options.max_gap_ms ? options.max_gap_ms : OutageGapMs(interval);
  return search;
}

// The clock check's clause and its limit for evidence of `kind`.
std::string CheckClause(ClockEvidenceKind kind, const ClockFit& fit) {
  if (kind == ClockEvidenceKind::kPhotoGps) return PhotoGpsClause(PhotoGpsCheck{fit});
  return "median " + Metres(fit.median_m) + " from the drone's real-time positions over " +
         Counted(fit.compared, "fixed photo", "fixed photos");
}

double LimitOf(ClockEvidenceKind kind) {
  return kind == ClockEvidenceKind::kPhotoGps ? kPhotoGpsWarningMetres : kRealTimeWarningMetres;
}

// --offset auto for a tree of flights: each flight's own offset (see
// EstimateClock).
StepResult EstimateFlightClocks(const Options& options, std::ostream& err, RunFiles& files,
                                RunSettings& settings, LoadedEvents& events,
                                std::optional<Track>& track) {
  // The vectors of evidence, estimates and reasons all run parallel to the flights, so one index f
  // serves them all.
  const std::int64_t span_ms = *options.offset_search_ms;
  std::vector<RunClockEvidence> evidence;
  const RunClockEvidence* any = nullptr;
  for (const Flight& flight : events.flights) {
    evidence.push_back(EvidenceOf(options, events, flight.first_entry, flight.entries));
  }
  // A loop of its own, because the pointer goes into the vector, and adding to the vector could
  // move its elements.
  for (const RunClockEvidence& of_flight : evidence)
    if (any == nullptr && !of_flight.events.empty()) any = &of_flight;
  const std::string& root = files.timestamps.target().argument;
  // Settled before the log is read again, which would be of no use without evidence. The kind and
  // the count of 0 passed here do not show in this reason.
  if (any == nullptr) {
    return Failure{"cannot find the camera clock's offset (--offset auto) with timestamp file",
                   root,
                   ClockReason(ClockFailure{ClockProblem::kNoEvidence, {}, {}},
                               ClockEvidenceKind::kRealTime, 0, span_ms)};
  }
  if (StepResult failure = ReadTrackToSearch(files, settings, track)) return failure;
  const ClockSearch search = SearchOf(options, *track);
  // Each flight's estimate, or why it has none.
  std::vector<std::optional<ClockEstimate>> found(events.flights.size());
  std::vector<std::string> reason(events.flights.size());
  std::vector<std::int64_t> offsets;
  std::optional<std::string> first_reason;
  for (std::size_t f = 0; f < events.flights.size(); ++f) {
    const RunClockEvidence& of_flight = evidence[f];
    // A flight without evidence skips the search and takes a default failure, so that both cases
    // go through the same branch below.
    const auto estimate = of_flight.events.empty()
                              ? std::variant<ClockEstimate, ClockFailure>(ClockFailure{})
                              : EstimateClockOffset(*track, of_flight.events, search);
    if (const auto* failure = std::get_if<ClockFailure>(&estimate)) {
      reason[f] = ClockReason(*failure, of_flight.kind, of_flight.events.size(), span_ms);
      const bool is_undecided = failure->problem == ClockProblem::kAtEdge ||
                                failure->problem == ClockProblem::kUndetermined;
      // An offset at the edge or an undetermined one stops the whole run, as the flight has
      // evidence that gives no clear answer. A flight with no evidence, or whose evidence lies off
      // the track, goes on and borrows the median further down.
      if (is_undecided) {
        return Failure{"cannot find the camera clock's offset (--offset auto) for flight",
                       events.flights[f].folder, reason[f]};
      }
      // Kept from a flight that had evidence, so the message tells why a search failed rather than
      // that there was nothing to search with.
      if (!first_reason && !of_flight.events.empty()) first_reason = reason[f];
      continue;
    }
    found[f] = std::get<ClockEstimate>(estimate);
    offsets.push_back(found[f]->offset_ms);
  }
  // The reason is set whenever this is reached: at least one flight has evidence, and with no
  // offset found and no early return its failure was recorded above.
  if (offsets.empty()) {
    return Failure{"cannot find the camera clock's offset (--offset auto) with timestamp file",
                   root, *first_reason};
  }
  // Taken over the flights that have an offset of their own: with 1000, 3000 and 2000 found, a
  // flight without one is moved by 2000.
  const std::int64_t median = MedianOffset(offsets);
  std::vector<std::int64_t> offset_of_flight;
  std::string all;
  for (std::size_t f = 0; f < events.flights.size(); ++f) {
    Flight& flight = events.flights[f];
    const std::int64_t offset = found[f] ? found[f]->offset_ms : median;
    offset_of_flight.push_back(offset);
    flight.offset_found = FormatOffset(offset) + " s";
    std::string text = "flight '" + QuoteForMessage(flight.folder) + "': " + flight.offset_found;
    // A borrowed offset is reported as such, with the reason the flight has none of its own, so
    // the user can tell it from a measured one.
    if (found[f]) {
      text += ", the log's positions then a median " + Metres(found[f]->fit.median_m) +
              " from the " + EvidenceText(evidence[f].kind, found[f]->fit.compared);
    } else {
      text += ", the median of the other flights' offsets (" + reason[f] + ")";
    }
    err << kProgram << ": --offset auto: " << text << '\n';
    all += (all.empty() ? "" : "; ") + text;
  }
  settings.clock_found = all;
  // Moves the events once every flight has its offset, as the list is rebuilt in one go.
  MoveFlights(offset_of_flight, settings, events);
  return std::nullopt;
}

}  // namespace

std::string FormatOffset(std::int64_t offset_ms) {
  return FormatMilliseconds(offset_ms, true);
}

// Covers the whole list; without a list the count is 0 and the evidence comes back empty.
RunClockEvidence EvidenceOf(const Options& options, const LoadedEvents& events) {
  return EvidenceOf(options, events, 0, events.list ? events.list->size() : 0);
}

RunClockEvidence EvidenceOf(const Options& options, const LoadedEvents& events, std::size_t first,
                            std::size_t count) {
  RunClockEvidence evidence;
  // The evidence is then empty, which callers test before they rely on its kind.
  if (!events.list || !events.list->is_of_events()) return evidence;
  const TimestampList& list = *events.list;
  // A range that runs past the list is cut at its end.
  const std::size_t end = std::min(first + count, list.size());
  for (std::size_t entry = first; entry < end; ++entry) {
    if (!list.is_readable(entry)) continue;
    const RealTimePosition* real_time = list.event_real_time(entry);
    // Of the real-time positions, those with a fixed status alone are taken.
    if (real_time == nullptr || real_time->status != kFixedStatus) continue;
    // Stays at its default when the lever arm is off or the event carries no antenna offset.
    Enu camera;
    const AntennaOffset* offset = list.event_offset(entry);
    if (options.is_lever_arm_on && offset != nullptr) camera = CameraOffset(*offset);
    evidence.events.push_back(
        ClockEvidence{FineOf(list.event_moment(entry)), real_time->position, camera});
  }
  // The two kinds are not mixed: a single fixed real-time position in the range is enough to leave
  // the photos' own positions aside.
  if (!evidence.events.empty()) return evidence;
  evidence.kind = ClockEvidenceKind::kPhotoGps;
  // The entries' photos may be fewer than the list's entries, so the loop stops at the shorter of
  // the two.
  for (std::size_t entry = first; entry < end && entry < events.photo_of_entry.size(); ++entry) {
    const std::size_t photo = events.photo_of_entry[entry];
    // Passes over an entry that no photo was paired with, and one whose photo has no place among
    // the tags.
    if (photo == PhotoPairing::kNone || photo >= events.photo_tags.size()) continue;
    if (!list.is_readable(entry)) continue;
    const std::optional<PhotoTags>& tags = events.photo_tags[photo];
    if (!tags || !tags->latitude || !tags->longitude) continue;
    // A missing altitude does not rule a photo out; it is taken as 0. Latitude and longitude are
    // both required.
    const Geodetic position{*tags->latitude, *tags->longitude, tags->altitude.value_or(0.0)};
    // The camera's offset is left at its default, as the position comes from the photo itself and
    // not from the drone's antenna.
    evidence.events.push_back(ClockEvidence{FineOf(list.event_moment(entry)), position, Enu{}});
  }
  return evidence;
}

std::string PhotoGpsClause(const PhotoGpsCheck& check) {
  return "median " + Metres(check.fit.median_m) + " from the photos' own GPS positions over " +
         Counted(check.fit.compared, "photo", "photos");
}

std::optional<std::string> PhotoGpsWarning(const PhotoGpsCheck& check) {
  // A median of exactly the limit gives no warning.
  if (check.fit.median_m <= kPhotoGpsWarningMetres) return std::nullopt;
  return "the log's positions at the photos' times lie a median " + Metres(check.fit.median_m) +
         " from the " + EvidenceText(ClockEvidenceKind::kPhotoGps, check.fit.compared) +
         ", more than " + FormatWindow(kPhotoGpsWarningMetres) +
         " m: check the time scale (the log's header, --time-scale) and --offset (--offset auto "
         "finds it)";
}

StepResult EstimateClock(const Options& options, std::ostream& err, RunFiles& files,
                         RunSettings& settings, LoadedEvents& events, std::optional<Track>& track) {
  // No search was asked for: the events stay as they are and the run goes on.
  if (!options.offset_search_ms) return std::nullopt;
  if (!events.flights.empty())
    return EstimateFlightClocks(options, err, files, settings, events, track);
  const std::int64_t span_ms = *options.offset_search_ms;
  const RunClockEvidence evidence = EvidenceOf(options, events);
  const auto refuse = [&](const ClockFailure& failure) {
    return Failure{"cannot find the camera clock's offset (--offset auto) with timestamp file",
                   files.timestamps.target().argument,
                   ClockReason(failure, evidence.kind, evidence.events.size(), span_ms)};
  };
  // Comes before the track is read, so a list without evidence is reported as such even when the
  // pos file could not be read twice.
  if (evidence.events.empty()) return refuse(ClockFailure{ClockProblem::kNoEvidence, {}, {}});
  if (StepResult failure = ReadTrackToSearch(files, settings, track)) return failure;
  const auto estimate = EstimateClockOffset(*track, evidence.events, SearchOf(options, *track));
  if (const auto* failure = std::get_if<ClockFailure>(&estimate)) return refuse(*failure);
  const ClockEstimate& found = std::get<ClockEstimate>(estimate);
  settings.clock_found = FormatOffset(found.offset_ms) + " s, the log's positions then a median " +
                         Metres(found.fit.median_m) + " from the " +
                         EvidenceText(evidence.kind, found.fit.compared);
  err << kProgram << ": --offset auto: " << *settings.clock_found << '\n';
  // With an offset of 1500 ms found, an event at 10.000 s moves to 11.500 s. The moved list is
  // what the clock checks and the matching see if they run after this step.
  MoveEvents(found.offset_ms, settings, events);
  return std::nullopt;
}

void CheckPhotoGps(const Options& options, std::ostream& err, RunFiles& files,
                   const RunSettings& settings, const LoadedEvents& events,
                   std::optional<Track>& track, std::optional<PhotoGpsCheck>& check) {
  if (events.photo_of_entry.empty()) return;
  const RunClockEvidence evidence = EvidenceOf(options, events);
  // With any fixed real-time position the evidence is of the other kind, and the photos' positions
  // are not checked here.
  if (evidence.kind != ClockEvidenceKind::kPhotoGps || evidence.events.empty()) return;
  // Without a track the check is skipped and the run goes on; past this line the track is read as
  // set.
  if (TrackOfRun(files, settings, track) == nullptr) return;
  const auto interval = track->MedianIntervalMs();
  const auto gap = options.max_gap_ms ? options.max_gap_ms : OutageGapMs(interval);
  // Offset 0 takes the moments as the list holds them, so once EstimateClock has moved the events
  // this measures the distance that is left.
  const auto fit = ClockComparison(*track, evidence.events, gap).FitAt(0);
  if (!fit) return;
  // Stored before the return for flights below, so the caller gets the overall figure for a tree
  // as well, just without a warning from here.
  check = PhotoGpsCheck{*fit};
  // Each flight of a tree is warned of on its own.
  if (!events.flights.empty()) return;
  if (const auto warning = PhotoGpsWarning(*check)) WarnOfRun(err, *warning);
}

void CheckFlightClocks(const Options& options, std::ostream& err, RunFiles& files,
                       const RunSettings& settings, LoadedEvents& events,
                       std::optional<Track>& track) {
  std::vector<RunClockEvidence> evidence;
  bool is_any = false;
  for (const Flight& flight : events.flights) {
    evidence.push_back(EvidenceOf(options, events, flight.first_entry, flight.entries));
    // Remembers whether any flight can be compared at all, so that the track is not asked for in
    // vain.
    is_any = is_any || !evidence.back().events.empty();
  }
  // The order matters: the track is asked for only when some flight has evidence.
  if (!is_any || TrackOfRun(files, settings, track) == nullptr) return;
  const auto interval = track->MedianIntervalMs();
  const auto gap = options.max_gap_ms ? options.max_gap_ms : OutageGapMs(interval);
  for (std::size_t f = 0; f < events.flights.size(); ++f) {
    if (evidence[f].events.empty()) continue;
    const auto fit = ClockComparison(*track, evidence[f].events, gap).FitAt(0);
    // A flight that the comparison gives no fit for keeps its clock check as it was and gets no
    // warning.
    if (!fit) continue;
    Flight& flight = events.flights[f];
    const ClockEvidenceKind kind = evidence[f].kind;
    // Recorded for each flight that was compared, whether or not the distance calls for a warning.
    flight.clock_check = CheckClause(kind, *fit);
    // The limit depends on the kind of evidence, which can differ between flights of one tree.
    // Written as a negation, the test would also warn of a median that is not a number.
    if (!(fit->median_m <= LimitOf(kind))) {
      const std::string times = kind == ClockEvidenceKind::kPhotoGps ? "photos'" : "events'";
      WarnOfRun(err, "flight '" + QuoteForMessage(flight.folder) +
                         "': the log's positions at its " + times + " times lie a median " +
                         Metres(fit->median_m) + " from the " + EvidenceText(kind, fit->compared) +
                         ", more than " + FormatWindow(LimitOf(kind)) +
                         " m: check the time scale (the log's header, --time-scale) and --offset "
                         "(--offset auto finds it)");
    }
  }
}

}  // namespace epochsieve
