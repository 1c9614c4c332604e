#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"

namespace epochsieve {

/// True for a token that starts a date and time group: longer than four
/// characters, "2" and "0" first, "/" fifth.
inline bool IsDateToken(std::string_view token) {
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

/// The time token of a group has exactly this many characters.
inline constexpr std::size_t kTimeTokenSize = 12;

/// One group of a pos line, a time and its values, as views into the line:
/// a date and time group, or a line's GPS week and seconds of the week.
struct Group {
  StampValue stamp;
  /// The date token, or the week token of a week group.
  std::string_view date;
  /// The time token, or the seconds token of a week group.
  std::string_view time;
  /// The line after the time token; the group's values are its tokens up to
  /// the next date token (see ValueTokens).
  std::string_view rest;
  /// The date, a space and the time are laid out as 2021/03/14 08:15:30.123
  /// (see IsLaidOut); a week group always is.
  bool is_laid_out;
  /// A GPS week and the seconds of that week, not a date and a time.
  bool is_week = false;
};

/// The value tokens of a group, in order: the tokens of `rest` up to the next
/// date token or the end of the line.
class ValueTokens {
 public:
  explicit ValueTokens(std::string_view rest) : rest_(rest) {}

  /// The next value; false when there is none.
  bool Next(std::string_view& token);

 private:
  std::string_view rest_;
  std::size_t position_ = 0;
};

/// A pos line that holds a NUL, up to the last token that ends before it:
/// nothing from the NUL on is read, and a token that the NUL cuts into, with
/// no space before it, may have lost its end, so it is no token either.
std::string_view BeforeNul(std::string_view line);

/// True when no date token follows the group's values in its line: the
/// values of a line cut short are its last group's.
bool IsLastGroup(const Group& group);

/// Cuts a line known to hold no NUL into its groups. Only the space separates
/// tokens; a date token, the 12-character time token right after it and the
/// tokens after those form a group. A line whose first two tokens are a GPS
/// week and the seconds of that week (see ReadGpsWeekTime), "1875
/// 149097.000", starts with a week group, whose values are the tokens after
/// them. Calls `on_group(const Group&)` for each group whose stamp can be
/// read and `on_unreadable(std::string_view stamp)` for each one whose stamp
/// cannot, in line order.
template <typename OnGroup, typename OnUnreadable>
void ForEachGroup(std::string_view line, OnGroup on_group, OnUnreadable on_unreadable);

/// ForEachGroup for the lines of a log read one after another: `reader`
/// reads their stamps, each as ReadStamp does, and takes the whole seconds
/// of a stamp from the one before when they are written alike.
template <typename OnGroup, typename OnUnreadable>
void ForEachGroup(std::string_view line, StampReader& reader, OnGroup on_group,
                  OnUnreadable on_unreadable);

namespace group_detail {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Inline, with the loop below: they run for every line of the pos file.

// Every date token has its "/" at offset 4, so a line is searched for "/"
// with memchr instead of being split token by token: a line without one costs
// a single scan. `from` lies on a token boundary.
inline std::size_t FindDateToken(std::string_view line, std::size_t from) {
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

inline std::size_t TokenEnd(std::string_view line, std::size_t start) {
  const void* space = std::memchr(line.data() + start, ' ', line.size() - start);
  return space == nullptr ? line.size()
                          : static_cast<std::size_t>(static_cast<const char*>(space) - line.data());
}

inline std::size_t SkipSpaces(std::string_view line, std::size_t position) {
  while (position < line.size() && line[position] == ' ')
    ++position;
  return position;
}

inline std::optional<StampValue> ReadGroupStamp(std::string_view date, std::string_view time,
                                                StampReader& reader, std::string& unreadable) {
  // The stamp is the date, one space and the time, as one text: as the line
  // has it, most often.
  char joined[64];
  std::string long_joined;
  std::string_view stamp;
  if (time.data() == date.data() + date.size() + 1) {
    stamp = std::string_view(date.data(), date.size() + 1 + time.size());
  } else if (date.size() + 1 + time.size() <= sizeof joined) {
    std::memcpy(joined, date.data(), date.size());
    joined[date.size()] = ' ';
    std::memcpy(joined + date.size() + 1, time.data(), time.size());
    stamp = std::string_view(joined, date.size() + 1 + time.size());
  } else {
    long_joined.append(date).append(" ").append(time);
    stamp = long_joined;
  }
  auto value = reader.Read(stamp);
  if (!value) unreadable.assign(stamp);
  return value;
}

/// IsLaidOut of the date, one space and the time, joined.
bool IsJoinedLaidOut(std::string_view date, std::string_view time);

/// IsLaidOut of the date, one space and the time, without joining them for
/// the usual date token.
inline bool IsGroupLaidOut(std::string_view date, std::string_view time) {
  if (date.size() != 10) [[unlikely]] {
    return IsJoinedLaidOut(date, time);
  }
  const auto digit = [](char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
  };
  // The fields' fourteen characters, all digits, in one test.
  constexpr std::size_t kDateDigits[] = {0, 1, 2, 3, 5, 6, 8, 9};
  constexpr std::size_t kTimeDigits[] = {0, 1, 3, 4, 6, 7};
  unsigned largest = 0;
  for (const std::size_t i : kDateDigits)
    largest = std::max(largest, digit(date[i]));
  for (const std::size_t i : kTimeDigits)
    largest = std::max(largest, digit(time[i]));
  return largest <= 9 && digit(date[4]) > 9 && digit(date[7]) > 9 && digit(time[2]) > 9 &&
         digit(time[5]) > 9 && time[8] == '.';
}

/// True when the line may start with a week group: its first character is
/// a digit or a space.
inline bool MayStartWithWeek(std::string_view line) {
  return !line.empty() &&
         (static_cast<unsigned>(static_cast<unsigned char>(line[0])) - unsigned{'0'} <= 9 ||
          line[0] == ' ');
}

/// The week group that starts the line, if it has one: its first token is
/// one to kMaxWeekDigits digits and the next the seconds of the week (see
/// ReadGpsWeekTime); `from` is set past its seconds.
std::optional<Group> WeekGroupOf(std::string_view line, std::size_t& from);

}  // namespace group_detail

template <typename OnGroup, typename OnUnreadable>
void ForEachGroup(std::string_view line, OnGroup on_group, OnUnreadable on_unreadable) {
  StampReader reader;
  ForEachGroup(line, reader, on_group, on_unreadable);
}

template <typename OnGroup, typename OnUnreadable>
void ForEachGroup(std::string_view line, StampReader& reader, OnGroup on_group,
                  OnUnreadable on_unreadable) {
  using namespace group_detail;
  std::size_t date_start = FindDateToken(line, 0);
  // A line that starts with a date token, as the lines of most logs do, has
  // no week group; the search for the first date token is the one the loop
  // needs anyway. A week group's tokens are never date tokens, so the first
  // one lies after them.
  if (date_start != 0 && MayStartWithWeek(line)) [[unlikely]] {
    std::size_t after_week = 0;
    if (const auto week = WeekGroupOf(line, after_week)) on_group(*week);
  }
  std::string unreadable;
  while (date_start != kNotFound) {
    const std::size_t date_end = TokenEnd(line, date_start);
    const std::size_t time_start = SkipSpaces(line, date_end);
    const std::size_t time_end = TokenEnd(line, time_start);
    const std::string_view date = line.substr(date_start, date_end - date_start);
    const std::string_view time = line.substr(time_start, time_end - time_start);
    if (IsDateToken(time)) {
      // The group has no time; the next one starts here.
      date_start = FindDateToken(line, time_start);
      continue;
    }
    // Values are never date tokens, so the next group is the next date token
    // after the time, whatever this group does.
    date_start = FindDateToken(line, time_end);
    if (time.size() != kTimeTokenSize) continue;
    const auto stamp = ReadGroupStamp(date, time, reader, unreadable);
    if (!stamp) {
      on_unreadable(std::string_view(unreadable));
      continue;
    }
    on_group(Group{*stamp, date, time, line.substr(time_end), IsGroupLaidOut(date, time)});
  }
}

}  // namespace epochsieve
