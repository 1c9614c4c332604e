/*
 * Checks how time scales are read from text and written back, how many leap seconds separate GPS
 * time from UTC, and how seconds and moments move between scales. In the conversion tables
 * SecondsAt turns a written date into a count of seconds, the function under test moves it, and
 * TextAt writes the result as a date again. The expected dates are spelled out, so they do not
 * lean on the conversion they check. The tests share no state and can run in any order.
 */
#include "stamps/time_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "calendar_text.h"
#include "stamps/moment.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;
using calendar::TextAt;

// The offset is what the local clock shows beyond UTC, so clocks ahead of UTC are positive:
// UTC+09:00 is Utc(32400), and 09:00:00 on it is 00:00:00 UTC.
constexpr TimeScale Utc(std::int32_t offset_seconds) {
  return TimeScale{TimeScale::Base::kUtc, offset_seconds};
}

// Serves both directions: the text is the input where scales are read and the expected output
// where they are written.
struct ScaleCase {
  const char* text;
  TimeScale scale;
};

// The sign covers the minutes as well as the hours: -03:30 is -(10800 + 1800) = -12600 s, not
// -10800 + 1800. A zero offset of either sign must equal plain UTC, so that comparing scales sees
// no difference between them.
TEST(ReadTimeScale, ReadsTheScalesAndLocalClocksInAnyCase) {
  const ScaleCase cases[] = {
      {"gpst", kGpsTime},
      {"GPST", kGpsTime},
      {"GpSt", kGpsTime},
      {"utc", kUtcTime},
      {"UTC", kUtcTime},
      {"utc+09:00", Utc(9 * 3600)},
      {"UTC+09:00", Utc(9 * 3600)},
      {"Utc-03:30", Utc(-(3 * 3600 + 30 * 60))},
      {"utc+05:45", Utc(5 * 3600 + 45 * 60)},
      {"utc+00:59", Utc(59 * 60)},
      {"utc-00:01", Utc(-60)},
      {"utc+14:00", Utc(14 * 3600)},
      {"utc-14:00", Utc(-14 * 3600)},
      {"utc+00:00", kUtcTime},
      {"utc-00:00", kUtcTime},
  };
  for (const ScaleCase& c : cases) {
    // The expected scale is wrapped in an optional, so a refused text fails the comparison and is
    // reported, where dereferencing an empty result would be undefined.
    EXPECT_EQ(ReadTimeScale(c.text), std::optional<TimeScale>(c.scale)) << c.text;
  }
}

TEST(ReadTimeScale, RefusesEveryOtherText) {
  // The offset's limit is 14:00 on either side, so 14:01 is the first minute refused, and minutes
  // stop at 59. The view with a length of 5 keeps its closing NUL; built from a plain C string it
  // would end before the NUL and be the valid name "gpst".
  const std::string_view cases[] = {
      "",           "gps",        "gpst ",     " utc",      "utc ",
      "utc+9:00",   "utc+09:0",   "utc+0900",  "utc+09",    "utc+",
      "utc+09:60",  "utc+14:01",  "utc-14:01", "utc+15:00", "utc+24:00",
      "utc+99:99",  "utc 09:00",  "utc*09:00", "utc+09-00", "utc+09:00 ",
      "utc09:00",   "utc+-9:00",  "utc++9:00", "utc+0x:00", "utc+09:00:00",
      "utc+09:5a",  "jst",        "JST",       "bdt",       "tai",
      "gmt",        "gmt+01:00",  "utx",       "utc\t",     std::string_view("gpst\0", 5),
      "gpst+01:00", "\xC3\xBCtc",
  };
  for (std::string_view text : cases) {
    EXPECT_EQ(ReadTimeScale(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(FormatTimeScale, WritesTheBaseAndTheOffset) {
  // A zero offset leaves the bare base name, and seconds are written only where the offset has
  // them, as in the 14 s case. The 123 hours show that writing is not held to the 14 hours that
  // reading allows.
  const ScaleCase cases[] = {
      {"GPST", kGpsTime},
      {"UTC", kUtcTime},
      {"UTC+09:00", kJapanTime},
      {"UTC-03:30", Utc(-(3 * 3600 + 30 * 60))},
      {"UTC+14:00", Utc(14 * 3600)},
      {"UTC-00:01", Utc(-60)},
      {"GPST-00:00:14", TimeScale{TimeScale::Base::kGpst, -14}},
      {"UTC+123:00", Utc(123 * 3600)},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(FormatTimeScale(c.scale), c.text);
    // What the command line takes comes back as it was read.
    if (const auto read = ReadTimeScale(c.text)) {
      // Reached only for texts the reader accepts; a scale such as GPST-00:00:14 can be written
      // but not read from the command line, so its row checks the writing alone.
      EXPECT_EQ(*read, c.scale) << c.text;
    }
  }
}

// Unlike ReadTimeScale, this reader minds the case and takes no offset: "gpst" and "UTC+09:00" are
// good there and refused here.
TEST(ReadLogScale, TakesTheHeaderNamesOnly) {
  EXPECT_EQ(ReadLogScale("GPST"), LogScale::kGpst);
  EXPECT_EQ(ReadLogScale("UTC"), LogScale::kUtc);
  EXPECT_EQ(ReadLogScale("JST"), LogScale::kJst);
  for (const char* name : {"", "gpst", "Utc", "jst", "GPS", "BDT", "GLO", "GPST ", "UTC+09:00"})
    EXPECT_EQ(ReadLogScale(name), std::nullopt) << name;
  // Guards the two functions against drifting apart: a name changed in one alone would break this
  // round trip.
  for (LogScale scale : {LogScale::kGpst, LogScale::kUtc, LogScale::kJst})
    EXPECT_EQ(ReadLogScale(LogScaleName(scale)), scale);
  EXPECT_EQ(TimeScaleOf(LogScale::kGpst), kGpsTime);
  EXPECT_EQ(TimeScaleOf(LogScale::kUtc), kUtcTime);
  EXPECT_EQ(TimeScaleOf(LogScale::kJst), Utc(9 * 3600));
}

// The count is GPS time minus UTC, in seconds, at the given UTC instant.
struct LeapCase {
  const char* utc;
  int count;
};

// The second before and the second at each change, from the published list.
TEST(GpsUtcLeapSeconds, ChangesAtTheStartOfEachDateOfTheTable) {
  // The rows come in pairs around midnight, so a change one second early or late fails one of
  // them. Dates before the first change, even those with negative counts of seconds, give 0.
  const LeapCase cases[] = {
      {"1970-01-01 00:00:00", 0},  {"1980-01-06 00:00:00", 0},  {"1981-06-30 23:59:59", 0},
      {"1981-07-01 00:00:00", 1},  {"1982-06-30 23:59:59", 1},  {"1982-07-01 00:00:00", 2},
      {"1983-06-30 23:59:59", 2},  {"1983-07-01 00:00:00", 3},  {"1985-06-30 23:59:59", 3},
      {"1985-07-01 00:00:00", 4},  {"1987-12-31 23:59:59", 4},  {"1988-01-01 00:00:00", 5},
      {"1989-12-31 23:59:59", 5},  {"1990-01-01 00:00:00", 6},  {"1990-12-31 23:59:59", 6},
      {"1991-01-01 00:00:00", 7},  {"1992-06-30 23:59:59", 7},  {"1992-07-01 00:00:00", 8},
      {"1993-06-30 23:59:59", 8},  {"1993-07-01 00:00:00", 9},  {"1994-06-30 23:59:59", 9},
      {"1994-07-01 00:00:00", 10}, {"1995-12-31 23:59:59", 10}, {"1996-01-01 00:00:00", 11},
      {"1997-06-30 23:59:59", 11}, {"1997-07-01 00:00:00", 12}, {"1998-12-31 23:59:59", 12},
      {"1999-01-01 00:00:00", 13}, {"2005-12-31 23:59:59", 13}, {"2006-01-01 00:00:00", 14},
      {"2008-12-31 23:59:59", 14}, {"2009-01-01 00:00:00", 15}, {"2012-06-30 23:59:59", 15},
      {"2012-07-01 00:00:00", 16}, {"2015-06-30 23:59:59", 16}, {"2015-07-01 00:00:00", 17},
      {"2015-07-10 18:04:07", 17}, {"2016-12-31 23:59:59", 17}, {"2017-01-01 00:00:00", 18},
      {"2021-03-14 08:15:30", 18}, {"2099-12-31 23:59:59", 18}, {"1969-12-31 23:59:59", 0},
      {"1900-01-01 00:00:00", 0},
  };
  for (const LeapCase& c : cases) {
    EXPECT_EQ(GpsUtcLeapSeconds(SecondsAt(c.utc)), c.count) << c.utc;
  }
  // Outside the table the nearest end holds, down to the extreme values, so a lookup needs no
  // range check by its caller.
  EXPECT_EQ(GpsUtcLeapSeconds(std::numeric_limits<std::int64_t>::min()), 0);
  EXPECT_EQ(GpsUtcLeapSeconds(std::numeric_limits<std::int64_t>::max()), 18);
}

// Every count from 0 to 18 holds on some stretch, each one from its change
// on: the table has no gap and no change twice.
TEST(GpsUtcLeapSeconds, RisesByOneAtEachChangeAndNowhereElse) {
  int changes = 0;
  // Starts from the count of the loop's own first day, so the first pass compares equal and is not
  // taken for a change.
  int previous = GpsUtcLeapSeconds(SecondsAt("1980-01-01 00:00:00"));
  // Day by day: every change falls on the start of a day.
  for (std::int64_t day = SecondsAt("1980-01-01 00:00:00"); day < SecondsAt("2030-01-01 00:00:00");
       day += 86400) {
    const int count = GpsUtcLeapSeconds(day);
    // Stops the test at the first fall or jump; going on would measure the later days against a
    // wrong count.
    ASSERT_TRUE(count == previous || count == previous + 1) << TextAt(day);
    if (count != previous) {
      ++changes;
      // The day's first second has the new count, so the last second of the day before must still
      // have the old one; together they pin the change to midnight.
      EXPECT_EQ(GpsUtcLeapSeconds(day - 1), previous) << TextAt(day);
      const std::string date = TextAt(day);
      // Changes take effect on 1 January or 1 July.
      EXPECT_TRUE(date.substr(4) == "-01-01 00:00:00" || date.substr(4) == "-07-01 00:00:00")
          << date;
    }
    previous = count;
  }
  // As each step is at most one upwards, 18 changes from 0 also mean that the count ends at 18.
  EXPECT_EQ(changes, 18);
}

struct ConvertCase {
  const char* from_text;
  TimeScale from;
  TimeScale to;
  const char* to_text;
};

TEST(ConvertSeconds, MovesAnInstantOntoAnotherScale) {
  // A clock 14 s behind GPS time. Its 2020-01-01 00:00:00 is 00:00:14 on GPS time, and less the 18
  // leap seconds that is 23:59:56 UTC on the day before.
  const TimeScale bdt{TimeScale::Base::kGpst, -14};
  const ConvertCase cases[] = {
      // UTC to GPS time adds the count in force at the UTC instant.
      {"2015-07-10 18:04:07", kUtcTime, kGpsTime, "2015-07-10 18:04:24"},
      {"2021-03-14 08:15:30", kUtcTime, kGpsTime, "2021-03-14 08:15:48"},
      {"2015-06-30 23:59:59", kUtcTime, kGpsTime, "2015-07-01 00:00:15"},
      {"2015-07-01 00:00:00", kUtcTime, kGpsTime, "2015-07-01 00:00:17"},
      {"2016-12-31 23:59:59", kUtcTime, kGpsTime, "2017-01-01 00:00:16"},
      {"2017-01-01 00:00:00", kUtcTime, kGpsTime, "2017-01-01 00:00:18"},
      {"1980-01-06 00:00:00", kUtcTime, kGpsTime, "1980-01-06 00:00:00"},
      {"1981-06-30 23:59:59", kUtcTime, kGpsTime, "1981-06-30 23:59:59"},
      {"1981-07-01 00:00:00", kUtcTime, kGpsTime, "1981-07-01 00:00:01"},
      // GPS time to UTC subtracts the count in force at the UTC instant.
      {"2015-07-10 18:04:24", kGpsTime, kUtcTime, "2015-07-10 18:04:07"},
      {"2017-01-01 00:00:16", kGpsTime, kUtcTime, "2016-12-31 23:59:59"},
      {"2017-01-01 00:00:18", kGpsTime, kUtcTime, "2017-01-01 00:00:00"},
      {"2017-01-01 00:00:19", kGpsTime, kUtcTime, "2017-01-01 00:00:01"},
      {"2015-07-01 00:00:15", kGpsTime, kUtcTime, "2015-06-30 23:59:59"},
      {"2015-07-01 00:00:17", kGpsTime, kUtcTime, "2015-07-01 00:00:00"},
      {"1981-06-30 23:59:59", kGpsTime, kUtcTime, "1981-06-30 23:59:59"},
      {"1981-07-01 00:00:01", kGpsTime, kUtcTime, "1981-07-01 00:00:00"},
      // The leap second itself, UTC's 23:59:60, is written as the first
      // second of the new day.
      {"2017-01-01 00:00:17", kGpsTime, kUtcTime, "2017-01-01 00:00:00"},
      {"2015-07-01 00:00:16", kGpsTime, kUtcTime, "2015-07-01 00:00:00"},
      {"1981-07-01 00:00:00", kGpsTime, kUtcTime, "1981-07-01 00:00:00"},
      // A local clock is turned into UTC first: the count is that of the
      // UTC instant, not of the local reading.
      {"2021-03-14 17:15:30", Utc(9 * 3600), kGpsTime, "2021-03-14 08:15:48"},
      {"2017-01-01 08:59:59", Utc(9 * 3600), kGpsTime, "2017-01-01 00:00:16"},
      {"2017-01-01 09:00:00", Utc(9 * 3600), kGpsTime, "2017-01-01 00:00:18"},
      {"2016-12-31 18:59:59", Utc(-5 * 3600), kGpsTime, "2017-01-01 00:00:16"},
      {"2016-12-31 19:00:00", Utc(-5 * 3600), kGpsTime, "2017-01-01 00:00:18"},
      {"2021-03-14 02:45:30", Utc(-(5 * 3600 + 30 * 60)), kUtcTime, "2021-03-14 08:15:30"},
      // Japan Standard Time is UTC + 9 h.
      {"2021-03-14 08:15:30", kUtcTime, kJapanTime, "2021-03-14 17:15:30"},
      {"2017-01-01 00:00:18", kGpsTime, kJapanTime, "2017-01-01 09:00:00"},
      {"2016-12-31 23:00:00", kGpsTime, kJapanTime, "2017-01-01 07:59:43"},
      {"2021-03-14 10:15:30", Utc(2 * 3600), kJapanTime, "2021-03-14 17:15:30"},
      {"2017-01-01 09:00:00", kJapanTime, kGpsTime, "2017-01-01 00:00:18"},
      // The same scale changes nothing; a clock behind GPS time is moved.
      {"2016-12-31 23:59:59", kGpsTime, kGpsTime, "2016-12-31 23:59:59"},
      {"2016-12-31 23:59:59", kUtcTime, kUtcTime, "2016-12-31 23:59:59"},
      {"2016-12-31 23:59:59", kJapanTime, kJapanTime, "2016-12-31 23:59:59"},
      {"2019-12-31 23:59:46", bdt, kGpsTime, "2020-01-01 00:00:00"},
      {"2020-01-01 00:00:00", bdt, kUtcTime, "2019-12-31 23:59:56"},
  };
  for (const ConvertCase& c : cases) {
    // Compared as text, so that a failure shows two dates and not two large numbers.
    EXPECT_EQ(TextAt(ConvertSeconds(SecondsAt(c.from_text), c.from, c.to)), c.to_text)
        << c.from_text << " from " << FormatTimeScale(c.from) << " to " << FormatTimeScale(c.to);
  }
}

// Around every change: UTC to GPS time and back gives every second back, GPS
// time rises by two at the change, and GPS time to UTC and back gives every
// second back but the leap second, which comes back one later.
TEST(ConvertSeconds, GoesThereAndBackAroundEveryChange) {
  // Must stay in order of time and complete: the loop takes a change's place in this list as its
  // leap second count.
  const char* changes[] = {
      "1981-07-01 00:00:00", "1982-07-01 00:00:00", "1983-07-01 00:00:00", "1985-07-01 00:00:00",
      "1988-01-01 00:00:00", "1990-01-01 00:00:00", "1991-01-01 00:00:00", "1992-07-01 00:00:00",
      "1993-07-01 00:00:00", "1994-07-01 00:00:00", "1996-01-01 00:00:00", "1997-07-01 00:00:00",
      "1999-01-01 00:00:00", "2006-01-01 00:00:00", "2009-01-01 00:00:00", "2012-07-01 00:00:00",
      "2015-07-01 00:00:00", "2017-01-01 00:00:00",
  };
  int count = 0;
  for (const char* change : changes) {
    // Raised before use, so count is the one in force from this change on, and count - 1 the one
    // before it.
    ++count;
    const std::int64_t utc_change = SecondsAt(change);
    for (std::int64_t utc = utc_change - 5; utc < utc_change + 5; ++utc) {
      const std::int64_t gps = ConvertSeconds(utc, kUtcTime, kGpsTime);
      EXPECT_EQ(gps - utc, utc < utc_change ? count - 1 : count) << TextAt(utc);
      EXPECT_EQ(ConvertSeconds(gps, kGpsTime, kUtcTime), utc) << TextAt(utc);
    }
    // In 2017 the count goes from 17 to 18: the last second before the change is 00:00:16 on GPS
    // time and the change itself 00:00:18. No UTC second gives the 00:00:17 between them, which is
    // utc_change + 18 - 1.
    const std::int64_t leap_second = utc_change + count - 1;  // on GPS time
    for (std::int64_t gps = leap_second - 5; gps < leap_second + 5; ++gps) {
      const std::int64_t back =
          ConvertSeconds(ConvertSeconds(gps, kGpsTime, kUtcTime), kUtcTime, kGpsTime);
      // The leap second shares its UTC count with the second after it, so the way back can only
      // give one of the two, the later.
      EXPECT_EQ(back, gps == leap_second ? gps + 1 : gps) << TextAt(gps) << " GPST";
    }
  }
}

// A reading of 60 s, counted as the next minute's 0: on a clock on UTC the
// leap second, GPS time's second before the one the next minute's 0 gives.
TEST(ConvertSixtiethSecond, MovesUtcsLeapSecondAsTheSecondBeforeTheChange) {
  // For 2017-01-01 00:00:00 UTC, ConvertSeconds gives 00:00:18; here the reading was 23:59:60, so
  // 00:00:17 is due. Local clocks are judged by their UTC instant: 09:00:00 in Japan is that same
  // midnight. Between two clocks on UTC the leap second has no count of its own, and the plain
  // result stands.
  const ConvertCase cases[] = {
      // 2016-12-31 23:59:60 and 2015-06-30 23:59:60 on UTC and on local clocks.
      {"2017-01-01 00:00:00", kUtcTime, kGpsTime, "2017-01-01 00:00:17"},
      {"2015-07-01 00:00:00", kUtcTime, kGpsTime, "2015-07-01 00:00:16"},
      {"2017-01-01 09:00:00", kJapanTime, kGpsTime, "2017-01-01 00:00:17"},
      {"2016-12-31 19:00:00", Utc(-5 * 3600), kGpsTime, "2017-01-01 00:00:17"},
      // No leap second falls there: as ConvertSeconds.
      {"2017-01-01 00:01:00", kUtcTime, kGpsTime, "2017-01-01 00:01:18"},
      {"2021-03-14 08:16:00", kUtcTime, kGpsTime, "2021-03-14 08:16:18"},
      {"2017-01-01 00:00:00", kUtcTime, kJapanTime, "2017-01-01 09:00:00"},
      {"2017-01-01 00:00:00", kGpsTime, kUtcTime, "2016-12-31 23:59:43"},
      {"2017-01-01 00:00:00", kGpsTime, kGpsTime, "2017-01-01 00:00:00"},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(TextAt(ConvertSixtiethSecond(SecondsAt(c.from_text), c.from, c.to)), c.to_text)
        << c.from_text << " from " << FormatTimeScale(c.from) << " to " << FormatTimeScale(c.to);
  }
}

// Only the whole seconds move; the milliseconds are carried over even within the leap second,
// where 00:00:17.999 on GPS time becomes 00:00:00.999 UTC.
TEST(ConvertMoment, KeepsTheMilliseconds) {
  const Moment gps{SecondsAt("2017-01-01 00:00:17"), 999};
  EXPECT_EQ(ConvertMoment(gps, kGpsTime, kUtcTime),
            (Moment{SecondsAt("2017-01-01 00:00:00"), 999}));
  const Moment local{SecondsAt("2015-07-10 20:04:07"), 180};
  EXPECT_EQ(ConvertMoment(local, Utc(2 * 3600), kGpsTime),
            (Moment{SecondsAt("2015-07-10 18:04:24"), 180}));
  const Moment utc{SecondsAt("2016-12-31 23:59:59"), 500};
  EXPECT_EQ(ConvertMoment(utc, kUtcTime, kGpsTime),
            (Moment{SecondsAt("2017-01-01 00:00:16"), 500}));
}

// Results beyond 64 bits stop at the nearest end, as signed overflow would be undefined.
TEST(ConvertSeconds, StopsAtTheEndsOfTheRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(ConvertSeconds(kMax, kUtcTime, kGpsTime), kMax);
  EXPECT_EQ(ConvertSeconds(kMax, Utc(-14 * 3600), kJapanTime), kMax);
  // Adding 18 to a value 10 below the maximum would pass it by 8, so the sum stops there.
  EXPECT_EQ(ConvertSeconds(kMax - 10, kUtcTime, kGpsTime), kMax);
  // Moving away from an end needs no stop: the full 18 s are subtracted.
  EXPECT_EQ(ConvertSeconds(kMax, kGpsTime, kUtcTime), kMax - 18);
  EXPECT_EQ(ConvertSeconds(kMin, Utc(14 * 3600), kUtcTime), kMin);
  EXPECT_EQ(ConvertSeconds(kMin, kGpsTime, Utc(-14 * 3600)), kMin);
  // The leap second count this early is 0, so the minimum comes back unchanged.
  EXPECT_EQ(ConvertSeconds(kMin, kGpsTime, kUtcTime), kMin);
}

}  // namespace
}  // namespace epochsieve
