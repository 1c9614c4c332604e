/*
 * Matches position groups, offered one after another, to the events of an index and writes records
 * for the events that find a group. The first-match mode decides inside Offer and appends its
 * record there. The nearest and interpolating modes only store groups during Offer, as compact
 * text payloads in EventClosestGroups; their Finish then chooses groups for the untaken events,
 * marks those events as taken, sorts them and writes the records. So Finish must come after the
 * last Offer. All three modes use a binary tree laid out in an array over the events' order, with
 * element 1 as root and children at 2e and 2e + 1.
 */
#include "filter/event_matchers.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <span>
#include <utility>

#include "events/lever_arm.h"
#include "filter/event_moment.h"
#include "filter/event_values.h"
#include "filter/log_values.h"

namespace epochsieve {

namespace {

// The value tokens of a group that an event's record needs: those of the
// chosen values (RecordWriter::TokensOf) and, where the camera's position
// may be computed, every coordinate token.
std::vector<std::string_view> EventTokens(const RecordWriter& writer, const Group& group) {
  const std::span<const std::string_view> chosen = writer.TokensOf(group);
  std::vector<std::string_view> tokens(chosen.begin(), chosen.end());
  const std::size_t wanted = CoordinateTokens(writer.log());
  // When the chosen values supply fewer tokens than the coordinates need, the chosen ones are
  // dropped and the tokens are read again from the start of the group's text. Appending instead
  // would break the order. The result can still be shorter than wanted if the text runs out.
  if (writer.is_lever_arm_on() && tokens.size() < wanted) {
    tokens.clear();
    ValueTokens values(group.rest);
    for (std::string_view token; tokens.size() < wanted && values.Next(token);)
      tokens.push_back(token);
  }
  return tokens;
}

// What the deferred modes keep of a group: 'W' for a GPS week group or 'D'
// for a date and time group, its date and time (or week and seconds) after
// one space, then the tokens EventTokens gives, each after one space (no
// token holds a space).
void KeepEventGroup(const RecordWriter& writer, const Group& group, std::string& payload) {
  payload += group.is_week ? 'W' : 'D';
  payload.append(group.date).append(" ").append(group.time);
  for (std::string_view token : EventTokens(writer, group))
    payload.append(" ").append(token);
}

// A kept group, read back.
struct KeptGroup {
  bool is_week = false;
  // The stamp and tokens are views into the payload, so a KeptGroup is valid only while that
  // payload stays unchanged.
  std::string_view stamp;
  std::vector<std::string_view> tokens;
};

// Reverses KeepEventGroup. From "W2190 345600.5 a b" it strips the letter, finds the spaces at 4
// and 13, and returns the stamp "2190 345600.5" with the tokens "a" and "b".
KeptGroup ReadKept(std::string_view payload) {
  KeptGroup kept;
  kept.is_week = payload.starts_with('W');
  payload.remove_prefix(1);
  const std::size_t date_end = payload.find(' ');
  const std::size_t time_end = payload.find(' ', date_end + 1);
  kept.stamp = payload.substr(0, time_end);
  // No space after the time means that no tokens were kept; the stamp is then the whole remaining
  // text.
  if (time_end == std::string_view::npos) return kept;
  for (std::size_t start = time_end + 1; start <= payload.size();) {
    // The last token has no space after it, so npos is cut to the payload's size; start then
    // passes the size and the loop ends.
    const std::size_t end = std::min(payload.find(' ', start), payload.size());
    kept.tokens.push_back(payload.substr(start, end - start));
    start = end + 1;
  }
  return kept;
}

// True when a gap in ticks is wider than `milliseconds`.
bool IsWiderThan(std::int64_t gap, std::int64_t milliseconds) {
  // No gap of two groups inside the window of one event reaches kFarTicks.
  if (milliseconds >= kFarTicks / kTicksPerMillisecond) return false;
  // The early return keeps this product below kFarTicks, so a non-negative limit cannot overflow
  // it. A gap exactly equal to the limit is not wider.
  return gap > milliseconds * kTicksPerMillisecond;
}

// The offset an event's record applies: its own, with the lever arm on.
const AntennaOffset* OffsetOf(const RecordWriter& writer, const TimestampList& list,
                              std::size_t entry) {
  if (!writer.is_lever_arm_on()) return nullptr;
  return list.event_offset(entry);
}

// Appends a record of the group's own values, written in `stamp`, to `out`
// for the event `entry`.
void AppendCopied(const RecordWriter& writer, const TimestampList& list, std::size_t entry,
                  std::string_view stamp, std::span<const std::string_view> tokens,
                  std::string& out) {
  const auto values = EventRecordValues(writer.log(), tokens, OffsetOf(writer, list, entry));
  // The views point into the strings of `values`, which must therefore outlive the AppendBody
  // call. Without values the body is given an empty list.
  std::vector<std::string_view> views;
  if (values) views.assign(values->begin(), values->end());
  writer.AppendBody(out, stamp, views);
  writer.AppendEnd(out, list.label(entry), list.text(entry), entry);
}

}  // namespace

// The leaf count is rounded up to a power of two, and is at least one so that an empty index still
// has a root. Five events give 8 leaves at elements 8 to 15, and position 0 sits at element 8.
EventFirstMatcher::EventFirstMatcher(TimestampIndex& index, const RecordWriter& writer)
    : index_(index),
      writer_(writer),
      leaves_(std::bit_ceil(std::max<std::size_t>(index.event_count(), 1))),
      least_(2 * leaves_, kNoEntry),
      position_of_(index.list().size(), kNoEntry) {
  for (std::size_t position = 0; position < index_.event_count(); ++position) {
    const std::uint32_t entry = index_.event_entry(position);
    position_of_[entry] = static_cast<std::uint32_t>(position);
    // Taken events and unused leaves keep kNoEntry, the largest value, which loses every minimum.
    // The list is consulted only here, so later on an event must be taken through Take for the
    // tree to stay true.
    if (index_.list().is_untaken(entry)) least_[leaves_ + position] = entry;
  }
  // Runs from the highest inner element down, because each one reads its two children.
  for (std::size_t element = leaves_ - 1; element >= 1; --element)
    least_[element] = std::min(least_[2 * element], least_[2 * element + 1]);
}

std::size_t EventFirstMatcher::Take(const FineMoment& moment) {
  const EventSpan span = index_.EventsInWindow(moment, hint_);
  std::uint32_t first = kNoEntry;
  for (std::size_t low = leaves_ + span.first, high = leaves_ + span.end; low < high;
       low /= 2, high /= 2) {
    // An odd low is a right child whose parent would reach outside the run, so it is read alone;
    // likewise the element just before an odd high. With 4 leaves, the run [1, 4) starts as low 5
    // and high 8 and reads element 5, then element 3 for positions 2 and 3.
    if (low % 2 == 1) first = std::min(first, least_[low++]);
    if (high % 2 == 1) first = std::min(first, least_[--high]);
  }
  if (first == kNoEntry) return TimestampList::kNone;
  std::size_t element = leaves_ + position_of_[first];
  // Clears the leaf and then recomputes its ancestors up to the root, so the next Take cannot find
  // this event again.
  least_[element] = kNoEntry;
  for (element /= 2; element >= 1; element /= 2)
    least_[element] = std::min(least_[2 * element], least_[2 * element + 1]);
  index_.TakeEvent(first);
  return first;
}

std::uint32_t EventFirstMatcher::Offer(const Group& group, std::string& records) {
  const auto moment = FineMomentOf(group);
  if (!moment) return 0;
  const std::size_t entry = Take(*moment);
  if (entry == TimestampList::kNone) return 0;
  const TimestampList& list = index_.list();
  // Without an offset the record can be written straight from the group; with one, the coordinate
  // tokens are needed to compute the position.
  if (OffsetOf(writer_, list, entry) == nullptr) {
    writer_.Append(records, group, list.label(entry), list.text(entry), entry);
    return 1;
  }
  std::string stamp;
  stamp.append(group.date).append(" ").append(group.time);
  AppendCopied(writer_, list, entry, stamp, EventTokens(writer_, group), records);
  return 1;
}

EventClosestGroups::EventClosestGroups(const TimestampIndex& index)
    : index_(index), leaves_(std::bit_ceil(std::max<std::size_t>(index.event_count(), 1))) {
  // An element here is not a summary of its children: a group is stored only at the elements
  // covering its run, so both sides start out empty.
  heads_[kBefore].assign(2 * leaves_, kNone);
  heads_[kAfter].assign(2 * leaves_, kNone);
}

// For an event at 10 s, a group at 11 s beats one at 12 s on the after side, and one at 9 s beats
// one at 8 s on the before side. At equal moments the lower number wins.
bool EventClosestGroups::IsBetter(Side side, std::uint32_t a, std::uint32_t b) const {
  const Kept& x = kept_[a];
  const Kept& y = kept_[b];
  if (x.moment != y.moment) return side == kAfter ? x.moment < y.moment : y.moment < x.moment;
  return x.number < y.number;
}

void EventClosestGroups::Release(std::uint32_t group) {
  if (--kept_[group].holders == 0) {
    // Assigning a new string lets go of the payload's storage, which clear() could keep. The slot
    // number then goes to free_ for a later group, so it must not be used once the last holder is
    // gone.
    kept_[group].payload = std::string();
    free_.push_back(group);
  }
}

void EventClosestGroups::Choose(std::size_t position, std::uint32_t& before,
                                std::uint32_t& after) const {
  before = kNone;
  after = kNone;
  // The best group may sit at any level, since groups are not pushed down to the leaves. With 4
  // leaves, position 2 looks at elements 6, 3 and 1. A group at the event's very moment can come
  // out on both sides.
  for (std::size_t element = leaves_ + position; element >= 1; element /= 2) {
    const std::uint32_t b = heads_[kBefore][element];
    if (b != kNone && (before == kNone || IsBetter(kBefore, b, before))) before = b;
    const std::uint32_t a = heads_[kAfter][element];
    if (a != kNone && (after == kNone || IsBetter(kAfter, a, after))) after = a;
  }
}

EventNearestMatcher::EventNearestMatcher(TimestampIndex& index, const RecordWriter& writer)
    : index_(index), writer_(writer), closest_(index) {}

// Writes no record and returns 0, because a later group may still be closer. A group without a
// moment is skipped and gets no number.
std::uint32_t EventNearestMatcher::Offer(const Group& group, std::string&) {
  const auto moment = FineMomentOf(group);
  if (!moment) return 0;
  closest_.Offer(*moment,
                 [this, &group](std::string& payload) { KeepEventGroup(writer_, group, payload); });
  return 0;
}

std::uint64_t EventNearestMatcher::Finish(RecordSink& sink) {
  struct Taken {
    std::uint64_t number;
    std::size_t entry;
    std::uint32_t group;
  };
  std::vector<Taken> taken;
  for (std::size_t position = 0; position < index_.event_count(); ++position) {
    const std::size_t entry = index_.event_entry(position);
    if (!index_.list().is_untaken(entry)) continue;
    std::uint32_t before, after;
    closest_.Choose(position, before, after);
    std::uint32_t chosen = before;
    if (before == EventClosestGroups::kNone) {
      chosen = after;
    } else if (after != EventClosestGroups::kNone) {
      // For an event at 10.0 s with groups at 9.8 s and 10.1 s, the differences are 0.2 s and 0.1
      // s, so the later group wins. With 9.9 s and 10.1 s they tie, and the lower number decides.
      const FineMoment& moment = index_.event_moment(position);
      const std::int64_t to_before = FineDifference(moment, closest_.moment(before));
      const std::int64_t to_after = FineDifference(closest_.moment(after), moment);
      if (to_after < to_before ||
          (to_after == to_before && closest_.number(after) < closest_.number(before))) {
        chosen = after;
      }
    }
    if (chosen == EventClosestGroups::kNone) continue;
    taken.push_back(Taken{closest_.number(chosen), entry, chosen});
    index_.TakeEvent(entry);
  }
  // Several events may take the same group, so the entry breaks ties and puts them in list order.
  std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
    return a.number != b.number ? a.number < b.number : a.entry < b.entry;
  });
  const TimestampList& list = index_.list();
  std::uint64_t written = 0;
  std::string record;
  for (const Taken& item : taken) {
    record.clear();
    const KeptGroup kept = ReadKept(closest_.payload(item.group));
    AppendCopied(writer_, list, item.entry, kept.stamp, kept.tokens, record);
    // A failed write ends the run and returns the count written so far; by then every chosen event
    // has already been taken out of the list.
    if (!sink.Write(record)) return written;
    ++written;
  }
  return written;
}

EventInterpolateMatcher::EventInterpolateMatcher(TimestampIndex& index, const RecordWriter& writer,
                                                 std::optional<std::int64_t> max_gap_ms)
    : index_(index), writer_(writer), closest_(index), max_gap_ms_(max_gap_ms) {}

std::uint32_t EventInterpolateMatcher::Offer(const Group& group, std::string&) {
  const auto moment = FineMomentOf(group);
  if (!moment) return 0;
  closest_.Offer(*moment,
                 [this, &group](std::string& payload) { KeepEventGroup(writer_, group, payload); });
  return 0;
}

void EventInterpolateMatcher::MakeParts(RecordParts& parts, const Taken& taken) const {
  const TimestampList& list = index_.list();
  const EventMoment& event_moment = list.event_moment(taken.entry);
  const FineMoment moment{event_moment.seconds,
                          std::int64_t{event_moment.microseconds} * kTicksPerMicrosecond};
  const LogValues& log = writer_.log();
  const AntennaOffset* offset = OffsetOf(writer_, list, taken.entry);
  const KeptGroup before = ReadKept(closest_.payload(taken.before));
  // Finish sets no after group when the group lies at the event's moment, so its own values are
  // used without interpolation.
  if (taken.after == EventClosestGroups::kNone) {
    parts.values = EventRecordValues(log, before.tokens, offset);
  } else {
    const KeptGroup after = ReadKept(closest_.payload(taken.after));
    // Both below 2^53: exact in double, and so is their sum.
    const auto d0 = static_cast<double>(FineDifference(moment, closest_.moment(taken.before)));
    // An event 30 ms after one group and 70 ms before the other gets the weight 0.3, and the flag
    // says that the earlier group is the nearer. The sum cannot be zero, as Finish sends an equal
    // moment to the branch above.
    const auto d1 = static_cast<double>(FineDifference(closest_.moment(taken.after), moment));
    parts.values =
        EventInterpolatedValues(log, before.tokens, after.tokens, d0 / (d0 + d1), d0 <= d1, offset);
  }
  // The time written is the event's own, in the notation of the group before it.
  parts.time = before.is_week ? FormatGpsWeekEvent(event_moment) : FormatEventMoment(event_moment);
  // Cleared first so that a parts object used again cannot carry over an old distance.
  parts.distance.reset();
  const RealTimePosition* real_time = list.event_real_time(taken.entry);
  if (parts.values && real_time && real_time->status == kFixedStatus) {
    if (const auto position = WrittenPosition(log, *parts.values)) {
      parts.distance = HorizontalDistance(*position, real_time->position);
    }
  }
}

std::uint64_t EventInterpolateMatcher::Finish(RecordSink& sink, const PartRunner& run) {
  std::vector<Taken> taken;
  for (std::size_t position = 0; position < index_.event_count(); ++position) {
    const std::size_t entry = index_.event_entry(position);
    if (!index_.list().is_untaken(entry)) continue;
    std::uint32_t before, after;
    closest_.Choose(position, before, after);
    if (before == EventClosestGroups::kNone) continue;
    const FineMoment& moment = index_.event_moment(position);
    // Testing the before side is enough, since it includes groups at the event's moment. This case
    // needs no after group and skips the gap limits.
    if (closest_.moment(before) == moment) {
      // A group at the event's very moment gives its own values.
      taken.push_back(Taken{entry, before, EventClosestGroups::kNone});
      index_.TakeEvent(entry);
      continue;
    }
    if (after == EventClosestGroups::kNone) continue;
    const std::int64_t gap = FineDifference(closest_.moment(after), closest_.moment(before));
    // Too wide a gap leaves the event untaken and without a record. A limit of 1000 ms still
    // admits a gap of exactly 1000 ms.
    if (max_gap_ms_ && IsWiderThan(gap, *max_gap_ms_)) continue;
    // With a usual interval of 200 ms, a gap above 400 ms is reported, yet the event is still
    // interpolated. The count is per event, so two events in one gap add two.
    if (usual_ms_ && IsWiderThan(gap, 2 * *usual_ms_)) {
      ++gaps_.bridged;
      // In whole milliseconds, a half upwards.
      gaps_.widest_ms =
          std::max(gaps_.widest_ms, (gap + kTicksPerMillisecond / 2) / kTicksPerMillisecond);
    }
    taken.push_back(Taken{entry, before, after});
    index_.TakeEvent(entry);
  }
  std::sort(taken.begin(), taken.end(),
            [](const Taken& a, const Taken& b) { return a.entry < b.entry; });
  // The records are composed in list order, as a format's writer needs them.
  const TimestampList& list = index_.list();
  std::uint64_t written = 0;
  std::string record;
  std::vector<std::string_view> views;
  std::vector<double> distances;
  // The first callable may run on several threads and fills only its own parts. The second shares
  // the record, views and distances buffers, so it relies on being called for one record at a
  // time, in order.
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
  // The size must be read before the distances are moved into Median.
  real_time_.compared = distances.size();
  real_time_.median_m = Median(std::move(distances));
  return written;
}

}  // namespace epochsieve
