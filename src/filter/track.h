#pragma once

// The log's track: where the antenna was at each epoch, read from a pos file
// in a pass of its own, for what needs positions at moments other than the
// records' (the camera's clock, searched over many offsets; the distance
// flown in a second). Each epoch costs a few tens of bytes, whatever its
// line holds.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "filter/log_values.h"
#include "geodesy/wgs84.h"
#include "io/line_reader.h"
#include "stamps/fine_moment.h"

namespace epochsieve {

/// One epoch of the track.
struct TrackEpoch {
  /// Its moment as the matcher compares it with events (FineMomentOf), in
  /// ticks from the track's origin (Track::origin_seconds).
  std::int64_t ticks = 0;
  /// Latitude and longitude in degrees, the ellipsoidal height in metres.
  double latitude = 0.0;
  double longitude = 0.0;
  double height = 0.0;
  /// Q and ns where the header names them and the epoch gives them as
  /// digits: Q 1 to kMaxQuality, else 0; ns below kNoSatellites, else
  /// kNoSatellites.
  std::uint8_t q = 0;
  std::uint16_t ns = kNoSatellites;

  static constexpr std::uint16_t kNoSatellites = 0xFFFF;

  Geodetic position() const { return Geodetic{latitude, longitude, height}; }
};

/// The epochs of a log whose coordinates could be read, in time order (a
/// step back in the file is put in its place; of two epochs at one moment
/// the earlier in the file comes first).
class Track {
 public:
  /// The track of these epochs, in file order; `origin_seconds` the whole
  /// seconds their ticks count from.
  Track(std::int64_t origin_seconds, std::vector<TrackEpoch> epochs);
  Track() = default;

  std::size_t size() const { return epochs_.size(); }
  bool empty() const { return epochs_.empty(); }
  const TrackEpoch& operator[](std::size_t i) const { return epochs_[i]; }
  std::int64_t origin_seconds() const { return origin_seconds_; }

  /// A moment in ticks from the origin; empty when it lies more than
  /// kFarSeconds from it.
  std::optional<std::int64_t> TicksOf(const FineMoment& moment) const;

  /// The position at `ticks` (from the origin): an epoch's own at its very
  /// moment, else interpolated linearly between the epochs just before and
  /// just after it, the longitude the short way round. Empty outside the
  /// track, and where those two epochs lie more than `max_gap_ms` apart,
  /// across an outage. `hint`, an epoch's index, starts the search (from a
  /// call for an earlier moment, for moments in turn); it is set to where
  /// this one lies.
  std::optional<Geodetic> PositionAt(std::int64_t ticks, std::optional<std::int64_t> max_gap_ms,
                                     std::size_t& hint) const;
  std::optional<Geodetic> PositionAt(std::int64_t ticks,
                                     std::optional<std::int64_t> max_gap_ms) const {
    std::size_t hint = 0;
    return PositionAt(ticks, max_gap_ms, hint);
  }

  /// The lower median of the intervals between consecutive epochs above 0,
  /// in whole milliseconds (rounded to the nearest); empty for none.
  std::optional<std::int64_t> MedianIntervalMs() const;

  /// The median horizontal speed in metres per second, the distance flown
  /// in a second: over each two consecutive epochs at distinct moments, not
  /// more than `max_gap_ms` apart, their horizontal distance over their
  /// interval. Empty for no such two.
  std::optional<double> MedianSpeed(std::optional<std::int64_t> max_gap_ms) const;

 private:
  std::int64_t origin_seconds_ = 0;
  std::vector<TrackEpoch> epochs_;
};

/// The gap beyond which the track's positions are not interpolated when no
/// --max-gap is given: twice the usual interval, past which a record is said
/// to bridge an outage (see GapReport); empty without an interval.
std::optional<std::int64_t> OutageGapMs(std::optional<std::int64_t> interval_ms);

/// The track of the groups of `pos`, a pos file whose values `log` describes
/// (in any coordinate form, see ReadCoordinates and GeodeticOf), read from
/// where the stream stands: every group with a readable moment and readable
/// coordinates, the others passed over. `is_read_ok` and `error` tell of a
/// failed read, after which the track holds what was read before it.
struct TrackRead {
  Track track;
  bool is_read_ok = true;
  int error = 0;
};
TrackRead ReadTrack(std::istream& pos, const LogValues& log, const InputOptions& input = {});

}  // namespace epochsieve
