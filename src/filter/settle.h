#pragma once

// When a deferred mode's choice for a slot is settled: no group offered
// after it can lie inside the slot's window. The pre-pass knows a floor of
// the groups yet to come (GroupFloor, below, of each of them) once its
// workers have read the whole file; a slot whose window ends before that
// floor is settled, whatever order the log's times run in.
//
// Floors and the moments from which slots are settled are FineMoments for
// both kinds of list. For events they are the moments themselves, compared
// exactly. For stamps the comparison is the single-precision difference: a
// group at whole second s with a fraction in [0, 1), against a slot at whole
// second v with a fraction in [0, 1), differs by more than s - v - 1, and
// when s - v reaches the window plus 2 the rounded difference is still above
// the window (the whole seconds are exact below 2^24, and from there on the
// difference is far above any window). A group or slot with another fraction
// (a zone suffix, an exponent) is held to no such bound: such a group's floor
// is the lowest moment, which settles nothing before it, and such a slot is
// settled only at the end.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "filter/event_moment.h"
#include "log/group.h"
#include "stamps/event_index.h"
#include "stamps/fine_moment.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// Below every moment and above every moment.
inline constexpr FineMoment kEarliestMoment{std::numeric_limits<std::int64_t>::min(), 0};
inline constexpr FineMoment kLatestMoment{std::numeric_limits<std::int64_t>::max(), 0};

/// A moment no later than that at which the index compares the group.
inline FineMoment GroupFloor(const TimestampIndex& index, const Group& group) {
  if (index.events() != nullptr) {
    // A group without a moment is offered to no event.
    return FineMomentOf(group).value_or(kLatestMoment);
  }
  const float fraction = group.stamp.fraction;
  if (fraction >= 0.0f && fraction < 1.0f) return FineMoment{group.stamp.seconds, 0};
  return kEarliestMoment;
}

/// The floor of the groups to come from which the slot's choice is settled;
/// empty for a slot settled only at the end.
inline std::optional<FineMoment> SettledFrom(const StampIndex& index, std::uint32_t slot) {
  const StampValue& value = index.slot_value(slot);
  if (!(value.fraction >= 0.0f && value.fraction < 1.0f)) return std::nullopt;
  const auto reach = static_cast<std::int64_t>(std::ceil(index.window())) + 2;
  if (value.seconds > std::numeric_limits<std::int64_t>::max() - reach) return std::nullopt;
  return FineMoment{value.seconds + reach, 0};
}

inline std::optional<FineMoment> SettledFrom(const EventIndex& index, std::uint32_t slot) {
  // Every group at or after the window's end is outside it: the window is
  // open at its ends.
  const FineMoment end = FineShift(index.slot_value(slot), index.window_ticks());
  if (end.seconds == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return end;
}

}  // namespace epochsieve
