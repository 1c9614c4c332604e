#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/matchers.h"
#include "stamps/moment.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {
namespace {

// The first match of `stamp`, taken out of the list as the first-match mode
// takes it.
std::size_t TakeFirstMatch(StampIndex& index, const StampValue& stamp) {
  const RecordWriter writer;
  return FirstMatcher(index, writer).Take(stamp);
}

TEST(StampIndex, MatchTakesTheFirstEntryInsideTheWindowInListOrder) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30.000");
  list.Add("2021/03/14 08:15:32.000");
  list.Add("2021/03/14 08:15:30.050");
  StampIndex index(list);
  const auto at = [](const char* stamp) { return *ReadStamp(stamp); };

  EXPECT_EQ(TakeFirstMatch(index, at("2021/03/14 08:15:30.060")), 0u);
  EXPECT_EQ(TakeFirstMatch(index, at("2021/03/14 08:15:30.060")), 2u);
  EXPECT_EQ(TakeFirstMatch(index, at("2021/03/14 08:15:30.060")), TimestampList::kNone);
  EXPECT_EQ(TakeFirstMatch(index, at("2021/03/14 08:15:32.000")), 1u);
  EXPECT_EQ(list.untaken_count(), 0u);
}

TEST(StampIndex, AStampListedTwiceMatchesTwice) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30.000");
  list.Add("2021/03/14 08:15:30.000");
  StampIndex index(list);
  const auto stamp = *ReadStamp("2021/03/14 08:15:30.010");
  EXPECT_EQ(TakeFirstMatch(index, stamp), 0u);
  EXPECT_EQ(TakeFirstMatch(index, stamp), 1u);
  EXPECT_EQ(TakeFirstMatch(index, stamp), TimestampList::kNone);
}

TEST(StampIndex, OddFractionsAreComparedExactly) {
  TimestampList list;
  list.Add("2021/03/14 08:15:20.000");
  list.Add("2021/03/14 08:15:2010.0");  // second 20 and a fraction of 10
  list.Add("2021/03/14 08:15:30.000");
  StampIndex index(list);
  const auto stamp = *ReadStamp("2021/03/14 08:15:30.050");
  EXPECT_EQ(TakeFirstMatch(index, stamp), 1u);
  EXPECT_EQ(TakeFirstMatch(index, stamp), 2u);
  // A pos stamp with an odd fraction finds ordinary entries too.
  TimestampList other;
  other.Add("2021/03/14 08:15:35.000");
  StampIndex other_index(other);
  EXPECT_EQ(TakeFirstMatch(other_index, *ReadStamp("2021/03/14 08:15:305.00")), 0u);
}

// A listed stamp at `seconds` whose fraction is written as `fraction`.
std::string ListedStamp(std::int64_t seconds, const char* fraction) {
  return FormatMoment(Moment{seconds, 0}).substr(0, 19) + fraction;
}

struct MarginCase {
  const char* what;
  const char* pos;
  double window;
  // Listed stamps at the pos stamp's whole seconds plus `seconds` plus k,
  // for k from `first` to `last` in steps of `step`, each with `fraction`.
  std::int64_t seconds;
  const char* fraction;
  int first, last, step;
  // The k of the listed stamps inside the window: a run from `inside_first`
  // to `inside_last`, `inside` of them.
  std::size_t inside;
  int inside_first, inside_last;
};

// Where single precision steps by whole seconds, stamps far from the window
// by their true moments compare inside it, and the index must offer them.
// The expected runs were worked out in exact rational arithmetic, rounding to
// 24 significant bits, half to even, after each step.
TEST(StampIndex, FindsEveryStampThatRoundingBringsIntoTheWindow) {
  const MarginCase cases[] = {
      // 10^10 is 9765625 steps of 1024: seconds up to 511 away round onto
      // it, and 512 away ties to the even step, 1024 away.
      {"pos fraction 10^10", "2021/03/14 08:15:301e10", 0.1, 10000000000, ".000", -600, 600, 1,
       1023, -511, 511},
      {"listed fraction 10^10", "2021/03/14 08:15:30.000", 0.1, -10000000000, "1e10", -600, 600, 1,
       1023, -511, 511},
      // Both roundings add up: 10^10 - 1.7e7 rounds 448 s down, and the
      // seconds difference up to 512 s more; 10^10 + 10^9 rounds 512 s up.
      {"pos fraction 10^10, listed 1.7e7", "2021/03/14 08:15:301e10", 0.1, 9983000000, "17e6",
       -1500, 1500, 1, 1023, -959, 63},
      {"pos fraction 10^10, listed -10^9", "2021/03/14 08:15:301e10", 0.1, 11000000000, "-1e9",
       -3000, 3000, 1, 1025, 0, 1024},
      // Above 2^31 the steps are 256 s; 2.2e9 is an even step, so both ties
      // round onto it.
      {"pos fraction above 2^31", "2021/03/14 08:15:3022e8", 0.1, 2200000000, ".000", -300, 300, 1,
       257, -128, 128},
      {"listed fraction above 2^31", "2021/03/14 08:15:30.000", 0.1, -2200000000, "22e8", -300, 300,
       1, 257, -128, 128},
      // Below 2^31 they are 128 s.
      {"pos fraction below 2^31", "2021/03/14 08:15:3021e8", 0.1, 2100000000, ".000", -300, 300, 1,
       129, -64, 64},
      // Above 2^24 the seconds difference steps by 2: one second either way
      // ties onto 1.7e7, an even step; below 2^24 it is exact.
      {"pos fraction above 2^24", "2021/03/14 08:15:3017e6", 0.1, 17000000, ".000", -5, 5, 1, 3, -1,
       1},
      {"pos fraction below 2^24", "2021/03/14 08:15:3016e6", 0.1, 16000000, ".000", -5, 5, 1, 1, 0,
       0},
      // Above 2^20 the fraction difference steps by 1/8: 1099999.18 rounds
      // to .125, inside 0.13 s, though the moments lie 0.18 s apart.
      {"pos fraction above 2^20", "2021/03/14 08:15:3011e5", 0.13, 1100000, ".820", -3, 3, 1, 1, -1,
       -1},
      {"pos fraction above 2^20, 0.19 s", "2021/03/14 08:15:3011e5", 0.13, 1100000, ".810", -3, 3,
       1, 0, 0, 0},
      // A day's window against 10^10: 84 steps of 1024 s lie inside it.
      {"a day's window, pos fraction 10^10", "2021/03/14 08:15:301e10", 86400.0, 10000000000,
       ".000", -87000, 87000, 100, 1731, -86500, 86500},
      {"a day's window, at its edge", "2021/03/14 08:15:30.000", 86400.0, 0, ".500", -86402, -86398,
       1, 3, -86400, -86398},
      // A zone suffix reads as a fraction of -5: the stamp names the moment
      // five seconds before its written time.
      {"zone suffix", "2021/03/14 08:15:30.000", 0.1, 5, "-05:00", -3, 3, 1, 1, 0, 0},
      {"equal fractions of 10^10", "2021/03/14 08:15:301e10", 0.1, 0, "1e10", -5, 5, 1, 1, 0, 0},
  };
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.what);
    const StampValue pos = *ReadStamp(c.pos);
    TimestampList list;
    std::vector<int> ks;  // of each entry; listed latest first
    for (int k = c.last; k >= c.first; k -= c.step) {
      ASSERT_TRUE(list.Add(ListedStamp(pos.seconds + c.seconds + k, c.fraction)));
      ks.push_back(k);
    }
    StampIndex index(list, c.window);
    std::size_t inside = 0;
    index.ForEachSlot(pos, [&](const Slot& slot) {
      if (IsInsideWindow(StampDifference(pos, *slot.value), c.window))
        inside += slot.untaken_entries;
      return true;
    });
    EXPECT_EQ(inside, c.inside);
    std::size_t hint = 0;
    EXPECT_EQ(index.MayMatch(pos, hint), c.inside > 0);
    // The first match goes in list order, so the latest comes first.
    std::vector<int> taken;
    for (std::size_t entry; (entry = TakeFirstMatch(index, pos)) != TimestampList::kNone;)
      taken.push_back(ks[entry]);
    ASSERT_EQ(taken.size(), c.inside);
    if (taken.empty()) continue;
    EXPECT_EQ(taken.front(), c.inside_last);
    EXPECT_EQ(taken.back(), c.inside_first);
    EXPECT_TRUE(std::is_sorted(taken.rbegin(), taken.rend()));
  }
}

TEST(StampIndex, TakesTheFirstListedStampOfAWideWindowFirst) {
  // More stamps inside the window than the index compares one by one: the
  // one listed first goes first, wherever it lies in time, and stamps that
  // lie outside are passed by.
  TimestampList list;
  const StampValue pos = *ReadStamp("2021/03/14 08:15:30.000");
  list.Add("2021/03/13 08:15:29.900");  // 86400.1 s before: outside
  for (int minute = 59; minute >= 0; --minute) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 09:%02d:00.000", minute);
    list.Add(stamp);
  }
  list.Add("2021/03/15 08:15:29.950");  // 86399.95 s after: inside
  StampIndex index(list, 86400.0);
  std::vector<std::size_t> taken;
  for (std::size_t entry; (entry = TakeFirstMatch(index, pos)) != TimestampList::kNone;)
    taken.push_back(entry);
  ASSERT_EQ(taken.size(), 61u);
  EXPECT_EQ(taken.front(), 1u);
  EXPECT_EQ(taken[59], 60u);
  EXPECT_EQ(taken.back(), 61u);
  EXPECT_TRUE(list.is_untaken(0));
}

TEST(StampIndex, NanAndInfiniteFractionsAreInNoSlot) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30nan");
  list.Add("2021/03/14 08:15:30inf");
  list.Add("2021/03/14 08:15:30-inf");
  list.Add("2021/03/14 08:15:30.000");
  StampIndex index(list);
  int visited = 0;
  const auto count = [&](const Slot&) {
    ++visited;
    return true;
  };
  index.ForEachSlot(*ReadStamp("2021/03/14 08:15:30.000"), count);
  EXPECT_EQ(visited, 1);
  // Nor does a pos stamp with such a fraction find anything.
  for (const char* stamp : {"2021/03/14 08:15:30nan", "2021/03/14 08:15:30inf"}) {
    visited = 0;
    index.ForEachSlot(*ReadStamp(stamp), count);
    index.ForEachSlotInListOrder(*ReadStamp(stamp), count);
    EXPECT_EQ(visited, 0) << stamp;
    std::size_t hint = 0;
    EXPECT_FALSE(index.MayMatch(*ReadStamp(stamp), hint)) << stamp;
  }
  EXPECT_TRUE(list.is_readable(0));
  EXPECT_EQ(TakeFirstMatch(index, *ReadStamp("2021/03/14 08:15:30.000")), 3u);
}

}  // namespace
}  // namespace epochsieve
