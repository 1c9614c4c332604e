#pragma once

// A group's moment as its tokens write it, exactly, for the comparison with
// a list of events.

#include <cstddef>
#include <optional>

#include "log/group.h"
#include "stamps/fine_moment.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// The moment a group's tokens write, to half a nanosecond (see
/// fine_moment.h):
///  - a week group: the week and the seconds of the week, with all their
///    decimals;
///  - a date and time group whose fraction is a point and up to three digits
///    (see DecimalMoment): its seconds and those milliseconds;
///  - any other date and time group: its seconds plus the exact value of its
///    fraction as read (".1e2" is ten seconds); empty for a fraction that is
///    not finite or reaches 2^31 in magnitude, which names no moment an
///    event can have.
std::optional<FineMoment> FineMomentOf(const Group& group);

/// The moment a group is compared at by the index of its list: its stamp's
/// value for a list of stamps, FineMomentOf for a list of events.
inline std::optional<StampValue> GroupMoment(const StampIndex&, const Group& group) {
  return group.stamp;
}
inline std::optional<FineMoment> GroupMoment(const EventIndex&, const Group& group) {
  return FineMomentOf(group);
}

/// The index's MayMatch of a group's exact moment, for a list of events;
/// false when it has none.
inline bool MayMatchEventGroup(const EventIndex& index, const Group& group, std::size_t& hint) {
  const auto moment = FineMomentOf(group);
  return moment && index.MayMatch(*moment, hint);
}

/// The index's MayMatch for a group: for a list of events,
/// MayMatchEventGroup; for a list of stamps, MayMatch of its stamp.
inline bool MayMatchGroup(const TimestampIndex& index, const Group& group, std::size_t& hint) {
  if (const StampIndex* stamps = index.stamps()) return stamps->MayMatch(group.stamp, hint);
  return MayMatchEventGroup(*index.events(), group, hint);
}

/// MayMatchEventGroup, the same answers, for the groups of a log in turn: a
/// date and time group whose fraction lies in [0, 1) has its moment in its
/// own whole second, and is not read exactly when no event lies near that
/// second (MayMatchInSecond).
inline bool MayMatchEventGroup(const EventIndex& index, const Group& group,
                               EventIndex::SecondHint& hint) {
  if (!group.is_week && group.stamp.fraction >= 0.0f && group.stamp.fraction < 1.0f &&
      !index.MayMatchInSecond(group.stamp.seconds, hint)) {
    return false;
  }
  return MayMatchEventGroup(index, group, hint.first);
}

}  // namespace epochsieve
