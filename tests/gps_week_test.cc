/*
 * Checks that a GPS week with its seconds reads as the same instant as an ordinary date and time
 * stamp, and that a moment is written back in that form. ReadGpsWeekTime gives both a value, whole
 * seconds and a fraction, and a moment in milliseconds; the tests hold the value against ReadStamp
 * and the moment against FormatMoment. FormatGpsWeek goes the other way, and a round trip through
 * both closes the circle.
 */
#include "stamps/gps_week.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "stamps/moment.h"
#include "stamps/stamp.h"

namespace epochsieve {
namespace {

// One week and seconds pair as text, with the two readings expected of it.
struct WeekCase {
  const char* week;
  const char* seconds;
  // A stamp of the same instant whose fraction is written as the seconds'
  // decimals are: what the week and seconds must read as.
  const char* stamp;
  // The moment, with three decimals.
  const char* moment;
};

// Weeks start on Sunday and no leap seconds come in: 149097 is one day (86400) and 62697 seconds,
// so week 1875, from 2015/12/13, gives 12/14 17:24:57. Decimals past the third are cut from the
// moment, not rounded: .9999 gives .999.
TEST(ReadGpsWeekTime, ReadsAWeekAndItsSecondsAsAStampWithTheSameDecimals) {
  const WeekCase cases[] = {
      {"0", "0", "1980/01/06 00:00:00.000", "1980/01/06 00:00:00.000"},
      {"0", "0.5", "1980/01/06 00:00:00.5", "1980/01/06 00:00:00.500"},
      {"1875", "149097.000", "2015/12/14 17:24:57.000", "2015/12/14 17:24:57.000"},
      {"1875", "149097", "2015/12/14 17:24:57.000", "2015/12/14 17:24:57.000"},
      {"1875", "149097.1", "2015/12/14 17:24:57.1", "2015/12/14 17:24:57.100"},
      {"1875", "149097.05", "2015/12/14 17:24:57.05", "2015/12/14 17:24:57.050"},
      {"1875", "149097.1234", "2015/12/14 17:24:57.1234", "2015/12/14 17:24:57.123"},
      {"1875", "149097.9999", "2015/12/14 17:24:57.9999", "2015/12/14 17:24:57.999"},
      {"2310", "388123.456789", "2024/04/18 11:48:43.456789", "2024/04/18 11:48:43.456"},
      {"1", "604799.999", "1980/01/19 23:59:59.999", "1980/01/19 23:59:59.999"},
      {"2238", "0.0", "2022/11/27 00:00:00.0", "2022/11/27 00:00:00.000"},
      {"1024", "0.001", "1999/08/22 00:00:00.001", "1999/08/22 00:00:00.001"},
      {"2048", "000000.100", "2019/04/07 00:00:00.100", "2019/04/07 00:00:00.100"},
      {"0001", "604799", "1980/01/19 23:59:59.000", "1980/01/19 23:59:59.000"},
      {"9999", "604799.999", "2171/08/31 23:59:59.999", "2171/08/31 23:59:59.999"},
      {"1853", "497047.600", "2015/07/17 18:04:07.600", "2015/07/17 18:04:07.600"},
  };
  for (const WeekCase& c : cases) {
    const auto time = ReadGpsWeekTime(c.week, c.seconds);
    ASSERT_TRUE(time.has_value()) << c.week << ' ' << c.seconds;
    const auto stamp = ReadStamp(c.stamp);
    ASSERT_TRUE(stamp.has_value()) << c.stamp;
    EXPECT_EQ(time->value.seconds, stamp->seconds) << c.week << ' ' << c.seconds;
    EXPECT_EQ(time->value.fraction, stamp->fraction) << c.week << ' ' << c.seconds;
    EXPECT_EQ(FormatMoment(time->moment), c.moment) << c.week << ' ' << c.seconds;
  }
}

// Every fraction of one to three digits, and four cut to three, against the
// fraction of a stamp written with it.
TEST(ReadGpsWeekTime, ReadsEveryFractionAsAStampsFraction) {
  // Covers 10 + 100 + 1000 + 10000 fractions. The padding keeps leading zeros: 7 with three digits
  // is written ".007".
  for (int digits = 1; digits <= 4; ++digits) {
    int count = 1;
    for (int i = 0; i < digits; ++i)
      count *= 10;
    for (int n = 0; n < count; ++n) {
      char fraction[16];
      std::snprintf(fraction, sizeof fraction, ".%0*d", digits, n);
      const std::string seconds = std::string("388123") + fraction;
      const std::string stamp = std::string("2024/04/18 11:48:43") + fraction;
      const auto time = ReadGpsWeekTime("2310", seconds);
      const auto value = ReadStamp(stamp);
      ASSERT_TRUE(time.has_value() && value.has_value()) << seconds;
      ASSERT_EQ(time->value.seconds, value->seconds) << seconds;
      // Compares the bytes, so the two floats must be the same to the last bit.
      ASSERT_EQ(std::memcmp(&time->value.fraction, &value->fraction, sizeof(float)), 0) << seconds;
      // The fraction must also follow from the moment's milliseconds alone, so a fourth digit may
      // not change it: ".1239" gives the float of 123 milliseconds.
      ASSERT_EQ(time->value.fraction, FractionOfMilliseconds(time->moment.milliseconds)) << seconds;
    }
  }
}

// The seconds must be below 604800, the length of a week, with one to six digits before the point
// and, if there is a point, digits after it. So "0604799" is refused for its seven digits although
// its value is in range. The week has one to four digits and no sign.
TEST(ReadGpsWeekTime, RefusesOtherShapes) {
  const char* cases[][2] = {
      {"1875", "604800"},
      {"1875", "604800.0"},
      {"1875", "604800.000"},
      {"1875", "999999"},
      {"1875", "1234567"},
      {"1875", "0604799"},
      {"1875", "149097."},
      {"1875", ".5"},
      {"1875", "+5"},
      {"1875", "-5"},
      {"1875", "-0"},
      {"1875", "1e3"},
      {"1875", "5.5.5"},
      {"1875", "5,5"},
      {"1875", ""},
      {"1875", "5 "},
      {"1875", " 5"},
      {"1875", "0x10"},
      {"1875", "5.5e1"},
      {"1875", "149097.00a"},
      {"1875", "nan"},
      {"", "5"},
      {"-1", "5"},
      {"+1875", "5"},
      {"18750", "5"},
      {"1875 ", "5"},
      {"1a", "5"},
      {"1875.0", "5"},
      {"2021/03/14", "08:15:30.123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadGpsWeekTime(c[0], c[1]), std::nullopt) << '"' << c[0] << "\" \"" << c[1] << '"';
  }
}

// Gives nothing if the text is no stamp, so the caller's ASSERT names the bad case instead of
// reading an empty value.
std::optional<Moment> MomentOfStamp(const char* stamp) {
  const auto value = ReadStamp(stamp);
  if (!value) return std::nullopt;
  return MomentOf(stamp, *value);
}

// The week is rounded down, so the seconds stay from 0 to 604799.999 before the first week too:
// one second before 1980/01/06 is week -1 with 604799, not week 0 with -1.
TEST(FormatGpsWeek, WritesTheWeekAndTheSecondsWithThreeDecimals) {
  const std::pair<const char*, const char*> cases[] = {
      {"1980/01/06 00:00:00.000", "0 0.000"},
      {"1980/01/06 00:00:00.5", "0 0.500"},
      {"1980/01/12 23:59:59.999", "0 604799.999"},
      {"1980/01/13 00:00:00.000", "1 0.000"},
      {"2015/12/14 17:24:57.000", "1875 149097.000"},
      {"2015/12/14 17:24:57.050", "1875 149097.050"},
      {"2024/04/18 11:48:43.456", "2310 388123.456"},
      {"2015/12/13 00:00:00.000", "1875 0.000"},
      {"2015/12/12 23:59:59.999", "1874 604799.999"},
      {"1980/01/05 23:59:59.000", "-1 604799.000"},
      {"1979/12/30 00:00:00.000", "-1 0.000"},
  };
  for (const auto& [stamp, expected] : cases) {
    const auto moment = MomentOfStamp(stamp);
    ASSERT_TRUE(moment.has_value()) << stamp;
    EXPECT_EQ(FormatGpsWeek(*moment), expected) << stamp;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Moments count from 1970, 315964800 seconds before week 0. Taking that from the smallest value
  // would overflow 64 bits, so the week has to be found another way at this end.
  EXPECT_EQ(FormatGpsWeek(Moment{kMax, 999}), "15250284451949 55807.999");
  EXPECT_EQ(FormatGpsWeek(Moment{kMin, 0}), "-15250284452994 30592.000");
}

TEST(FormatGpsWeek, IsReadBackAsTheSameMoment) {
  // Stays within 0 to 9999, the weeks ReadGpsWeekTime accepts. 1023 and 1024 show that the week is
  // a full count that does not start again after 1024.
  for (std::int64_t week : {0, 1, 1023, 1024, 1875, 2310, 9999}) {
    for (std::int64_t second : {0, 1, 86399, 302400, 604799}) {
      for (int milliseconds : {0, 1, 100, 500, 999}) {
        const Moment moment{GpsWeekSeconds(week, second), milliseconds};
        const std::string text = FormatGpsWeek(moment);
        const std::size_t space = text.find(' ');
        const auto time = ReadGpsWeekTime(text.substr(0, space), text.substr(space + 1));
        ASSERT_TRUE(time.has_value()) << text;
        EXPECT_EQ(time->moment, moment) << text;
      }
    }
  }
}

}  // namespace
}  // namespace epochsieve
