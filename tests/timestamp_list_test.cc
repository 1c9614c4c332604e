/*
 * Checks that a timestamp list keeps the entries it cannot read, in their place but out of reach
 * of matching, and that loading skips blank lines while still counting them.
 */
#include "stamps/timestamp_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/matchers.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {
namespace {

TEST(TimestampList, UnreadableEntriesAreKeptButNeverMatch) {
  TimestampList list;
  EXPECT_FALSE(list.Add("time"));
  EXPECT_TRUE(list.Add("2021/03/14 08:15:30.000"));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.text(0), "time");
  EXPECT_FALSE(list.is_readable(0));
  // Read as 0 s and no fraction, it is in no slot of the index: a pos stamp
  // at that moment finds nothing.
  StampIndex index(list);
  const RecordWriter writer;
  EXPECT_EQ(FirstMatcher(index, writer).Take(StampValue{}), TimestampList::kNone);
  // The result is the entry's number in the list, so the unreadable entry before it still counts:
  // 1, not 0.
  EXPECT_EQ(FirstMatcher(index, writer).Take(*ReadStamp("2021/03/14 08:15:30.000")), 1u);
  EXPECT_TRUE(list.is_untaken(0));
  EXPECT_FALSE(list.is_untaken(1));
  EXPECT_EQ(list.untaken_count(), 1u);
}

TEST(LoadTimestampList, SkipsBlankLinesAndReportsUnreadableOnes) {
  // Five lines: a stamp after a byte order mark, an empty line, one of blanks, a word, and a stamp
  // with no line end.
  std::istringstream in(
      "\xEF\xBB\xBF"
      "2021/03/14 08:15:30.180\r\n"
      "\n"
      "   \t\r\n"
      "time\n"
      "2021/03/14 08:15:31.180");
  TimestampList list;
  std::vector<std::pair<std::uint64_t, std::string>> warnings;
  const LoadResult result =
      LoadTimestampList(in, list, InputOptions{},
                        [&](std::uint64_t line, StampProblem problem, std::string_view text) {
                          // The text is copied into a string, so the warning does not depend on
                          // the view after the call.
                          if (problem == StampProblem::kUnreadable)
                            warnings.emplace_back(line, text);
                        });
  EXPECT_TRUE(result.is_read_ok);
  EXPECT_EQ(result.lines, 5u);
  EXPECT_EQ(result.unreadable, 1u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.text(0), "2021/03/14 08:15:30.180");
  EXPECT_EQ(list.text(1), "time");
  EXPECT_EQ(list.text(2), "2021/03/14 08:15:31.180");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, 4u);
  EXPECT_EQ(warnings[0].second, "time");
}

}  // namespace
}  // namespace epochsieve
