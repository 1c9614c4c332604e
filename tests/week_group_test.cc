// GPS week and seconds lines cut into groups: the shape that makes one, and
// the moment it is compared at.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "log/group.h"
#include "stamps/stamp.h"

namespace epochsieve {
namespace {

// Each group as "week|seconds|values" (W for a week group, D for a date
// group), or "unreadable stamp".
std::vector<std::string> GroupsOf(std::string_view line) {
  std::vector<std::string> groups;
  ForEachGroup(
      line,
      [&](const Group& group) {
        std::string text = std::string(group.is_week ? "W " : "D ") + std::string(group.date) +
                           "|" + std::string(group.time) + "|";
        ValueTokens values(group.rest);
        for (std::string_view value; values.Next(value);)
          text += std::string(value) + ",";
        groups.push_back(text);
      },
      [&](std::string_view stamp) { groups.push_back("unreadable " + std::string(stamp)); });
  return groups;
}

struct WeekCase {
  const char* line;
  std::vector<std::string> groups;
};

TEST(ForEachGroup, ALineStartsWithAWeekGroupByItsShape) {
  const WeekCase cases[] = {
      {"1875 149097.000   40.086 -105.206  1575.6   1  10",
       {"W 1875|149097.000|40.086,-105.206,1575.6,1,10,"}},
      {"  1875   149097.5 1 2", {"W 1875|149097.5|1,2,"}},
      {"0 0 1", {"W 0|0|1,"}},
      {"9999 604799.999", {"W 9999|604799.999|"}},
      {"1875 149097.0001234 x", {"W 1875|149097.0001234|x,"}},
      {"0042 12.5", {"W 0042|12.5|"}},
      // Not weeks: five digits, the seconds of the next week, signs, an
      // exponent, a point without digits on a side, a tab, a time of day.
      {"18750 149097.000 1", {}},
      {"1875 604800.000 1", {}},
      {"1875 1234567 1", {}},
      {"+1875 1.0", {}},
      {"1875 +1.0", {}},
      {"1875 1e3", {}},
      {"1875 12.", {}},
      {"1875 .5", {}},
      {"1875\t149097.000 1", {}},
      {"1875 08:15:30.000", {}},
      {"1875", {}},
      {"1875 ", {}},
      {"x 1875 149097.000", {}},
      // A date group after the week's values; the week's values end there.
      {"1875 149097.000 1 2 2015/12/14 17:25:02.000 3",
       {"W 1875|149097.000|1,2,", "D 2015/12/14|17:25:02.000|3,"}},
      // A date line is no week line, however it starts.
      {"2015/12/14 17:25:02.000 1875 149097.000", {"D 2015/12/14|17:25:02.000|1875,149097.000,"}},
      {" 2015/12/14 17:25:02.000 1", {"D 2015/12/14|17:25:02.000|1,"}},
      {"2015 12.5 2015/12/1x 17:25:02.000", {"W 2015|12.5|", "D 2015/12/1x|17:25:02.000|"}},
      {"2015 12.5 2015/xx/14 17:25:02.000", {"W 2015|12.5|", "unreadable 2015/xx/14 17:25:02.000"}},
  };
  for (const WeekCase& c : cases) {
    EXPECT_EQ(GroupsOf(c.line), c.groups) << c.line;
  }
}

TEST(ForEachGroup, AWeekGroupIsComparedAtItsMomentAsAStampOfThatMomentIs) {
  struct MomentCase {
    const char* line;
    const char* stamp;  // the same moment as a date and time
  };
  const MomentCase cases[] = {
      {"0 0.000", "1980/01/06 00:00:00.000"},
      {"1875 149097.000", "2015/12/14 17:24:57.000"},
      {"1875 149097.5", "2015/12/14 17:24:57.500"},
      {"1875 149097.25", "2015/12/14 17:24:57.250"},
      // Digits past the third are cut, as a stamp's fraction is.
      {"1875 149097.1239", "2015/12/14 17:24:57.123"},
      {"2149 29730.180", "2021/03/14 08:15:30.180"},
      {"2148 604799.999", "2021/03/13 23:59:59.999"},
  };
  for (const MomentCase& c : cases) {
    SCOPED_TRACE(c.line);
    StampValue value{};
    ForEachGroup(
        c.line, [&](const Group& group) { value = group.stamp; }, [](std::string_view) {});
    const StampValue expected = ReadStamp(c.stamp).value();
    EXPECT_EQ(value.seconds, expected.seconds);
    EXPECT_EQ(value.fraction, expected.fraction);
  }
}

}  // namespace
}  // namespace epochsieve
