/*
 * Text scanning for groups: a date and a time are tested once joined by a single space, tokens are
 * handed out up to the next date, and a line is cut at its first NUL.
 */
#include "filter/group.h"

#include <cstring>

namespace epochsieve {

namespace group_detail {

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
    // Moving to the end makes the stop lasting, and `token` keeps its previous value.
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
