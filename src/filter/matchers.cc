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
std::uint64_t NearestMatcher<Index>::Finish(RecordSink& sink) {
  // Each entry that keeps a group gives a record; a group's records come in
  // list order, each with its own label.
  struct Taken {
    std::uint64_t number;
    std::size_t entry;
    std::uint32_t group;
  };
  std::vector<Taken> taken;
  const auto slots = static_cast<std::uint32_t>(index_.slot_count());
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    const std::uint32_t group = closest_.Nearest(slot).group;
    if (group == ClosestGroups<Index>::kNone) continue;
    index_.TakeAll(slot, [&](std::size_t entry) {
      taken.push_back(Taken{closest_.number(group), entry, group});
    });
  }
  std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
    return a.number != b.number ? a.number < b.number : a.entry < b.entry;
  });
  const TimestampList& list = index_.list();
  std::uint64_t written = 0;
  std::string record;
  for (const Taken& item : taken) {
    ComposeNearest(index_, writer_, list, item.entry, closest_.payload(item.group), record);
    if (!sink.Write(record)) return written;
    ++written;
  }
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
std::vector<typename InterpolateMatcher<Index>::Taken> InterpolateMatcher<Index>::TakeChosen() {
  std::vector<Taken> taken;
  const auto slots = static_cast<std::uint32_t>(index_.slot_count());
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    Choice before, after;
    closest_.Choose(slot, before, after);
    if (before.group == ClosestGroups<Index>::kNone) continue;
    std::optional<std::int64_t> gap;
    if (before.difference != typename Index::Difference{}) {
      if (after.group == ClosestGroups<Index>::kNone) continue;
      gap = GapOf(index_, closest_.moment(before.group), closest_.moment(after.group));
    }
    if (gap && max_gap_ms_ && IsWiderThan(index_, *gap, *max_gap_ms_)) continue;
    const bool is_bridged = gap && usual_ms_ && IsWiderThan(index_, *gap, 2 * *usual_ms_);
    index_.TakeAll(slot, [&](std::size_t entry) {
      taken.push_back(Taken{entry, before, after});
      if (is_bridged) ++gaps_.bridged;
    });
    if (is_bridged) gaps_.widest_ms = std::max(gaps_.widest_ms, GapMilliseconds(index_, *gap));
  }
  std::sort(taken.begin(), taken.end(),
            [](const Taken& a, const Taken& b) { return a.entry < b.entry; });
  return taken;
}

template <typename Index>
std::uint64_t InterpolateMatcher<Index>::Finish(RecordSink& sink, const PartRunner& run) {
  const std::vector<Taken> taken = TakeChosen();
  // The records are composed in list order, as a format's writer needs them.
  const TimestampList& list = index_.list();
  std::uint64_t written = 0;
  std::string record;
  std::vector<std::string_view> views;
  std::vector<double> distances;
  MakeAndWriteInWindows<RecordParts>(
      taken.size(), run, [&](RecordParts& parts, std::size_t i) { MakeParts(parts, taken[i]); },
      [&](const RecordParts& made, std::size_t i) {
        const std::size_t entry = taken[i].entry;
        views.clear();
        if (made.values) views.assign(made.values->begin(), made.values->end());
        record.clear();
        writer_.AppendBody(record, made.time, views);
        writer_.AppendEnd(record, list.label(entry), list.text(entry), entry);
        if (made.distance) distances.push_back(*made.distance);
        if (!sink.Write(record)) return false;
        ++written;
        return true;
      });
  real_time_.compared = distances.size();
  real_time_.median_m = Median(std::move(distances));
  return written;
}

template class NearestMatcher<StampIndex>;
template class NearestMatcher<EventIndex>;
template class InterpolateMatcher<StampIndex>;
template class InterpolateMatcher<EventIndex>;

}  // namespace epochsieve
