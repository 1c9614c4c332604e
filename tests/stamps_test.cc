#include "stamps/stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "filter/matchers.h"
#include "stamp_difference.h"
#include "stamps/moment.h"

namespace epochsieve {
namespace {

struct DifferenceCase {
  const char* a;
  const char* b;
  float expected;
};

TEST(StampDifference, MatchesTableOfCases) {
  const DifferenceCase cases[] = {
      // Not the exact 0.03 and 0.06: the fractions are subtracted in single
      // precision first (.020 is 5368709 * 2^-28 and .990 is 4152361 * 2^-22, so
      // .020 - .990 rounds to -0.970000029 and .010 - .950 to -0.939999998), then
      // the whole second is added. Worked out in exact rational arithmetic,
      // rounding to 24 significant bits, half to even, after each step.
      {"2021/03/14 08:15:31.020", "2021/03/14 08:15:30.990", 0.0299999714f},
      {"2021/03/14 08:15:30.990", "2021/03/14 08:15:31.020", -0.0299999714f},
      {"2022/01/01 00:00:00.010", "2021/12/31 23:59:59.950", 0.0600000024f},
      {"2021/03/14 08:15:30.350", "2021/03/14 08:15:30.250", 0.099999994f},
      {"2021/03/14 08:15:30.100", "2021/03/14 08:15:30.000", 0.100000001f},
      {"2021/03/14 08:15:30.600", "2021/03/14 08:15:30.500", 0.100000024f},
      {"2021-03-14T08:15:30.123", "2021/03/14 08:15:30.123", 0.0f},
      {"2021/03/14 08:15:30.12345", "2021/03/14 08:15:30.123", 0.0f},
      // Fields are read as strtol reads them: leading space, a sign, a stop.
      {"2021/03/14 08:15: 7.000", "2021/03/14 08:15:07.000", 0.0f},
      {"2021/03/14 08:15:7:.000", "2021/03/14 08:15:07.000", 0.0f},
      {"2021/03/14 08:15:+7.000", "2021/03/14 08:15:07.000", 0.0f},
      {"2021/03/14 08:15:-1.000", "2021/03/14 08:14:59.000", 0.0f},
      // Out-of-range fields carry the way mktime normalises them.
      {"2021/13/01 00:00:00.000", "2022/01/01 00:00:00.000", 0.0f},
      {"2021/03/14 08:15:60.000", "2021/03/14 08:16:00.000", 0.0f},
      {"2021/03/00 00:00:00.000", "2021/02/28 00:00:00.000", 0.0f},
      {"2020/03/00 00:00:00.000", "2020/02/29 00:00:00.000", 0.0f},
      {"2021/00/01 00:00:00.000", "2020/12/01 00:00:00.000", 0.0f},
      {"2021/03/14 24:00:00.000", "2021/03/15 00:00:00.000", 0.0f},
      // Across a daylight-saving change no hour is lost: local time plays no part.
      {"2021/03/14 03:30:00.000", "2021/03/14 01:30:00.000", 7200.0f},
      {"2021/11/07 01:30:00.000", "2021/11/07 00:30:00.000", 3600.0f},
      // Leap years of the Gregorian calendar.
      {"2000/03/01 00:00:00.000", "2000/02/28 00:00:00.000", 172800.0f},
      {"1900/03/01 00:00:00.000", "1900/02/28 00:00:00.000", 86400.0f},
      // Unusual fractions are read as strtof reads them.
      {"2021/03/14 08:15:30.5e1", "2021/03/14 08:15:30.000", 0.5e1f},
      {"2021/03/14 08:15:300x10", "2021/03/14 08:15:30.000", 16.0f},
      {"2021/03/14 08:15:30-.25", "2021/03/14 08:15:30.000", -0.25f},
      {"2021/03/14 08:15:30 .25", "2021/03/14 08:15:30.000", 0.25f},
      {"2021/03/14 08:15:30.9", "2021/03/14 08:15:30.90", 0.0f},
  };
  for (const auto& c : cases) {
    const auto d = StampDifference(c.a, c.b);
    ASSERT_TRUE(d.has_value()) << c.a << " - " << c.b;
    EXPECT_EQ(*d, c.expected) << c.a << " - " << c.b;
  }
}

TEST(StampDifference, StampsMoreThan68YearsApartDoNotOverflow) {
  const auto d = StampDifference("2090/01/01 00:00:00.000", "2000/01/01 00:00:00.000");
  ASSERT_TRUE(d.has_value());
  // 90 years with 23 leap days are 32873 days, 2840227200 s. Above 2^31 single
  // precision steps by 256, and that count lies halfway between two steps: it
  // rounds to the even one, 11094638 * 256.
  EXPECT_EQ(*d, 2840227328.0f);
  const auto back = StampDifference("2000/01/01 00:00:00.000", "2090/01/01 00:00:00.000");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, -*d);
}

TEST(StampDifference, NineHundredTwentySixOf1800PairsAt100MsAreInside) {
  int inside = 0;
  int pairs = 0;
  char a[32];
  char b[32];
  for (int x = 0; x < 1000; ++x) {
    for (int y : {x - 100, x + 100}) {
      if (y < 0 || y > 999) continue;
      std::snprintf(a, sizeof a, "2021/03/14 08:15:30.%03d", x);
      std::snprintf(b, sizeof b, "2021/03/14 08:15:30.%03d", y);
      ++pairs;
      inside += IsInsideWindow(*StampDifference(a, b), kDefaultWindow) ? 1 : 0;
    }
  }
  EXPECT_EQ(pairs, 1800);
  EXPECT_EQ(inside, 926);
}

TEST(StampDifference, ThreeDigitFractionsOtherwiseFallAsExactArithmetic) {
  char a[32];
  char b[32];
  for (int x = 0; x < 1000; x += 7) {
    for (int y = 0; y < 1000; ++y) {
      const int ms = x > y ? x - y : y - x;
      if (ms == 100) continue;
      std::snprintf(a, sizeof a, "2021/03/14 08:15:30.%03d", x);
      std::snprintf(b, sizeof b, "2021/03/14 08:15:30.%03d", y);
      ASSERT_EQ(IsInsideWindow(*StampDifference(a, b), kDefaultWindow), ms < 100) << a << " " << b;
    }
  }
}

TEST(StampDifference, UnreadableStamps) {
  const char* good = "2021/03/14 08:15:30.000";
  const char* bad[] = {
      "",
      "2021/03/14 08:15:3",       // shorter than 19: the fraction is missing
      "2021/03/14 08:15:30",      // exactly 19: the fraction text is empty
      "2021/03/14 08:15:30.",     // a point alone is no number
      "2021/03/14 08:15:30xyz",   // no number
      "2021/03/14 08:15:309e99",  // too large for single precision
      "2021/03/14 xx:15:30.000",  // a field that is no number
      "2021/03/14 08:15:x7.000",
      "2021/03/14 08:15:/7.000",
      "2021/03/14 08:15:+-.000",
      "time",
  };
  for (const char* stamp : bad) {
    EXPECT_FALSE(ReadStamp(stamp).has_value()) << stamp;
    EXPECT_FALSE(StampDifference(stamp, good).has_value()) << stamp;
    EXPECT_FALSE(StampDifference(good, stamp).has_value()) << stamp;
  }
}

TEST(StampDifference, NanAndInfinityNeverLieInsideTheWindow) {
  for (const char* stamp :
       {"2021/03/14 08:15:30nan", "2021/03/14 08:15:30inf", "2021/03/14 08:15:30-inf"}) {
    const auto d = StampDifference(stamp, "2021/03/14 08:15:30.000");
    ASSERT_TRUE(d.has_value()) << stamp;
    EXPECT_FALSE(IsInsideWindow(*d, kDefaultWindow)) << stamp;
  }
}

// The fraction reader has a fast path; it must agree with strtof everywhere.
TEST(ReadStamp, FractionAgreesWithStrtof) {
  std::vector<std::string> texts = {".9e9", "nan", "NAN", "inf",  "-inf", "0x1p", "0x.8", "1e-4",
                                    "+.5",  "-.5", " .5", "\t.5", ".5 ",  ".",    "1.",   "00.5",
                                    ".5e",  "e5",  "",    ".0",   ".000", "9999", "1e38", "4e38"};
  const char digits[] = "0123456789";
  for (char c1 : digits) {
    texts.push_back(std::string(".") + c1);
    for (char c2 : digits) {
      texts.push_back(std::string(".") + c1 + c2);
      for (char c3 : digits)
        texts.push_back(std::string(".") + c1 + c2 + c3);
    }
  }
  for (const auto& fraction : texts) {
    const std::string stamp = "2021/03/14 08:15:30" + fraction;
    const std::string field = fraction.substr(0, 4);
    char* end = nullptr;
    errno = 0;
    const float expected = std::strtof(field.c_str(), &end);
    const bool is_readable = end != field.c_str() && !(errno == ERANGE && std::isinf(expected));
    const auto value = ReadStamp(stamp);
    ASSERT_EQ(value.has_value(), is_readable) << "'" << fraction << "'";
    if (!is_readable) continue;
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value->fraction)) << fraction;
    } else {
      EXPECT_EQ(value->fraction, expected) << "'" << fraction << "'";
    }
  }
}

TEST(ReadStamp, IntegerFieldsAgreeWithStrtol) {
  const char* texts[] = {"07", " 7", "7:", "+7", "-7", "\t7", "\v7", "  ",
                         "x7", "/7", "+ ", "-",  "0",  "99",  "\n1"};
  for (const char* text : texts) {
    const std::string stamp = std::string("2021/03/14 08:15:") + text + ".000";
    char* end = nullptr;
    const long expected = std::strtol(text, &end, 10);
    const auto value = ReadStamp(stamp);
    ASSERT_EQ(value.has_value(), end != text) << "'" << text << "'";
    if (!value) continue;
    const auto base = ReadStamp("2021/03/14 08:15:00.000");
    EXPECT_EQ(value->seconds - base->seconds, expected) << "'" << text << "'";
  }
}

std::size_t TakeFirstMatch(TimestampList& list, const StampValue& stamp) {
  const RecordWriter writer;
  return FirstMatcher(list, writer).Take(stamp);
}

TEST(TimestampList, MatchTakesTheFirstEntryInsideTheWindowInListOrder) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30.000");
  list.Add("2021/03/14 08:15:32.000");
  list.Add("2021/03/14 08:15:30.050");
  const auto at = [](const char* stamp) { return *ReadStamp(stamp); };

  EXPECT_EQ(TakeFirstMatch(list, at("2021/03/14 08:15:30.060")), 0u);
  EXPECT_EQ(TakeFirstMatch(list, at("2021/03/14 08:15:30.060")), 2u);
  EXPECT_EQ(TakeFirstMatch(list, at("2021/03/14 08:15:30.060")), TimestampList::kNone);
  EXPECT_EQ(TakeFirstMatch(list, at("2021/03/14 08:15:32.000")), 1u);
  EXPECT_EQ(list.live_count(), 0u);
}

TEST(TimestampList, AStampListedTwiceMatchesTwice) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30.000");
  list.Add("2021/03/14 08:15:30.000");
  const auto stamp = *ReadStamp("2021/03/14 08:15:30.010");
  EXPECT_EQ(TakeFirstMatch(list, stamp), 0u);
  EXPECT_EQ(TakeFirstMatch(list, stamp), 1u);
  EXPECT_EQ(TakeFirstMatch(list, stamp), TimestampList::kNone);
}

TEST(TimestampList, UnreadableEntriesAreKeptButNeverMatch) {
  TimestampList list;
  EXPECT_FALSE(list.Add("time"));
  EXPECT_TRUE(list.Add("2021/03/14 08:15:30.000"));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.text(0), "time");
  EXPECT_FALSE(list.is_readable(0));
  EXPECT_EQ(TakeFirstMatch(list, *ReadStamp("2021/03/14 08:15:30.000")), 1u);
  EXPECT_TRUE(list.is_live(0));
}

TEST(TimestampList, OddFractionsAreComparedExactly) {
  TimestampList list;
  list.Add("2021/03/14 08:15:20.000");
  list.Add("2021/03/14 08:15:2010.0");  // second 20 and a fraction of 10
  list.Add("2021/03/14 08:15:30.000");
  const auto stamp = *ReadStamp("2021/03/14 08:15:30.050");
  EXPECT_EQ(TakeFirstMatch(list, stamp), 1u);
  EXPECT_EQ(TakeFirstMatch(list, stamp), 2u);
  // A pos stamp with an odd fraction finds ordinary entries too.
  TimestampList other;
  other.Add("2021/03/14 08:15:35.000");
  EXPECT_EQ(TakeFirstMatch(other, *ReadStamp("2021/03/14 08:15:305.00")), 0u);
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
TEST(TimestampList, FindsEveryStampThatRoundingBringsIntoTheWindow) {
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
    TimestampList list(c.window);
    std::vector<int> ks;  // of each entry; listed latest first
    for (int k = c.last; k >= c.first; k -= c.step) {
      ASSERT_TRUE(list.Add(ListedStamp(pos.seconds + c.seconds + k, c.fraction)));
      ks.push_back(k);
    }
    std::size_t inside = 0;
    list.ForEachCandidate(pos, [&](const Candidate& candidate) {
      if (IsInsideWindow(StampDifference(pos, *candidate.value), c.window))
        inside += candidate.live_entries;
      return true;
    });
    EXPECT_EQ(inside, c.inside);
    std::size_t hint = 0;
    EXPECT_EQ(list.MayMatch(pos, hint), c.inside > 0);
    // The first match goes in list order, so the latest comes first.
    std::vector<int> taken;
    for (std::size_t entry; (entry = TakeFirstMatch(list, pos)) != TimestampList::kNone;)
      taken.push_back(ks[entry]);
    ASSERT_EQ(taken.size(), c.inside);
    if (taken.empty()) continue;
    EXPECT_EQ(taken.front(), c.inside_last);
    EXPECT_EQ(taken.back(), c.inside_first);
    EXPECT_TRUE(std::is_sorted(taken.rbegin(), taken.rend()));
  }
}

TEST(TimestampList, TakesTheFirstListedStampOfAWideWindowFirst) {
  // More stamps inside the window than the index compares one by one: the
  // one listed first goes first, wherever it lies in time, and stamps that
  // lie outside are passed by.
  TimestampList list(86400.0);
  const StampValue pos = *ReadStamp("2021/03/14 08:15:30.000");
  list.Add("2021/03/13 08:15:29.900");  // 86400.1 s before: outside
  for (int minute = 59; minute >= 0; --minute) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 09:%02d:00.000", minute);
    list.Add(stamp);
  }
  list.Add("2021/03/15 08:15:29.950");  // 86399.95 s after: inside
  std::vector<std::size_t> taken;
  for (std::size_t entry; (entry = TakeFirstMatch(list, pos)) != TimestampList::kNone;)
    taken.push_back(entry);
  ASSERT_EQ(taken.size(), 61u);
  EXPECT_EQ(taken.front(), 1u);
  EXPECT_EQ(taken[59], 60u);
  EXPECT_EQ(taken.back(), 61u);
  EXPECT_TRUE(list.is_live(0));
}

TEST(TimestampList, NanAndInfiniteFractionsAreNeverCandidates) {
  TimestampList list;
  list.Add("2021/03/14 08:15:30nan");
  list.Add("2021/03/14 08:15:30inf");
  list.Add("2021/03/14 08:15:30-inf");
  list.Add("2021/03/14 08:15:30.000");
  int visited = 0;
  const auto count = [&](const Candidate&) {
    ++visited;
    return true;
  };
  list.ForEachCandidate(*ReadStamp("2021/03/14 08:15:30.000"), count);
  EXPECT_EQ(visited, 1);
  // Nor does a pos stamp with such a fraction find anything.
  for (const char* stamp : {"2021/03/14 08:15:30nan", "2021/03/14 08:15:30inf"}) {
    visited = 0;
    list.ForEachCandidate(*ReadStamp(stamp), count);
    list.ForEachCandidateInListOrder(*ReadStamp(stamp), count);
    EXPECT_EQ(visited, 0) << stamp;
    std::size_t hint = 0;
    EXPECT_FALSE(list.MayMatch(*ReadStamp(stamp), hint)) << stamp;
  }
  EXPECT_TRUE(list.is_readable(0));
  EXPECT_EQ(TakeFirstMatch(list, *ReadStamp("2021/03/14 08:15:30.000")), 3u);
}

TEST(LoadTimestampList, SkipsBlankLinesAndReportsUnreadableOnes) {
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
