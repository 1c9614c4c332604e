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

/// The index's MayMatchEvent of a group's exact moment, for a list of
/// events; false when it has none.
inline bool MayMatchEventGroup(const TimestampIndex& index, const Group& group, std::size_t& hint) {
  const auto moment = FineMomentOf(group);
  return moment && index.MayMatchEvent(*moment, hint);
}

/// The index's MayMatch for a group: for a list of events,
/// MayMatchEventGroup; for a list of stamps, MayMatch of its stamp.
inline bool MayMatchGroup(const TimestampIndex& index, const Group& group, std::size_t& hint) {
  if (!index.list().is_of_events()) return index.MayMatch(group.stamp, hint);
  return MayMatchEventGroup(index, group, hint);
}

/// MayMatchEventGroup, the same answers, for the groups of a log in turn: a
/// date and time group whose fraction lies in [0, 1) has its moment in its
/// own whole second, and is not read exactly when no event lies near that
/// second (MayMatchEventInSecond).
inline bool MayMatchEventGroup(const TimestampIndex& index, const Group& group,
                               TimestampIndex::EventSecondHint& hint) {
  if (!group.is_week && group.stamp.fraction >= 0.0f && group.stamp.fraction < 1.0f &&
      !index.MayMatchEventInSecond(group.stamp.seconds, hint)) {
    return false;
  }
  return MayMatchEventGroup(index, group, hint.first);
}

}  // namespace epochsieve
