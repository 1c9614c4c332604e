// Moving a listed stamp onto the log's time scale, with the offset on top.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {
namespace {

// Checks the shift that carries a listed stamp from the time scale it was written in to the scale
// of the log. Each stamp is read into whole seconds and a fraction, shifted, and compared with the
// reading of the stamp it should become. The seconds between UTC and GPS time depend on the
// stamp's own date, so the cases lie on both sides of the dates where that count changes. The
// later tests cover fractions outside 0 to 1, shifts that must change nothing, and a list that
// applies the shift to its entries.
constexpr TimeScale kTokyo{TimeScale::Base::kUtc, 9 * 3600};
// The minus stands outside the bracket so that it covers the half hour too: -12600 s. Without the
// bracket the sum would be -9000 s, which is UTC-02:30.
constexpr TimeScale kNewfoundland{TimeScale::Base::kUtc, -(3 * 3600 + 30 * 60)};

// `moved` is both read as a stamp and compared as text, so it has to be written just as
// FormatMoment writes it, with three digits of fraction, even where `stamp` has one.
struct ShiftCase {
  const char* what;
  const char* stamp;
  // The stamp's scale, the log's scale, then the offset in milliseconds: -17 turns 02.000 into
  // 01.983.
  StampShift shift;
  // The stamp that is compared as the moved one is.
  const char* moved;
};

// A change of scale goes by way of UTC. From GPS time to Japan time, 17:25:19 less 17 s is
// 17:25:02 UTC, and nine hours more give 02:25:02 on the next day.
TEST(ShiftStamp, MovesOntoTheLogsScaleThenByTheOffset) {
  const ShiftCase cases[] = {
      {"UTC to GPS time in 2015: 17 s",
       "2015/12/14 17:25:02.000",
       {kUtcTime, kGpsTime, 0},
       "2015/12/14 17:25:19.000"},
      {"UTC to GPS time since 2017: 18 s",
       "2021/03/14 08:15:12.197",
       {kUtcTime, kGpsTime, 0},
       "2021/03/14 08:15:30.197"},
      {"the last UTC second before the change",
       "2016/12/31 23:59:59.500",
       {kUtcTime, kGpsTime, 0},
       "2017/01/01 00:00:16.500"},
      {"the first UTC second after it",
       "2017/01/01 00:00:00.000",
       {kUtcTime, kGpsTime, 0},
       "2017/01/01 00:00:18.000"},
      {"before the first leap second: none",
       "1981/06/30 23:59:59.999",
       {kUtcTime, kGpsTime, 0},
       "1981/06/30 23:59:59.999"},
      {"from the first one: 1 s",
       "1981/07/01 00:00:00.000",
       {kUtcTime, kGpsTime, 0},
       "1981/07/01 00:00:01.000"},
      {"a camera clock on UTC+09:00, taken to UTC first",
       "2021/03/14 17:15:12.197",
       {kTokyo, kGpsTime, 0},
       "2021/03/14 08:15:30.197"},
      {"on UTC-03:30, across midnight and the year's end",
       "2016/12/31 20:30:00.000",
       {kNewfoundland, kGpsTime, 0},
       "2017/01/01 00:00:18.000"},
      {"GPS time to a UTC log",
       "2017/01/01 00:00:18.000",
       {kGpsTime, kUtcTime, 0},
       "2017/01/01 00:00:00.000"},
      {"GPS time to a UTC log before the change",
       "2017/01/01 00:00:16.250",
       {kGpsTime, kUtcTime, 0},
       "2016/12/31 23:59:59.250"},
      {"UTC to a log on Japan time",
       "2021/03/14 23:30:00.050",
       {kUtcTime, kJapanTime, 0},
       "2021/03/15 08:30:00.050"},
      {"GPS time to a log on Japan time",
       "2015/12/14 17:25:19.000",
       {kGpsTime, kJapanTime, 0},
       "2015/12/15 02:25:02.000"},
      {"one scale on both sides: the offset alone",
       "2015/12/14 17:25:02.000",
       {kUtcTime, kUtcTime, -17},
       "2015/12/14 17:25:01.983"},
      {"the camera's delay after the change of scale",
       "2015/12/14 17:25:02.000",
       {kUtcTime, kGpsTime, 17},
       "2015/12/14 17:25:19.017"},
      // Were the offset added first, the UTC moment would be 2017 and the
      // count 18.
      {"the count is that of the stamp's own moment, not of the offset's",
       "2016/12/31 23:59:59.990",
       {kUtcTime, kGpsTime, 20},
       "2017/01/01 00:00:17.010"},
      {"a fraction of one digit",
       "2015/12/14 17:25:02.5",
       {kUtcTime, kGpsTime, 0},
       "2015/12/14 17:25:19.500"},
      {"fields out of range carry first",
       "2016/12/31 23:60:00.500",
       {kUtcTime, kGpsTime, 0},
       "2017/01/01 00:00:18.500"},
      // The second before the count changes, though it reads as the next
      // day's first.
      {"UTC's leap second",
       "2016/12/31 23:59:60.500",
       {kUtcTime, kGpsTime, 0},
       "2017/01/01 00:00:17.500"},
      {"UTC's leap second on a clock on Japan time",
       "2017/01/01 08:59:60.250",
       {kJapanTime, kGpsTime, 0},
       "2017/01/01 00:00:17.250"},
      {"a second 60 where no leap second is",
       "2021/03/14 08:15:60.000",
       {kUtcTime, kGpsTime, 0},
       "2021/03/14 08:16:18.000"},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    const StampValue value = ReadStamp(c.stamp).value();
    // The text is passed along with its value because the value alone can't tell a leap second
    // from the second after it. 23:59:60.500 and 23:60:00.500 on 2016/12/31 read as the same
    // seconds and fraction, yet the first takes 17 s and the second 18 s.
    const StampValue moved = ShiftStamp(c.stamp, value, c.shift);
    const StampValue expected = ReadStamp(c.moved).value();
    EXPECT_EQ(moved.seconds, expected.seconds);
    // Compared with no tolerance: the shifted fraction must be the very float that reading the
    // expected text gives.
    EXPECT_EQ(moved.fraction, expected.fraction);
    EXPECT_EQ(FormatMoment(ShiftedMoment(c.stamp, value, c.shift)), c.moved);
  }
}

TEST(ShiftStamp, AnOddFractionKeepsItsReadingAndTakesTheCountOfItsMoment) {
  // "-05:" reads as -5 s: the moment is 2016/12/31 23:59:55 UTC, when GPS
  // time ran 17 s ahead, though the fields say 2017.
  const std::string zone = "2017-01-01T00:00:00-05:00";
  const StampValue value = ReadStamp(zone).value();
  // The sums below rest on this reading, so the test stops here if it differs.
  ASSERT_EQ(value.fraction, -5.0f);
  const StampValue moved = ShiftStamp(zone, value, {kUtcTime, kGpsTime, 0});
  EXPECT_EQ(moved.seconds, value.seconds + 17);
  EXPECT_EQ(moved.fraction, -5.0f);
  // The offset on top as it is for such a stamp alone: -0.017 s is -1 s and
  // 0.983 s added to the fraction.
  const StampValue delayed = ShiftStamp(zone, value, {kUtcTime, kGpsTime, -17});
  // 17 s for the scale, less the 1 s borrowed by the negative offset.
  EXPECT_EQ(delayed.seconds, value.seconds + 16);
  // Added in double and rounded once. The result, about -4.017, stays negative and isn't carried
  // into the seconds.
  EXPECT_EQ(delayed.fraction, static_cast<float>(-5.0 + 0.983));
  EXPECT_EQ(FormatMoment(ShiftedMoment(zone, value, {kUtcTime, kGpsTime, -17})),
            "2017/01/01 00:00:11.983");
}

TEST(ShiftStamp, AShiftThatMovesNothingLeavesEveryValueAsItIs) {
  // " 3" reads as a fraction of three whole seconds. Carrying it into the seconds would keep the
  // moment but change both fields, which a shift of nothing must not do.
  for (const char* stamp : {"2021/03/14 08:15:30.180", "2021/03/14 08:15:30nan",
                            "2021/03/14 08:15:30-inf", "2021/03/14 08:15:30 3"}) {
    SCOPED_TRACE(stamp);
    const StampValue value = ReadStamp(stamp).value();
    // The last shift has nine hours on both sides, which must cancel out.
    for (const StampShift& shift :
         {StampShift{}, StampShift{kUtcTime, kUtcTime, 0}, StampShift{kTokyo, kTokyo, 0}}) {
      const StampValue moved = ShiftStamp(stamp, value, shift);
      EXPECT_EQ(moved.seconds, value.seconds);
      EXPECT_EQ(std::isnan(moved.fraction), std::isnan(value.fraction));
      // NaN is unequal even to itself, so only its presence is checked above; -inf does compare
      // equal and goes through here.
      if (!std::isnan(value.fraction)) {
        EXPECT_EQ(moved.fraction, value.fraction);
      }
    }
  }
}

TEST(ShiftStamp, TheListMovesEachStampItHolds) {
  // One shift serves the whole list, but the count is found for each entry: 17 s for the 2015
  // stamp and 18 s for the 2021 one.
  TimestampList list(StampShift{kUtcTime, kGpsTime, -17});
  list.Add("2015/12/14 17:25:02.000 DSC00017.JPG");
  list.Add("2021/03/14 08:15:12.197");
  EXPECT_EQ(list.shift(), (StampShift{kUtcTime, kGpsTime, -17}));
  // 02.000 and 17 s, less 0.017 s, is 18.983; below, 12.197 and 18 s, less 0.017 s, is 30.180.
  const StampValue first = ReadStamp("2015/12/14 17:25:18.983").value();
  const StampValue second = ReadStamp("2021/03/14 08:15:30.180").value();
  EXPECT_EQ(list.value(0).seconds, first.seconds);
  EXPECT_EQ(list.value(0).fraction, first.fraction);
  EXPECT_EQ(list.value(1).seconds, second.seconds);
  EXPECT_EQ(list.value(1).fraction, second.fraction);
  // The text stays as it stood.
  EXPECT_EQ(list.text(0), "2015/12/14 17:25:02.000 DSC00017.JPG");
}

}  // namespace
}  // namespace epochsieve
