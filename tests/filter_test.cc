#include "filter/filter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace epochsieve {
namespace {

TimestampList ListOf(const std::vector<std::string>& stamps) {
  TimestampList list;
  for (const auto& stamp : stamps)
    list.Add(stamp);
  return list;
}

std::string Filter(const std::vector<std::string>& lines, TimestampList& list) {
  std::string out;
  for (const auto& line : lines)
    FilterPositionLine(line, list, out);
  return out;
}

struct LineCase {
  const char* name;
  std::vector<std::string> stamps;
  std::vector<std::string> lines;
  std::string expected;
};

TEST(FilterPositionLine, TableOfLines) {
  const std::string at_180 = "2021/03/14 08:15:30.180";
  const LineCase cases[] = {
      {"record is the stamp and three values",
       {at_180},
       {"2021/03/14 08:15:30.123 10.5 20.25 3.75 99"},
       "2021/03/14 08:15:30.123 10.5 20.25 3.75\n"},
      {"100 ms after single-precision rounding is outside",
       {"2021/03/14 08:15:30.223"},
       {"2021/03/14 08:15:30.123 10.5 20.25 3.75"},
       ""},
      {"no entry inside the window",
       {"2021/03/14 08:15:40.000"},
       {"2021/03/14 08:15:30.123 1 2 3"},
       ""},
      {"tokens before the date are skipped",
       {at_180},
       {"A B 2021/03/14 08:15:30.123 1 2 3"},
       "2021/03/14 08:15:30.123 1 2 3\n"},
      {"runs of spaces separate once",
       {at_180},
       {"   2021/03/14   08:15:30.123    1  2   3   "},
       "2021/03/14 08:15:30.123 1 2 3\n"},
      {"time of 11 characters", {at_180}, {"2021/03/14 08:15:30.12 1 2 3"}, ""},
      {"time of 13 characters", {at_180}, {"2021/03/14 08:15:30.1234 1 2 3"}, ""},
      {"year not starting with 20",
       {"1999/03/14 08:15:30.500"},
       {"1999/03/14 08:15:30.500 1 2 3"},
       ""},
      {"tab separated line is one token", {at_180}, {"2021/03/14\t08:15:30.123\t1\t2\t3"}, ""},
      {"NUL ends the tokens",
       {at_180, at_180},
       {std::string("2021/03/14 08:15:30.123 1 2\0 3", 30),
        std::string("\0 2021/03/14 08:15:30.123 1 2 3", 31)},
       "2021/03/14 08:15:30.123 1 2\n"},
      {"fewer than three values still end the record",
       {at_180, at_180},
       {"2021/03/14 08:15:30.123 1", "2021/03/14 08:15:30.150"},
       "2021/03/14 08:15:30.123 1\n2021/03/14 08:15:30.150\n"},
      {"date token inside the values starts a new group",
       {at_180, "2021/03/14 08:15:31.000"},
       {"2021/03/14 08:15:30.123 1 2021/03/14 08:15:31.000 4 5 6"},
       "2021/03/14 08:15:30.123 1\n2021/03/14 08:15:31.000 4 5 6\n"},
      {"a second group that does not match writes nothing",
       {at_180},
       {"2021/03/14 08:15:30.123 1 2 3 2021/03/14 08:15:35.000 4 5 6"},
       "2021/03/14 08:15:30.123 1 2 3\n"},
      {"only a matching second group writes",
       {"2021/03/14 08:15:35.000"},
       {"2021/03/14 08:15:30.123 1 2 3 2021/03/14 08:15:35.000 4 5 6"},
       "2021/03/14 08:15:35.000 4 5 6\n"},
      {"a date token where the time should be starts a new group",
       {at_180},
       {"2021/03/14 2021/03/14 08:15:30.123 1 2 3"},
       "2021/03/14 08:15:30.123 1 2 3\n"},
      {"a time token only counts after a date token of its own line",
       {at_180},
       {"2021/03/14", "08:15:30.123 1 2 3"},
       ""},
      {"the date token's other characters are not examined",
       {"2021/03/14 08:15:30.180"},
       {"20xx/03/14 08:15:30.123 1 2 3"},
       ""},
      {"a date token with a longer date shifts the fields",
       {"2021/03/14 08:15:30.180"},
       {"2021/3/14 08:15:30.123 1 2 3"},
       ""},
  };
  for (const auto& c : cases) {
    TimestampList list = ListOf(c.stamps);
    EXPECT_EQ(Filter(c.lines, list), c.expected) << c.name;
  }
}

TEST(FilterPositionLine, NoStampCarriesOverFromAnEarlierLine) {
  // The 202nd token of a line without a date, 12 characters long, is no time
  // of the date on the line before.
  std::string many_tokens;
  for (int i = 0; i < 201; ++i)
    many_tokens += "x ";
  many_tokens += "08:15:30.123 1 2 3";
  TimestampList list = ListOf({"2021/03/14 08:15:30.180"});
  EXPECT_EQ(Filter({"2021/03/14 0", many_tokens}, list), "");
  EXPECT_EQ(list.live_count(), 1u);
}

TEST(FilterPositionLine, AMatchTakesTheEntryItMatchedNotTheLast) {
  TimestampList list = ListOf({"2021/03/14 08:15:30.000", "2021/03/14 08:15:32.000"});
  const std::string out = Filter({"2021/03/14 08:15:30.010 1 2 3", "2021/03/14 08:15:30.050 1 2 3",
                                  "2021/03/14 08:15:32.000 4 5 6"},
                                 list);
  EXPECT_EQ(out, "2021/03/14 08:15:30.010 1 2 3\n2021/03/14 08:15:32.000 4 5 6\n");
  EXPECT_EQ(list.live_count(), 0u);
}

TEST(FilterPositionLine, TwoMatchingGroupsInOneLineWriteTwoRecords) {
  TimestampList list = ListOf({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000"});
  std::string out;
  const LineOutcome outcome = FilterPositionLine(
      "2021/03/14 08:15:30.000 1 2 3 2021/03/14 08:15:31.000 4 5 6", list, out, "\r\n");
  EXPECT_EQ(outcome.records, 2u);
  EXPECT_EQ(out, "2021/03/14 08:15:30.000 1 2 3\r\n2021/03/14 08:15:31.000 4 5 6\r\n");
}

TEST(FilterPositionLine, ReportsUnreadableStamps) {
  TimestampList list = ListOf({"2021/03/14 08:15:30.000"});
  std::string out;
  const LineOutcome outcome =
      FilterPositionLine("2021/03/14 08:15:30xxxx 1 2 3 2021/03/14 08:15:30.000 4 5 6", list, out);
  EXPECT_EQ(outcome.unreadable, 1u);
  EXPECT_EQ(outcome.unreadable_stamp, "2021/03/14 08:15:30xxxx");
  EXPECT_EQ(out, "2021/03/14 08:15:30.000 4 5 6\n");
}

TEST(FilterStream, ReadsCrLfAndLfAlikeAndFlushesRecords) {
  TimestampList list =
      ListOf({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000", "2021/03/14 08:15:32.000"});
  std::istringstream pos(
      "% header 2021\r\n"
      "2021/03/14 08:15:30.000 1 2 3\r\n"
      "2021/03/14 08:15:31.000 4 5 6\n"
      "2021/03/14 08:15:32.000 7 8 9");
  std::ostringstream out;
  const FilterResult result = FilterStream(pos, out, list, FilterOptions{}, nullptr);
  EXPECT_TRUE(result.is_read_ok);
  EXPECT_TRUE(result.is_write_ok);
  EXPECT_EQ(result.lines, 4u);
  EXPECT_EQ(result.records, 3u);
  EXPECT_EQ(out.str(),
            "2021/03/14 08:15:30.000 1 2 3\n2021/03/14 08:15:31.000 4 5 6\n"
            "2021/03/14 08:15:32.000 7 8 9\n");
}

TEST(FilterStream, CtrlZEndsTheInputWhenAsked) {
  const std::string text = "2021/03/14 08:15:30.000 1 2 3\n\x1a\n2021/03/14 08:15:31.000 4 5 6\n";
  for (bool is_ctrl_z_end : {false, true}) {
    TimestampList list = ListOf({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000"});
    std::istringstream pos(text);
    std::ostringstream out;
    FilterOptions options;
    options.input.is_ctrl_z_end = is_ctrl_z_end;
    const FilterResult result = FilterStream(pos, out, list, options, nullptr);
    EXPECT_EQ(result.records, is_ctrl_z_end ? 1u : 2u) << is_ctrl_z_end;
    EXPECT_EQ(out.str(), is_ctrl_z_end ? "2021/03/14 08:15:30.000 1 2 3\n"
                                       : "2021/03/14 08:15:30.000 1 2 3\n"
                                         "2021/03/14 08:15:31.000 4 5 6\n")
        << is_ctrl_z_end;
  }
}

TEST(NearestFilter, EachListedStampTakesItsClosestGroup) {
  // Two identical stamps both take the closest line; a line with two groups
  // offers both, and a later, closer group displaces an earlier one.
  TimestampList list = ListOf({"2021/03/14 08:15:30.000", "2021/03/14 08:15:30.000",
                               "2021/03/14 08:15:31.000", "2021/03/14 08:15:50.000"});
  NearestFilter filter(list);
  for (const char* line : {"2021/03/14 08:15:30.050 far", "2021/03/14 08:15:30.010 near",
                           "2021/03/14 08:15:30.990 x 2021/03/14 08:15:31.020 y",
                           "2021/03/14 08:15:30.995 closest 1 2 3"}) {
    filter.Offer(line);
  }
  std::ostringstream out;
  EXPECT_EQ(filter.Finish(out, "\n"), 3u);
  EXPECT_EQ(out.str(),
            "2021/03/14 08:15:30.010 near\n2021/03/14 08:15:30.010 near\n"
            "2021/03/14 08:15:30.995 closest 1 2\n");
  EXPECT_EQ(list.live_count(), 1u);
  EXPECT_TRUE(list.is_live(3));
}

}  // namespace
}  // namespace epochsieve
