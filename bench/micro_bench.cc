// Micro-benchmarks of the per-line work: reading a stamp, the difference of
// two stamps, filtering typical pos lines, and interpolating values.

#include <benchmark/benchmark.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "filter/values.h"
#include "filter_line.h"
#include "stamp_difference.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {
namespace {

const char kLine[] =
    "2021/03/28 08:15:30.100   35.681237800  139.767127400    40.5088   1  12   0.0021   "
    "0.0018   0.0052   0.0003  -0.0011   0.0007   0.00    7.3";

void BM_ReadStamp(benchmark::State& state) {
  const std::string stamp = "2021/03/28 08:15:30.123";
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadStamp(stamp));
}
BENCHMARK(BM_ReadStamp);

void BM_ReadStampOddFraction(benchmark::State& state) {
  const std::string stamp = "2021/03/28 08:15:30.9e9";
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadStamp(stamp));
}
BENCHMARK(BM_ReadStampOddFraction);

void BM_StampDifferenceOfValues(benchmark::State& state) {
  const StampValue a = *ReadStamp("2021/03/28 08:15:30.123");
  const StampValue b = *ReadStamp("2021/03/28 08:15:30.180");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(StampDifference(a, b));
  }
}
BENCHMARK(BM_StampDifferenceOfValues);

void BM_StampDifferenceOfTexts(benchmark::State& state) {
  const std::string a = "2021/03/28 08:15:30.123";
  const std::string b = "2021/03/28 08:15:30.180";
  for (auto _ : state)
    benchmark::DoNotOptimize(StampDifference(a, b));
}
BENCHMARK(BM_StampDifferenceOfTexts);

// A line whose stamp matches no listed stamp: the common case.
void BM_FilterPositionLineNoMatch(benchmark::State& state) {
  TimestampList list;
  for (int i = 0; i < state.range(0); ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/28 09:%02d:%02d.500", i / 60 % 60, i % 60);
    list.Add(stamp);
  }
  TimestampIndex index(list);
  std::string out;
  for (auto _ : state) {
    FilterPositionLine(kLine, index, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FilterPositionLineNoMatch)->Arg(10)->Arg(100000);

// A header line without a date token.
void BM_FilterPositionLineHeader(benchmark::State& state) {
  TimestampList list;
  list.Add("2021/03/28 08:15:30.100");
  TimestampIndex index(list);
  const std::string header =
      "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
      "sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio";
  std::string out;
  for (auto _ : state) {
    FilterPositionLine(header, index, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FilterPositionLineHeader);

// A line that matches and writes its record: each listed stamp is taken once,
// so the list is refilled (untimed) when all are gone.
void BM_FilterPositionLineMatch(benchmark::State& state) {
  constexpr int kStamps = 86400;
  std::vector<std::string> lines;
  std::vector<std::string> stamps;
  for (int i = 0; i < kStamps; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2021/03/28 %02d:%02d:%02d.100", i / 3600, i / 60 % 60,
                  i % 60);
    stamps.push_back(stamp);
    lines.push_back(std::string(stamp) + std::string(kLine).substr(23));
  }
  TimestampList list;
  std::optional<TimestampIndex> index;
  auto fill = [&] {
    index.reset();
    list = TimestampList();
    for (const auto& stamp : stamps)
      list.Add(stamp);
    index.emplace(list);
  };
  fill();
  std::string out;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == lines.size()) {
      state.PauseTiming();
      fill();
      next = 0;
      state.ResumeTiming();
    }
    out.clear();
    FilterPositionLine(lines[next++], *index, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FilterPositionLineMatch);

// Interpolation of two values of state.range(1) digits: 0 plain decimals of
// a log (double precision, as long as they are), 1 decimals beyond 10000
// (double precision), 2 integer parts beyond 10^300 (exact arithmetic) with
// an everyday r, 3 the same with r = 2^-1074, whose binary places are the
// most there can be. The time per digit should stay flat as the length grows.
void BM_InterpolateDecimal(benchmark::State& state) {
  const auto digits = static_cast<std::size_t>(state.range(1));
  std::string a, b;
  double r = 0.3;
  if (state.range(0) < 2) {
    a.append("-33.1234").append(digits, '5');
    b.append("-33.1236").append(digits, '7');
  } else {
    a.append("1").append(digits, '3').append(".25");
    b.append("-2").append(digits, '1').append(".5");
    if (state.range(0) == 3) r = 0x1p-1074;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(InterpolateDecimal(a, b, r));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (a.size() + b.size())));
}
BENCHMARK(BM_InterpolateDecimal)
    ->Args({0, 8})
    ->Args({1, 20000})
    ->Args({1, 1000000})
    ->Args({2, 400})
    ->Args({2, 20000})
    ->Args({2, 1000000})
    ->Args({3, 400})
    ->Args({3, 20000})
    ->Args({3, 1000000});

// A whole log of 100000 epochs at 10 Hz filtered against state.range(0)
// events spread over it, in a window of state.range(1) seconds, in mode
// state.range(2) (0 first, 1 nearest, 2 interpolate), the list and its
// index built each time. The time per line should grow with the logarithm
// of the events at most, and not with the window.
void BM_FilterEvents(benchmark::State& state) {
  constexpr int kLines = 100000;
  std::string pos;
  for (int i = 0; i < kLines; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "2021/03/28 %02d:%02d:%02d.%d00   35.681237800  139.767127400    40.5088   1  "
                  "12\n",
                  8 + i / 36000, i / 600 % 60, i / 10 % 60, i % 10);
    pos += line;
  }
  const auto events = static_cast<int>(state.range(0));
  const auto window = static_cast<double>(state.range(1));
  const MatchMode modes[] = {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate};
  FilterOptions options;
  options.mode = modes[state.range(2)];
  const std::int64_t start = ReadStamp("2021/03/28 08:00:00.000")->seconds;
  for (auto _ : state) {
    TimestampList list;
    for (int i = 0; i < events; ++i) {
      // Spread over the log's 10000 s, to the microsecond.
      const std::int64_t at_us = std::int64_t{i} * 10'000'000'000 / events + 123457;
      list.AddEvent(
          "event", "",
          EventDetails{EventMoment{start + at_us / 1'000'000, static_cast<int>(at_us % 1'000'000)},
                       AntennaOffset{-15, 8, 148}, std::nullopt});
    }
    TimestampIndex index(list, window);
    std::istringstream in(pos);
    std::ostringstream out;
    benchmark::DoNotOptimize(FilterStream(in, out, index, options, {}).records);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FilterEvents)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{100, 100000}, {1, 86400}, {0, 1, 2}});

}  // namespace
}  // namespace epochsieve

BENCHMARK_MAIN();
