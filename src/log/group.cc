/*
 * Picks apart a log line's text: the GPS week and seconds at its start, the value tokens behind a
 * stamp, and the part before a NUL. The tokens handed out are views into the caller's line, which
 * must outlive them.
 */
#include "log/group.h"

#include <cstring>

#include "io/line_reader.h"

namespace epochsieve {

namespace group_detail {

std::optional<Group> WeekGroupOf(std::string_view line, std::size_t& from) {
  const std::size_t week_start = SkipSpaces(line, 0);
  std::size_t week_end = week_start;
  // Takes at most one digit more than allowed: enough to tell that a number is too long without
  // scanning all of it.
  while (week_end < line.size() && week_end - week_start <= kMaxWeekDigits &&
         line[week_end] >= '0' && line[week_end] <= '9') {
    ++week_end;
  }
  if (week_end == week_start || week_end - week_start > kMaxWeekDigits || week_end == line.size() ||
      line[week_end] != ' ') {
    return std::nullopt;
  }
  const std::size_t seconds_start = SkipSpaces(line, week_end);
  const std::size_t seconds_end = TokenEnd(line, seconds_start);
  const std::string_view week = line.substr(week_start, week_end - week_start);
  const std::string_view seconds = line.substr(seconds_start, seconds_end - seconds_start);
  const auto time = ReadGpsWeekTime(week, seconds);
  if (!time) return std::nullopt;
  // Set only on success; a line without a week group leaves it as it was.
  from = seconds_end;
  return Group{time->value, week, seconds, line.substr(seconds_end), true, true};
}

bool IsJoinedLaidOut(std::string_view date, std::string_view time) {
  std::string joined;
  joined.append(date).append(" ").append(time);
  return IsLaidOut(joined);
}

}  // namespace group_detail

bool ValueTokens::Next(std::string_view& token) {
  using namespace group_detail;
  const std::size_t start = SkipSpaces(rest_, position_);
  if (start == rest_.size()) return false;
  const std::size_t end = TokenEnd(rest_, start);
  const std::string_view found = rest_.substr(start, end - start);
  if (IsDateToken(found)) {
    // Going to the end makes later calls return false too.
    position_ = rest_.size();
    return false;
  }
  position_ = end;
  token = found;
  return true;
}

std::string_view BeforeNul(std::string_view line) {
  line = WithoutNul(line);
  // Of "1.5 2.7" before the NUL, "1.5 " stays; text without a space becomes empty.
  while (!line.empty() && line.back() != ' ')
    line.remove_suffix(1);
  return line;
}

bool IsLastGroup(const Group& group) {
  return group_detail::FindDateToken(group.rest, 0) == group_detail::kNotFound;
}

}  // namespace epochsieve
