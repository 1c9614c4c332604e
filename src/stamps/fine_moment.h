#pragma once

// Moments to half a nanosecond, in which events are compared with the epochs
// of the log by their exact decimal difference.
//
// An event's moment is given to the microsecond and the window as the
// decimal the user wrote, to the nanosecond; an epoch's time is a decimal of
// any length. A moment is kept as its whole nanoseconds, doubled, plus one
// when further digits follow that are not all zero: the count then stands
// for a point strictly between two nanoseconds. Every comparison with a
// moment or a length on whole nanoseconds comes out as the exact decimals
// would: n + d (0 < d < 1) is below a whole W exactly when n is, and above a
// whole -W exactly when n >= -W, which 2n + 1 against 2W and -2W also gives.
// Only two moments that agree to the nanosecond and both have digits past it
// compare equal where their digits might not.

#include <cmath>
#include <compare>
#include <cstdint>

#include "stamps/calendar.h"

namespace epochsieve {

/// Half nanoseconds in a second, a millisecond and a microsecond.
inline constexpr std::int64_t kTicksPerSecond = 2'000'000'000;
inline constexpr std::int64_t kTicksPerMillisecond = 2'000'000;
inline constexpr std::int64_t kTicksPerMicrosecond = 2'000;

/// A moment: whole seconds as StampValue counts them, and the half
/// nanoseconds after them, 0 to kTicksPerSecond - 1 (odd for a moment
/// strictly between two nanoseconds).
struct FineMoment {
  std::int64_t seconds = 0;
  std::int64_t ticks = 0;

  friend auto operator<=>(const FineMoment&, const FineMoment&) = default;
};

/// The widest window compared finely, in seconds; a wider one is taken as
/// this (the command line allows a day).
inline constexpr std::int64_t kMaxFineWindowSeconds = 1'000'000;
/// Differences are exact up to this many seconds in magnitude, beyond twice
/// any window; larger ones are given as this.
inline constexpr std::int64_t kFarSeconds = 4 * kMaxFineWindowSeconds;
inline constexpr std::int64_t kFarTicks = kFarSeconds * kTicksPerSecond;

/// a - b in ticks, exactly where it lies within kFarSeconds, else
/// kFarTicks with its sign.
inline std::int64_t FineDifference(const FineMoment& a, const FineMoment& b) {
  // Compared without forming a - b, which may overflow.
  if (a.seconds > b.seconds &&
      static_cast<std::uint64_t>(a.seconds) - static_cast<std::uint64_t>(b.seconds) >
          static_cast<std::uint64_t>(kFarSeconds)) {
    return kFarTicks;
  }
  if (b.seconds > a.seconds &&
      static_cast<std::uint64_t>(b.seconds) - static_cast<std::uint64_t>(a.seconds) >
          static_cast<std::uint64_t>(kFarSeconds)) {
    return -kFarTicks;
  }
  const std::int64_t difference = (a.seconds - b.seconds) * kTicksPerSecond + (a.ticks - b.ticks);
  if (difference > kFarTicks) return kFarTicks;
  if (difference < -kFarTicks) return -kFarTicks;
  return difference;
}

/// The moment `ticks` after `moment` (before it, for a negative count), the
/// seconds held at the ends of their range.
inline FineMoment FineShift(const FineMoment& moment, std::int64_t ticks) {
  const std::int64_t total = moment.ticks + ticks;
  const std::int64_t carry = FloorDiv(total, kTicksPerSecond);
  return FineMoment{SaturatingAdd(moment.seconds, carry), total - carry * kTicksPerSecond};
}

/// A window of `seconds` in ticks: the nearest whole nanosecond, so that a
/// window written with up to nine decimals is that decimal exactly (0.1 is
/// 100000000 ns); half a nanosecond, which holds equal moments alone, for a
/// window above 0 that is nearer 0 ns; at most kMaxFineWindowSeconds; 0,
/// which holds nothing, for a window that is not above 0.
inline std::int64_t WindowTicks(double seconds) {
  if (!(seconds > 0.0)) return 0;
  if (seconds >= static_cast<double>(kMaxFineWindowSeconds))
    return kMaxFineWindowSeconds * kTicksPerSecond;
  const std::int64_t nanoseconds = std::llround(seconds * 1e9);
  return nanoseconds == 0 ? 1 : 2 * nanoseconds;
}

/// True when a difference in ticks lies strictly inside a window of
/// `window_ticks`.
inline bool IsInsideFineWindow(std::int64_t difference, std::int64_t window_ticks) {
  return difference < window_ticks && difference > -window_ticks;
}

}  // namespace epochsieve
