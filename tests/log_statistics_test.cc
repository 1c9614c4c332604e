// The statistics of a log: moments as MomentOf reads them, the bounded
// counts of intervals and their median, the shape of the first groups, the
// header's scale, and the same results however the file is cut into parts.

#include "filter/log_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "log/group.h"
#include "run/doubts.h"
#include "stamps/moment.h"

namespace epochsieve {
namespace {

TEST(EpochMilliseconds, IsTheMomentThatMomentOfReads) {
  // Decimal fractions, odd ones that strtof reads, and whole seconds.
  for (const char* stamp :
       {"2021/03/14 08:15:30.000", "2021/03/14 08:15:30.999", "2021/03/14 08:15:30.5",
        "2021/03/14 08:15:30.05", "2021/03/14 08:15:30.0005", "2021/03/14 08:15:30-5",
        "2021/03/14 08:15:30 3", "2021/03/14 08:15:301e3", "2021/03/14 08:15:30.5e1",
        "1970/01/01 00:00:00.000", "1969/12/31 23:59:59.999", "0020/05/02 04:07:07.001",
        "2021/03/14 08:15:30-.5", "2021/03/14 08:15:309999"}) {
    const auto value = ReadStamp(stamp);
    ASSERT_TRUE(value) << stamp;
    const auto milliseconds = EpochMilliseconds(*value);
    ASSERT_TRUE(milliseconds) << stamp;
    const Moment expected = MomentOf(stamp, *value);
    EXPECT_EQ(MomentOfMilliseconds(*milliseconds), expected) << stamp;
  }
  // Fractions that name no moment an epoch could have.
  for (const char* stamp : {"2021/03/14 08:15:30inf", "2021/03/14 08:15:30nan",
                            "2021/03/14 08:15:309e30", "2021/03/14 08:15:302e07"}) {
    const auto value = ReadStamp(stamp);
    ASSERT_TRUE(value) << stamp;
    EXPECT_FALSE(EpochMilliseconds(*value)) << stamp;
  }
}

TEST(IntervalCounts, TheMedianIsTheLowerOneOfTheIntervalsAdded) {
  struct Row {
    std::vector<std::int64_t> intervals;
    std::optional<std::int64_t> median;
  };
  const Row rows[] = {
      {{}, std::nullopt},
      {{100}, 100},
      {{100, 200}, 100},
      {{200, 100, 300}, 200},
      {{1000, 1000, 1000, 58800, 1000}, 1000},
      {{58800, 58800, 100}, 58800},
  };
  for (const Row& row : rows) {
    IntervalCounts counts;
    for (const std::int64_t interval : row.intervals)
      counts.Add(interval);
    EXPECT_EQ(counts.Median(), row.median) << row.intervals.size();
    EXPECT_EQ(counts.total(), row.intervals.size());
  }
}

// The exact lower median of a list of intervals.
std::int64_t PlainMedian(std::vector<std::int64_t> intervals) {
  std::sort(intervals.begin(), intervals.end());
  return intervals[(intervals.size() - 1) / 2];
}

TEST(IntervalCounts, BeyondTheDistinctOnesHeldTheMedianIsExactOrUnknown) {
  std::mt19937_64 rng(22);
  constexpr auto kMax = static_cast<std::int64_t>(IntervalCounts::kMaxDistinct);
  // Many distinct intervals, in an order that pushes held ones out: the
  // median is exact while it lies among the smallest distinct ones.
  for (const std::int64_t spread : {kMax / 2, kMax, 2 * kMax, 4 * kMax, 100 * kMax}) {
    std::vector<std::int64_t> intervals;
    for (int i = 0; i < 20000; ++i)
      intervals.push_back(1 +
                          static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(spread)));
    IntervalCounts counts;
    for (const std::int64_t interval : intervals)
      counts.Add(interval);
    const std::int64_t median = PlainMedian(intervals);
    std::vector<std::int64_t> distinct = intervals;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const bool is_held = distinct.size() <= IntervalCounts::kMaxDistinct ||
                         median <= distinct[IntervalCounts::kMaxDistinct - 1];
    if (is_held) {
      EXPECT_EQ(counts.Median(), median) << spread;
    } else {
      EXPECT_EQ(counts.Median(), std::nullopt) << spread;
    }
    EXPECT_EQ(counts.total(), intervals.size());
  }
  // A regular log with a few outages of every length: the median stays.
  IntervalCounts regular;
  for (int i = 0; i < 50000; ++i)
    regular.Add(i % 10 == 0 ? 100 + i : 100);
  EXPECT_EQ(regular.Median(), 100);
}

TEST(IntervalCounts, PartsAppendedGiveTheCountsOfTheWhole) {
  std::mt19937_64 rng(19);
  std::vector<std::int64_t> intervals;
  for (int i = 0; i < 30000; ++i) {
    // Mostly a few intervals, with a long tail of distinct ones that fill
    // what each part holds.
    intervals.push_back(i % 3 == 0 ? 1 + static_cast<std::int64_t>(rng() % 50000)
                                   : 100 * (1 + static_cast<std::int64_t>(rng() % 3)));
  }
  IntervalCounts whole;
  for (const std::int64_t interval : intervals)
    whole.Add(interval);
  for (const std::size_t parts : {2u, 3u, 7u, 50u}) {
    IntervalCounts joined;
    for (std::size_t part = 0; part < parts; ++part) {
      IntervalCounts counts;
      for (std::size_t i = part * intervals.size() / parts;
           i < (part + 1) * intervals.size() / parts; ++i) {
        counts.Add(intervals[i]);
      }
      joined.Append(counts);
    }
    EXPECT_EQ(joined.Median(), whole.Median()) << parts;
    EXPECT_EQ(joined.total(), whole.total()) << parts;
  }
}

TEST(IsNumberToken, TakesPlainAndExponentNumbersOnly) {
  for (const char* number : {"35.681236900", "-0.0011", "+12", "12", "1.", ".5", "1e-3", "2E10"}) {
    EXPECT_TRUE(IsNumberToken(number)) << number;
  }
  for (const char* other :
       {"", "-", ".", "e3", "1e", "1e+", "DSC00017.JPG", "12a", "0x10", "1.2.3", "nan", "1,5"}) {
    EXPECT_FALSE(IsNumberToken(other)) << other;
  }
  EXPECT_TRUE(StartsWithThreeNumbers("35.68  139.76\t40.5 1 12", " \t"));
  EXPECT_TRUE(StartsWithThreeNumbers("35.68,139.76,40.5", ","));
  EXPECT_FALSE(StartsWithThreeNumbers("35.68 139.76", " "));
  EXPECT_FALSE(StartsWithThreeNumbers("35.68 139.76 DSC1.JPG", " "));
  EXPECT_FALSE(StartsWithThreeNumbers("", " "));
}

TEST(IsColumnLine, IsTheColumnLineOfALogsHeader) {
  EXPECT_TRUE(IsColumnLine("%  GPST                  latitude(deg) longitude(deg)  height(m)"));
  EXPECT_TRUE(IsColumnLine("%  UTC x-ecef(m)"));
  EXPECT_FALSE(IsColumnLine("% GPST"));
  EXPECT_FALSE(IsColumnLine("% events in UTC"));
  EXPECT_FALSE(IsColumnLine("# GPST latitude(deg)"));
  EXPECT_FALSE(IsColumnLine("% obs start : 2021/03/14 08:15:30.0 GPST"));
}

// The lines from `from` up to `to`.
std::vector<std::string> Slice(const std::vector<std::string>& lines, std::size_t from,
                               std::size_t to) {
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                  lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// The statistics of lines, fed as the filter feeds them.
LogStatistics StatisticsOf(const std::vector<std::string>& lines) {
  LogStatistics statistics;
  for (const std::string& line : lines) {
    std::uint64_t groups = 0;
    ForEachGroup(
        line,
        [&](const Group& group) {
          ++groups;
          statistics.Add(group);
        },
        [&](std::string_view) { ++groups; });
    statistics.EndLine(line, groups);
  }
  return statistics;
}

TEST(LogStatistics, CountsTheSpanTheUsualIntervalTheShapeAndTheScale) {
  const std::vector<std::string> lines = {
      "% program : logger",
      "%  UTC latitude(deg) longitude(deg) height(m)",
      "%  GPST latitude(deg) longitude(deg) height(m)",
      "2021/03/14 08:15:31.000 35.1 139.1 45.1",
      "% JST latitude(deg) later, and so not the header",
      "2021/03/14 08:15:30.000 35.2 139.2 45.2",  // a step back: no interval
      "2021/03/14 08:15:31.000 35.3 139.3 45.3",
      "2021/03/14 08:15:xx.000 unreadable",
      "2021/03/14 08:15:32.000 35.4 139.4 45.4 2021/03/14 08:15:33.000 1 2 3",
      "2021/03/14 08:16:33.000 35.5 139.5 DSC1.JPG",
  };
  const LogStatistics statistics = StatisticsOf(lines);
  EXPECT_EQ(statistics.epochs(), 6u);
  const std::int64_t first = *EpochMilliseconds(*ReadStamp("2021/03/14 08:15:30.000"));
  EXPECT_EQ(statistics.earliest_ms(), first);
  EXPECT_EQ(statistics.latest_ms(), first + 63000);
  // Intervals 1000, 1000, 1000, 60000.
  EXPECT_EQ(statistics.UsualIntervalMs(), 1000);
  EXPECT_EQ(statistics.scale(), LogScale::kGpst);
  EXPECT_TRUE(statistics.LooksLikeLog());

  const LogStatistics empty = StatisticsOf({"% only a header", ""});
  EXPECT_EQ(empty.epochs(), 0u);
  EXPECT_FALSE(empty.earliest_ms());
  EXPECT_FALSE(empty.UsualIntervalMs());
  EXPECT_FALSE(empty.LooksLikeLog());

  // A photo list is no log; its intervals are still counted.
  const LogStatistics photos =
      StatisticsOf({"2015/12/14 10:24:39.100 DSC00019.JPG", "2015/12/14 10:24:41.300 DSC00020.JPG",
                    "2015/12/14 10:24:43.500 DSC00021.JPG 1 2 3"});
  EXPECT_FALSE(photos.LooksLikeLog());
  EXPECT_EQ(photos.UsualIntervalMs(), 2200);
}

// The usual interval of the moments of a log's first epochs is the one the
// statistics count for groups at those moments.
TEST(UsualIntervalMs, OfMomentsIsThatOfTheStatistics) {
  struct Row {
    const char* name;
    std::vector<Moment> epochs;
    std::optional<std::int64_t> interval_ms;
  };
  const Row rows[] = {
      {"none", {}, std::nullopt},
      {"one epoch", {{100, 0}}, std::nullopt},
      {"one epoch repeated", {{100, 0}, {100, 0}}, std::nullopt},
      {"1 Hz", {{100, 0}, {101, 0}, {102, 0}}, 1000},
      {"5 Hz across a second", {{100, 600}, {100, 800}, {101, 0}, {101, 200}}, 200},
      {"a step back and a repeat are no intervals",
       {{100, 0}, {99, 0}, {99, 0}, {100, 0}, {101, 0}},
       1000},
      {"the lower median", {{100, 0}, {101, 0}, {103, 0}}, 1000},
      {"an outage among them", {{100, 0}, {100, 500}, {160, 0}, {160, 500}}, 500},
      {"before 1970", {{-2, 900}, {-1, 100}, {-1, 300}}, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UsualIntervalMs(row.epochs), row.interval_ms);
    LogStatistics statistics;
    for (const Moment& moment : row.epochs) {
      Group group;
      group.stamp = StampValueOf(moment);
      statistics.Add(group);
    }
    EXPECT_EQ(UsualIntervalMs(row.epochs), statistics.UsualIntervalMs());
  }
}

TEST(LogStatistics, PartsAppendedAtEveryLineGiveTheStatisticsOfTheWhole) {
  std::vector<std::string> lines = {"% header", "%  GPST latitude(deg) longitude(deg) height(m)"};
  // Intervals of 0.1 s and 0.3 s, one more of the longer: a single
  // interval lost or counted twice moves the median.
  int tenths = 0;
  for (int i = 0; i < 150; ++i) {
    char line[96];
    tenths += i == 0 ? 0 : i % 2 == 1 ? 3 : 1;
    std::snprintf(line, sizeof line, "2021/03/14 08:%02d:%02d.%d00 %s", 15 + tenths / 600,
                  tenths / 10 % 60, tenths % 10, i % 4 == 0 ? "a b c" : "1 2 3");
    lines.emplace_back(line);
    // A column line after the first epoch is no header.
    if (i == 0) lines.emplace_back("%  JST latitude(deg) longitude(deg) height(m)");
    if (i % 17 == 0) lines.emplace_back("no group here");
  }
  const LogStatistics whole = StatisticsOf(lines);
  ASSERT_TRUE(whole.LooksLikeLog());
  ASSERT_EQ(whole.UsualIntervalMs(), 300);
  for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
    for (const std::size_t second_cut : {cut, std::min(lines.size(), cut + 1), lines.size()}) {
      LogStatistics joined = StatisticsOf(Slice(lines, 0, cut));
      joined.Append(StatisticsOf(Slice(lines, cut, second_cut)));
      joined.Append(StatisticsOf(Slice(lines, second_cut, lines.size())));
      EXPECT_EQ(joined.epochs(), whole.epochs()) << cut;
      EXPECT_EQ(joined.earliest_ms(), whole.earliest_ms()) << cut;
      EXPECT_EQ(joined.latest_ms(), whole.latest_ms()) << cut;
      EXPECT_EQ(joined.UsualIntervalMs(), whole.UsualIntervalMs()) << cut;
      EXPECT_EQ(joined.intervals().total(), whole.intervals().total()) << cut;
      EXPECT_EQ(joined.scale(), whole.scale()) << cut;
      EXPECT_EQ(joined.LooksLikeLog(), whole.LooksLikeLog()) << cut;
    }
  }
  // The shape of the first hundred groups, at its edge: 49 groups without
  // numbers, 51 with, then 100 without. Taking too few or too many of them,
  // or the wrong ones, tips it.
  std::vector<std::string> edge;
  for (int i = 0; i < 200; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "2021/03/14 08:%02d:%02d.000 %s", 15 + i / 60, i % 60,
                  i >= 49 && i < 100 ? "1 2 3" : "a 2 3");
    edge.emplace_back(line);
  }
  ASSERT_TRUE(StatisticsOf(edge).LooksLikeLog());
  for (std::size_t cut = 0; cut <= edge.size(); ++cut) {
    LogStatistics joined = StatisticsOf(Slice(edge, 0, cut));
    joined.Append(StatisticsOf(Slice(edge, cut, edge.size())));
    EXPECT_TRUE(joined.LooksLikeLog()) << cut;
  }
  std::vector<std::string> no_log = edge;
  no_log[60] = "2021/03/14 08:16:00.000 a 2 3";
  EXPECT_FALSE(StatisticsOf(no_log).LooksLikeLog());

  // A column line after the first group is no header, in whatever part.
  const LogStatistics late = StatisticsOf({"2021/03/14 08:15:30.000 a", "%  GPST latitude(deg)"});
  LogStatistics late_joined = StatisticsOf({"2021/03/14 08:15:30.000 a"});
  late_joined.Append(StatisticsOf({"%  GPST latitude(deg)"}));
  EXPECT_FALSE(late.scale());
  EXPECT_FALSE(late_joined.scale());
}

TEST(EpochShape, MostOfTheFirstHundredDecide) {
  EpochShape shape;
  EXPECT_FALSE(shape.LooksLikeLog());
  for (int i = 0; i < 100; ++i)
    shape.Add(i < 51);
  EXPECT_TRUE(shape.LooksLikeLog());
  // Those after the first hundred do not count.
  for (int i = 0; i < 1000; ++i)
    shape.Add(false);
  EXPECT_TRUE(shape.LooksLikeLog());
  EpochShape half;
  for (int i = 0; i < 100; ++i)
    half.Add(i % 2 == 0);
  EXPECT_FALSE(half.LooksLikeLog());
  for (int i = 0; i < 1000; ++i)
    half.Add(true);
  EXPECT_FALSE(half.LooksLikeLog());
  EpochShape header;
  header.AddColumnLine();
  EXPECT_TRUE(header.LooksLikeLog());
}

TEST(Doubts, MillisecondsAndPercentagesAreWrittenShortest) {
  EXPECT_EQ(FormatMilliseconds(58800), "58.8");
  EXPECT_EQ(FormatMilliseconds(1000), "1");
  EXPECT_EQ(FormatMilliseconds(100), "0.1");
  EXPECT_EQ(FormatMilliseconds(1), "0.001");
  EXPECT_EQ(FormatMilliseconds(0), "0");
  EXPECT_EQ(FormatMilliseconds(-2500), "-2.5");
  EXPECT_EQ(FormatMilliseconds(INT64_MIN), "-9223372036854775.808");
  EXPECT_EQ(FormatWindow(0.1), "0.1");
  EXPECT_EQ(FormatWindow(86400), "86400");
  // Exactly at the percentage is enough; a hair below is not.
  EXPECT_FALSE(IsBelowMinimum(9, 10, 90'000));
  EXPECT_TRUE(IsBelowMinimum(8, 10, 80'001));
  EXPECT_FALSE(IsBelowMinimum(0, 10, 0));
  EXPECT_TRUE(IsBelowMinimum(0, 0, 1));
  EXPECT_FALSE(IsBelowMinimum(0, 0, 0));
  EXPECT_FALSE(IsBelowMinimum(4'000'000'000, 4'000'000'000, 100'000));
  EXPECT_TRUE(IsBelowMinimum(3'999'999'999, 4'000'000'000, 100'000));
}

}  // namespace
}  // namespace epochsieve
