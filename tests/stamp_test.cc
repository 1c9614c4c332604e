#include "stamps/stamp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stamp_difference.h"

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

// One reader over stamps in turn, each read as ReadStamp reads it alone:
// the whole seconds of the stamp before are taken only where the first 19
// characters are the same, whatever they hold, and a stamp of 19 characters
// or fewer, whose fields read otherwise, is read afresh.
TEST(StampReader, ReadsEveryStampAsReadStampDoes) {
  const std::vector<std::string> stamps = {
      "2021/03/14 08:15:30.000",   "2021/03/14 08:15:30.100", "2021/03/14 08:15:30.1",
      "2021/03/14 08:15:30xxxx",   "2021/03/14 08:15:30",     "2021/03/14 08:15:30.",
      "2021/03/14 08:15:30.250",   "2021/03/14 08:15:3",      "2021/03/14 08:15:3.250",
      "2021/03/14 08:15:31.000",   "2021/03/14 08:15:31e10",  "2021/03/14 08:15:31nan",
      "2021/03/14 08:15:31-05:00", "2021/03/14 08:15:31.999", "2021/03/14 08:15: 7.000",
      "2021/03/14 08:15: 7.500",   "2021/03/14 08:15:07.500", "2021/13/14 08:15:07.500",
      "2021/13/14 08:15:07.600",   "2021/03/00 08:15:07.600", "2021/03/14 08:15:xx.000",
      "2021/03/14 08:15:xx.100",   "2021/03/14 08:15:30.100", "2021/03/14 08:15:30.100",
      "2021-03-14T08:15:30.200",   "2021/03/14 08:15:30.200", "",
      "2021/03/14 08:15:30.300",
  };
  StampReader reader;
  for (const std::string& stamp : stamps) {
    SCOPED_TRACE("'" + stamp + "'");
    const auto expected = ReadStamp(stamp);
    const auto actual = reader.Read(stamp);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) continue;
    EXPECT_EQ(actual->seconds, expected->seconds);
    if (std::isnan(expected->fraction)) {
      EXPECT_TRUE(std::isnan(actual->fraction));
    } else {
      EXPECT_EQ(actual->fraction, expected->fraction);
    }
  }
}

}  // namespace
}  // namespace epochsieve
