#include "filter/matchers.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "events/lever_arm.h"
#include "filter/event_values.h"
#include "filter/log_statistics.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"

namespace epochsieve {

namespace {

// The offset an entry's record applies: an event's own, with the lever arm
// on; none for a list of stamps.
const AntennaOffset* OffsetOf(const RecordWriter& writer, const TimestampList& list,
                              std::size_t entry) {
  if (!writer.is_lever_arm_on()) return nullptr;
  return list.event_offset(entry);
}

// Appends a record of a group's own values, written in `stamp`, to `out`
// for `entry`.
void AppendCopied(const RecordWriter& writer, const TimestampList& list, std::size_t entry,
                  std::string_view stamp, std::span<const std::string_view> tokens,
                  std::string& out) {
  const auto values = EventRecordValues(writer.log(), tokens, OffsetOf(writer, list, entry));
  std::vector<std::string_view> views;
  if (values) views.assign(values->begin(), values->end());
  writer.AppendBody(out, stamp, views);
  writer.AppendEnd(out, list.label(entry), list.text(entry), entry);
}

// The value tokens of a group that an event's record needs: those of the
// chosen values (RecordWriter::TokensOf) and, where the camera's position
// may be computed, every coordinate token.
std::vector<std::string_view> EventTokens(const RecordWriter& writer, const Group& group) {
  const std::span<const std::string_view> chosen = writer.TokensOf(group);
  std::vector<std::string_view> tokens(chosen.begin(), chosen.end());
  const std::size_t wanted = CoordinateTokens(writer.log());
  if (writer.is_lever_arm_on() && tokens.size() < wanted) {
    tokens.clear();
    ValueTokens values(group.rest);
    for (std::string_view token; tokens.size() < wanted && values.Next(token);)
      tokens.push_back(token);
  }
  return tokens;
}

// What the deferred modes keep of a group, and read back: 'W' for a GPS
// week group or 'D' for a date and time group; for an event its date and
// time (or week and seconds) after one space; then the value tokens its
// record needs, each after one space (no token holds a space).
struct KeptGroup {
  bool is_week = false;
  std::string_view stamp;
  std::vector<std::string_view> tokens;
};

void KeepGroup(const StampIndex&, const RecordWriter& writer, const Group& group,
               std::string& payload) {
  payload += group.is_week ? 'W' : 'D';
  for (std::string_view value : writer.TokensOf(group))
    payload.append(" ").append(value);
}

void KeepGroup(const EventIndex&, const RecordWriter& writer, const Group& group,
               std::string& payload) {
  payload += group.is_week ? 'W' : 'D';
  payload.append(group.date).append(" ").append(group.time);
  for (std::string_view token : EventTokens(writer, group))
    payload.append(" ").append(token);
}

KeptGroup ReadKept(const StampIndex&, std::string_view payload) {
  KeptGroup kept;
  kept.is_week = payload.starts_with('W');
  ValueTokens reader(payload.substr(1));
  for (std::string_view token; reader.Next(token);)
    kept.tokens.push_back(token);
  return kept;
}

KeptGroup ReadKept(const EventIndex&, std::string_view payload) {
  KeptGroup kept;
  kept.is_week = payload.starts_with('W');
  payload.remove_prefix(1);
  const std::size_t date_end = payload.find(' ');
  const std::size_t time_end = payload.find(' ', date_end + 1);
  kept.stamp = payload.substr(0, time_end);
  if (time_end == std::string_view::npos) return kept;
  for (std::size_t start = time_end + 1; start <= payload.size();) {
    const std::size_t end = std::min(payload.find(' ', start), payload.size());
    kept.tokens.push_back(payload.substr(start, end - start));
    start = end + 1;
  }
  return kept;
}

// The nearest mode keeps a stamp's record body as the group gives it, and
// an event's group as KeepGroup does, whose record the event's offset
// makes.
void KeepNearest(const StampIndex&, const RecordWriter& writer, const Group& group,
                 std::string& payload) {
  writer.AppendBody(payload, group);
}

void KeepNearest(const EventIndex& index, const RecordWriter& writer, const Group& group,
                 std::string& payload) {
  KeepGroup(index, writer, group, payload);
}

void ComposeNearest(const StampIndex&, const RecordWriter& writer, const TimestampList& list,
                    std::size_t entry, std::string_view payload, std::string& record) {
  record.assign(payload);
  writer.AppendEnd(record, list.label(entry), list.text(entry), entry);
}

void ComposeNearest(const EventIndex& index, const RecordWriter& writer, const TimestampList& list,
                    std::size_t entry, std::string_view payload, std::string& record) {
  record.clear();
  const KeptGroup kept = ReadKept(index, payload);
  AppendCopied(writer, list, entry, kept.stamp, kept.tokens, record);
}

// An interpolated record's time, as the log writes its epochs' times: a
// stamp's moment (ShiftedMoment) to the millisecond, an event's to the
// microsecond.
std::string RecordTime(const StampIndex&, const TimestampList& list, std::size_t entry,
                       bool is_week) {
  const std::string_view text = list.text(entry);
  const Moment moment = ShiftedMoment(text, ReadStamp(text).value_or(StampValue{}), list.shift());
  return is_week ? FormatGpsWeek(moment) : FormatMoment(moment);
}

std::string RecordTime(const EventIndex&, const TimestampList& list, std::size_t entry,
                       bool is_week) {
  const EventMoment& moment = list.event_moment(entry);
  return is_week ? FormatGpsWeekEvent(moment) : FormatEventMoment(moment);
}

// How far apart the two groups of an interpolated record lie: for stamps in
// milliseconds, empty when one of them names no moment (see
// EpochMilliseconds); for events in ticks, exactly.
std::optional<std::int64_t> GapOf(const StampIndex&, const StampValue& before,
                                  const StampValue& after) {
  const auto before_ms = EpochMilliseconds(before);
  const auto after_ms = EpochMilliseconds(after);
  if (!before_ms || !after_ms) return std::nullopt;
  return *after_ms - *before_ms;
}

std::optional<std::int64_t> GapOf(const EventIndex&, const FineMoment& before,
                                  const FineMoment& after) {
  return FineDifference(after, before);
}

// True when a gap is wider than `milliseconds`.
bool IsWiderThan(const StampIndex&, std::int64_t gap, std::int64_t milliseconds) {
  return gap > milliseconds;
}

bool IsWiderThan(const EventIndex&, std::int64_t gap, std::int64_t milliseconds) {
  // No gap of two groups inside the window of one event reaches kFarTicks.
  if (milliseconds >= kFarTicks / kTicksPerMillisecond) return false;
  return gap > milliseconds * kTicksPerMillisecond;
}

// A gap in whole milliseconds, a half upwards.
std::int64_t GapMilliseconds(const StampIndex&, std::int64_t gap) {
  return gap;
}

std::int64_t GapMilliseconds(const EventIndex&, std::int64_t gap) {
  return (gap + kTicksPerMillisecond / 2) / kTicksPerMillisecond;
}

}  // namespace

void AppendTakenRecord(const RecordWriter& writer, const TimestampList& list, std::size_t entry,
                       const Group& group, std::string& records) {
  if (OffsetOf(writer, list, entry) == nullptr) {
    writer.Append(records, group, list.label(entry), list.text(entry), entry);
    return;
  }
  std::string stamp;
  stamp.append(group.date).append(" ").append(group.time);
  AppendCopied(writer, list, entry, stamp, EventTokens(writer, group), records);
}

template <typename Index>
NearestMatcher<Index>::NearestMatcher(Index& index, const RecordWriter& writer)
    : index_(index),
      writer_(writer),
      closest_(index, ClosestGroups<Index>::Aim::kNearest,
               [&index, &writer](const Group& group, std::string& payload) {
                 KeepNearest(index, writer, group, payload);
               }) {}

template <typename Index>
std::uint32_t NearestMatcher<Index>::Offer(const Group& group, std::string&) {
  if (const auto moment = GroupMoment(index_, group)) closest_.Offer(group, *moment);
  return 0;
}

template <typename Index>
void NearestMatcher<Index>::SettleSlot(std::uint32_t slot) {
  is_settled_[slot] = 1;
  const std::uint32_t group = closest_.Nearest(slot).group;
  if (group != ClosestGroups<Index>::kNone) {
    // Each entry that keeps a group gives a record; a group's records come
    // in list order, each with its own label.
    index_.TakeAll(slot, [&](std::size_t entry) {
      settled_.push_back(Settled{closest_.number(group), entry, closest_.payload(group)});
      std::push_heap(settled_.begin(), settled_.end(), Settled::IsLater);
    });
  }
  closest_.Settle(slot);
}

template <typename Index>
bool NearestMatcher<Index>::WriteSettled(std::uint64_t below, RecordSink& sink,
                                         std::uint64_t& written) {
  const TimestampList& list = index_.list();
  while (!settled_.empty() && settled_.front().number < below) {
    std::pop_heap(settled_.begin(), settled_.end(), Settled::IsLater);
    const Settled& item = settled_.back();
    ComposeNearest(index_, writer_, list, item.entry, item.payload, record_);
    settled_.pop_back();
    if (!sink.Write(record_)) return false;
    ++written;
  }
  return true;
}

template <typename Index>
bool NearestMatcher<Index>::Settle(const FineMoment& later, RecordSink& sink,
                                   std::uint64_t& written) {
  if (is_settled_.empty()) {
    order_.Build(index_);
    is_settled_.assign(index_.slot_count(), 0);
  }
  // A slot still to be settled takes the group it keeps now or a later one;
  // each record is written as soon as that allows.
  return order_.Until(later, [&](std::uint32_t slot) {
    SettleSlot(slot);
    return WriteSettled(closest_.LowestKept(), sink, written);
  }) && WriteSettled(closest_.LowestKept(), sink, written);
}

template <typename Index>
std::uint64_t NearestMatcher<Index>::Finish(RecordSink& sink) {
  if (is_settled_.empty()) is_settled_.assign(index_.slot_count(), 0);
  const auto slots = static_cast<std::uint32_t>(index_.slot_count());
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    if (!is_settled_[slot]) SettleSlot(slot);
  }
  std::uint64_t written = 0;
  WriteSettled(static_cast<std::uint64_t>(-1), sink, written);
  return written;
}

template <typename Index>
InterpolateMatcher<Index>::InterpolateMatcher(Index& index, const RecordWriter& writer,
                                              std::optional<std::int64_t> max_gap_ms)
    : index_(index),
      writer_(writer),
      closest_(index, ClosestGroups<Index>::Aim::kBeforeAndAfter,
               [&index, &writer](const Group& group, std::string& payload) {
                 KeepGroup(index, writer, group, payload);
               }),
      max_gap_ms_(max_gap_ms) {}

template <typename Index>
std::uint32_t InterpolateMatcher<Index>::Offer(const Group& group, std::string&) {
  if (const auto moment = GroupMoment(index_, group)) closest_.Offer(group, *moment);
  return 0;
}

template <typename Index>
void InterpolateMatcher<Index>::MakeParts(RecordParts& parts, const Taken& taken) const {
  const TimestampList& list = index_.list();
  const LogValues& log = writer_.log();
  const AntennaOffset* offset = OffsetOf(writer_, list, taken.entry);
  const KeptGroup before = ReadKept(index_, closest_.payload(taken.before.group));
  if (taken.before.difference == typename Index::Difference{}) {
    // A group at the entry's very moment gives its own values.
    parts.values = EventRecordValues(log, before.tokens, offset);
  } else {
    const KeptGroup after = ReadKept(index_, closest_.payload(taken.after.group));
    // An event's differences lie below 2^53: exact in double, and so is
    // their sum.
    const double d0 = std::fabs(static_cast<double>(taken.before.difference));
    const double d1 = static_cast<double>(taken.after.difference);
    parts.values =
        EventInterpolatedValues(log, before.tokens, after.tokens, d0 / (d0 + d1), d0 <= d1, offset);
  }
  parts.time = RecordTime(index_, list, taken.entry, before.is_week);
  parts.distance.reset();
  const RealTimePosition* real_time = list.event_real_time(taken.entry);
  if (parts.values && real_time && real_time->status == kFixedStatus) {
    if (const auto position = WrittenPosition(log, *parts.values)) {
      parts.distance = HorizontalDistance(*position, real_time->position);
    }
  }
}

template <typename Index>
void InterpolateMatcher<Index>::TakeSlot(std::uint32_t slot, std::vector<Taken>& taken) {
  Choice before, after;
  closest_.Choose(slot, before, after);
  if (before.group == ClosestGroups<Index>::kNone) return;
  std::optional<std::int64_t> gap;
  if (before.difference != typename Index::Difference{}) {
    if (after.group == ClosestGroups<Index>::kNone) return;
    gap = GapOf(index_, closest_.moment(before.group), closest_.moment(after.group));
  }
  if (gap && max_gap_ms_ && IsWiderThan(index_, *gap, *max_gap_ms_)) return;
  std::uint64_t entries = 0;
  index_.TakeAll(slot, [&](std::size_t entry) {
    taken.push_back(Taken{entry, before, after});
    ++entries;
  });
  if (gap) taken_gaps_.emplace_back(*gap, entries);
}

template <typename Index>
std::vector<typename InterpolateMatcher<Index>::Taken> InterpolateMatcher<Index>::TakeChosen() {
  std::vector<Taken> taken;
  const auto slots = static_cast<std::uint32_t>(index_.slot_count());
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    if (is_settled_.empty() || !is_settled_[slot]) TakeSlot(slot, taken);
  }
  std::sort(taken.begin(), taken.end(),
            [](const Taken& a, const Taken& b) { return a.entry < b.entry; });
  return taken;
}

template <typename Index>
bool InterpolateMatcher<Index>::WriteRecord(std::size_t entry, const RecordParts& made,
                                            RecordSink& sink) {
  const TimestampList& list = index_.list();
  views_.clear();
  if (made.values) views_.assign(made.values->begin(), made.values->end());
  record_.clear();
  writer_.AppendBody(record_, made.time, views_);
  writer_.AppendEnd(record_, list.label(entry), list.text(entry), entry);
  if (made.distance) distances_.push_back(*made.distance);
  return sink.Write(record_);
}

template <typename Index>
bool InterpolateMatcher<Index>::WriteSettled(std::size_t below, RecordSink& sink,
                                             std::uint64_t& written) {
  while (!settled_.empty() && settled_.begin()->first < below) {
    const auto first = settled_.begin();
    const bool is_written = WriteRecord(first->first, first->second, sink);
    settled_.erase(first);
    if (!is_written) return false;
    ++written;
  }
  return true;
}

template <typename Index>
bool InterpolateMatcher<Index>::Settle(const FineMoment& later, RecordSink& sink,
                                       std::uint64_t& written) {
  if (is_settled_.empty()) {
    order_.Build(index_);
    const auto slots = static_cast<std::uint32_t>(index_.slot_count());
    is_settled_.assign(slots, 0);
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      const std::size_t entry = index_.first_untaken(slot);
      if (entry != TimestampList::kNone) by_entry_.emplace_back(entry, slot);
    }
    std::sort(by_entry_.begin(), by_entry_.end());
  }
  // The parts are made up to a window of records at a time (as at the end),
  // in parts at once.
  constexpr std::size_t kBatch = 16384;
  const bool is_done = order_.Until(later, [&](std::uint32_t slot) {
    is_settled_[slot] = 1;
    settling_.push_back(slot);
    TakeSlot(slot, taken_);
    return taken_.size() < kBatch || SettleTaken(sink, written);
  });
  return is_done && SettleTaken(sink, written);
}

template <typename Index>
bool InterpolateMatcher<Index>::SettleTaken(RecordSink& sink, std::uint64_t& written) {
  // No slot settled, no record to write.
  if (settling_.empty()) return true;
  constexpr std::size_t kPartSize = 256;
  std::vector<RecordParts*> parts(taken_.size());
  for (std::size_t i = 0; i < taken_.size(); ++i)
    parts[i] = &settled_[taken_[i].entry];
  const std::function<void(std::size_t)> make = [&](std::size_t part) {
    const std::size_t end = std::min(taken_.size(), (part + 1) * kPartSize);
    for (std::size_t i = part * kPartSize; i < end; ++i)
      MakeParts(*parts[i], taken_[i]);
  };
  const std::size_t count = (taken_.size() + kPartSize - 1) / kPartSize;
  if (lent_ && count > 1) {
    lent_(count, make);
  } else {
    for (std::size_t part = 0; part < count; ++part)
      make(part);
  }
  taken_.clear();
  for (const std::uint32_t slot : settling_)
    closest_.Settle(slot);
  settling_.clear();
  while (unsettled_ < by_entry_.size() && is_settled_[by_entry_[unsettled_].second])
    ++unsettled_;
  // The entries of a slot still to be settled come no earlier than its
  // first.
  const std::size_t below =
      unsettled_ < by_entry_.size() ? by_entry_[unsettled_].first : TimestampList::kNone;
  return WriteSettled(below, sink, written);
}

template <typename Index>
std::uint64_t InterpolateMatcher<Index>::Finish(RecordSink& sink, const PartRunner& run) {
  const std::vector<Taken> taken = TakeChosen();
  for (const auto& [gap, entries] : taken_gaps_) {
    if (!usual_ms_ || !IsWiderThan(index_, gap, 2 * *usual_ms_)) continue;
    gaps_.bridged += entries;
    gaps_.widest_ms = std::max(gaps_.widest_ms, GapMilliseconds(index_, gap));
  }
  // The records are composed in list order, as a format's writer needs
  // them: those settled before, made already, among those taken now.
  struct Item {
    std::size_t entry;
    const Taken* taken;
    RecordParts* made;
  };
  std::vector<Item> items;
  items.reserve(taken.size() + settled_.size());
  auto made = settled_.begin();
  for (const Taken& item : taken) {
    for (; made != settled_.end() && made->first < item.entry; ++made)
      items.push_back(Item{made->first, nullptr, &made->second});
    items.push_back(Item{item.entry, &item, nullptr});
  }
  for (; made != settled_.end(); ++made)
    items.push_back(Item{made->first, nullptr, &made->second});
  std::uint64_t written = 0;
  MakeAndWriteInWindows<RecordParts>(
      items.size(), run,
      [&](RecordParts& parts, std::size_t i) {
        if (items[i].made != nullptr) {
          parts = std::move(*items[i].made);
        } else {
          MakeParts(parts, *items[i].taken);
        }
      },
      [&](const RecordParts& parts, std::size_t i) {
        if (!WriteRecord(items[i].entry, parts, sink)) return false;
        ++written;
        return true;
      });
  settled_.clear();
  real_time_.compared = distances_.size();
  real_time_.median_m = Median(std::move(distances_));
  return written;
}

template class NearestMatcher<StampIndex>;
template class NearestMatcher<EventIndex>;
template class InterpolateMatcher<StampIndex>;
template class InterpolateMatcher<EventIndex>;

}  // namespace epochsieve
