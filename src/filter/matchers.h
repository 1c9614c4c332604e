#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "filter/group.h"
#include "filter/records.h"
#include "stamps/stamps.h"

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
class Matcher {
 public:
  virtual ~Matcher() = default;

  /// Offers one group; appends the records settled by it to `records` and
  /// returns how many.
  virtual std::uint32_t Offer(const Group& group, std::string& records) = 0;

  /// The pos file has been read: writes the records the mode kept back,
  /// each flushed, and returns how many were written (fewer than due only
  /// when a write failed).
  virtual std::uint64_t Finish(RecordSink& sink) = 0;
};

class FirstMatcher final : public Matcher {
 public:
  FirstMatcher(TimestampList& list, const RecordWriter& writer) : list_(list), writer_(writer) {}

  /// Takes the first live entry, in list order, whose window holds `stamp`
  /// out of the list; TimestampList::kNone when there is none.
  std::size_t Take(const StampValue& stamp);

  std::uint32_t Offer(const Group& group, std::string& records) override;
  std::uint64_t Finish(RecordSink&) override { return 0; }

 private:
  TimestampList& list_;
  const RecordWriter& writer_;
};

// Inline: the first-match mode runs them for every group of the pos file.
inline std::size_t FirstMatcher::Take(const StampValue& stamp) {
  const double window = list_.window();
  std::size_t first = TimestampList::kNone;
  std::uint32_t first_slot = 0;
  // The candidates come in list order: the first inside the window is taken.
  list_.ForEachCandidateInListOrder(stamp, [&](const Candidate& candidate) {
    if (!IsInsideWindow(StampDifference(stamp, *candidate.value), window)) return true;
    first = candidate.first_entry;
    first_slot = candidate.slot;
    return false;
  });
  if (first != TimestampList::kNone) list_.TakeFirst(first_slot);
  return first;
}

inline std::uint32_t FirstMatcher::Offer(const Group& group, std::string& records) {
  const std::size_t entry = Take(group.stamp);
  if (entry == TimestampList::kNone) return 0;
  writer_.Append(records, group, list_.label(entry));
  return 1;
}

/// Keeps, for each slot of the list, the group closest to it so far; only
/// the records of groups that some slot keeps are held in memory.
class NearestMatcher final : public Matcher {
 public:
  NearestMatcher(TimestampList& list, const RecordWriter& writer);

  std::uint32_t Offer(const Group& group, std::string& records) override;
  /// Takes every entry that keeps a group out of the list and writes the
  /// records in pos-file order, one for each entry that took the group.
  std::uint64_t Finish(RecordSink& sink) override;

 private:
  static constexpr std::uint64_t kNoGroup = static_cast<std::uint64_t>(-1);
  struct Choice {
    std::uint64_t group = kNoGroup;
    float magnitude = 0.0f;
  };

  /// True when `group` now holds the choice of a slot of `entries` entries.
  bool Choose(Choice& choice, std::uint64_t group, float magnitude, std::uint32_t entries);

  TimestampList& list_;
  const RecordWriter& writer_;
  std::uint64_t next_group_ = 0;
  std::vector<Choice> choices_;  // by slot
  // The groups that some entries keep: how many, and the record's body.
  struct Held {
    std::size_t entries = 0;
    std::string body;
  };
  std::unordered_map<std::uint64_t, Held> held_;
};

/// Keeps, for each slot of the list, the closest group at or before its
/// stamp and the closest at or after it, with the values a record needs:
/// two groups' values a slot, whatever the size of the pos file.
class InterpolateMatcher final : public Matcher {
 public:
  InterpolateMatcher(TimestampList& list, const RecordWriter& writer);

  std::uint32_t Offer(const Group& group, std::string& records) override;
  /// Takes every entry with a group on both sides (or one exactly at its
  /// stamp) out of the list and writes its record, in list order.
  std::uint64_t Finish(RecordSink& sink) override;

 private:
  static constexpr std::uint64_t kNoGroup = static_cast<std::uint64_t>(-1);
  struct Side {
    std::uint64_t group = kNoGroup;
    float difference = 0.0f;  // the group's stamp minus the listed one
    // The group's time is a GPS week and seconds.
    bool is_week = false;
    // The group's values, each after one space (a token holds no space).
    std::string values;
  };
  struct Choice {
    Side before;
    Side after;
  };

  void Keep(Side& side, std::uint64_t number, float difference, const Group& group) const;
  /// The record of an entry whose slot made `choice`.
  void AppendRecord(std::string& out, std::size_t entry, const Choice& choice) const;

  TimestampList& list_;
  const RecordWriter& writer_;
  std::uint64_t next_group_ = 0;
  std::vector<Choice> choices_;  // by slot
};

}  // namespace epochsieve
