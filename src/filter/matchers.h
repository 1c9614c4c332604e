#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filter/closest_groups.h"
#include "filter/records.h"
#include "log/group.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// How the groups of the pos file are matched with the listed stamps.
enum class MatchMode {
  /// Each group takes the first listed stamp, in list order, whose window
  /// holds it, and writes its record at once.
  kFirst,
  /// Each listed stamp takes the group closest to it inside its window, the
  /// earlier one on a tie; records come out when the pos file has been read.
  kNearest,
  /// Each listed stamp gets the values interpolated to its own moment between
  /// the closest group before it and the closest after it inside its window;
  /// records come out in list order when the pos file has been read.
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

/// The first-match mode: each group takes the first untaken entry, in list
/// order, whose window holds it, and its record is written at once.
class FirstMatcher {
 public:
  FirstMatcher(TimestampIndex& index, const RecordWriter& writer)
      : index_(index), writer_(writer) {}

  /// Takes the first untaken entry, in list order, whose window holds
  /// `stamp` out of the list; TimestampList::kNone when there is none.
  std::size_t Take(const StampValue& stamp);

  std::uint32_t Offer(const Group& group, std::string& records);
  std::uint64_t Finish(RecordSink&) { return 0; }

 private:
  TimestampIndex& index_;
  const RecordWriter& writer_;
};

// Inline: the first-match mode runs them for every group of the pos file.
inline std::size_t FirstMatcher::Take(const StampValue& stamp) {
  const double window = index_.window();
  std::size_t first = TimestampList::kNone;
  std::uint32_t first_slot = 0;
  // The slots come in list order: the first inside the window is taken.
  index_.ForEachSlotInListOrder(stamp, [&](const Slot& slot) {
    if (!IsInsideWindow(StampDifference(stamp, *slot.value), window)) return true;
    first = slot.first_entry;
    first_slot = slot.number;
    return false;
  });
  if (first != TimestampList::kNone) index_.TakeFirst(first_slot);
  return first;
}

inline std::uint32_t FirstMatcher::Offer(const Group& group, std::string& records) {
  const std::size_t entry = Take(group.stamp);
  if (entry == TimestampList::kNone) return 0;
  const TimestampList& list = index_.list();
  writer_.Append(records, group, list.label(entry), list.text(entry), entry);
  return 1;
}

/// Keeps, for each slot of the index, the closest groups offered so far (see
/// ClosestGroups); only the records of groups that some slot may take are
/// held in memory.
class NearestMatcher {
 public:
  NearestMatcher(TimestampIndex& index, const RecordWriter& writer);

  std::uint32_t Offer(const Group& group, std::string& records);
  /// Takes every entry whose slot keeps a group out of the list and writes
  /// the records in pos-file order, one for each entry that took the group.
  std::uint64_t Finish(RecordSink& sink);

 private:
  TimestampIndex& index_;
  const RecordWriter& writer_;
  ClosestGroups closest_;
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

/// Keeps, for each slot of the index, the closest group at or before its
/// stamp and the closest at or after it (see ClosestGroups), with the values
/// a record needs.
class InterpolateMatcher {
 public:
  /// An entry whose two epochs lie more than `max_gap_ms` apart gets no
  /// record and stays in the list.
  InterpolateMatcher(TimestampIndex& index, const RecordWriter& writer,
                     std::optional<std::int64_t> max_gap_ms = std::nullopt);

  /// The log's usual epoch interval, in milliseconds, once the pos file has
  /// been read (see LogStatistics): Finish counts the records interpolated
  /// across more than twice that.
  void SetUsualInterval(std::optional<std::int64_t> interval_ms) { usual_ms_ = interval_ms; }
  const GapReport& gaps() const { return gaps_; }

  std::uint32_t Offer(const Group& group, std::string& records);
  /// Takes every entry with a group on both sides (or one exactly at its
  /// stamp) out of the list and writes its record, in list order. The time
  /// and the interpolated values of the records, which take most of the
  /// work, are made by `run` (on this thread when it is empty), in parts at
  /// once; the records are then composed and written in list order.
  std::uint64_t Finish(RecordSink& sink, const PartRunner& run = {});

 private:
  /// What a record is made of: its time, as the log writes its epochs'
  /// times, and its values.
  struct RecordParts {
    std::string time;
    std::vector<std::string> values;
  };
  /// The parts of the record of an entry whose slot chose `before` and
  /// `after`; reads only, so several threads may make parts at once.
  void MakeParts(RecordParts& parts, std::size_t entry, const ClosestGroups::Choice& before,
                 const ClosestGroups::Choice& after) const;
  /// How far apart the two groups of an interpolated record lie, in
  /// milliseconds; empty when one of them names no moment (see
  /// EpochMilliseconds).
  std::optional<std::int64_t> GapOf(const ClosestGroups::Choice& before,
                                    const ClosestGroups::Choice& after) const;

  TimestampIndex& index_;
  const RecordWriter& writer_;
  ClosestGroups closest_;
  std::optional<std::int64_t> max_gap_ms_;
  std::optional<std::int64_t> usual_ms_;
  GapReport gaps_;
};

static_assert(Matcher<FirstMatcher> && Matcher<NearestMatcher> && Matcher<InterpolateMatcher>);

}  // namespace epochsieve
