#pragma once

// The index of a timestamp list, built by the run once the list is loaded:
// the one of its kind. A list of stamps is compared by the single-precision
// difference of its stamps (StampIndex, whose argument that it never misses
// a match is told in stamp_index.h), a list of events by the exact decimal
// difference of their moments (EventIndex). Both hand their entries over in
// slots, so that each mode's matcher is written once, over either (see
// filter/matchers.h).

#include <optional>

#include "stamps/event_index.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

class TimestampIndex {
 public:
  /// Builds the index of `list`'s kind (TimestampList::is_of_events), for
  /// the match window of `window` seconds.
  explicit TimestampIndex(TimestampList& list, double window = kDefaultWindow);
  TimestampIndex(const TimestampIndex&) = delete;
  TimestampIndex& operator=(const TimestampIndex&) = delete;

  TimestampList& list() { return list_; }
  const TimestampList& list() const { return list_; }
  double window() const { return window_; }

  /// The index of a list of stamps; null for a list of events.
  StampIndex* stamps() { return stamps_ ? &*stamps_ : nullptr; }
  const StampIndex* stamps() const { return stamps_ ? &*stamps_ : nullptr; }
  /// The index of a list of events; null for a list of stamps.
  EventIndex* events() { return events_ ? &*events_ : nullptr; }
  const EventIndex* events() const { return events_ ? &*events_ : nullptr; }

 private:
  TimestampList& list_;
  double window_;
  std::optional<StampIndex> stamps_;
  std::optional<EventIndex> events_;
};

}  // namespace epochsieve
