#include "filter/matchers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace epochsieve {

std::size_t FirstMatcher::Take(const StampValue& stamp) {
  const double window = list_.window();
  std::size_t best = TimestampList::kNone;
  std::uint32_t best_slot = 0;
  list_.ForEachCandidate(stamp, [&](const Candidate& candidate) {
    if (candidate.first_entry >= best) return !candidate.is_in_list_order;
    if (!IsInsideWindow(StampDifference(stamp, *candidate.value), window)) return true;
    best = candidate.first_entry;
    best_slot = candidate.slot;
    return !candidate.is_in_list_order;
  });
  if (best != TimestampList::kNone) list_.TakeFirst(best_slot);
  return best;
}

std::uint32_t FirstMatcher::Offer(const Group& group, std::string& records) {
  if (Take(group.stamp) == TimestampList::kNone) return 0;
  writer_.Append(records, group);
  return 1;
}

NearestMatcher::NearestMatcher(TimestampList& list, const RecordWriter& writer)
    : list_(list), writer_(writer), choices_(list.slot_count()) {}

bool NearestMatcher::Choose(Choice& choice, std::uint64_t group, float magnitude,
                            std::uint32_t entries) {
  // On a tie the group offered first keeps the entries.
  if (choice.group != kNoGroup && !(magnitude < choice.magnitude)) return false;
  if (choice.group != kNoGroup) {
    const auto holder = holders_.find(choice.group);
    holder->second -= entries;
    if (holder->second == 0) {
      holders_.erase(holder);
      bodies_.erase(choice.group);
    }
  }
  choice.group = group;
  choice.magnitude = magnitude;
  holders_[group] += entries;
  return true;
}

std::uint32_t NearestMatcher::Offer(const Group& group, std::string&) {
  const std::uint64_t number = next_group_++;
  const double window = list_.window();
  bool is_held = false;
  list_.ForEachCandidate(group.stamp, [&](const Candidate& candidate) {
    const float d = StampDifference(group.stamp, *candidate.value);
    if (IsInsideWindow(d, window)) {
      is_held |= Choose(choices_[candidate.slot], number, std::fabs(d), candidate.live_entries);
    }
    return true;
  });
  if (is_held) writer_.AppendBody(bodies_[number], group);
  return 0;
}

std::uint64_t NearestMatcher::Finish(RecordSink& sink) {
  std::vector<std::pair<std::uint64_t, std::size_t>> kept(holders_.begin(), holders_.end());
  std::sort(kept.begin(), kept.end());
  for (std::uint32_t slot = 0; slot < choices_.size(); ++slot) {
    if (choices_[slot].group != kNoGroup) list_.TakeAll(slot);
  }
  std::uint64_t written = 0;
  std::string record;
  for (const auto& [group, entries] : kept) {
    record = bodies_[group];
    writer_.AppendEnd(record);
    for (std::size_t i = 0; i < entries; ++i) {
      if (!sink.Write(record)) return written;
      ++written;
    }
  }
  choices_.assign(choices_.size(), Choice{});
  holders_.clear();
  bodies_.clear();
  return written;
}

}  // namespace epochsieve
