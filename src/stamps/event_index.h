#pragma once

// The index of a list of events: its readable events sorted by their moments
// (see fine_moment.h), which are compared by their exact decimal difference,
// not the single-precision one of a list of stamps. The events inside the
// window of a moment are thus one run of that order, found by binary search
// from where the search before led.
//
// Each event is a slot of its own, its position in that order, handed over
// as the slots of a list of stamps are (see stamp_index.h): the matchers of
// every mode are written once, over either index. Every run the index finds
// is exact, and the difference never rises along it, so a run is handed
// over as a SlotRun.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stamps/fine_moment.h"
#include "stamps/list_order_tree.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// An event of the index as a walk hands it over.
struct EventSlot {
  /// Its position in the order of the events' moments, below
  /// EventIndex::slot_count().
  std::uint32_t number;
  std::uint32_t first_entry;
  /// 1 while the event is untaken, else 0.
  std::uint32_t untaken_entries;
  const FineMoment* value;
};

/// The events inside the window of a moment: positions in the order of the
/// events' moments, [first, end) inside, of which [first, at) lie before the
/// moment, [at, after) on it and [after, end) after it.
struct EventSpan {
  std::size_t first;
  std::size_t at;
  std::size_t after;
  std::size_t end;
};

/// The index of the untaken events of a list of events, built once the list
/// is loaded; the list must not gain entries while it is in use. Taking an
/// event goes through the index, which takes it out of the list.
class EventIndex {
 public:
  /// Builds the index of `list`'s readable, untaken events: O(M log M), O(M)
  /// for a list in time order.
  explicit EventIndex(TimestampList& list, double window = kDefaultWindow);
  EventIndex(const EventIndex&) = delete;
  EventIndex& operator=(const EventIndex&) = delete;

  TimestampList& list() { return list_; }
  const TimestampList& list() const { return list_; }
  double window() const { return window_; }
  /// The window in half nanoseconds (see WindowTicks).
  std::int64_t window_ticks() const { return window_ticks_; }

  /// The comparison that decides a match: a group's moment minus an
  /// event's, exactly (FineDifference), strictly inside the window.
  using Moment = FineMoment;
  using Difference = std::int64_t;
  static Difference Compare(const FineMoment& group, const FineMoment& event) {
    return FineDifference(group, event);
  }
  bool IsInside(Difference difference) const {
    return IsInsideFineWindow(difference, window_ticks_);
  }
  /// The order of the events' moments orders their differences from every
  /// group exactly (see StampIndex::kIsExact).
  static constexpr bool kIsExact = true;

  /// Calls `visit(const EventSlot&)` for the untaken events inside the
  /// window of `moment`, in list order, until it returns false; `visit` must
  /// not take events. O(log M), and O(log M) for each event visited.
  template <typename Visit>
  void ForEachSlotInListOrder(const FineMoment& moment, Visit visit);
  /// Calls `visit_run(const SlotRun&)` for the events inside the window of
  /// `moment` when there are more than a few, else `visit(const EventSlot&)`
  /// for each untaken one. Neither may take events. O(log M).
  template <typename Visit, typename VisitRun>
  void ForEachSlotOrRun(const FineMoment& moment, Visit visit, VisitRun visit_run);

  /// Takes the event at a position out of the list, if it is untaken.
  void TakeFirst(std::uint32_t slot);
  /// TakeFirst, calling `taken(std::size_t entry)` if it took it.
  template <typename Taken>
  void TakeAll(std::uint32_t slot, Taken taken);

  /// The readable events when the index was built, taken or not since.
  std::size_t slot_count() const { return events_.size(); }
  /// The moment of the event at a position, and its entry in the list.
  const FineMoment& slot_value(std::uint32_t slot) const { return events_[slot].moment; }
  std::uint32_t event_entry(std::size_t position) const { return events_[position].entry; }
  /// The slot's entry while it is untaken; TimestampList::kNone once taken.
  std::size_t first_untaken(std::uint32_t slot) const {
    const std::uint32_t entry = events_[slot].entry;
    return list_.is_untaken(entry) ? std::size_t{entry} : TimestampList::kNone;
  }

  /// The events, taken or not, strictly inside the window of `moment`, by
  /// the exact comparison: O(log M).
  EventSpan EventsInWindow(const FineMoment& moment) const;
  /// The same, for moments asked for in turn, mostly in time order: the
  /// search starts where the one before led (`hint`, 0 at first).
  EventSpan EventsInWindow(const FineMoment& moment, std::size_t& hint) const;

  /// True when some event, taken or not, lies strictly inside the window of
  /// `moment`, by the exact comparison. Changes nothing, so threads may ask
  /// at once; `hint`, 0 at first, is the caller's own: moments asked for in
  /// time order are found from it quickly.
  bool MayMatch(const FineMoment& moment, std::size_t& hint) const;
  /// What MayMatchInSecond keeps for a caller that asks for the moments of a
  /// log in turn, ten or more to a whole second: the answer for the whole
  /// second asked last, and where in the events it led.
  struct SecondHint {
    std::size_t first = 0;
    std::int64_t seconds = 0;
    bool is_held = false;
    bool may_match = false;
  };
  /// False when no event, taken or not, lies strictly inside the window of
  /// any moment from `seconds` whole seconds up to the next second: then
  /// MayMatch is false for every such moment.
  bool MayMatchInSecond(std::int64_t seconds, SecondHint& hint) const;

 private:
  struct Event {
    FineMoment moment;
    std::uint32_t entry;
  };
  // Spans this short are sorted in place of a walk of the tree.
  static constexpr std::size_t kFewSlots = 16;

  EventSlot SlotOf(std::size_t position) const {
    const std::uint32_t entry = events_[position].entry;
    return EventSlot{static_cast<std::uint32_t>(position), entry, list_.is_untaken(entry) ? 1u : 0u,
                     &events_[position].moment};
  }
  void BuildTree();
  void Take(std::size_t position);

  TimestampList& list_;
  double window_;
  std::int64_t window_ticks_;
  std::vector<Event> events_;
  // Where the last window of the matcher's walks led.
  std::size_t hint_ = 0;
  // For the walk in list order, built when first needed.
  ListOrderTree tree_;
};

template <typename Visit>
inline void EventIndex::ForEachSlotInListOrder(const FineMoment& moment, Visit visit) {
  const EventSpan span = EventsInWindow(moment, hint_);
  // Most groups have no event near them.
  if (span.first == span.end) return;
  if (span.end - span.first > kFewSlots) {
    if (!tree_.is_built()) BuildTree();
    tree_.Start();
    tree_.AddRange(span.first, span.end);
    for (std::size_t position = 0; tree_.Next(position);) {
      if (!visit(SlotOf(position))) return;
    }
    return;
  }
  // A few events: their entries (above) and positions (below), sorted by
  // insertion.
  std::uint64_t order[kFewSlots];
  std::size_t count = 0;
  for (std::size_t n = span.first; n < span.end; ++n) {
    const std::uint32_t entry = events_[n].entry;
    if (!list_.is_untaken(entry)) continue;
    const std::uint64_t item = (std::uint64_t{entry} << 32) | n;
    std::size_t at = count++;
    for (; at > 0 && order[at - 1] > item; --at)
      order[at] = order[at - 1];
    order[at] = item;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!visit(SlotOf(static_cast<std::uint32_t>(order[i])))) return;
  }
}

template <typename Visit, typename VisitRun>
inline void EventIndex::ForEachSlotOrRun(const FineMoment& moment, Visit visit,
                                         VisitRun visit_run) {
  const EventSpan span = EventsInWindow(moment, hint_);
  if (span.end - span.first > kFewSlots) {
    visit_run(SlotRun{static_cast<std::uint32_t>(span.first), static_cast<std::uint32_t>(span.at),
                      static_cast<std::uint32_t>(span.after), static_cast<std::uint32_t>(span.end),
                      0.0f});
    return;
  }
  for (std::size_t n = span.first; n < span.end; ++n) {
    if (list_.is_untaken(events_[n].entry)) visit(SlotOf(n));
  }
}

template <typename Taken>
void EventIndex::TakeAll(std::uint32_t slot, Taken taken) {
  const std::uint32_t entry = events_[slot].entry;
  if (!list_.is_untaken(entry)) return;
  Take(slot);
  taken(std::size_t{entry});
}

}  // namespace epochsieve
