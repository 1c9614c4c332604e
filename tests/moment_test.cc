/*
 * Table-driven tests for reading fixed-column time stamps, turning them into whole seconds plus
 * milliseconds, shifting them by an offset and printing them. Stamps pass through ReadStamp first,
 * and the resulting value then travels together with its original text, because the functions
 * under test take both. Expected results are compared exactly, floats included, so a change in
 * rounding shows up as a failure. Many inputs are deliberately malformed: they pin down what the
 * fixed columns and a strtof-style fraction make of such text. The tests share no mutable state
 * and can run in any order.
 */
#include "stamps/moment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "stamps/stamp.h"

namespace epochsieve {
namespace {

// An unreadable stamp fails the test but does not stop it: a default StampValue is returned so the
// caller can carry on. EXPECT is needed here because the ASSERT macros work only in functions
// returning void.
StampValue Read(const char* stamp) {
  const auto value = ReadStamp(stamp);
  EXPECT_TRUE(value.has_value()) << stamp;
  return value.value_or(StampValue{});
}

StampValue Shift(const char* stamp, std::int64_t offset_ms) {
  return ShiftStamp(stamp, Read(stamp), offset_ms);
}

// Compares with exact float equality over the full range 0 to 999, so a result one rounding step
// away from strtof fails. The three-digit padding matters: 50 must become ".050", since ".50"
// would read as 500 ms.
TEST(FractionOfMilliseconds, IsWhatStrtofReadsForEveryThreeDigits) {
  for (int milliseconds = 0; milliseconds < 1000; ++milliseconds) {
    // Room for the point, three digits and the terminator, which is enough as long as the loop
    // stays below 1000.
    char text[8];
    std::snprintf(text, sizeof text, ".%03d", milliseconds);
    ASSERT_EQ(FractionOfMilliseconds(milliseconds), std::strtof(text, nullptr)) << text;
  }
}

struct DecimalCase {
  const char* stamp;
  // Empty when the fraction must not be treated as plain decimal milliseconds.
  std::optional<int> milliseconds;
};

TEST(DecimalMoment, TakesOnlyAPointAndDigits) {
  const DecimalCase cases[] = {
      {"2021/03/14 08:15:30.5", 500},
      {"2021/03/14 08:15:30.05", 50},
      {"2021/03/14 08:15:30.123", 123},
      {"2021/03/14 08:15:30.000", 0},
      {"2021/03/14 08:15:30.999", 999},
      {"2021/03/14 08:15:30.12345", 123},
      {"2021/03/14 08:15:30.5 DSC", 500},
      {"2021/03/14 08:15:30.0\tX", 0},
      {"2021/03/14 08:15:30.25,x", 250},
      // An exponent that changes the reading is not decimal; one that does
      // not change it is harmless.
      {"2021/03/14 08:15:30.5e1", std::nullopt},
      {"2021/03/14 08:15:30.5e0", 500},
      {"2021/03/14 08:15:30-5", std::nullopt},
      {"2021/03/14 08:15:30 3", std::nullopt},
      {"2021/03/14 08:15:301e3", std::nullopt},
      {"2021/03/14 08:15:30nan", std::nullopt},
      {"2021/03/14 08:15:30+.5", std::nullopt},
  };
  for (const DecimalCase& c : cases) {
    const StampValue value = Read(c.stamp);
    const auto moment = DecimalMoment(c.stamp, value);
    // Presence is compared first, and a mismatch leaves the test, so neither optional is
    // dereferenced while empty below.
    ASSERT_EQ(moment.has_value(), c.milliseconds.has_value()) << c.stamp;
    if (!moment) continue;
    EXPECT_EQ(moment->seconds, value.seconds) << c.stamp;
    EXPECT_EQ(moment->milliseconds, *c.milliseconds) << c.stamp;
  }
}

struct FormatCase {
  const char* stamp;
  const char* formatted;
};

// The fraction is whatever follows the two seconds digits, read as a float and added to them: in
// "201e-3" the seconds are 20 and the fraction is 0.001. Hexadecimal counts too, so 0x.1 is 1/16
// s, or 62.5 ms, and becomes 63. Calendar fields that overflow roll over, which turns 2021/02/30
// into March 2. Two leading blanks move every field: the year is read from "  20", the month from
// "5/" and the day from "2/", giving 0020/05/02.
TEST(MomentOf, WritesTheMomentTheStampReadsAs) {
  const FormatCase cases[] = {
      {"2021/03/14 08:15:30.123", "2021/03/14 08:15:30.123"},
      {"2021/03/14 08:15:30.1", "2021/03/14 08:15:30.100"},
      {"2021/02/30 08:15:30.1", "2021/03/02 08:15:30.100"},
      {"2020/02/30 08:15:30.1", "2020/03/01 08:15:30.100"},
      {"2021/13/01 24:00:00.000", "2022/01/02 00:00:00.000"},
      {"2021/03/14 08:15:60.000", "2021/03/14 08:16:00.000"},
      {"  2015/12/14 17:25:02.000", "0020/05/02 04:07:07.000"},
      {"2015/12/14 17:25:20 3", "2015/12/14 17:25:23.000"},
      // Odd fractions are rounded to the millisecond and carried.
      {"2015/12/14 17:25:20 2.0", "2015/12/14 17:25:22.000"},
      {"2015/12/14 17:25:20-5", "2015/12/14 17:25:15.000"},
      {"2015/12/14 17:25:20-.25", "2015/12/14 17:25:19.750"},
      {"2015/12/14 17:25:201e-3", "2015/12/14 17:25:20.001"},
      {"2015/12/14 17:25:205e-4", "2015/12/14 17:25:20.001"},
      {"2015/12/14 17:25:20.5e1", "2015/12/14 17:25:25.000"},
      // 62.5 ms and 312.5 ms exactly: ties go away from zero.
      {"2015/12/14 17:25:200x.1", "2015/12/14 17:25:20.063"},
      {"2015/12/14 17:25:200x.5", "2015/12/14 17:25:20.313"},
      {"0000/01/01 00:00:00.000", "0000/01/01 00:00:00.000"},
      {"0000/01/00 00:00:00.000", "-0001/12/31 00:00:00.000"},
      {"-999/01/01 00:00:00.000", "-0999/01/01 00:00:00.000"},
      {"9999/12/31 23:59:59.999", "9999/12/31 23:59:59.999"},
      {"9999/12/31 23:59:591e9", "10031/09/09 01:46:39.000"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatMoment(MomentOf(c.stamp, Read(c.stamp))), c.formatted) << c.stamp;
  }
}

// NaN and the infinities have no millisecond value, so the moment falls back to the whole seconds
// with zero milliseconds instead of converting them to an integer.
TEST(MomentOf, KeepsTheSecondsOfAFractionThatIsNotFinite) {
  const char* stamps[] = {"2021/03/14 08:15:30nan", "2021/03/14 08:15:30inf",
                          "2021/03/14 08:15:30-inf"};
  for (const char* stamp : stamps) {
    const StampValue value = Read(stamp);
    EXPECT_EQ(MomentOf(stamp, value), (Moment{value.seconds, 0})) << stamp;
  }
}

TEST(MomentOf, CarriesHugeFractionsWithoutOverflow) {
  // Floats of this size are 1024 apart, which is why -9e9 cannot be held exactly and the expected
  // sum uses the rounded value.
  const char* stamp = "2015/12/14 17:25:02-9e9";
  // -9e9 is -8999999488 in single precision.
  EXPECT_EQ(MomentOf(stamp, Read(stamp)), (Moment{1450113902 - 8999999488, 0}));
  // 3e38 is far beyond a 64-bit count of seconds, so the result stops at the largest value with
  // zero milliseconds.
  const char* huge = "2015/12/14 17:25:023e38";
  EXPECT_EQ(MomentOf(huge, Read(huge)), (Moment{std::numeric_limits<std::int64_t>::max(), 0}));
}

// While seconds plus fraction fit the range, the output is the ordinary formatted moment.
// Otherwise it is the normalised whole seconds followed by the fraction as a number: in the 9e19
// case, month 13 and second 60 still roll over to 2022/01/14 08:16:00 before the fraction is
// appended.
TEST(FormatReading, SaysWhatAFractionBeyondTheMomentsReachReadsAs) {
  const std::pair<const char*, const char*> cases[] = {
      {"2021/03/14 08:15:30.123", "2021/03/14 08:15:30.123"},
      {"2021/03/14 08:15:30 123", "2021/03/14 08:17:33.000"},
      {"2015/12/14 17:25:02-9e9", "1730/10/03 01:33:34.000"},
      {"9999/12/31 23:59:591e9", "10031/09/09 01:46:39.000"},
      // Not finite, or carried beyond the range of seconds: the moment would
      // be the whole seconds or the end of the range, which is not what was
      // read.
      {"2021/03/14 08:15:309e30", "2021/03/14 08:15:30, fraction 9e+30 s"},
      {"2015/12/14 17:25:023e38", "2015/12/14 17:25:02, fraction 3e+38 s"},
      {"2021/13/14 08:15:609e19", "2022/01/14 08:16:00, fraction 9e+19 s"},
      {"2021/03/14 08:15:30inf", "2021/03/14 08:15:30, fraction inf s"},
      {"2021/03/14 08:15:30-inf", "2021/03/14 08:15:30, fraction -inf s"},
      {"2021/03/14 08:15:30nan", "2021/03/14 08:15:30, fraction nan s"},
  };
  for (const auto& [stamp, read_as] : cases) {
    EXPECT_EQ(FormatReading(stamp, Read(stamp)), read_as) << stamp;
  }
  // A carry that ends near the end of the range is still a moment.
  const char* held = "1970/01/01 00:00:009e18";
  const StampValue value = Read(held);
  EXPECT_EQ(FormatReading(held, value), FormatMoment(MomentOf(held, value)));
}

struct OffsetCase {
  const char* text;
  std::optional<std::int64_t> milliseconds;
};

// Accepted text is an optional single sign, at least one digit, and optionally a point with one to
// three digits, with nothing before or after. Decimals count by place, so 0.05 is 50 ms. The sign
// covers the decimals even when the whole part is zero: -0.017 is -17. The limit of 1000000000
// seconds is inclusive in both directions, and one millisecond more is refused.
TEST(ReadOffset, ReadsSecondsWithUpToThreeDecimals) {
  const OffsetCase cases[] = {
      {"18", 18000},
      {"-0.017", -17},
      {"+3600.5", 3600500},
      {"0", 0},
      {"-0", 0},
      {"+0.000", 0},
      {"0.05", 50},
      {"007", 7000},
      {"1000000000", 1000000000000},
      {"-1000000000.000", -1000000000000},
      {"1000000000.001", std::nullopt},
      {"1000000001", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"1.0000", std::nullopt},
      {"1.2345", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1e3", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5.", std::nullopt},
      {"1,5", std::nullopt},
      {"1.-5", std::nullopt},
  };
  for (const OffsetCase& c : cases) {
    // Comparing the optionals directly checks acceptance and value in one step.
    EXPECT_EQ(ReadOffset(c.text), c.milliseconds) << '"' << c.text << '"';
  }
}

struct ShiftCase {
  const char* stamp;
  const char* offset;
  const char* shifted;  // a stamp written at the shifted moment
};

TEST(ShiftStamp, ComparesAsTheStampWrittenAtTheShiftedMoment) {
  const ShiftCase cases[] = {
      {"2015/12/14 17:25:02.000", "-0.017", "2015/12/14 17:25:01.983"},
      {"2016/12/31 23:59:50.5", "18", "2017/01/01 00:00:08.500"},
      {"2021/03/14 08:15:59.990", "0.02", "2021/03/14 08:16:00.010"},
      {"2021/03/14 23:59:59.999", "0.001", "2021/03/15 00:00:00.000"},
      {"2021/04/30 23:59:59.5", "0.5", "2021/05/01 00:00:00.000"},
      {"2021/12/31 23:59:42.25", "18", "2022/01/01 00:00:00.250"},
      {"2020/02/28 23:59:59.999", "0.001", "2020/02/29 00:00:00.000"},
      {"2020/02/28 23:59:59.999", "86400", "2020/02/29 23:59:59.999"},
      {"2021/02/28 23:59:59.999", "0.001", "2021/03/01 00:00:00.000"},
      {"2020/02/29 12:00:00.000", "-86400", "2020/02/28 12:00:00.000"},
      {"2021/03/15 00:00:00.010", "-0.011", "2021/03/14 23:59:59.999"},
      {"2022/01/01 00:00:05.5", "-18", "2021/12/31 23:59:47.500"},
      {"2021/03/01 00:00:00.0", "-0.001", "2021/02/28 23:59:59.999"},
      {"2021/03/14 08:15:30.5", "0.25", "2021/03/14 08:15:30.750"},
      {"2021/03/14 08:15:30.05", "-0.1", "2021/03/14 08:15:29.950"},
      {"2021/03/14 08:15:30.123 DSC1.JPG", "+3600.5", "2021/03/14 09:15:30.623"},
      {"2021/03/14 08:15:30.250", "-1000000000", "1989/07/06 06:28:50.250"},
      // Fields out of range are normalised before the shift.
      {"2021/02/30 08:15:30.1", "0.9", "2021/03/02 08:15:31.000"},
  };
  for (const ShiftCase& c : cases) {
    const auto offset = ReadOffset(c.offset);
    // Stops before the dereference below if the offset text was refused.
    ASSERT_TRUE(offset.has_value()) << c.offset;
    const StampValue shifted = Shift(c.stamp, *offset);
    const StampValue expected = Read(c.shifted);
    EXPECT_EQ(shifted.seconds, expected.seconds) << c.stamp << " + " << c.offset;
    EXPECT_EQ(shifted.fraction, expected.fraction) << c.stamp << " + " << c.offset;
  }
}

struct BoundaryCase {
  const char* stamp;
  std::int64_t offset_ms;
  const char* pos;
  // The exact float expected from the pos stamp minus the shifted one.
  float difference;
};

// Two gaps that are both 100 ms on paper fall on different sides of the window because of float
// rounding: .350 minus .250 comes out just below 0.1, and .600 minus .500 just above. A shifted
// stamp has to land on the same side as written text would, so 30.483 plus 17 ms must act exactly
// like 30.500.
TEST(ShiftStamp, KeepsTheHundredMillisecondBoundariesOfTheShiftedText) {
  const BoundaryCase cases[] = {
      // As .250 against .350; a float addition of the offset to .251 would
      // give 0.100000009, outside the window.
      {"2021/03/14 08:15:30.251", -1, "2021/03/14 08:15:30.350", 0.099999994f},
      {"2021/03/14 08:15:30.260", -10, "2021/03/14 08:15:30.350", 0.099999994f},
      {"2021/03/14 08:15:12.250", 18000, "2021/03/14 08:15:30.350", 0.099999994f},
      {"2021/03/14 08:15:30.483", 17, "2021/03/14 08:15:30.600", 0.100000024f},
      {"2021/03/14 08:15:29.9", 600, "2021/03/14 08:15:30.600", 0.100000024f},
  };
  for (const BoundaryCase& c : cases) {
    const float difference = StampDifference(Read(c.pos), Shift(c.stamp, c.offset_ms));
    EXPECT_EQ(difference, c.difference) << c.stamp << " + " << c.offset_ms << " ms";
  }
  // Ties the two differences used in the table to the default window, so that changing the window
  // or its comparison is noticed here.
  EXPECT_TRUE(IsInsideWindow(0.099999994f, kDefaultWindow));
  EXPECT_FALSE(IsInsideWindow(0.100000024f, kDefaultWindow));
}

TEST(ShiftStamp, ZeroOffsetReturnsTheValueUnchanged) {
  const char* stamps[] = {"2021/03/14 08:15:30.5e0", "2021/03/14 08:15:30nan",
                          "2021/03/14 08:15:30.123"};
  for (const char* stamp : stamps) {
    const StampValue value = Read(stamp);
    const StampValue shifted = ShiftStamp(stamp, value, 0);
    EXPECT_EQ(shifted.seconds, value.seconds) << stamp;
    // Compares bytes because NaN never equals itself, so EXPECT_EQ would fail even on an untouched
    // value.
    EXPECT_EQ(std::memcmp(&shifted.fraction, &value.fraction, sizeof(float)), 0) << stamp;
  }
}

struct OddShiftCase {
  const char* stamp;
  std::int64_t offset_ms;
  // Change relative to the value before the shift, not an absolute time.
  std::int64_t seconds_moved;
  float fraction;
};

// Where the fraction is not plain decimal, the offset splits into whole seconds rounded down and a
// remainder from 0 to 999 ms. So -17 ms is -1 s plus 983 ms, turning 3.0 into 3.983, and -1250 ms
// is -2 s plus 750 ms, turning -5 into -4.25.
TEST(ShiftStamp, MovesTheSecondsOfAnOddFractionAndAddsTheRestToIt) {
  const OddShiftCase cases[] = {
      {"2015/12/14 17:25:20 3", 18000, 18, 3.0f},
      {"2015/12/14 17:25:20 3", -18000, -18, 3.0f},
      {"2015/12/14 17:25:20 3", -17, -1, 3.983f},
      {"2015/12/14 17:25:20-5", 250, 0, -4.75f},
      {"2015/12/14 17:25:20-5", -1250, -2, -4.25f},
      // 1.0 + 0.001 in double, then rounded to float.
      {"2015/12/14 17:25:20.1e1", 1, 0, 1.001f},
  };
  for (const OddShiftCase& c : cases) {
    const StampValue value = Read(c.stamp);
    const StampValue shifted = ShiftStamp(c.stamp, value, c.offset_ms);
    EXPECT_EQ(shifted.seconds - value.seconds, c.seconds_moved) << c.stamp << c.offset_ms;
    EXPECT_EQ(shifted.fraction, c.fraction) << c.stamp << " + " << c.offset_ms << " ms";
  }
  const char* not_finite = "2015/12/14 17:25:20nan";
  // The 18 whole seconds still move, while the remaining 500 ms vanish into NaN.
  const StampValue shifted = Shift(not_finite, 18500);
  EXPECT_EQ(shifted.seconds - Read(not_finite).seconds, 18);
  EXPECT_TRUE(std::isnan(shifted.fraction));
}

struct LayoutCase {
  const char* stamp;
  bool is_laid_out;
  const char* read_as;  // nullptr: the stamp cannot be read
};

// Layout concerns the shape of the text, not its values: any non-digit may separate fields, and
// month 13 passes. Many stamps fail the layout check yet still read, which is why both results are
// listed. For example, "2015/1/14 17:25:02.000" lacks one digit, so the later columns slip: the
// day is read from "4 ", the hour from "7:" and the minute from "5:", giving 2015/01/04 07:05:02.
TEST(IsLaidOut, FlagsDigitsAtSeparatorsAndNoPointAtTheFraction) {
  const LayoutCase cases[] = {
      {"2021/03/14 08:15:30.123", true, "2021/03/14 08:15:30.123"},
      {"2021-03-14T08:15:30.180", true, "2021/03/14 08:15:30.180"},
      {"2021/03/14 08:15:30.1", true, "2021/03/14 08:15:30.100"},
      {"2015/12/14 17:25:20.5 DSC00017.JPG", true, "2015/12/14 17:25:20.500"},
      {"2021/13/01 00:00:00.000", true, "2022/01/01 00:00:00.000"},
      {"2021/03/14 08:15:30.5e1", true, "2021/03/14 08:15:35.000"},
      // A digit at any one separator, though the fields read as usual.
      {"2021003/14 08:15:30.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03014 08:15:30.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03/14008:15:30.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03/14 08015:30.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03/14 08:15030.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03/14 08:15:30 123", false, "2021/03/14 08:17:33.000"},
      {"  2015/12/14 17:25:02.000", false, "0020/05/02 04:07:07.000"},
      {"2015/12/14 17:25:20 3", false, "2015/12/14 17:25:23.000"},
      {"2015/12/14 17:25:2.000", false, "2015/12/14 17:25:02.000"},
      {"2015/1/14 17:25:02.000", false, "2015/01/04 07:05:02.000"},
      {"2021/03/14 08:15:30-5", false, "2021/03/14 08:15:25.000"},
      // A field with anything but digits, though it reads as strtol reads it.
      {"2021/03/14 08:1x:33.000", false, "2021/03/14 08:01:33.000"},
      {"2021/03/14  8:15:30.123", false, "2021/03/14 08:15:30.123"},
      {"2021/03/14 08:15:+1.000", false, "2021/03/14 08:15:01.000"},
      {"2021/03/14 08:15:3 .500", false, "2021/03/14 08:15:03.500"},
      {"2021/0x/14 08:15:30.123", false, "2020/12/14 08:15:30.123"},
      {"20x1/03/14 08:15:30.123", false, "0020/03/14 08:15:30.123"},
      {"2021/03/1x 08:15:30.123", false, "2021/03/01 08:15:30.123"},
      {"2021/03/14 x8:15:30.123", false, nullptr},
      {"2015/12/14 17:25:02,500", false, nullptr},
      {" 2021/03/14 08:15:30.123", false, nullptr},
      {"20151214 172502.000", false, nullptr},
      {"2015/12/14 17:25:20", false, nullptr},
      {"", false, nullptr},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(IsLaidOut(c.stamp), c.is_laid_out) << '"' << c.stamp << '"';
    const auto value = ReadStamp(c.stamp);
    // Past this check and the one below it, read_as is known to be non-null, which the string
    // comparison at the end relies on.
    ASSERT_EQ(value.has_value(), c.read_as != nullptr) << '"' << c.stamp << '"';
    if (!value) continue;
    EXPECT_EQ(FormatMoment(MomentOf(c.stamp, *value)), c.read_as) << c.stamp;
  }
}

}  // namespace
}  // namespace epochsieve
