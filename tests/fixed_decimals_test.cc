/*
 * Checks that fixed-decimal text is rounded once from the exact binary value of a double, with
 * ties to even and no minus sign on a zero. Tables of exact strings cover chosen values, and a
 * sweep compares FormatFixed with glibc's printf. The last test covers appending, decimals out of
 * range, and values that are not finite or are very large.
 */
#include "output/fixed_decimals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace epochsieve {
namespace {

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

TEST(FormatFixed, RoundsTheExactValueOnce) {
  // A carry may lengthen the integer part, as when 9.99999999951 becomes 10.000000000.
  const FixedCase cases[] = {
      {40.086179918, 9, "40.086179918"},
      {-105.206044414, 9, "-105.206044414"},
      {1575.6355, 4, "1575.6355"},
      {1575.63549999, 4, "1575.6355"},
      {0.5, 0, "0"},  // ties go to the even digit
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-2.5, 0, "-2"},
      {0.125, 2, "0.12"},  // exactly halfway in binary
      {0.375, 2, "0.38"},
      // 1.0005 lies below the halfway point in binary, 1.0015 above it.
      {1.0005, 3, "1.000"},
      {1.0015, 3, "1.002"},
      // 2.675 is 2.67499999999999982236431605997495353221893310546875.
      {2.675, 2, "2.67"},
      {9.9999999995, 9, "9.999999999"},
      {9.99999999951, 9, "10.000000000"},
      {-179.9999999996, 9, "-180.000000000"},
      {123456789.0, 4, "123456789.0000"},
      {1e21, 2, "1000000000000000000000.00"},
      {6378137.0, 0, "6378137"},
      {0.1, 20, "0.10000000000000000555"},
      {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.text;
  }
}

TEST(FormatFixed, WritesNoSignOnAZero) {
  EXPECT_EQ(FormatFixed(-0.0, 9), "0.000000000");
  EXPECT_EQ(FormatFixed(-1e-12, 9), "0.000000000");
  // The sign depends on the rounded digits, not on the value: this one rounds to zero and loses
  // it, the next reaches -0.0001 and keeps it.
  EXPECT_EQ(FormatFixed(-0.00004999, 4), "0.0000");
  EXPECT_EQ(FormatFixed(-0.00005001, 4), "-0.0001");
  EXPECT_EQ(FormatFixed(-0.4, 0), "0");
  EXPECT_EQ(FormatFixed(-0.5, 0), "0");
  EXPECT_EQ(FormatFixed(-0.5000001, 0), "-1");
  EXPECT_EQ(FormatFixed(-0.000000001, 9), "-0.000000001");
}

TEST(FormatFixed, AgreesWithPrintfOfTheExactValue) {
#ifndef __GLIBC__
  GTEST_SKIP() << "only glibc's printf is known to round the exact value";
#endif
  // glibc's printf rounds the exact binary value too, so the two agree on
  // every value, here a spread of them.
  double value = -1000.0;
  for (int i = 0; i < 20000; ++i) {
    value += 0.1234567;
    for (int decimals : {0, 4, 9}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", decimals, value);
      std::string expected = text;
      // printf keeps the minus on a negative value that rounds to zero, so it is removed when the
      // text has no other digit than 0.
      if (expected.find_first_not_of("-0.") == std::string::npos && expected[0] == '-')
        expected.erase(0, 1);
      ASSERT_EQ(FormatFixed(value, decimals), expected) << text;
    }
  }
}

TEST(AppendFixed, AppendsAndKeepsDecimalsInRange) {
  std::string out = "x ";
  AppendFixed(out, 1.25, 1);
  // Decimals are held between 0 and 20: -2 acts as 0 and writes "3", and 99 writes 20 digits.
  AppendFixed(out, 3.0, -2);
  AppendFixed(out, 1.0 / 3.0, 99);
  EXPECT_EQ(out, "x 1.230.33333333333333331483");
  EXPECT_EQ(FormatFixed(std::nan(""), 4), "nan");
  EXPECT_EQ(FormatFixed(-std::nan(""), 4), "nan");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 4), "inf");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 4), "-inf");
  // 309 integer digits, then the point and 20 decimals; the lowest value adds a minus sign.
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::max(), 20).size(), 309u + 21u);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::lowest(), 20).size(), 310u + 21u);
}

}  // namespace
}  // namespace epochsieve
