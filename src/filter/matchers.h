#pragma once

// The matcher of each mode, written once for both kinds of list: each is a
// template over the index (StampIndex for a list of stamps, EventIndex for
// a list of events), whose comparison decides every match (Index::Compare,
// the single-precision difference of two stamps or the exact decimal
// difference of two moments, and Index::IsInside) and whose slots are what
// the modes choose among. The index only narrows down which slots to
// compare. A template over the comparison rather than one moment type for
// both: a stamp list keeps its own reading and every rounding of the
// single-precision difference, and neither kind pays for the other's; and
// not a virtual call, as the comparison runs for every group. The deferred
// modes are instantiated for the two indexes in matchers.cc.
//
// What a record of an event holds besides a stamp's (the camera's position
// where the event gives an offset, its moment to the microsecond) is told
// by the list (TimestampList::event_offset and event_real_time, null for a
// list of stamps), so the records are composed once too; only what the
// deferred modes keep of a group and how they write a record's time differ
// by the kind of list (see matchers.cc).

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filter/closest_groups.h"
#include "filter/event_moment.h"
#include "filter/records.h"
#include "filter/settle.h"
#include "log/group.h"
#include "stamps/event_index.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// How the groups of the pos file are matched with the listed stamps.
enum class MatchMode {
  /// Each group takes the first listed stamp, in list order, whose window
  /// holds it, and writes its record at once.
  kFirst,
  /// Each listed stamp takes the group closest to it inside its window, the
  /// earlier one on a tie; records come out in the order of the groups
  /// taken, once no group to come can change them (when the pos file has
  /// been read, unless the pre-pass tells sooner).
  kNearest,
  /// Each listed stamp gets the values interpolated to its own moment between
  /// the closest group before it and the closest after it inside its window;
  /// records come out in list order, once no group to come can change them.
  kInterpolate,
};

/// One matching mode: it is offered the groups of the pos file in file order
/// and decides, with the exact comparison, which listed stamps they take.
/// `Offer` appends the records settled by a group to `records` and returns
/// how many; `Finish`, once the pos file has been read, writes the records
/// the mode kept back, each flushed, and returns how many were written
/// (fewer than due only when a write failed).
template <typename M>
concept Matcher = requires(M& matcher, const Group& group, std::string& records, RecordSink& sink) {
  { matcher.Offer(group, records) } -> std::same_as<std::uint32_t>;
  { matcher.Finish(sink) } -> std::same_as<std::uint64_t>;
};

/// Runs `task(part)` for every part below `parts`, on several threads at once
/// where it has them, and returns once all are done; `task` may be called
/// from any of those threads, for any part, in any order.
using PartRunner =
    std::function<void(std::size_t parts, const std::function<void(std::size_t)>& task)>;

/// The records a deferred mode writes at the end, `count` of them in list
/// order: `make(parts, i)` makes what record i needs into `parts` (the
/// costly work, done a window of records at a time, in parts at once through
/// `run`, on this thread when it is empty), then `write(parts, i)` composes
/// and writes it, in order, until it returns false. Memory stays bounded by
/// the window.
template <typename Parts, typename Make, typename Write>
void MakeAndWriteInWindows(std::size_t count, const PartRunner& run, Make make, Write write) {
  constexpr std::size_t kPartSize = 256;
  constexpr std::size_t kWindow = 64 * kPartSize;
  std::vector<Parts> window(std::min(kWindow, count));
  for (std::size_t first = 0; first < count; first += kWindow) {
    const std::size_t in_window = std::min(kWindow, count - first);
    const std::function<void(std::size_t)> make_part = [&](std::size_t part) {
      const std::size_t end = std::min(in_window, (part + 1) * kPartSize);
      for (std::size_t i = part * kPartSize; i < end; ++i)
        make(window[i], first + i);
    };
    const std::size_t parts = (in_window + kPartSize - 1) / kPartSize;
    if (run) {
      run(parts, make_part);
    } else {
      for (std::size_t part = 0; part < parts; ++part)
        make_part(part);
    }
    for (std::size_t i = 0; i < in_window; ++i) {
      if (!write(window[i], first + i)) return;
    }
  }
}

/// The slots of an index in the order in which the groups to come settle
/// them (see SettledFrom): Until settles, in turn, each slot whose window
/// ends before the floor of the groups to come. A slot without such a bound
/// is settled at the end alone.
class SettleOrder {
 public:
  template <typename Index>
  void Build(const Index& index) {
    if (is_built_) return;
    is_built_ = true;
    const auto slots = static_cast<std::uint32_t>(index.slot_count());
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      if (const auto from = SettledFrom(index, slot)) order_.push_back({*from, slot});
    }
    std::sort(order_.begin(), order_.end(), [](const Entry& a, const Entry& b) {
      return a.from != b.from ? a.from < b.from : a.slot < b.slot;
    });
  }
  /// Calls `settle(slot)` for each slot not yet settled whose window the
  /// floor `later` lies past, until it returns false; false then.
  template <typename Settle>
  bool Until(const FineMoment& later, Settle settle) {
    while (next_ < order_.size() && order_[next_].from <= later) {
      if (!settle(order_[next_++].slot)) return false;
    }
    return true;
  }

 private:
  struct Entry {
    FineMoment from;
    std::uint32_t slot;
  };
  bool is_built_ = false;
  std::vector<Entry> order_;
  std::size_t next_ = 0;
};

/// The first-match mode: each group takes the first untaken entry, in list
/// order, whose window holds it, and its record is written at once.
template <typename Index>
class FirstMatcher {
 public:
  using Moment = typename Index::Moment;

  FirstMatcher(Index& index, const RecordWriter& writer) : index_(index), writer_(writer) {}

  /// Takes the first untaken entry, in list order, whose window holds
  /// `moment` out of the list; TimestampList::kNone when there is none.
  std::size_t Take(const Moment& moment);

  std::uint32_t Offer(const Group& group, std::string& records);
  std::uint64_t Finish(RecordSink&) { return 0; }

 private:
  Index& index_;
  const RecordWriter& writer_;
};

/// Appends the record of a group taken by `entry` of `list` to `records`:
/// the group's own, or, where the entry gives an antenna-to-camera offset,
/// with the camera's position.
void AppendTakenRecord(const RecordWriter& writer, const TimestampList& list, std::size_t entry,
                       const Group& group, std::string& records);

// Inline: the first-match mode runs them for every group of the pos file.
template <typename Index>
std::size_t FirstMatcher<Index>::Take(const Moment& moment) {
  std::size_t first = TimestampList::kNone;
  std::uint32_t first_slot = 0;
  // The slots come in list order: the first inside the window is taken.
  index_.ForEachSlotInListOrder(moment, [&](const auto& slot) {
    if (!index_.IsInside(Index::Compare(moment, *slot.value))) return true;
    first = slot.first_entry;
    first_slot = slot.number;
    return false;
  });
  if (first != TimestampList::kNone) index_.TakeFirst(first_slot);
  return first;
}

template <typename Index>
std::uint32_t FirstMatcher<Index>::Offer(const Group& group, std::string& records) {
  const auto moment = GroupMoment(index_, group);
  if (!moment) return 0;
  const std::size_t entry = Take(*moment);
  if (entry == TimestampList::kNone) return 0;
  AppendTakenRecord(writer_, index_.list(), entry, group, records);
  return 1;
}

/// Keeps, for each slot of the index, the closest groups offered so far (see
/// ClosestGroups); only what the records of groups that some slot may take
/// need is held in memory. Each slot takes the group closest to it inside
/// its window, the one offered first on a tie.
template <typename Index>
class NearestMatcher {
 public:
  NearestMatcher(Index& index, const RecordWriter& writer);

  std::uint32_t Offer(const Group& group, std::string& records);
  /// Once no group offered from now on lies before `later` (see
  /// GroupFloor): takes out of the list the entries of each slot that no
  /// such group can reach, and writes the records that no group to come can
  /// precede, in the order Finish writes them, adding them to `written`;
  /// false when a write failed.
  bool Settle(const FineMoment& later, RecordSink& sink, std::uint64_t& written);
  /// Takes every entry whose slot keeps a group out of the list and writes
  /// the records in pos-file order, one for each entry that took the group,
  /// a group's in list order.
  std::uint64_t Finish(RecordSink& sink);

 private:
  // A record settled and not yet written: the group's place and what it
  // kept of the group, and the entry.
  struct Settled {
    std::uint64_t number;
    std::size_t entry;
    std::string payload;

    // The order of the heap of settled records: the earliest group's first,
    // and a group's in list order.
    static bool IsLater(const Settled& a, const Settled& b) {
      return a.number != b.number ? a.number > b.number : a.entry > b.entry;
    }
  };
  void SettleSlot(std::uint32_t slot);
  /// Writes the settled records of groups offered before place `below`.
  bool WriteSettled(std::uint64_t below, RecordSink& sink, std::uint64_t& written);

  Index& index_;
  const RecordWriter& writer_;
  ClosestGroups<Index> closest_;
  SettleOrder order_;
  std::vector<std::uint8_t> is_settled_;
  // A heap, the first record to write on top.
  std::vector<Settled> settled_;
  std::string record_;
};

/// The records interpolated between two epochs far apart: more than twice
/// the log's usual epoch interval, across an outage.
struct GapReport {
  /// The entries whose records were interpolated so.
  std::uint64_t bridged = 0;
  /// The widest distance between the two epochs of such a record, in
  /// milliseconds.
  std::int64_t widest_ms = 0;
};

/// The drone's real-time camera positions against the written ones, over
/// the interpolated records of events whose real-time position is fixed.
struct RealTimeReport {
  /// The records compared.
  std::uint64_t compared = 0;
  /// The median horizontal distance between the two, in metres; empty when
  /// none was compared.
  std::optional<double> median_m;
};

/// Keeps, for each slot of the index, the closest group at or before its
/// moment and the closest at or after it (see ClosestGroups), with the
/// values a record needs. Each entry gets the values interpolated to its own
/// moment between the two, by the ratio of the two differences (a group at
/// its very moment gives its own values); records come out in list order.
template <typename Index>
class InterpolateMatcher {
 public:
  /// An entry whose two epochs lie more than `max_gap_ms` apart gets no
  /// record and stays in the list.
  InterpolateMatcher(Index& index, const RecordWriter& writer,
                     std::optional<std::int64_t> max_gap_ms = std::nullopt);

  /// Where Settle makes the parts of the records it settles: on several
  /// threads at once (see PartRunner), or on this one when empty.
  void LendParts(PartRunner run) { lent_ = std::move(run); }

  /// The log's usual epoch interval, in milliseconds, once the pos file has
  /// been read (see LogStatistics): Finish counts the records interpolated
  /// across more than twice that.
  void SetUsualInterval(std::optional<std::int64_t> interval_ms) { usual_ms_ = interval_ms; }
  const GapReport& gaps() const { return gaps_; }
  /// The check of the written positions against the real-time ones that
  /// events give, once Finish has run.
  const RealTimeReport& real_time() const { return real_time_; }

  std::uint32_t Offer(const Group& group, std::string& records);
  /// As NearestMatcher::Settle: settles the slots that no group to come can
  /// reach and writes the records that come before every entry still to be
  /// settled, in list order.
  bool Settle(const FineMoment& later, RecordSink& sink, std::uint64_t& written);
  /// Takes every entry with a group on both sides (or one exactly at its
  /// moment) out of the list and writes its record, in list order. The time
  /// and the interpolated values of the records, and their distances for the
  /// check, which take most of the work, are made by `run` (on this thread
  /// when it is empty), in parts at once; the records are then composed and
  /// written in list order.
  std::uint64_t Finish(RecordSink& sink, const PartRunner& run = {});

 private:
  using Choice = typename ClosestGroups<Index>::Choice;
  struct Taken {
    std::size_t entry;
    Choice before;
    Choice after;
  };
  /// What a record is made of: its time, as the log writes its epochs'
  /// times, its values, and the horizontal distance of its position from the
  /// event's fixed real-time one, where it has both.
  struct RecordParts {
    std::string time;
    std::optional<std::vector<std::string>> values;
    std::optional<double> distance;
  };
  /// Takes the entries of a slot that get a record out of the list, each
  /// added to `taken`, and notes the gap between its two groups.
  void TakeSlot(std::uint32_t slot, std::vector<Taken>& taken);
  /// The entries not yet settled that get a record, in list order, taken
  /// out of the list.
  std::vector<Taken> TakeChosen();
  /// The parts of the record of a taken entry; reads only, so several
  /// threads may make parts at once.
  void MakeParts(RecordParts& parts, const Taken& taken) const;
  /// Composes and writes the record of `entry`.
  bool WriteRecord(std::size_t entry, const RecordParts& made, RecordSink& sink);
  /// Writes the settled records of the entries before `below`.
  bool WriteSettled(std::size_t below, RecordSink& sink, std::uint64_t& written);
  /// Makes the parts of the records taken by the slots settled last, lets
  /// go of those slots' groups, and writes what may be written.
  bool SettleTaken(RecordSink& sink, std::uint64_t& written);

  Index& index_;
  const RecordWriter& writer_;
  ClosestGroups<Index> closest_;
  std::optional<std::int64_t> max_gap_ms_;
  std::optional<std::int64_t> usual_ms_;
  GapReport gaps_;
  RealTimeReport real_time_;
  SettleOrder order_;
  std::vector<std::uint8_t> is_settled_;
  // The slots by their first entry, and the first of them not yet settled.
  std::vector<std::pair<std::size_t, std::uint32_t>> by_entry_;
  std::size_t unsettled_ = 0;
  // The records settled and not yet written, by entry.
  std::map<std::size_t, RecordParts> settled_;
  // The gaps of the records taken (see GapOf), with how many entries each
  // has, told against the usual interval at the end.
  std::vector<std::pair<std::int64_t, std::uint64_t>> taken_gaps_;
  std::vector<double> distances_;
  std::string record_;
  std::vector<std::string_view> views_;
  PartRunner lent_;
  // The slots settled and the entries they took, whose parts are yet to
  // be made.
  std::vector<std::uint32_t> settling_;
  std::vector<Taken> taken_;
};

extern template class NearestMatcher<StampIndex>;
extern template class NearestMatcher<EventIndex>;
extern template class InterpolateMatcher<StampIndex>;
extern template class InterpolateMatcher<EventIndex>;

static_assert(Matcher<FirstMatcher<StampIndex>> && Matcher<NearestMatcher<StampIndex>> &&
              Matcher<InterpolateMatcher<StampIndex>>);
static_assert(Matcher<FirstMatcher<EventIndex>> && Matcher<NearestMatcher<EventIndex>> &&
              Matcher<InterpolateMatcher<EventIndex>>);

}  // namespace epochsieve
