/*
 * Stores the entries as parallel arrays with one slot per entry, the texts and labels packed end
 * to end in single strings and cut apart by their end offsets. Loading skips blank and comment
 * lines and appends the rest. An entry that cannot be read still takes its slot, so entry numbers
 * follow the order of appending. The accessors index these arrays without checking bounds.
 */
#include "stamps/timestamp_list.h"

#include <istream>

#include "stamps/label.h"
#include "stamps/moment.h"

namespace epochsieve {

TimestampList::TimestampList(std::int64_t offset_ms)
    : TimestampList(StampShift{kGpsTime, kGpsTime, offset_ms}) {}

TimestampList::TimestampList(const StampShift& shift)
    : shift_(shift), is_shifted_(shift.from != shift.to || shift.offset_ms != 0) {}

bool TimestampList::Add(std::string_view text) {
  texts_.append(text);
  text_ends_.push_back(texts_.size());
  auto value = ReadStamp(text);
  if (value && is_shifted_) value = ShiftStamp(text, *value, shift_);
  // An unreadable stamp stores a default value to keep the arrays in step, so only is_readable_
  // tells it from a real one.
  values_.push_back(value.value_or(StampValue{}));
  is_readable_.push_back(value ? 1 : 0);
  is_untaken_.push_back(1);
  ++untaken_count_;
  return value.has_value();
}

void TimestampList::AddEvent(std::string_view text, std::string_view label,
                             const std::optional<EventDetails>& details) {
  is_of_events_ = true;
  texts_.append(text);
  text_ends_.push_back(texts_.size());
  labels_.append(label);
  label_ends_.push_back(labels_.size());
  // The index finds the entries an event may match by this value; the
  // matchers then compare the exact moments.
  StampValue value;
  if (details) {
    value.seconds = details->moment.seconds;
    // 250000 microseconds become 0.25; the exact count stays in event_moments_.
    value.fraction = static_cast<float>(details->moment.microseconds / 1e6);
  }
  values_.push_back(value);
  event_moments_.push_back(details ? details->moment : EventMoment{});
  if (details && (details->offset || details->real_time)) {
    // The first event with extras fills in markers for those before it. Its own moment is already
    // stored, hence the minus one: if it is the third event, two markers are written.
    if (extras_of_.empty()) extras_of_.assign(event_moments_.size() - 1, kNoExtras);
    // The size before the push is the index the new extras will get.
    extras_of_.push_back(static_cast<std::uint32_t>(event_extras_.size()));
    event_extras_.push_back(EventExtras{details->offset, details->real_time});
  } else if (!extras_of_.empty()) {
    extras_of_.push_back(kNoExtras);
  }
  is_readable_.push_back(details ? 1 : 0);
  is_untaken_.push_back(1);
  ++untaken_count_;
}

EventDetails TimestampList::event(std::size_t entry) const {
  EventDetails details{event_moments_[entry], std::nullopt, std::nullopt};
  if (const AntennaOffset* offset = event_offset(entry)) details.offset = *offset;
  if (const RealTimePosition* real_time = event_real_time(entry)) details.real_time = *real_time;
  return details;
}

const AntennaOffset* TimestampList::event_offset(std::size_t entry) const {
  // The emptiness test must come first, as extras_of_ has no element to index until some event
  // brings extras.
  if (extras_of_.empty() || extras_of_[entry] == kNoExtras) return nullptr;
  const std::optional<AntennaOffset>& offset = event_extras_[extras_of_[entry]].offset;
  // Null also when the extras hold only a real-time position. The pointer leads into
  // event_extras_, so a later AddEvent may invalidate it.
  return offset ? &*offset : nullptr;
}

const RealTimePosition* TimestampList::event_real_time(std::size_t entry) const {
  if (extras_of_.empty() || extras_of_[entry] == kNoExtras) return nullptr;
  const std::optional<RealTimePosition>& real_time = event_extras_[extras_of_[entry]].real_time;
  return real_time ? &*real_time : nullptr;
}

std::string_view TimestampList::label(std::size_t entry) const {
  if (!is_of_events_) return LabelOf(text(entry));
  const std::size_t begin = entry == 0 ? 0 : label_ends_[entry - 1];
  return std::string_view(labels_).substr(begin, label_ends_[entry] - begin);
}

std::string_view TimestampList::text(std::size_t entry) const {
  // With the texts "ab" and "cde" the ends are 2 and 5, so entry 1 begins at 2 and is 3 long. The
  // view lasts only until texts_ next changes.
  const std::size_t begin = entry == 0 ? 0 : text_ends_[entry - 1];
  return std::string_view(texts_).substr(begin, text_ends_[entry] - begin);
}

LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning,
                             const CommentHandler& on_comment, const ListedLineHandler& on_listed) {
  LoadResult result;
  LineReader reader(in, options);
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    if (IsBlankLine(line)) continue;
    if (IsCommentLine(line)) {
      if (on_comment) on_comment(line);
      continue;
    }
    const bool is_readable = list.Add(line);
    if (!is_readable) ++result.unreadable;
    if (on_listed) on_listed(reader.line_number(), line);
    // Unreadable lines are counted above, so the count holds without a handler; only the layout
    // check is skipped.
    if (!on_warning) continue;
    if (!is_readable) {
      on_warning(reader.line_number(), StampProblem::kUnreadable, line);
    } else if (!IsLaidOut(line)) {
      on_warning(reader.line_number(), StampProblem::kNotLaidOut, line);
    }
  }
  result.is_read_ok = reader.is_read_ok();
  result.error = reader.read_error();
  result.has_lone_cr = reader.has_lone_cr();
  return result;
}

}  // namespace epochsieve
