#pragma once

// The matching modes for a list of events: the matchers of matchers.h, with
// every decision taken by the exact decimal difference of the moments (see
// fine_moment.h) over the index's events in the order of their moments.
//
// The events inside the window of a group are one run of that order (see
// TimestampIndex::EventsInWindow). Each mode keeps a tree over the order:
//  - first: each element holds the least untaken list entry below it, so the
//    first untaken event of a run, in list order, is found and taken in
//    O(log M);
//  - nearest and interpolate: for the events at or before a group's moment,
//    of two groups after them the earlier is closer to every one of them
//    (the one offered first if both are at the same moment); so the closest
//    group at or after each event is the least, in that order, of the
//    groups whose windows hold it, and the closest at or before it the
//    latest. A group is put in the O(log M) elements that cover the run of
//    events on each side of it, where it replaces a group it beats, and at
//    the end each event takes the best of the elements above it.
// A group is held only while some element keeps it: memory is bounded by
// the events, whatever the log holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter.h"
#include "filter/matchers.h"
#include "filter/records.h"
#include "log/group.h"
#include "stamps/fine_moment.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// The first-match mode for events: each group takes the first untaken
/// event, in list order, strictly inside its window, and its record is
/// written at once.
class EventFirstMatcher {
 public:
  EventFirstMatcher(TimestampIndex& index, const RecordWriter& writer);

  /// Takes the first untaken event, in list order, whose window holds
  /// `moment` out of the list; TimestampList::kNone when there is none.
  std::size_t Take(const FineMoment& moment);

  std::uint32_t Offer(const Group& group, std::string& records);
  std::uint64_t Finish(RecordSink&) { return 0; }

 private:
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  TimestampIndex& index_;
  const RecordWriter& writer_;
  // The tree over the events' order: the root at 1, the leaves from
  // leaves_, each element the least untaken entry below it.
  std::size_t leaves_;
  std::vector<std::uint32_t> least_;
  // By entry, its place in the order.
  std::vector<std::uint32_t> position_of_;
  // Where the last group's window led in the order.
  std::size_t hint_ = 0;
};

/// For each event of the index, the closest group at or before its moment
/// and the closest at or after it, among the groups offered, strictly inside
/// the window; the group offered first among those at the same moment.
class EventClosestGroups {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  explicit EventClosestGroups(const TimestampIndex& index);

  /// Offers the next group of the pos file, at `moment`; `keep` writes what
  /// a matcher keeps of it, called at most once and only when some event may
  /// take it.
  template <typename Keep>
  void Offer(const FineMoment& moment, Keep keep);

  /// After the last group: the choices of the event at `position` of the
  /// index's order, kNone for none.
  void Choose(std::size_t position, std::uint32_t& before, std::uint32_t& after) const;

  const FineMoment& moment(std::uint32_t group) const { return kept_[group].moment; }
  /// A kept group's place among the groups offered, from 0.
  std::uint64_t number(std::uint32_t group) const { return kept_[group].number; }
  const std::string& payload(std::uint32_t group) const { return kept_[group].payload; }

 private:
  enum Side { kBefore, kAfter };

  struct Kept {
    FineMoment moment;
    std::uint64_t number = 0;
    std::uint32_t holders = 0;
    std::string payload;
  };

  /// True when group `a` is a better choice than `b` on `side`: closer to
  /// every event below an element, or as close and offered first.
  bool IsBetter(Side side, std::uint32_t a, std::uint32_t b) const;
  /// Puts the group being offered into the elements that cover the events
  /// [first, end) on `side`.
  template <typename Keep>
  void OfferToRun(Side side, std::size_t first, std::size_t end, Keep& keep);
  void Release(std::uint32_t group);

  const TimestampIndex& index_;
  std::size_t leaves_;
  // By side, the group each element keeps.
  std::vector<std::uint32_t> heads_[2];
  std::vector<Kept> kept_;
  std::vector<std::uint32_t> free_;
  // The group being offered: its moment, number and, once kept, its place.
  FineMoment offered_moment_;
  std::uint64_t next_number_ = 0;
  std::uint32_t offered_ = kNone;
  // Where the last group's window led in the index's order.
  std::size_t hint_ = 0;
};

/// The nearest mode for events: each event takes the group closest to it
/// strictly inside its window, the one offered first on a tie; the records
/// come out in pos-file order once the pos file has been read, a group's in
/// list order, as NearestMatcher gives them.
class EventNearestMatcher {
 public:
  EventNearestMatcher(TimestampIndex& index, const RecordWriter& writer);

  std::uint32_t Offer(const Group& group, std::string& records);
  std::uint64_t Finish(RecordSink& sink);

 private:
  TimestampIndex& index_;
  const RecordWriter& writer_;
  EventClosestGroups closest_;
};

/// The interpolating mode for events: each event gets the values
/// interpolated to its own moment between the closest group at or before it
/// and the closest at or after it, strictly inside its window (a group at
/// its very moment gives its own values), by the exact ratio of the two
/// differences; records come out in list order, their moments with six
/// decimals. Gaps are counted as InterpolateMatcher counts them; events
/// whose drone gives a fixed real-time position are checked against it.
class EventInterpolateMatcher {
 public:
  EventInterpolateMatcher(TimestampIndex& index, const RecordWriter& writer,
                          std::optional<std::int64_t> max_gap_ms = std::nullopt);

  void SetUsualInterval(std::optional<std::int64_t> interval_ms) { usual_ms_ = interval_ms; }
  const GapReport& gaps() const { return gaps_; }
  /// The check of the written positions against the real-time ones, once
  /// Finish has run.
  const RealTimeReport& real_time() const { return real_time_; }

  std::uint32_t Offer(const Group& group, std::string& records);
  /// Takes every event with a group on both sides (or one at its moment)
  /// out of the list and writes its record, in list order. The time and the
  /// interpolated values of the records, and their distances for the check,
  /// are made by `run` (on this thread when it is empty), in parts at once;
  /// the records are then composed and written in list order.
  std::uint64_t Finish(RecordSink& sink, const PartRunner& run = {});

 private:
  struct Taken {
    std::size_t entry;
    std::uint32_t before;
    std::uint32_t after;  // kNone for a group at the event's moment
  };
  /// What a record is made of: its time and its values, and the horizontal
  /// distance of its position from the event's fixed real-time one, where
  /// it has both.
  struct RecordParts {
    std::string time;
    std::optional<std::vector<std::string>> values;
    std::optional<double> distance;
  };
  /// The parts of the record of a taken event; reads only, so several
  /// threads may make parts at once.
  void MakeParts(RecordParts& parts, const Taken& taken) const;

  TimestampIndex& index_;
  const RecordWriter& writer_;
  EventClosestGroups closest_;
  std::optional<std::int64_t> max_gap_ms_;
  std::optional<std::int64_t> usual_ms_;
  GapReport gaps_;
  RealTimeReport real_time_;
};

static_assert(Matcher<EventFirstMatcher> && Matcher<EventNearestMatcher> &&
              Matcher<EventInterpolateMatcher>);

template <typename Keep>
void EventClosestGroups::Offer(const FineMoment& moment, Keep keep) {
  offered_moment_ = moment;
  offered_ = kNone;
  const EventSpan span = index_.EventsInWindow(moment, hint_);
  // The group lies at or after the events [first, after), at or before
  // [at, end).
  OfferToRun(kAfter, span.first, span.after, keep);
  OfferToRun(kBefore, span.at, span.end, keep);
  ++next_number_;
}

template <typename Keep>
void EventClosestGroups::OfferToRun(Side side, std::size_t first, std::size_t end, Keep& keep) {
  std::vector<std::uint32_t>& heads = heads_[side];
  const auto offer = [&](std::size_t element) {
    const std::uint32_t held = heads[element];
    if (held != kNone) {
      // The group offered now has the highest number: it is better only at
      // a moment strictly better.
      const FineMoment& other = kept_[held].moment;
      if (side == kAfter ? !(offered_moment_ < other) : !(other < offered_moment_)) return;
    }
    if (offered_ == kNone) {
      if (!free_.empty()) {
        offered_ = free_.back();
        free_.pop_back();
      } else {
        offered_ = static_cast<std::uint32_t>(kept_.size());
        kept_.emplace_back();
      }
      Kept& kept = kept_[offered_];
      kept.moment = offered_moment_;
      kept.number = next_number_;
      kept.holders = 0;
      kept.payload.clear();
      keep(kept.payload);
    }
    ++kept_[offered_].holders;
    if (held != kNone) Release(held);
    heads[element] = offered_;
  };
  for (std::size_t low = leaves_ + first, high = leaves_ + end; low < high; low /= 2, high /= 2) {
    if (low % 2 == 1) offer(low++);
    if (high % 2 == 1) offer(--high);
  }
}

}  // namespace epochsieve
