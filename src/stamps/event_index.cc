/*
 * Sorts a list's readable, untaken events by moment once, then finds those strictly inside a
 * window around a moment by galloping searches over that order. Positions in the sorted array stay
 * fixed afterwards: taking an event goes to the list and, once the tree is built, empties its
 * place there. Spans therefore still cover taken events, and whoever walks them has to ask the
 * list which remain.
 */
#include "stamps/event_index.h"

#include <algorithm>

#include "stamps/galloping_search.h"

namespace epochsieve {

EventIndex::EventIndex(TimestampList& list, double window)
    : list_(list), window_(window), window_ticks_(WindowTicks(window_)) {
  events_.reserve(list_.untaken_count());
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (!list_.is_readable(i) || !list_.is_untaken(i)) continue;
    const EventMoment& moment = list_.event_moment(i);
    // Microseconds become half nanoseconds, the unit of the window: 250000 us is kept as 500000000
    // ticks.
    events_.push_back(
        Event{FineMoment{moment.seconds, std::int64_t{moment.microseconds} * kTicksPerMicrosecond},
              static_cast<std::uint32_t>(i)});
  }
  // Already in list order: a stable sort keeps it among equal moments. A
  // camera's or a drone's file lists its events in time order, as they are.
  const auto is_earlier = [](const Event& a, const Event& b) { return a.moment < b.moment; };
  if (!std::is_sorted(events_.begin(), events_.end(), is_earlier))
    std::stable_sort(events_.begin(), events_.end(), is_earlier);
}

EventSpan EventIndex::EventsInWindow(const FineMoment& moment) const {
  std::size_t hint = kNoHint;
  return EventsInWindow(moment, hint);
}

EventSpan EventIndex::EventsInWindow(const FineMoment& moment, std::size_t& hint) const {
  EventSpan span{};
  if (window_ticks_ <= 0) return span;
  const FineMoment low = FineShift(moment, -window_ticks_);
  const FineMoment high = FineShift(moment, window_ticks_);
  const std::size_t count = events_.size();
  // The sentinel must pass unclamped, or Seek would gallop back from the end instead of searching
  // plainly.
  const std::size_t from = hint == kNoHint ? kNoHint : std::min(hint, count);
  // Both edges are excluded: for 10 s and a window of 0.1 s, events at 9.9 s and 10.1 s stay out.
  span.first =
      Seek(events_, 0, count, from, [&low](const Event& event) { return event.moment <= low; });
  // The rest of the run lies a few events on, searched from where it starts.
  span.at = Seek(events_, span.first, count, span.first,
                 [&moment](const Event& event) { return event.moment < moment; });
  span.after = Seek(events_, span.at, count, span.at,
                    [&moment](const Event& event) { return event.moment <= moment; });
  span.end = Seek(events_, span.after, count, span.after,
                  [&high](const Event& event) { return event.moment < high; });
  hint = span.first;
  return span;
}

bool EventIndex::MayMatch(const FineMoment& moment, std::size_t& hint) const {
  if (window_ticks_ <= 0) return false;
  const FineMoment low = FineShift(moment, -window_ticks_);
  const std::size_t first = Seek(events_, 0, events_.size(), std::min(hint, events_.size()),
                                 [&low](const Event& event) { return event.moment <= low; });
  hint = first;
  // The first event past the lower edge decides alone, since later ones lie no nearer the lower
  // edge and no further below the upper.
  return first < events_.size() &&
         IsInsideFineWindow(FineDifference(events_[first].moment, moment), window_ticks_);
}

bool EventIndex::MayMatchInSecond(std::int64_t seconds, SecondHint& hint) const {
  if (hint.is_held && hint.seconds == seconds) return hint.may_match;
  hint.is_held = true;
  hint.seconds = seconds;
  // Stored before the early return, so that a repeated question about this second gets the same
  // answer from the hint.
  hint.may_match = false;
  if (window_ticks_ <= 0) return false;
  // A moment of that second lies in [seconds, seconds + 1): the events inside
  // its window lie after seconds - window and before seconds + 1 + window.
  const FineMoment low = FineShift(FineMoment{seconds, 0}, -window_ticks_);
  const FineMoment high = FineShift(FineMoment{seconds, 0}, kTicksPerSecond + window_ticks_);
  const std::size_t first = Seek(events_, 0, events_.size(), std::min(hint.first, events_.size()),
                                 [&low](const Event& event) { return event.moment <= low; });
  hint.first = first;
  // True is only a maybe: for second 100 and a window of 0.1 s, an event at 101.05 s counts,
  // though 100.0 s itself does not match it.
  hint.may_match = first < events_.size() && events_[first].moment < high;
  return hint.may_match;
}

void EventIndex::BuildTree() {
  tree_.Build(events_.size(), [this](std::size_t position) {
    const std::uint32_t entry = events_[position].entry;
    return list_.is_untaken(entry) ? entry : ListOrderTree::kNoEntry;
  });
}

void EventIndex::Take(std::size_t position) {
  list_.Take(events_[position].entry);
  // A tree built later reads the taken state from the list, so nothing is lost by skipping this
  // before then.
  if (tree_.is_built()) tree_.Update(position, ListOrderTree::kNoEntry);
}

void EventIndex::TakeFirst(std::uint32_t slot) {
  if (list_.is_untaken(events_[slot].entry)) Take(slot);
}

}  // namespace epochsieve
