#include "filter/group.h"

#include <cstring>

#include "stamps/moment.h"

namespace epochsieve {

namespace group_detail {

// Every date token has its "/" at offset 4, so a line is searched for "/"
// with memchr instead of being split token by token: a line without one costs
// a single scan. `from` lies on a token boundary.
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
  if (!value) unreadable.assign(stamp);
  return value;
}

bool IsGroupLaidOut(std::string_view date, std::string_view time) {
  // The usual date token: only the characters that the layout rule looks at.
  if (date.size() == 10) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    return !is_digit(date[4]) && !is_digit(date[7]) && !is_digit(time[2]) && !is_digit(time[5]) &&
           time[8] == '.';
  }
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
    position_ = rest_.size();
    return false;
  }
  position_ = end;
  token = found;
  return true;
}

std::string_view WithoutNul(std::string_view line) {
  if (const void* nul = std::memchr(line.data(), '\0', line.size())) {
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
  }
  return line;
}

}  // namespace epochsieve
