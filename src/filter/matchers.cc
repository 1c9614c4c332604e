#include "filter/matchers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "filter/log_values.h"
#include "filter/values.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"

namespace epochsieve {

NearestMatcher::NearestMatcher(TimestampList& list, const RecordWriter& writer)
    : list_(list), writer_(writer), choices_(list.slot_count()) {}

bool NearestMatcher::Choose(Choice& choice, std::uint64_t group, float magnitude,
                            std::uint32_t entries) {
  // On a tie the group offered first keeps the entries.
  if (choice.group != kNoGroup && !(magnitude < choice.magnitude)) return false;
  if (choice.group != kNoGroup) {
    const auto held = held_.find(choice.group);
    held->second.entries -= entries;
    if (held->second.entries == 0) held_.erase(held);
  }
  choice.group = group;
  choice.magnitude = magnitude;
  held_[group].entries += entries;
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
  if (is_held) writer_.AppendBody(held_[number].body, group);
  return 0;
}

std::uint64_t NearestMatcher::Finish(RecordSink& sink) {
  // Each entry that keeps a group gives a record; a group's records come in
  // list order, each with its own label.
  std::vector<std::pair<std::uint64_t, std::size_t>> taken;
  for (std::uint32_t slot = 0; slot < choices_.size(); ++slot) {
    const std::uint64_t group = choices_[slot].group;
    if (group == kNoGroup) continue;
    list_.TakeAll(slot, [&](std::size_t entry) { taken.emplace_back(group, entry); });
  }
  std::sort(taken.begin(), taken.end());
  std::uint64_t written = 0;
  std::string record;
  for (const auto& [group, entry] : taken) {
    record = held_[group].body;
    writer_.AppendEnd(record, list_.label(entry));
    if (!sink.Write(record)) return written;
    ++written;
  }
  choices_.assign(choices_.size(), Choice{});
  held_.clear();
  return written;
}

namespace {

// The values a side keeps, as tokens again.
std::vector<std::string_view> Tokens(std::string_view values) {
  std::vector<std::string_view> tokens;
  ValueTokens reader(values);
  for (std::string_view token; reader.Next(token);)
    tokens.push_back(token);
  return tokens;
}

}  // namespace

InterpolateMatcher::InterpolateMatcher(TimestampList& list, const RecordWriter& writer)
    : list_(list), writer_(writer), choices_(list.slot_count()) {}

void InterpolateMatcher::Keep(Side& side, std::uint64_t number, float difference,
                              const Group& group) const {
  side.group = number;
  side.difference = difference;
  side.is_week = group.is_week;
  side.values.clear();
  // The group's own tokens: the record's values are made of both groups'.
  for (std::string_view value : writer_.TokensOf(group))
    side.values.append(" ").append(value);
}

std::uint32_t InterpolateMatcher::Offer(const Group& group, std::string&) {
  const std::uint64_t number = next_group_++;
  const double window = list_.window();
  list_.ForEachCandidate(group.stamp, [&](const Candidate& candidate) {
    const float d = StampDifference(group.stamp, *candidate.value);
    if (!IsInsideWindow(d, window)) return true;
    // On a tie the group offered first stays.
    Choice& choice = choices_[candidate.slot];
    if (d <= 0.0f && (choice.before.group == kNoGroup || d > choice.before.difference)) {
      Keep(choice.before, number, d, group);
    }
    if (d >= 0.0f && (choice.after.group == kNoGroup || d < choice.after.difference)) {
      Keep(choice.after, number, d, group);
    }
    return true;
  });
  return 0;
}

void InterpolateMatcher::AppendRecord(std::string& out, std::size_t entry,
                                      const Choice& choice) const {
  const std::string_view text = list_.text(entry);
  const Moment moment = ShiftedMoment(text, ReadStamp(text).value_or(StampValue{}), list_.shift());
  const LogValues& log = writer_.log();
  const std::vector<std::string_view> before = Tokens(choice.before.values);
  std::optional<std::vector<std::string>> values;
  if (choice.before.difference == 0.0f) {
    values = RecordValues(log, before);
  } else {
    const std::vector<std::string_view> after = Tokens(choice.after.values);
    const double d0 = std::fabs(static_cast<double>(choice.before.difference));
    const double d1 = static_cast<double>(choice.after.difference);
    values = InterpolatedValues(log, before, after, d0 / (d0 + d1), d0 <= d1);
  }
  // Only groups whose coordinates were read are offered, so there are
  // values.
  std::vector<std::string_view> views;
  if (values) views.assign(values->begin(), values->end());
  // The record's time is written as the log writes its epochs' times.
  writer_.AppendBody(out, choice.before.is_week ? FormatGpsWeek(moment) : FormatMoment(moment),
                     views);
  writer_.AppendEnd(out, list_.label(entry));
}

std::uint64_t InterpolateMatcher::Finish(RecordSink& sink) {
  std::vector<std::pair<std::size_t, std::uint32_t>> taken;  // entry and slot
  for (std::uint32_t slot = 0; slot < choices_.size(); ++slot) {
    const Choice& choice = choices_[slot];
    if (choice.before.group == kNoGroup) continue;
    if (choice.before.difference != 0.0f && choice.after.group == kNoGroup) continue;
    list_.TakeAll(slot, [&](std::size_t entry) { taken.emplace_back(entry, slot); });
  }
  std::sort(taken.begin(), taken.end());
  std::uint64_t written = 0;
  std::string record;
  for (const auto& [entry, slot] : taken) {
    record.clear();
    AppendRecord(record, entry, choices_[slot]);
    if (!sink.Write(record)) return written;
    ++written;
  }
  choices_.assign(choices_.size(), Choice{});
  return written;
}

}  // namespace epochsieve
