#include "filter/filter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filter/matchers.h"
#include "filter/records.h"
#include "filter/settle.h"
#include "filter_line.h"
#include "log/group.h"

namespace epochsieve {
namespace {

// A timestamp list of the stamps, in the default window, and its index.
struct Listed {
  explicit Listed(const std::vector<std::string>& stamps) {
    for (const auto& stamp : stamps)
      list.Add(stamp);
    // The index is built once the list is complete and works on that same list: matches made
    // through it show in list.untaken_count(). The optional lets it be constructed after the loop,
    // and list, declared first, outlives it.
    index.emplace(list);
  }
  TimestampList list;
  std::optional<TimestampIndex> index;
};

// Feeds the lines in order to one index and joins their records. An entry taken by an early line
// is gone for the later ones, so the order of the lines matters. The outcome of each call is
// dropped; tests that need the counts call FilterPositionLine themselves.
std::string Filter(const std::vector<std::string>& lines, Listed& listed) {
  std::string out;
  for (const auto& line : lines)
    FilterPositionLine(line, *listed.index, out);
  return out;
}

// One row of the table below: the lines run in order against a single list of the stamps, and
// expected holds their records joined together, or nothing when no group matches.
struct LineCase {
  const char* name;
  std::vector<std::string> stamps;
  std::vector<std::string> lines;
  std::string expected;
};

TEST(FilterPositionLine, TableOfLines) {
  // Lies 57 ms after the 30.123 used in the lines, well inside the window. A row that lists it and
  // still expects no text is therefore about the form of the line, not about distance in time.
  const std::string at_180 = "2021/03/14 08:15:30.180";
  // Rows that list at_180 twice leave an entry for the second line, so an empty result there
  // cannot come from the first line having taken it. The lengths 30 and 31 in the NUL row keep the
  // bytes after the NUL, which a string made from the bare literal would lose. The 1999 row lists
  // the very stamp of its line, so only the year can rule it out.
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
    // Built anew for each row, since matches use up entries.
    Listed listed(c.stamps);
    EXPECT_EQ(Filter(c.lines, listed), c.expected) << c.name;
  }
}

TEST(FilterPositionLine, NoStampCarriesOverFromAnEarlierLine) {
  // The 202nd token of a line without a date, 12 characters long, is no time
  // of the date on the line before.
  std::string many_tokens;
  for (int i = 0; i < 201; ++i)
    many_tokens += "x ";
  many_tokens += "08:15:30.123 1 2 3";
  Listed listed({"2021/03/14 08:15:30.180"});
  // The first line has a date but only a one-character token after it, so no stamp is complete.
  // Were the date kept, 08:15:30.123 on the next line would lie 57 ms from the entry and take it;
  // the untaken count of 1 shows that it did not.
  EXPECT_EQ(Filter({"2021/03/14 0", many_tokens}, listed), "");
  EXPECT_EQ(listed.list.untaken_count(), 1u);
}

TEST(FilterPositionLine, AMatchTakesTheEntryItMatchedNotTheLast) {
  Listed listed({"2021/03/14 08:15:30.000", "2021/03/14 08:15:32.000"});
  // The line at 30.010 takes the entry at 30.000. The line at 30.050 is also within the window of
  // that entry, but it is already taken and the other is 1.95 s away, so nothing is written. Had
  // the first match taken the last entry instead, 30.050 would have found 30.000 free and 32.000
  // would have found nothing.
  const std::string out = Filter({"2021/03/14 08:15:30.010 1 2 3", "2021/03/14 08:15:30.050 1 2 3",
                                  "2021/03/14 08:15:32.000 4 5 6"},
                                 listed);
  EXPECT_EQ(out, "2021/03/14 08:15:30.010 1 2 3\n2021/03/14 08:15:32.000 4 5 6\n");
  EXPECT_EQ(listed.list.untaken_count(), 0u);
}

TEST(FilterPositionLine, TwoMatchingGroupsInOneLineWriteTwoRecords) {
  Listed listed({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000"});
  std::string out;
  // The last argument is the line end put after each record, not just after the line, so both
  // groups end in CR LF. The outcome counts records, which can exceed one for a single line.
  const LineOutcome outcome = FilterPositionLine(
      "2021/03/14 08:15:30.000 1 2 3 2021/03/14 08:15:31.000 4 5 6", *listed.index, out, "\r\n");
  EXPECT_EQ(outcome.records, 2u);
  EXPECT_EQ(out, "2021/03/14 08:15:30.000 1 2 3\r\n2021/03/14 08:15:31.000 4 5 6\r\n");
}

TEST(FilterPositionLine, ReportsUnreadableStamps) {
  Listed listed({"2021/03/14 08:15:30.000"});
  std::string out;
  // The token 08:15:30xxxx has the 12 characters of a time, so it passes the length check and
  // fails only when it is read as a moment. It is counted and reported with its date, and the scan
  // goes on to the second group, which still matches.
  const LineOutcome outcome = FilterPositionLine(
      "2021/03/14 08:15:30xxxx 1 2 3 2021/03/14 08:15:30.000 4 5 6", *listed.index, out);
  EXPECT_EQ(outcome.unreadable, 1u);
  EXPECT_EQ(outcome.unreadable_stamp, "2021/03/14 08:15:30xxxx");
  EXPECT_EQ(out, "2021/03/14 08:15:30.000 4 5 6\n");
}

TEST(FilterStream, ReadsCrLfAndLfAlikeAndFlushesRecords) {
  Listed listed({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000", "2021/03/14 08:15:32.000"});
  // Mixes both line ends and leaves the last line without one. The header counts as a line but
  // gives no record, hence 4 lines and 3 records, and the CR must not stick to the third value.
  std::istringstream pos(
      "% header 2021\r\n"
      "2021/03/14 08:15:30.000 1 2 3\r\n"
      "2021/03/14 08:15:31.000 4 5 6\n"
      "2021/03/14 08:15:32.000 7 8 9");
  std::ostringstream out;
  const FilterResult result = FilterStream(pos, out, *listed.index, FilterOptions{}, nullptr);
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
  // Without the option the Ctrl-Z line is just a line with no record and reading goes on to the
  // second match. With it, reading stops there and the entry at 31.000 is never reached.
  for (bool is_ctrl_z_end : {false, true}) {
    Listed listed({"2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000"});
    std::istringstream pos(text);
    std::ostringstream out;
    FilterOptions options;
    options.input.is_ctrl_z_end = is_ctrl_z_end;
    const FilterResult result = FilterStream(pos, out, *listed.index, options, nullptr);
    EXPECT_EQ(result.records, is_ctrl_z_end ? 1u : 2u) << is_ctrl_z_end;
    EXPECT_EQ(out.str(), is_ctrl_z_end ? "2021/03/14 08:15:30.000 1 2 3\n"
                                       : "2021/03/14 08:15:30.000 1 2 3\n"
                                         "2021/03/14 08:15:31.000 4 5 6\n")
        << is_ctrl_z_end;
  }
}

TEST(NearestMatcher, EachListedStampTakesItsClosestGroup) {
  // Two identical stamps both take the closest line; a line with two groups
  // offers both, and a later, closer group displaces an earlier one.
  Listed listed({"2021/03/14 08:15:30.000", "2021/03/14 08:15:30.000", "2021/03/14 08:15:31.000",
                 "2021/03/14 08:15:50.000"});
  // For the two stamps at 30.000, the group 10 ms away displaces the one 50 ms away. For 31.000
  // the distances are 10 ms, then 20 ms, then 5 ms, so the last line wins. A word after the time
  // counts as a value, which is why the record from "closest 1 2 3" stops at 2.
  std::istringstream pos(
      "2021/03/14 08:15:30.050 far\n2021/03/14 08:15:30.010 near\n"
      "2021/03/14 08:15:30.990 x 2021/03/14 08:15:31.020 y\n"
      "2021/03/14 08:15:30.995 closest 1 2 3\n");
  std::ostringstream out;
  FilterOptions options;
  options.mode = MatchMode::kNearest;
  const FilterResult result = FilterStream(pos, out, *listed.index, options, nullptr);
  EXPECT_EQ(result.records, 3u);
  EXPECT_EQ(out.str(),
            "2021/03/14 08:15:30.010 near\n2021/03/14 08:15:30.010 near\n"
            "2021/03/14 08:15:30.995 closest 1 2\n");
  // The stamp at 50.000, index 3 counted from zero, has no group in its window and stays untaken.
  EXPECT_EQ(listed.list.untaken_count(), 1u);
  EXPECT_TRUE(listed.list.is_untaken(3));
}

// Runs the whole filter on the given lines of both files.
std::string FilterWith(const FilterOptions& options, const std::string& stamps,
                       const std::string& pos, std::int64_t offset_ms = 0,
                       double window = kDefaultWindow) {
  TimestampList list(offset_ms);
  std::istringstream timestamps(stamps);
  LoadTimestampList(timestamps, list, InputOptions{}, nullptr);
  TimestampIndex index(list, window);
  std::istringstream in(pos);
  std::ostringstream out;
  FilterStream(in, out, index, options, nullptr);
  return out.str();
}

FilterOptions ModeOptions(MatchMode mode) {
  FilterOptions options;
  options.mode = mode;
  return options;
}

TEST(RecordWriter, ChosenValuesAndLabels) {
  // The first group has nine values, a to i, and the second date ends it, so an open range such as
  // "4-" stops at i. The stamp of each row picks one of the two groups.
  const std::string pos = "2021/03/14 08:15:30.000 a b c d e f g h i 2021/03/14 08:15:40.000 z\n";
  struct Case {
    const char* values;
    bool is_labelled;
    const char* stamps;
    const char* expected;
  };
  // Values come out in the order of the list, so "2,1,3" gives b a c. Numbers past the end are
  // left out: "9-12,1" gives i and then a, and "2-" on the group with only z gives the bare stamp.
  // A label follows the values with its trailing space removed, and a missing label adds no space.
  const Case cases[] = {
      {"1-3", false, "2021/03/14 08:15:30.000 DSC1.JPG\n", "2021/03/14 08:15:30.000 a b c\n"},
      {"1-3", true, "2021/03/14 08:15:30.000 DSC1.JPG\n",
       "2021/03/14 08:15:30.000 a b c DSC1.JPG\n"},
      {"1-3", true, "2021/03/14 08:15:30.000\n", "2021/03/14 08:15:30.000 a b c\n"},
      {"2,1,3", true, "2021/03/14 08:15:30.000,x y \n", "2021/03/14 08:15:30.000 b a c x y\n"},
      {"1-3,7-9", false, "2021/03/14 08:15:30.000\n", "2021/03/14 08:15:30.000 a b c g h i\n"},
      {"4-", false, "2021/03/14 08:15:30.000\n", "2021/03/14 08:15:30.000 d e f g h i\n"},
      {"9-12,1", false, "2021/03/14 08:15:30.000\n", "2021/03/14 08:15:30.000 i a\n"},
      {"2-", false, "2021/03/14 08:15:40.000\n", "2021/03/14 08:15:40.000\n"},
  };
  for (const auto& c : cases) {
    FilterOptions options;
    options.format.values = *ReadValueList(c.values);
    options.format.is_labelled = c.is_labelled;
    EXPECT_EQ(FilterWith(options, c.stamps, pos), c.expected) << c.values << " " << c.stamps;
  }
}

TEST(NearestMatcher, AGroupTakenBySeveralStampsGivesARecordForEachInListOrder) {
  FilterOptions options = ModeOptions(MatchMode::kNearest);
  options.format.is_labelled = true;
  const std::string stamps =
      "2021/03/14 08:15:30.020 B.JPG\n2021/03/14 08:15:30.000 A.JPG\n"
      "2021/03/14 08:15:30.020 C.JPG\n";
  // The group at 30.010 is 10 ms from each of the three stamps, while 29.900 is 100 ms or more
  // away, so one group serves them all. The records carry the group's time and follow the list
  // order B, A, C, although A is the earliest.
  const std::string pos = "2021/03/14 08:15:29.900 1 2 3\n2021/03/14 08:15:30.010 4 5 6\n";
  EXPECT_EQ(FilterWith(options, stamps, pos),
            "2021/03/14 08:15:30.010 4 5 6 B.JPG\n2021/03/14 08:15:30.010 4 5 6 A.JPG\n"
            "2021/03/14 08:15:30.010 4 5 6 C.JPG\n");
}

TEST(Offset, ListedStampsAreShiftedBeforeTheyAreCompared) {
  const std::string pos =
      "2017/01/01 00:00:08.500 1 2 3\n2015/12/14 17:25:01.900 4 5 6\n"
      "2021/03/14 08:15:30.350 7 8 9\n";
  struct Case {
    std::int64_t offset_ms;
    const char* stamp;
    const char* expected;
  };
  // The offset is in milliseconds and is added to the listed stamp: 18000 carries 23:59:50.5 over
  // the new year to 00:00:08.500, and -86400000 moves a stamp back one day. The rows with offset 0
  // show that the same stamp finds nothing unshifted.
  const Case cases[] = {
      {18000, "2016/12/31 23:59:50.5", "2017/01/01 00:00:08.500 1 2 3\n"},
      {0, "2016/12/31 23:59:50.5", ""},
      // 17:25:01.983 is 83 ms from the epoch; without the offset, 100 ms.
      {-17, "2015/12/14 17:25:02.000", "2015/12/14 17:25:01.900 4 5 6\n"},
      {0, "2015/12/14 17:25:02.000", ""},
      // Shifted onto .250, 100 ms before .350: inside, as .250 itself is.
      {1, "2021/03/14 08:15:30.249", "2021/03/14 08:15:30.350 7 8 9\n"},
      {-86400000, "2021/03/15 08:15:30.250", "2021/03/14 08:15:30.350 7 8 9\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterWith(FilterOptions{}, std::string(c.stamp) + "\n", pos, c.offset_ms),
              c.expected)
        << c.stamp << " " << c.offset_ms;
  }
}

TEST(InterpolateMatcher, TableOfEvents) {
  // A 10 Hz log with an outage from 30.300 to 30.500, and a 5 Hz one.
  const std::string pos_10hz =
      "2021/03/14 08:15:30.000 -33.1234 151.0000 1.0000 12 FIX\n"
      "2021/03/14 08:15:30.100 -33.1236 150.9990 2.00000 11 FLOAT\n"
      "2021/03/14 08:15:30.200 -0.0001 1901.5 3.0 7 X\n"
      "2021/03/14 08:15:30.300 0.0001 1901.5860 4.0 8 Y\n"
      "2021/03/14 08:15:30.600 1.0 1.0 1.0 1 A\n";
  const std::string pos_5hz =
      "2021/03/14 08:15:30.000 10.00 20.00 30.00\n2021/03/14 08:15:30.200 10.40 20.80 31.20\n";
  struct Case {
    const char* name;
    const std::string& pos;
    const char* stamps;
    double window;
    const char* expected;
  };
  // At 30.025 the ratio is 0.25, so 1.0000 and 2.00000 give 1.25000, with the larger number of
  // decimals of the two. Whole numbers and words, such as 12 FIX, are copied from the nearer
  // epoch. Both neighbours must be inside the window: 30.350 is 50 ms after one epoch but 250 ms
  // before the next, so it gives nothing.
  const Case cases[] = {
      {"between two epochs", pos_10hz, "2021/03/14 08:15:30.025\n", 0.1,
       "2021/03/14 08:15:30.025 -33.1234 150.9998 1.25000 12 FIX\n"},
      {"nearer the second epoch", pos_10hz, "2021/03/14 08:15:30.075\n", 0.1,
       "2021/03/14 08:15:30.075 -33.1236 150.9992 1.75000 11 FLOAT\n"},
      {"exactly on an epoch", pos_10hz, "2021/03/14 08:15:30.100\n", 0.1,
       "2021/03/14 08:15:30.100 -33.1236 150.9990 2.00000 11 FLOAT\n"},
      {"in the outage", pos_10hz, "2021/03/14 08:15:30.450\n", 0.1, ""},
      {"at the edge of the outage", pos_10hz, "2021/03/14 08:15:30.350\n", 0.1, ""},
      {"before the log", pos_10hz, "2021/03/14 08:15:29.950\n", 0.1, ""},
      {"after the log", pos_10hz, "2021/03/14 08:15:30.650\n", 0.1, ""},
      {"5 Hz with a window of 0.2 s", pos_5hz, "2021/03/14 08:15:30.150\n", 0.2,
       "2021/03/14 08:15:30.150 10.30 20.60 30.90\n"},
      {"two events between the same epochs, in list order", pos_10hz,
       "2021/03/14 08:15:30.080\n2021/03/14 08:15:30.020\n", 0.1,
       "2021/03/14 08:15:30.080 -33.1236 150.9992 1.80000 11 FLOAT\n"
       "2021/03/14 08:15:30.020 -33.1234 150.9998 1.20000 12 FIX\n"},
      {"a value that rounds to minus zero, decimals that differ", pos_10hz,
       "2021/03/14 08:15:30.249\n", 0.1, "2021/03/14 08:15:30.249 -0.0000 1901.5421 3.5 7 X\n"},
      {"normalised and offset stamps are written as moments", pos_10hz,
       "2021/03/13 32:15:30.05 photo\n", 0.1,
       "2021/03/14 08:15:30.050 -33.1235 150.9995 1.50000 12 FIX\n"},
  };
  // Expected values: v0 + (v1 - v0) * r with r from the single-precision
  // differences, written by printf("%.*f").
  FilterOptions options = ModeOptions(MatchMode::kInterpolate);
  // Asks for five values so that the copied fourth and fifth columns are seen too; the 5 Hz log
  // has only three and its records end there.
  options.format.values = *ReadValueList("1-5");
  for (const auto& c : cases) {
    EXPECT_EQ(FilterWith(options, c.stamps, c.pos, 0, c.window), c.expected) << c.name;
  }
}

// Forty listed stamps a second apart from `first`, each a line, with
// `fraction` after their seconds (".000" for none).
std::string FortyStamps(int first_second, const char* fraction) {
  std::string stamps;
  for (int k = 0; k < 40; ++k) {
    char line[48];
    // Seconds past 59 carry into the minute: with first_second 30, k = 30 gives 08:16:00.
    std::snprintf(line, sizeof line, "2021/03/14 08:%02d:%02d%s\n", 15 + (first_second + k) / 60,
                  (first_second + k) % 60, fraction);
    stamps += line;
  }
  return stamps;
}

std::string Repeated(const std::string& line, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += line;
  return lines;
}

TEST(DeferredModes, TiesInAWindowThatHoldsManyStampsGoToTheGroupOfferedFirst) {
  // Every group's window holds all forty stamps, which the index hands over
  // as one run. About 70,000 s away single precision steps by 1/128 s, so
  // groups 2 ms apart have equal differences: the one offered first wins.
  std::string interpolated;
  // Interpolated records carry the listed moments, not a group's, so the expected text steps
  // through the same forty seconds as FortyStamps(30, ".000"), each with the value B3.
  for (int k = 0; k < 40; ++k) {
    char line[48];
    std::snprintf(line, sizeof line, "2021/03/14 08:%02d:%02d.000 B3\n", 15 + (30 + k) / 60,
                  (30 + k) % 60);
    interpolated += line;
  }
  struct Case {
    const char* name;
    MatchMode mode;
    double window;
    std::string stamps;
    std::string pos;
    std::string expected;
  };
  // From 08:15:30 to 03:42:10 the next day is 70,000 s. There .001 and .003 round to the same
  // difference, while .010 falls one step further and loses. In the last row the seconds run from
  // 0 to 39: 0 to 34 are nearer to 20, 36 to 39 are nearer to 50, and the tie at 35 goes to L,
  // giving 5 records of L and 35 of E.
  const Case cases[] = {
      {"nearest, the later moment offered first", MatchMode::kNearest, 86400.0,
       FortyStamps(30, ".000"),
       "2021/03/15 03:42:10.003 G3\n2021/03/15 03:42:10.001 G1\n2021/03/15 03:42:10.010 G10\n",
       Repeated("2021/03/15 03:42:10.003 G3\n", 40)},
      {"nearest, the earlier moment offered first", MatchMode::kNearest, 86400.0,
       FortyStamps(30, ".000"),
       "2021/03/15 03:42:10.001 G1\n2021/03/15 03:42:10.003 G3\n2021/03/15 03:42:10.010 G10\n",
       Repeated("2021/03/15 03:42:10.001 G1\n", 40)},
      // The value is no decimal number, so it is copied from the nearer
      // group, the one before; of the two before, the one offered first.
      {"interpolate, ties on both sides", MatchMode::kInterpolate, 86400.0, FortyStamps(30, ".000"),
       "2021/03/15 06:00:00.004 A4\n2021/03/13 12:49:00.003 B3\n"
       "2021/03/15 06:00:00.002 A2\n2021/03/13 12:49:00.001 B1\n",
       interpolated},
      // Fractions of 9e30 on both sides cancel; between groups at seconds 20
      // and 50, the stamp at 35 lies as near to both and takes the one
      // offered first. Records come in pos-file order.
      {"nearest, fractions of 9e30", MatchMode::kNearest, 100.0, FortyStamps(0, "9e30"),
       "2021/03/14 08:15:509e30 L\n2021/03/14 08:15:209e30 E\n",
       Repeated("2021/03/14 08:15:509e30 L\n", 5) + Repeated("2021/03/14 08:15:209e30 E\n", 35)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilterWith(ModeOptions(c.mode), c.stamps, c.pos, 0, c.window), c.expected) << c.name;
  }
}

// An output that keeps what each flush found and takes `room` bytes at
// most; a write past that fails with ENOSPC.
class FlushedPieces : public std::streambuf {
 public:
  explicit FlushedPieces(std::size_t room) : room_(room) {}
  std::vector<std::string> pieces;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (kept_.size() + pending_.size() >= room_) {
      errno = ENOSPC;
      return traits_type::eof();
    }
    pending_ += traits_type::to_char_type(c);
    return c;
  }
  int sync() override {
    pieces.push_back(pending_);
    kept_ += pending_;
    pending_.clear();
    return 0;
  }

 private:
  std::size_t room_;
  std::string kept_;
  std::string pending_;
};

TEST(RecordSink, AsideEachRecordIsFlushedInOrderWithTheStepsBetween) {
  for (const bool is_aside : {false, true}) {
    SCOPED_TRACE(is_aside ? "aside" : "on the caller's thread");
    FlushedPieces buffer(1 << 20);
    std::ostream out(&buffer);
    std::ostringstream beside_out;
    RecordSink beside(beside_out);
    std::vector<std::string> steps;
    {
      RecordSink sink(out);
      if (is_aside) sink.WriteAside();
      EXPECT_EQ(sink.is_aside(), is_aside);
      if (is_aside) beside.Follow(&sink);
      for (int i = 0; i < 10000; ++i) {
        const std::string record = "record " + std::to_string(i) + "\n";
        // A step sees the records before it written and flushed.
        sink.Then([&buffer, &steps, i] {
          steps.push_back(std::to_string(i) + ":" + std::to_string(buffer.pieces.size()));
        });
        ASSERT_TRUE(beside.Write("row " + std::to_string(i) + "\n"));
        ASSERT_TRUE(sink.Write(record));
      }
      sink.Finish();
      beside.Follow(nullptr);
      EXPECT_TRUE(sink.is_ok());
    }
    ASSERT_EQ(buffer.pieces.size(), 10000u);
    ASSERT_EQ(steps.size(), 10000u);
    std::string rows;
    for (std::size_t i = 0; i < 10000; ++i) {
      EXPECT_EQ(buffer.pieces[i], "record " + std::to_string(i) + "\n");
      EXPECT_EQ(steps[i], std::to_string(i) + ":" + std::to_string(i));
      rows += "row " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(beside_out.str(), rows);
  }
}

TEST(RecordSink, AsideNothingFollowsTheRecordWhoseWriteFailed) {
  // Records of 10 bytes; the fourth has room for 5 of them.
  FlushedPieces buffer(35);
  std::ostream out(&buffer);
  std::ostringstream beside_out;
  RecordSink beside(beside_out);
  RecordSink sink(out);
  sink.WriteAside();
  ASSERT_TRUE(sink.is_aside());
  beside.Follow(&sink);
  std::vector<int> steps;
  bool is_refused = false;
  for (int i = 0; i < 1000 && !is_refused; ++i) {
    sink.Then([&steps, i] { steps.push_back(i); });
    beside.Write("row " + std::to_string(i % 10) + "\n");
    sink.Mark(100 + static_cast<std::uint64_t>(i), 2 * static_cast<std::uint64_t>(i));
    is_refused = !sink.Write("record " + std::to_string(i % 10) + "\n");
  }
  sink.Finish();
  beside.Follow(nullptr);
  EXPECT_FALSE(sink.is_ok());
  EXPECT_EQ(sink.error(), ENOSPC);
  EXPECT_EQ(sink.failed_at().lines, 103u);
  EXPECT_EQ(sink.failed_at().records, 6u);
  EXPECT_FALSE(sink.Write("more\n"));
  EXPECT_EQ(buffer.pieces, (std::vector<std::string>{"record 0\n", "record 1\n", "record 2\n"}));
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(beside_out.str(), "row 0\nrow 1\nrow 2\nrow 3\n");
}

TEST(RecordSink, ACountingMarkGrowsWithEachRecord) {
  FlushedPieces buffer(30);
  std::ostream out(&buffer);
  RecordSink sink(out);
  sink.WriteAside();
  sink.Mark(7, 40, true);
  for (int i = 0; i < 5; ++i)
    sink.Write("record " + std::to_string(i) + "\n");
  sink.Finish();
  EXPECT_FALSE(sink.is_ok());
  EXPECT_EQ(sink.failed_at().lines, 7u);
  EXPECT_EQ(sink.failed_at().records, 43u);
  EXPECT_EQ(buffer.pieces.size(), 3u);
}

// A deferred matcher offered lines one by one and told, after each, the
// floor of the groups still to come, as the pre-pass tells it; what it has
// written so far.
template <typename ModeMatcher>
class SettleSteps {
 public:
  explicit SettleSteps(const std::vector<std::string>& stamps) : listed_(stamps) {}

  /// Offers the line's groups, then settles at a floor of `floor_seconds`
  /// after 08:15:00 (none when negative); the records written so far.
  std::string Step(const std::string& line, int floor_seconds) {
    lines_.push_back(line);
    ForEachGroup(
        std::string_view(lines_.back()),
        [&](const Group& group) {
          std::string unused;
          matcher_.Offer(group, unused);
        },
        [](std::string_view) {});
    if (floor_seconds >= 0) {
      std::uint64_t written = 0;
      EXPECT_TRUE(matcher_.Settle(FineMoment{kAt0815 + floor_seconds, 0}, sink_, written));
      written_ += written;
    }
    return out_.str();
  }
  std::string Finish() {
    written_ += matcher_.Finish(sink_);
    return out_.str();
  }
  std::uint64_t written() const { return written_; }

 private:
  // 2021/03/14 08:15:00 as a stamp's whole seconds.
  static inline const std::int64_t kAt0815 = ReadStamp("2021/03/14 08:15:00.000")->seconds;

  Listed listed_;
  RecordWriter writer_;
  ModeMatcher matcher_{*listed_.index->stamps(), writer_};
  std::ostringstream out_;
  RecordSink sink_{out_};
  std::vector<std::string> lines_;
  std::uint64_t written_ = 0;
};

TEST(DeferredModes, ANearestRecordIsWrittenOnceNoGroupToComeCanChangeIt) {
  // The stamps are settled 3 s after their second: 08:15:33 and 08:15:34.
  SettleSteps<NearestMatcher<StampIndex>> steps(
      {"2021/03/14 08:15:30.950", "2021/03/14 08:15:31.040"});
  // 08:15:31.000 is the nearest so far to both stamps.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:31.000 g0", 31), "");
  // The first stamp is settled; its record waits, as the second stamp's
  // record may yet be of the same group and come first.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:32.500 x", 33), "");
  // A group closer to the second stamp comes back in time: the record of
  // the group before it may go.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:31.030 g1", 33), "2021/03/14 08:15:31.000 g0\n");
  // A group that the floor said could not come would change nothing now.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:35.000 y", 34),
            "2021/03/14 08:15:31.000 g0\n2021/03/14 08:15:31.030 g1\n");
  EXPECT_EQ(steps.Finish(), "2021/03/14 08:15:31.000 g0\n2021/03/14 08:15:31.030 g1\n");
  EXPECT_EQ(steps.written(), 2u);
}

TEST(DeferredModes, AnInterpolatedRecordIsWrittenOnceNoGroupToComeCanChangeIt) {
  // Listed later stamp first: the records come in list order.
  SettleSteps<InterpolateMatcher<StampIndex>> steps(
      {"2021/03/14 08:15:31.050", "2021/03/14 08:15:30.050", "2021/03/14 08:15:40.050"});
  EXPECT_EQ(steps.Step("2021/03/14 08:15:30.000 1.0", 30), "");
  // The group after the second stamp is not the closest yet: one closer
  // may come.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:30.100 2.0", 32), "");
  EXPECT_EQ(steps.Step("2021/03/14 08:15:30.060 3.0", 32), "");
  EXPECT_EQ(steps.Step("2021/03/14 08:15:31.000 4.0", 32), "");
  EXPECT_EQ(steps.Step("2021/03/14 08:15:31.100 5.0", 32), "");
  // The second stamp is settled, but the first, listed before it, is not.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:32.000 6.0", 33), "");
  EXPECT_EQ(steps.Step("2021/03/14 08:15:34.000 7.0", 34),
            "2021/03/14 08:15:31.050 4.5\n2021/03/14 08:15:30.050 2.7\n");
  // The last stamp has no group after it before the end: no record.
  EXPECT_EQ(steps.Step("2021/03/14 08:15:40.000 8.0", -1),
            "2021/03/14 08:15:31.050 4.5\n2021/03/14 08:15:30.050 2.7\n");
  EXPECT_EQ(steps.Finish(), "2021/03/14 08:15:31.050 4.5\n2021/03/14 08:15:30.050 2.7\n");
  EXPECT_EQ(steps.written(), 2u);
}

}  // namespace
}  // namespace epochsieve
