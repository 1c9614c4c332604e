#pragma once

// The camera's clock against the log, where the events tell where the
// camera was on their own (a drone's real-time positions, the GPS position
// in a photo's tags): how far the log's track at the events' moments lies
// from those positions, and the offset of the camera's clock that brings
// them closest.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "filter/track.h"
#include "geodesy/wgs84.h"
#include "stamps/fine_moment.h"

namespace epochsieve {

/// An event that tells where the camera was.
struct ClockEvidence {
  /// The event's moment on the log's scale, as it is compared.
  FineMoment moment;
  /// Where the event puts the camera.
  Geodetic position;
  /// From the antenna to the camera, east, north and up, where the log's
  /// position is the antenna's and the event's the camera's.
  Enu camera_offset;
};

/// The horizontal distances of the track from the evidence at one offset.
struct ClockFit {
  /// The events compared: those whose moment, offset, lies on the track
  /// (see Track::PositionAt).
  std::uint64_t compared = 0;
  /// Their median horizontal distance, in metres.
  double median_m = 0.0;
};

/// The evidence prepared for many offsets: in time order, with the radii of
/// each position, so that a distance costs a few multiplications.
class ClockComparison {
 public:
  /// `max_gap_ms`: the track is not interpolated across epochs further
  /// apart (see Track::PositionAt).
  ClockComparison(const Track& track, const std::vector<ClockEvidence>& evidence,
                  std::optional<std::int64_t> max_gap_ms);

  std::size_t size() const { return points_.size(); }
  /// The fit with every event's moment `offset_ms` later; empty when no
  /// event's moment then lies on the track.
  std::optional<ClockFit> FitAt(std::int64_t offset_ms) const;

 private:
  struct Point {
    std::int64_t ticks;  // from the track's origin
    double latitude;
    double longitude;
    double metres_per_degree_north;
    double metres_per_degree_east;
    Enu camera_offset;
  };
  const Track& track_;
  std::optional<std::int64_t> max_gap_ms_;
  std::vector<Point> points_;
  mutable std::vector<double> distances_;
};

/// The offset of the camera's clock that makes the median distance the
/// smallest, to the millisecond, and that median.
struct ClockEstimate {
  std::int64_t offset_ms = 0;
  ClockFit fit;
};

/// Why no offset was found.
enum class ClockProblem : std::uint8_t {
  /// No event tells where the camera was.
  kNoEvidence,
  /// No event's moment lies on the track at any offset searched.
  kOffTrack,
  /// The best lies at the edge of the span searched: the offset may lie
  /// beyond it.
  kAtEdge,
  /// An offset far from the best fits nearly as well: the platform did not
  /// move enough to tell them apart.
  kUndetermined,
};

struct ClockFailure {
  ClockProblem problem = ClockProblem::kNoEvidence;
  /// The best offset found, for kAtEdge and kUndetermined.
  std::optional<ClockEstimate> best;
  /// For kUndetermined, the far offset that fits nearly as well.
  std::optional<ClockEstimate> rival;
};

/// How the offset is searched: over -span_ms to span_ms, at `step_ms` (the
/// log's interval) first and then finer, to the millisecond.
struct ClockSearch {
  std::int64_t span_ms = 60'000;
  std::int64_t step_ms = 100;
  std::optional<std::int64_t> max_gap_ms;
};

/// An offset at least this far from the best, in milliseconds, is far: at a
/// walking pace it moves the camera more than a GPS tag's error. A span
/// narrower than twice this takes half the span.
inline constexpr std::int64_t kFarOffsetMs = 1000;

/// The best is determined when every far offset gives a median above this
/// many times the best one, plus kClockSlackMetres.
inline constexpr double kClockContrast = 2.0;
inline constexpr double kClockSlackMetres = 0.01;

/// The offset that makes the median distance of the track from the evidence
/// the smallest. Only offsets at which at least half as many events lie on
/// the track as at the best-covered one count; of offsets that fit equally,
/// the nearest to 0 wins.
std::variant<ClockEstimate, ClockFailure> EstimateClockOffset(
    const Track& track, const std::vector<ClockEvidence>& evidence, const ClockSearch& search);

}  // namespace epochsieve
