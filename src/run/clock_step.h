#pragma once

// The camera's clock against the log, where the events tell where the
// camera was: `--offset auto`, which finds the offset before the list is
// indexed, and the check of the photos' own GPS positions after the run.
// Both read the log's track from the pos file in a pass of their own,
// through the file that was opened, so a pos file on standard input or a
// pipe, which can be read once, serves neither.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filter/clock.h"
#include "filter/track.h"
#include "run/command_line.h"
#include "run/run_state.h"

namespace epochsieve {

/// The median horizontal distance above which the check of the photos' own
/// GPS positions gets a warning, in metres: a camera's GPS is good to a few.
inline constexpr double kPhotoGpsWarningMetres = 20.0;

/// What tells where the camera was at each event.
enum class ClockEvidenceKind : std::uint8_t {
  /// A drone's fixed real-time positions.
  kRealTime,
  /// The GPS positions in the photos' own tags.
  kPhotoGps,
};

struct RunClockEvidence {
  ClockEvidenceKind kind = ClockEvidenceKind::kRealTime;
  std::vector<ClockEvidence> events;
};

/// The evidence of the run's events: the fixed real-time positions of a
/// drone's timestamp file where any event has one (the antenna-to-camera
/// offset applied to the log's positions unless --no-lever-arm), else the
/// GPS positions of the photos paired with the events. Empty events for
/// neither.
RunClockEvidence EvidenceOf(const Options& options, const LoadedEvents& events);
/// The same for the `count` entries of the list from `first` on (a
/// flight's).
RunClockEvidence EvidenceOf(const Options& options, const LoadedEvents& events, std::size_t first,
                            std::size_t count);

/// The check of the photos' own GPS positions, after the run: the log's
/// positions at the photos' moments against them.
struct PhotoGpsCheck {
  ClockFit fit;
};

/// The summary's clause of the check, to follow ", ":
///   median 2.345 m from the photos' own GPS positions over 300 photos
std::string PhotoGpsClause(const PhotoGpsCheck& check);

/// The warning of a check whose median lies above kPhotoGpsWarningMetres,
/// without the program's name; empty within it.
std::optional<std::string> PhotoGpsWarning(const PhotoGpsCheck& check);

/// The offset as --offset takes it, to the millisecond: "-1.300", "18.000".
std::string FormatOffset(std::int64_t offset_ms);

/// With --offset auto: reads the track, finds the offset, writes it on `err`
/// and moves every event of the list by it (and the settings' shift with
/// them). Fails with the reason when there is no evidence, the pos file
/// cannot be read twice, or the offset is not determined.
///
/// For a tree of flights each flight's camera may keep a clock of its own:
/// each flight's offset is found from its own evidence alone, written on a
/// line of its own that names the flight, and moves that flight's events
/// only. A flight that cannot tell its offset because it has no evidence,
/// or none of it on the log, takes the median of the offsets of the flights
/// that could (the flights of a day mostly share one camera), and its line
/// says so; a flight whose evidence is on the log but leaves the offset
/// undetermined, or at the edge of the span, fails the run naming it, as a
/// run of that flight alone fails. No flight that can tell its offset fails
/// the run as a run without evidence does.
StepResult EstimateClock(const Options& options, std::ostream& err, RunFiles& files,
                         RunSettings& settings, LoadedEvents& events, std::optional<Track>& track);

/// After the run, where the photos paired with the events have their own GPS
/// positions and no real-time position checks them better: the check,
/// warned of above its limit (for a tree of flights, each flight's own
/// check warns instead, see CheckFlightClocks). Reads the track unless
/// --offset auto has; no check for a pos file that cannot be read again.
void CheckPhotoGps(const Options& options, std::ostream& err, RunFiles& files,
                   const RunSettings& settings, const LoadedEvents& events,
                   std::optional<Track>& track, std::optional<PhotoGpsCheck>& check);

/// For a tree of flights, after the run: each flight's clock checked on its
/// own evidence (a drone's fixed real-time positions where its events have
/// them, else its photos' own GPS positions), the log's track at its events'
/// moments against them, into the flight's clock_check, and one warning
/// naming the flight above the evidence's limit (kRealTimeWarningMetres,
/// kPhotoGpsWarningMetres). Reads the track unless it has been read; no
/// check for a pos file that cannot be read again.
void CheckFlightClocks(const Options& options, std::ostream& err, RunFiles& files,
                       const RunSettings& settings, LoadedEvents& events,
                       std::optional<Track>& track);

}  // namespace epochsieve
