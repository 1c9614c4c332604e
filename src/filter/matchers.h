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
  // How many entries keep each group, and the record bodies of those groups.
  std::unordered_map<std::uint64_t, std::size_t> holders_;
  std::unordered_map<std::uint64_t, std::string> bodies_;
};

}  // namespace epochsieve
