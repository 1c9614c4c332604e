/*
 * Finds the constant time shift that best lays the logged track over the positions the events
 * report. The ClockComparison constructor turns each usable event into a Point once; FitAt then
 * shifts all points by one offset and reduces their distances from the track to a median.
 * EstimateClockOffset runs FitAt over a coarse grid, refines around the winner, then tests the
 * result against the span's edge and the coarse fits. The coarse pass must come first, as it sets
 * the coverage that finer fits are held to.
 */
#include "filter/clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geodesy/median.h"

namespace epochsieve {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// One turn is enough for two longitudes within -180 to 180: 179.9 - (-179.9) = 359.8 becomes -0.2.
double WrapDegrees(double difference) {
  if (difference > 180.0) return difference - 360.0;
  if (difference < -180.0) return difference + 360.0;
  return difference;
}

struct Candidate {
  std::int64_t offset_ms;
  ClockFit fit;
};

// Of two fits, the better: the smaller median, then the offset nearer 0,
// then the earlier one.
bool IsBetter(const Candidate& a, const Candidate& b) {
  if (a.fit.median_m != b.fit.median_m) return a.fit.median_m < b.fit.median_m;
  const std::int64_t a_far = a.offset_ms < 0 ? -a.offset_ms : a.offset_ms;
  const std::int64_t b_far = b.offset_ms < 0 ? -b.offset_ms : b.offset_ms;
  return a_far < b_far;
}

std::int64_t Distance(std::int64_t a, std::int64_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

ClockComparison::ClockComparison(const Track& track, const std::vector<ClockEvidence>& evidence,
                                 std::optional<std::int64_t> max_gap_ms)
    : track_(track), max_gap_ms_(max_gap_ms) {
  points_.reserve(evidence.size());
  for (const ClockEvidence& event : evidence) {
    const auto ticks = track.TicksOf(event.moment);
    if (!ticks) continue;
    const Geodetic& p = event.position;
    // Height only adds to the radii of some 6,400 km, so taking an unknown one as 0 barely changes
    // the scale.
    const double height = std::isfinite(p.height) ? p.height : 0.0;
    Point point{*ticks,
                p.latitude,
                p.longitude,
                (MeridianRadius(p.latitude) + height) * kRadiansPerDegree,
                (PrimeVerticalRadius(p.latitude) + height) *
                    std::cos(p.latitude * kRadiansPerDegree) * kRadiansPerDegree,
                event.camera_offset};
    points_.push_back(point);
  }
  // FitAt adds the same shift to every point, so this order makes its lookups run forward in time.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const Point& a, const Point& b) { return a.ticks < b.ticks; });
  // FitAt refills this buffer on each call although it is const, so one comparison must not be
  // used by two threads at once.
  distances_.reserve(points_.size());
}

std::optional<ClockFit> ClockComparison::FitAt(std::int64_t offset_ms) const {
  distances_.clear();
  const std::int64_t shift = offset_ms * kTicksPerMillisecond;
  std::size_t hint = 0;
  for (const Point& point : points_) {
    const auto position = track_.PositionAt(point.ticks + shift, max_gap_ms_, hint);
    if (!position) continue;
    // The track gives the antenna; adding the camera offset compares camera with camera.
    const double east =
        WrapDegrees(position->longitude - point.longitude) * point.metres_per_degree_east +
        point.camera_offset.east;
    const double north = (position->latitude - point.latitude) * point.metres_per_degree_north +
                         point.camera_offset.north;
    const double distance = std::hypot(east, north);
    // A NaN would break the ordering the median and IsBetter rely on; a dropped distance is not
    // counted as compared either.
    if (std::isfinite(distance)) distances_.push_back(distance);
  }
  if (distances_.empty()) return std::nullopt;
  return ClockFit{distances_.size(), MedianInPlace(distances_)};
}

std::variant<ClockEstimate, ClockFailure> EstimateClockOffset(
    const Track& track, const std::vector<ClockEvidence>& evidence, const ClockSearch& search) {
  if (evidence.empty()) return ClockFailure{ClockProblem::kNoEvidence, {}, {}};
  const ClockComparison comparison(track, evidence, search.max_gap_ms);
  const std::int64_t span = std::max<std::int64_t>(search.span_ms, 0);
  const std::int64_t step =
      std::clamp<std::int64_t>(search.step_ms, 1, std::max<std::int64_t>(span, 1));
  // At the log's interval first, over the whole span.
  std::vector<Candidate> coarse;
  std::uint64_t most_compared = 0;
  // Rounds down: a span of 250 with a step of 100 tries -200 to 200, and the finer passes may
  // still reach 250.
  const std::int64_t steps = span / step;
  for (std::int64_t k = -steps; k <= steps; ++k) {
    if (const auto fit = comparison.FitAt(k * step)) {
      coarse.push_back(Candidate{k * step, *fit});
      most_compared = std::max(most_compared, fit->compared);
    }
  }
  if (coarse.empty()) return ClockFailure{ClockProblem::kOffTrack, {}, {}};
  // An offset that leaves most events off the track fits the few it keeps.
  const auto is_covered = [&](const ClockFit& fit) { return 2 * fit.compared >= most_compared; };
  std::optional<Candidate> best;
  // The fit with the most events always passes is_covered, so best is set after this loop.
  for (const Candidate& candidate : coarse) {
    if (is_covered(candidate.fit) && (!best || IsBetter(candidate, *best))) best = candidate;
  }
  // Then finer, a tenth of the step at a time, around the best.
  for (std::int64_t width = step; width > 1;) {
    const std::int64_t finer = std::max<std::int64_t>(1, width / 10);
    // A copy, since best may move during the pass while the bounds must stay put.
    const Candidate around = *best;
    for (std::int64_t offset = std::max(-span, around.offset_ms - width);
         offset <= std::min(span, around.offset_ms + width); offset += finer) {
      if (offset == around.offset_ms) continue;
      const auto fit = comparison.FitAt(offset);
      if (!fit || !is_covered(*fit)) continue;
      const Candidate candidate{offset, *fit};
      if (IsBetter(candidate, *best)) best = candidate;
    }
    width = finer;
  }
  const ClockEstimate found{best->offset_ms, best->fit};
  // With a span of 60000 and a step of 100, 59900 is accepted and 59901 is not.
  if (Distance(best->offset_ms, 0) + step > span) {
    return ClockFailure{ClockProblem::kAtEdge, found, {}};
  }
  // Far offsets must fit clearly worse.
  const std::int64_t far = std::max(step, std::min(kFarOffsetMs, span / 2));
  std::optional<Candidate> rival;
  for (const Candidate& candidate : coarse) {
    if (Distance(candidate.offset_ms, best->offset_ms) < far || !is_covered(candidate.fit))
      continue;
    if (!rival || IsBetter(candidate, *rival)) rival = candidate;
  }
  // A best median of 0.5 m needs a rival above 1.01 m. On a platform that stood still all medians
  // are about equal, so this fails; the slack keeps the test meaningful when the best median is
  // near 0.
  if (rival && !(rival->fit.median_m > kClockContrast * best->fit.median_m + kClockSlackMetres)) {
    return ClockFailure{ClockProblem::kUndetermined, found,
                        ClockEstimate{rival->offset_ms, rival->fit}};
  }
  return found;
}

}  // namespace epochsieve
