/*
 * Turns the groups of a pos file into a list of positions ordered by time, then answers from it
 * where the antenna was at a moment and what the usual interval and speed are. ReadTrack gathers
 * the epochs in file order, with ticks counted from one origin, and the constructor sorts them;
 * the lookups and medians rely on that order. A moment goes through TicksOf to reach the same
 * scale before PositionAt can search for it. The interval from MedianIntervalMs can go through
 * OutageGapMs to give the gap limit that PositionAt and MedianSpeed take. Lookups leave the track
 * unchanged, since the search position is kept in the caller's hint.
 */
#include "filter/track.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <string_view>
#include <utility>

#include "filter/event_moment.h"
#include "filter/log_statistics.h"
#include "geodesy/median.h"
#include "log/group.h"

namespace epochsieve {

namespace {

// Up to 16 tokens of a group's values are read: coordinates, Q and ns lie
// among the first of them in every log the header describes.
constexpr std::size_t kMaxTokens = 16;

// A whole number of digits below `limit`, else empty.
std::optional<unsigned> SmallDigits(std::string_view token, unsigned limit) {
  // Five digits make at most 99999, so the sum below cannot overflow; a longer token is refused
  // even when its extra digits are leading zeros.
  if (token.empty() || token.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value >= limit) return std::nullopt;
  return value;
}

// The longitude of `to` taken the short way round from `from`.
double NearLongitude(double from, double to) {
  // From 179.9 to -179.9 the second test gives 180.1, a step of 0.2 degrees instead of 359.8. The
  // result may lie outside -180 to 180, so the caller has to wrap what it computes from it.
  if (to - from > 180.0) return to - 360.0;
  if (from - to > 180.0) return to + 360.0;
  return to;
}

double Between(double a, double b, double r) {
  return a + (b - a) * r;
}

}  // namespace

Track::Track(std::int64_t origin_seconds, std::vector<TrackEpoch> epochs)
    : origin_seconds_(origin_seconds), epochs_(std::move(epochs)) {
  // PositionAt's binary search and the differences of neighbours in the medians need ascending
  // ticks.
  std::stable_sort(epochs_.begin(), epochs_.end(),
                   [](const TrackEpoch& a, const TrackEpoch& b) { return a.ticks < b.ticks; });
}

std::optional<std::int64_t> Track::TicksOf(const FineMoment& moment) const {
  const std::int64_t ticks = FineDifference(moment, FineMoment{origin_seconds_, 0});
  if (ticks == kFarTicks || ticks == -kFarTicks) return std::nullopt;
  return ticks;
}

std::optional<Geodetic> Track::PositionAt(std::int64_t ticks,
                                          std::optional<std::int64_t> max_gap_ms,
                                          std::size_t& hint) const {
  const std::size_t count = epochs_.size();
  if (count == 0) return std::nullopt;
  // The first epoch after `ticks`, galloping on from the hint where it lies
  // at or before it: moments asked in turn lie near each other.
  std::size_t low = 0;
  // With no usable hint, one past the end or at a later epoch, the whole track is searched.
  std::size_t high = count;
  if (hint < count && epochs_[hint].ticks <= ticks) {
    low = hint;
    std::size_t step = 1;
    std::size_t probe = low + 1;
    // The step doubles: from hint 10 the probes are 11, 12, 14, 18. Epoch `low` stays at or before
    // `ticks`, so the answer lies after `low` and no later than `probe`.
    while (probe < count && epochs_[probe].ticks <= ticks) {
      low = probe;
      probe = low + step;
      step *= 2;
    }
    high = std::min(probe, count);
  }
  const auto first_after =
      std::upper_bound(epochs_.begin() + static_cast<std::ptrdiff_t>(low),
                       epochs_.begin() + static_cast<std::ptrdiff_t>(high), ticks,
                       [](std::int64_t t, const TrackEpoch& epoch) { return t < epoch.ticks; });
  if (first_after == epochs_.begin()) return std::nullopt;  // before the track
  const auto after = static_cast<std::size_t>(first_after - epochs_.begin());
  const std::size_t before = after - 1;
  hint = before;
  const TrackEpoch& a = epochs_[before];
  // Of several epochs at this moment, this is the last one in file order, as the search stops
  // after all of them.
  if (a.ticks == ticks) return a.position();
  if (after == count) return std::nullopt;  // after the track
  const TrackEpoch& b = epochs_[after];
  // Never 0: `b` lies after `ticks` and `a` before it, so the division below is sound.
  const std::int64_t span = b.ticks - a.ticks;
  if (max_gap_ms && span > *max_gap_ms * kTicksPerMillisecond) return std::nullopt;
  const double r = static_cast<double>(ticks - a.ticks) / static_cast<double>(span);
  double longitude = Between(a.longitude, NearLongitude(a.longitude, b.longitude), r);
  // Brings an interpolated 180.05 back to -179.95.
  if (longitude > 180.0) longitude -= 360.0;
  if (longitude < -180.0) longitude += 360.0;
  return Geodetic{Between(a.latitude, b.latitude, r), longitude, Between(a.height, b.height, r)};
}

std::optional<std::int64_t> Track::MedianIntervalMs() const {
  IntervalCounts intervals;
  for (std::size_t i = 1; i < epochs_.size(); ++i) {
    const std::int64_t ticks = epochs_[i].ticks - epochs_[i - 1].ticks;
    if (ticks <= 0) continue;
    // An interval under half a millisecond would round to 0, so it is counted as 1.
    intervals.Add(
        std::max<std::int64_t>(1, (ticks + kTicksPerMillisecond / 2) / kTicksPerMillisecond));
  }
  return intervals.Median();
}

std::optional<double> Track::MedianSpeed(std::optional<std::int64_t> max_gap_ms) const {
  std::vector<double> speeds;
  for (std::size_t i = 1; i < epochs_.size(); ++i) {
    const TrackEpoch& a = epochs_[i - 1];
    const TrackEpoch& b = epochs_[i];
    const std::int64_t ticks = b.ticks - a.ticks;
    // Two epochs at one moment would divide by zero seconds.
    if (ticks <= 0) continue;
    if (max_gap_ms && ticks > *max_gap_ms * kTicksPerMillisecond) continue;
    const Enu offset = GeodeticOffset(a.position(), b.position());
    const double seconds = static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
    speeds.push_back(std::hypot(offset.east, offset.north) / seconds);
  }
  return Median(std::move(speeds));
}

std::optional<std::int64_t> OutageGapMs(std::optional<std::int64_t> interval_ms) {
  if (!interval_ms) return std::nullopt;
  // Epochs usually 200 ms apart give a limit of 400 ms, so a single missing epoch is still
  // bridged.
  return 2 * *interval_ms;
}

TrackRead ReadTrack(std::istream& pos, const LogValues& log, const InputOptions& input) {
  TrackRead read;
  std::vector<TrackEpoch> epochs;
  std::optional<std::int64_t> origin;
  LineReader lines(pos, input);
  StampReader stamps;
  std::string_view line;
  std::string_view tokens[kMaxTokens];
  const std::size_t needed = CoordinateTokens(log);
  while (lines.Next(line)) {
    if (!lines.is_nul_free()) line = BeforeNul(line);
    ForEachGroup(
        line, stamps,
        [&](const Group& group) {
          const auto moment = FineMomentOf(group);
          if (!moment) return;
          std::size_t count = 0;
          ValueTokens values(group.rest);
          std::string_view token;
          while (count < kMaxTokens && values.Next(token))
            tokens[count++] = token;
          // Tokens past `count` may be left over from an earlier group, so nothing below reads
          // them.
          if (count < needed) return;
          const auto coordinates =
              ReadCoordinates(log, std::span<const std::string_view>(tokens, count));
          if (!coordinates) return;
          // The first group with a moment and coordinates sets the origin, even if its position is
          // then dropped; a group from before that second gets negative ticks.
          if (!origin) origin = moment->seconds;
          const std::int64_t ticks = FineDifference(*moment, FineMoment{*origin, 0});
          if (ticks == kFarTicks || ticks == -kFarTicks) return;
          const Geodetic position = GeodeticOf(log, *coordinates);
          // One value that is not finite would spread into each position interpolated from it and
          // into the speeds.
          if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude) ||
              !std::isfinite(position.height)) {
            return;
          }
          TrackEpoch epoch{ticks, position.latitude, position.longitude, position.height};
          if (log.q_token && *log.q_token < count) {
            if (const auto q = SmallDigits(tokens[*log.q_token], kMaxQuality + 1); q && *q > 0)
              epoch.q = static_cast<std::uint8_t>(*q);
          }
          if (log.ns_token && *log.ns_token < count) {
            // The limit itself is refused, so a count that was read can never equal the marker for
            // none.
            if (const auto ns = SmallDigits(tokens[*log.ns_token], TrackEpoch::kNoSatellites))
              epoch.ns = static_cast<std::uint16_t>(*ns);
          }
          epochs.push_back(epoch);
        },
        [](std::string_view) {});
  }
  read.is_read_ok = lines.is_read_ok();
  read.error = lines.read_error();
  read.track = Track(origin.value_or(0), std::move(epochs));
  return read;
}

}  // namespace epochsieve
