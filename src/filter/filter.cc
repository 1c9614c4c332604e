#include "filter/filter.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

namespace epochsieve {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;
constexpr std::size_t kTimeTokenSize = 12;

// The start of the first date token that starts at or after `from`, which
// lies on a token boundary. Every date token has its "/" at offset 4, so a
// line is searched for "/" with memchr instead of being split token by token:
// a line without one costs a single scan.
std::size_t FindDateToken(std::string_view line, std::size_t from) {
  const char* data = line.data();
  std::size_t slash = from + 4;
  while (slash < line.size()) {
    const void* found = std::memchr(data + slash, '/', line.size() - slash);
    if (found == nullptr) return kNotFound;
    slash = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    const std::size_t start = slash - 4;
    if ((start == 0 || data[start - 1] == ' ') && data[start] == '2' && data[start + 1] == '0' &&
        data[start + 2] != ' ' && data[start + 3] != ' ') {
      return start;
    }
    ++slash;
  }
  return kNotFound;
}

std::size_t TokenEnd(std::string_view line, std::size_t start) {
  const void* space = std::memchr(line.data() + start, ' ', line.size() - start);
  return space == nullptr ? line.size()
                          : static_cast<std::size_t>(static_cast<const char*>(space) - line.data());
}

std::size_t SkipSpaces(std::string_view line, std::size_t position) {
  while (position < line.size() && line[position] == ' ')
    ++position;
  return position;
}

std::optional<StampValue> ReadGroupStamp(std::string_view date, std::string_view time,
                                         std::string& unreadable) {
  // The stamp is the date, one space and the time, as one text.
  char joined[64];
  std::string long_joined;
  std::string_view stamp;
  if (date.size() + 1 + time.size() <= sizeof joined) {
    std::memcpy(joined, date.data(), date.size());
    joined[date.size()] = ' ';
    std::memcpy(joined + date.size() + 1, time.data(), time.size());
    stamp = std::string_view(joined, date.size() + 1 + time.size());
  } else {
    long_joined.append(date).append(" ").append(time);
    stamp = long_joined;
  }
  auto value = ReadStamp(stamp);
  if (!value && unreadable.empty()) unreadable.assign(stamp);
  return value;
}

// Calls on_group(stamp, date, time, time_end) for each group of a line known
// to hold no NUL whose stamp can be read; counts the others in `outcome`.
template <typename OnGroup>
void ForEachGroup(std::string_view line, LineOutcome& outcome, OnGroup on_group) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t date_start = FindDateToken(line, from);
    if (date_start == kNotFound) break;
    const std::size_t date_end = TokenEnd(line, date_start);
    const std::size_t time_start = SkipSpaces(line, date_end);
    const std::size_t time_end = TokenEnd(line, time_start);
    const std::string_view date = line.substr(date_start, date_end - date_start);
    const std::string_view time = line.substr(time_start, time_end - time_start);
    if (IsDateToken(time)) {
      // The group has no time; the next one starts here.
      from = time_start;
      continue;
    }
    // Values are never date tokens, so the next group is the next date token
    // after the time, whatever this group does.
    from = time_end;
    if (time.size() != kTimeTokenSize) continue;
    const auto stamp = ReadGroupStamp(date, time, outcome.unreadable_stamp);
    if (!stamp) {
      ++outcome.unreadable;
      continue;
    }
    on_group(*stamp, date, time, time_end);
  }
}

// Appends a group's record without its line end: the date, the time and up
// to three values, each after one space. A date token ends the values.
void AppendRecord(std::string& out, std::string_view line, std::string_view date,
                  std::string_view time, std::size_t time_end) {
  out.append(date).append(" ").append(time);
  std::size_t from = time_end;
  for (int value = 0; value < 3; ++value) {
    const std::size_t value_start = SkipSpaces(line, from);
    if (value_start == line.size()) break;
    const std::size_t value_end = TokenEnd(line, value_start);
    const std::string_view token = line.substr(value_start, value_end - value_start);
    if (IsDateToken(token)) break;
    out.append(" ").append(token);
    from = value_end;
  }
}

std::string_view WithoutNul(std::string_view line) {
  if (const void* nul = std::memchr(line.data(), '\0', line.size())) {
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
  }
  return line;
}

// The filter proper, for a line known to hold no NUL.
LineOutcome FilterTokens(std::string_view line, TimestampList& list, std::string& out,
                         std::string_view line_end) {
  LineOutcome outcome;
  ForEachGroup(line, outcome,
               [&](const StampValue& stamp, std::string_view date, std::string_view time,
                   std::size_t time_end) {
                 if (list.TakeFirstMatch(stamp) == TimestampList::kNone) return;
                 AppendRecord(out, line, date, time, time_end);
                 out.append(line_end);
                 ++outcome.records;
               });
  return outcome;
}

}  // namespace

LineOutcome FilterPositionLine(std::string_view line, TimestampList& list, std::string& out,
                               std::string_view line_end) {
  return FilterTokens(WithoutNul(line), list, out, line_end);
}

NearestFilter::NearestFilter(TimestampList& list) : list_(list) {}

LineOutcome NearestFilter::Offer(std::string_view line, bool is_nul_free) {
  LineOutcome outcome;
  if (!is_nul_free) line = WithoutNul(line);
  ForEachGroup(line, outcome,
               [&](const StampValue& stamp, std::string_view date, std::string_view time,
                   std::size_t time_end) {
                 const std::uint64_t group = next_group_++;
                 if (list_.OfferNearest(stamp, group, released_)) {
                   AppendRecord(records_[group], line, date, time, time_end);
                 }
                 for (std::uint64_t gone : released_)
                   records_.erase(gone);
                 released_.clear();
               });
  return outcome;
}

std::uint64_t NearestFilter::Finish(std::ostream& out, std::string_view line_end) {
  std::uint64_t written = 0;
  for (const auto& [group, entries] : list_.TakeNearestChoices()) {
    const std::string& record = records_[group];
    for (std::size_t i = 0; i < entries; ++i) {
      out.write(record.data(), static_cast<std::streamsize>(record.size()));
      out.write(line_end.data(), static_cast<std::streamsize>(line_end.size()));
      out.flush();
      if (!out) return written;
      ++written;
    }
  }
  records_.clear();
  return written;
}

FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampList& list,
                          const FilterOptions& options,
                          const UnreadableLineHandler& on_unreadable) {
  FilterResult result;
  LineReader reader(pos, options.input);
  std::optional<NearestFilter> nearest;
  if (options.is_nearest) nearest.emplace(list);
  std::string records;
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    // Built in place: no outcome is made and then overwritten for each line.
    const LineOutcome outcome = nearest ? nearest->Offer(line, reader.is_nul_free())
                                : reader.is_nul_free()
                                    ? FilterTokens(line, list, records, options.line_end)
                                    : FilterPositionLine(line, list, records, options.line_end);
    if (outcome.unreadable > 0) {
      result.unreadable += outcome.unreadable;
      if (on_unreadable) on_unreadable(reader.line_number(), outcome.unreadable_stamp);
    }
    if (!records.empty()) {
      // Each record is handed on as soon as it is complete.
      errno = 0;
      out.write(records.data(), static_cast<std::streamsize>(records.size()));
      out.flush();
      records.clear();
      result.records += outcome.records;
      if (!out) {
        result.is_write_ok = false;
        result.error = errno;
        return result;
      }
    }
  }
  result.is_read_ok = reader.is_read_ok();
  result.error = reader.read_error();
  if (nearest) {
    // Only the end of the file settles which line is closest; what a failed
    // read left is still written.
    errno = 0;
    result.records = nearest->Finish(out, options.line_end);
    if (!out) {
      result.is_write_ok = false;
      result.error = errno;
    }
  }
  return result;
}

}  // namespace epochsieve
