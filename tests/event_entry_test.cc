/*
 * Checks how decimal texts and GPS week tokens become a moment of whole seconds and microseconds,
 * and how such a moment is written out, moved between time scales and shifted by milliseconds. One
 * rule runs through the cases: the microseconds stay in 0 to 999999, and whatever passes a full
 * second is carried into the seconds, also when counting backwards. Most expected seconds come
 * from SecondsAt, so a case names a calendar time instead of a bare count. The tests share no
 * state and can run in any order.
 */
#include "events/event_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "calendar_text.h"
#include "stamps/time_scale.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;

struct DecimalCase {
  const char* text;
  std::int64_t seconds;
  int microseconds;
};

TEST(ReadDecimalSeconds, RoundsToTheMicrosecondWithTheCarry) {
  const DecimalCase cases[] = {
      {"30", 30, 0},
      {"0", 0, 0},
      {"30.18", 30, 180000},
      {"30.180", 30, 180000},
      {"30.123456", 30, 123456},
      {"388123.456789", 388123, 456789},
      // Seven decimals, as RINEX writes them: the seventh rounds.
      {"21.4412288", 21, 441229},
      {"21.4412284", 21, 441228},
      {"21.4412285", 21, 441229},
      {"21.44122849999", 21, 441228},
      {"0.0000005", 0, 1},
      {"0.00000049", 0, 0},
      {"59.9999996", 60, 0},
      {"59.9999995", 60, 0},
      {"59.9999994", 59, 999999},
      {"09.5", 9, 500000},
      {"604800.000000", 604800, 0},
      {"1234567.5", 1234567, 500000},
  };
  for (const DecimalCase& c : cases) {
    // The 7 limits the digits before the point: 1234567.5 is read here, 12345678 is refused in the
    // next test.
    const auto read = ReadDecimalSeconds(c.text, 7);
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(read->seconds, c.seconds) << c.text;
    EXPECT_EQ(read->microseconds, c.microseconds) << c.text;
  }
}

// A point needs a digit on both sides, and signs, exponents, blanks and trailing characters are
// refused instead of being skipped or cut off.
TEST(ReadDecimalSeconds, RefusesOtherText) {
  for (const char* text : {"", ".5", "5.", "+5", "-5", "1e3", " 5", "5 ", "5,0", "1.2.3",
                           "12345678", "12345678.5", "0x10", "nan", "5.5x"}) {
    EXPECT_FALSE(ReadDecimalSeconds(text, 7).has_value()) << text;
  }
  // The limit counts digits, so with 2 the text "12" still passes and "123" does not.
  EXPECT_FALSE(ReadDecimalSeconds("123", 2).has_value());
  EXPECT_TRUE(ReadDecimalSeconds("12", 2).has_value());
}

struct WeekCase {
  const char* week;
  const char* seconds;
  const char* moment;  // YYYY-MM-DD HH:MM:SS
  int microseconds;
};

// No leap seconds are taken off: week 2310 starts on 2024-04-14, and 388123 s are 4 days and 42523
// s, which gives the 18th at 11:48:43.
TEST(ReadGpsWeekSeconds, CountsFromTheGpsEpochAcrossTheEndOfTheWeek) {
  const WeekCase cases[] = {
      {"0", "0", "1980-01-06 00:00:00", 0},
      {"2310", "388123.456789", "2024-04-18 11:48:43", 456789},
      {"2310", "604799.999999", "2024-04-20 23:59:59", 999999},
      {"2311", "0.000001", "2024-04-21 00:00:00", 1},
      // Seconds past the week's end count on into the next week.
      {"2310", "604800.5", "2024-04-21 00:00:00", 500000},
      {"2310", "604801", "2024-04-21 00:00:01", 0},
      {"2138", "0", "2020-12-27 00:00:00", 0},
      {"2124", "302400", "2020-09-23 12:00:00", 0},
      {"0012", "0", "1980-03-30 00:00:00", 0},
  };
  for (const WeekCase& c : cases) {
    const auto moment = ReadGpsWeekSeconds(c.week, c.seconds);
    ASSERT_TRUE(moment.has_value()) << c.week << ' ' << c.seconds;
    EXPECT_EQ(moment->seconds, SecondsAt(c.moment)) << c.week << ' ' << c.seconds;
    EXPECT_EQ(moment->microseconds, c.microseconds) << c.week << ' ' << c.seconds;
  }
  EXPECT_EQ(ReadGpsWeekSeconds("2310", "604800.5"), ReadGpsWeekSeconds("2311", "0.5"));
}

// The week holds at most four digits even with a leading zero: "0012" is read above, "02124" is
// refused. Brackets around the week must be gone before the call.
TEST(ReadGpsWeekSeconds, RefusesOtherTokens) {
  const char* cases[][2] = {
      {"", "1"},      {"2310", ""},   {"23a0", "1"},   {"-1", "1"},       {"2310", "12345678"},
      {"2310", "-1"}, {"2310", ".5"}, {"[2310]", "1"}, {"2310", "1.5e3"}, {"02124", "1"}};
  for (const auto& c : cases)
    EXPECT_FALSE(ReadGpsWeekSeconds(c[0], c[1]).has_value()) << c[0] << ' ' << c[1];
}

TEST(FormatEventMoment, WritesSixDecimals) {
  const std::int64_t at = SecondsAt("2021-03-14 08:15:30");
  EXPECT_EQ(FormatEventMoment({at, 180000}), "2021/03/14 08:15:30.180000");
  EXPECT_EQ(FormatEventMoment({at, 1}), "2021/03/14 08:15:30.000001");
  EXPECT_EQ(FormatEventMoment({at, 999999}), "2021/03/14 08:15:30.999999");
  EXPECT_EQ(FormatEventMoment({at, 0}), "2021/03/14 08:15:30.000000");
  // Before 1970 the microseconds still count forward from the whole second, so no negative
  // fraction appears.
  EXPECT_EQ(FormatEventMoment({SecondsAt("1969-12-31 23:59:59"), 500000}),
            "1969/12/31 23:59:59.500000");
}

// The scales differ by whole seconds, 18 of them in 2021, so the microseconds pass through
// unchanged.
TEST(ConvertEventMoment, MovesTheSecondsAndKeepsTheMicroseconds) {
  const EventMoment utc{SecondsAt("2021-03-14 08:15:30"), 441229};
  EXPECT_EQ(ConvertEventMoment(utc, kUtcTime, kGpsTime),
            (EventMoment{SecondsAt("2021-03-14 08:15:48"), 441229}));
  EXPECT_EQ(ConvertEventMoment(utc, kGpsTime, kUtcTime),
            (EventMoment{SecondsAt("2021-03-14 08:15:12"), 441229}));
  // 2015: 17 s.
  EXPECT_EQ(ConvertEventMoment({SecondsAt("2015-12-14 17:24:40"), 7}, kUtcTime, kGpsTime),
            (EventMoment{SecondsAt("2015-12-14 17:24:57"), 7}));
  // This scale runs 14 s behind GPS time, so 08:15:30 on it is 08:15:44 in GPS time.
  const TimeScale beidou{TimeScale::Base::kGpst, -14};
  EXPECT_EQ(ConvertEventMoment(utc, beidou, kGpsTime),
            (EventMoment{SecondsAt("2021-03-14 08:15:44"), 441229}));
}

TEST(ShiftEventMoment, AddsMillisecondsWithTheCarry) {
  const std::int64_t at = SecondsAt("2021-03-14 23:59:59");
  EXPECT_EQ(ShiftEventMoment({at, 990000}, 17), (EventMoment{at + 1, 7000}));
  EXPECT_EQ(ShiftEventMoment({at, 10000}, -17), (EventMoment{at - 1, 993000}));
  EXPECT_EQ(ShiftEventMoment({at, 123456}, 17983), (EventMoment{at + 18, 106456}));
  EXPECT_EQ(ShiftEventMoment({at, 123456}, -18000), (EventMoment{at - 18, 123456}));
  EXPECT_EQ(ShiftEventMoment({at, 999999}, 1), (EventMoment{at + 1, 999}));
  EXPECT_EQ(ShiftEventMoment({at, 0}, -1), (EventMoment{at - 1, 999000}));
  EXPECT_EQ(ShiftEventMoment({at, 5}, 0), (EventMoment{at, 5}));
}

}  // namespace
}  // namespace epochsieve
