#include "filter/matchers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "filter/log_statistics.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"

namespace epochsieve {

NearestMatcher::NearestMatcher(TimestampIndex& index, const RecordWriter& writer)
    : index_(index),
      writer_(writer),
      closest_(index, ClosestGroups::Aim::kNearest,
               [&writer](const Group& group, std::string& payload) {
                 writer.AppendBody(payload, group);
               }) {}

std::uint32_t NearestMatcher::Offer(const Group& group, std::string&) {
  closest_.Offer(group);
  return 0;
}

std::uint64_t NearestMatcher::Finish(RecordSink& sink) {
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
    if (group == ClosestGroups::kNone) continue;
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
    record = closest_.payload(item.group);
    writer_.AppendEnd(record, list.label(item.entry), list.text(item.entry), item.entry);
    if (!sink.Write(record)) return written;
    ++written;
  }
  return written;
}

namespace {

// What the interpolating mode keeps of a group: 'W' for a GPS week group or
// 'D' for a date and time group, then the group's own value tokens, each
// after one space (a token holds no space): the record's values are made of
// both groups' tokens.
void KeepForInterpolation(const RecordWriter& writer, const Group& group, std::string& payload) {
  payload += group.is_week ? 'W' : 'D';
  for (std::string_view value : writer.TokensOf(group))
    payload.append(" ").append(value);
}

bool IsWeekPayload(std::string_view payload) {
  return payload.starts_with('W');
}

// The values a side keeps, as tokens again.
std::vector<std::string_view> Tokens(std::string_view values) {
  std::vector<std::string_view> tokens;
  ValueTokens reader(values);
  for (std::string_view token; reader.Next(token);)
    tokens.push_back(token);
  return tokens;
}

}  // namespace

InterpolateMatcher::InterpolateMatcher(TimestampIndex& index, const RecordWriter& writer,
                                       std::optional<std::int64_t> max_gap_ms)
    : index_(index),
      writer_(writer),
      closest_(index, ClosestGroups::Aim::kBeforeAndAfter,
               [&writer](const Group& group, std::string& payload) {
                 KeepForInterpolation(writer, group, payload);
               }),
      max_gap_ms_(max_gap_ms) {}

std::uint32_t InterpolateMatcher::Offer(const Group& group, std::string&) {
  closest_.Offer(group);
  return 0;
}

void InterpolateMatcher::MakeParts(RecordParts& parts, std::size_t entry,
                                   const ClosestGroups::Choice& before,
                                   const ClosestGroups::Choice& after) const {
  const TimestampList& list = index_.list();
  const std::string_view text = list.text(entry);
  const Moment moment = ShiftedMoment(text, ReadStamp(text).value_or(StampValue{}), list.shift());
  const LogValues& log = writer_.log();
  const std::string_view before_payload = closest_.payload(before.group);
  const std::vector<std::string_view> before_values = Tokens(before_payload.substr(1));
  std::optional<std::vector<std::string>> values;
  if (before.difference == 0.0f) {
    values = RecordValues(log, before_values);
  } else {
    const std::vector<std::string_view> after_values =
        Tokens(std::string_view(closest_.payload(after.group)).substr(1));
    const double d0 = std::fabs(static_cast<double>(before.difference));
    const double d1 = static_cast<double>(after.difference);
    values = InterpolatedValues(log, before_values, after_values, d0 / (d0 + d1), d0 <= d1);
  }
  // Only groups whose coordinates were read are offered, so there are
  // values.
  parts.values.clear();
  if (values) parts.values = std::move(*values);
  // The record's time is written as the log writes its epochs' times.
  parts.time = IsWeekPayload(before_payload) ? FormatGpsWeek(moment) : FormatMoment(moment);
}

std::optional<std::int64_t> InterpolateMatcher::GapOf(const ClosestGroups::Choice& before,
                                                      const ClosestGroups::Choice& after) const {
  const auto before_ms = EpochMilliseconds(closest_.stamp(before.group));
  const auto after_ms = EpochMilliseconds(closest_.stamp(after.group));
  if (!before_ms || !after_ms) return std::nullopt;
  return *after_ms - *before_ms;
}

std::uint64_t InterpolateMatcher::Finish(RecordSink& sink, const PartRunner& run) {
  struct Taken {
    std::size_t entry;
    ClosestGroups::Choice before;
    ClosestGroups::Choice after;
  };
  std::vector<Taken> taken;
  const auto slots = static_cast<std::uint32_t>(index_.slot_count());
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    ClosestGroups::Choice before, after;
    closest_.Choose(slot, before, after);
    if (before.group == ClosestGroups::kNone) continue;
    std::optional<std::int64_t> gap;
    if (before.difference != 0.0f) {
      if (after.group == ClosestGroups::kNone) continue;
      gap = GapOf(before, after);
    }
    if (gap && max_gap_ms_ && *gap > *max_gap_ms_) continue;
    const bool is_bridged = gap && usual_ms_ && *gap > 2 * *usual_ms_;
    index_.TakeAll(slot, [&](std::size_t entry) {
      taken.push_back(Taken{entry, before, after});
      if (is_bridged) ++gaps_.bridged;
    });
    if (is_bridged) gaps_.widest_ms = std::max(gaps_.widest_ms, *gap);
  }
  std::sort(taken.begin(), taken.end(),
            [](const Taken& a, const Taken& b) { return a.entry < b.entry; });
  // The records are composed in list order, as a format's writer needs them.
  const TimestampList& list = index_.list();
  std::uint64_t written = 0;
  std::string record;
  std::vector<std::string_view> views;
  MakeAndWriteInWindows<RecordParts>(
      taken.size(), run,
      [&](RecordParts& parts, std::size_t i) {
        const Taken& item = taken[i];
        MakeParts(parts, item.entry, item.before, item.after);
      },
      [&](const RecordParts& parts, std::size_t i) {
        const std::size_t entry = taken[i].entry;
        views.assign(parts.values.begin(), parts.values.end());
        record.clear();
        writer_.AppendBody(record, parts.time, views);
        writer_.AppendEnd(record, list.label(entry), list.text(entry), entry);
        if (!sink.Write(record)) return false;
        ++written;
        return true;
      });
  return written;
}

}  // namespace epochsieve
