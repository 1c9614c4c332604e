// A record's values as the log's header names them: positions in degrees
// from each coordinate form, and the worse quality of an interpolated record.

#include "filter/log_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"
#include "filter/event_values.h"
#include "filter/filter.h"
#include "log/header.h"
#include "prepass/prepass.h"

namespace epochsieve {
namespace {

// The tokens are views into text, so its characters must outlive the result. Passing a temporary
// string works when the call that uses the tokens is in the same full expression, as in the checks
// below.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> tokens;
  ValueTokens reader(text);
  for (std::string_view token; reader.Next(token);)
    tokens.push_back(token);
  return tokens;
}

// "(none)" marks a record that gave no values. An empty list gives an empty string instead, so an
// expected text tells the two apart.
std::string Joined(const std::optional<std::vector<std::string>>& values) {
  if (!values) return "(none)";
  std::string text;
  for (const std::string& value : *values)
    text += (text.empty() ? "" : " ") + value;
  return text;
}

// In the parameter list Geodetic still names the type; after this declaration the plain name means
// this function. That is why callers write a reference as nested braces, such as {{40.0, -105.0,
// 1500.0}}, and not by its type name.
LogValues Geodetic(CoordinateForm form, std::optional<Geodetic> reference = std::nullopt) {
  LogValues log;
  log.is_geodetic = true;
  log.form = form;
  log.reference = reference;
  return log;
}

// The texts are plain pointers, so a row built from a std::string, like pole below, needs that
// string to live as long as the table.
struct ValuesCase {
  const char* what;
  LogValues log;
  const char* tokens;
  const char* values;
};

// Three coordinates come first whatever the form took: seven tokens of degrees, minutes and
// seconds or three of ECEF become latitude, longitude and height, and later tokens follow
// unchanged. So 40 05 10.24770 is 40 + 5/60 + 10.2477/3600 = 40.086179917. Converted angles have
// nine decimals and heights four. Seconds of 60 are taken, minutes of 60 are not, and one
// unreadable coordinate leaves the record without values.
TEST(RecordValues, EachFormAsLatitudeLongitudeAndHeight) {
  // b = a (1 - f), the polar radius.
  const std::string pole = "0 0 6356752.3142 1 10";
  const ValuesCase cases[] = {
      {"degrees-minutes-seconds", Geodetic(CoordinateForm::kDms),
       "40 05 10.24770 -105 12 21.75989 1575.6355 1 10 0.0032",
       "40.086179917 -105.206044414 1575.6355 1 10 0.0032"},
      {"the sign of a degrees token of -0 is the angle's", Geodetic(CoordinateForm::kDms),
       "-0 30 00.0 -000 00 36 -12.5", "-0.500000000 -0.010000000 -12.5000"},
      {"seconds of 60, as a writer rounds 59.999996", Geodetic(CoordinateForm::kDms),
       "10 59 60.00000 0 0 0 0", "11.000000000 0.000000000 0.0000"},
      {"ECEF on the equator and the prime meridian", Geodetic(CoordinateForm::kEcef),
       "6378137 0 0 1 10", "0.000000000 0.000000000 0.0000 1 10"},
      {"ECEF at 90 east, 100 m up", Geodetic(CoordinateForm::kEcef), "0 6378237.0 0.0",
       "0.000000000 90.000000000 100.0000"},
      {"ECEF on the date line", Geodetic(CoordinateForm::kEcef), "-6378137.0000 0 0",
       "0.000000000 180.000000000 0.0000"},
      {"ECEF at the north pole", Geodetic(CoordinateForm::kEcef), pole.c_str(),
       "90.000000000 0.000000000 0.0000 1 10"},
      {"a zero baseline is the reference",
       Geodetic(CoordinateForm::kBaseline, {{40.0, -105.0, 1500.0}}), "0.0000 0.0000 0.0000 2 7",
       "40.000000000 -105.000000000 1500.0000 2 7"},
      {"a baseline straight up", Geodetic(CoordinateForm::kBaseline, {{0.0, 0.0, 0.0}}), "0 0 100",
       "0.000000000 0.000000000 100.0000"},
      {"degrees stand as they are", Geodetic(CoordinateForm::kDegrees), "40.1 -105.2 1575 1 10",
       "40.1 -105.2 1575 1 10"},
      {"without --geodetic, every form stands as it is",
       LogValues{false, CoordinateForm::kEcef, {}, {}, {}}, "6378137 0 0 1 10", "6378137 0 0 1 10"},
      {"a token missing", Geodetic(CoordinateForm::kEcef), "6378137 0", "(none)"},
      {"a word for a number", Geodetic(CoordinateForm::kEcef), "6378137 x 0", "(none)"},
      {"an exponent", Geodetic(CoordinateForm::kEcef), "6.378137e6 0 0", "(none)"},
      {"not a number", Geodetic(CoordinateForm::kEcef), "nan 0 0", "(none)"},
      {"minutes of 60", Geodetic(CoordinateForm::kDms), "40 60 00.0 -105 12 21.75989 1", "(none)"},
      {"a latitude past the pole", Geodetic(CoordinateForm::kDms), "91 00 00.0 0 0 0 1", "(none)"},
      {"degrees-minutes-seconds cut short", Geodetic(CoordinateForm::kDms),
       "40 05 10.24770 -105 12", "(none)"},
      {"a baseline without its reference", Geodetic(CoordinateForm::kBaseline), "0 0 0", "(none)"},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(RecordValues(c.log, Split(c.tokens))), c.values);
  }
}

// r is the share of the way from before to after: 35.10 and 35.20 at 0.3 give 35.13. Which epoch
// is nearer is no field; the loops pass r <= 0.5, so at exactly the middle the earlier one counts
// as the nearer.
struct InterpolationCase {
  const char* what;
  LogValues log;
  const char* before;
  const char* after;
  double r;
  const char* values;
};

// Both positions count from zero over the tokens of the record as the log writes them: 3 and 4
// follow three plain coordinates, 7 and 8 follow angles of three tokens each and a height. The log
// comes last so that a form from Geodetic can be combined with a quality.
LogValues Quality(std::size_t q, std::size_t ns, LogValues log = {}) {
  log.q_token = q;
  log.ns_token = ns;
  return log;
}

// Q and ns are chosen separately, and the chosen token keeps its text. For "010 9" and "9 0010",
// 10 is the larger Q and 9 the smaller ns, which gives "010 9". Equal numbers take the nearer
// epoch's spelling: at 0.75, "01" and "1" give "1". Conversion comes after interpolation, so a
// baseline of 10 and 20 m up at 0.125 is 11.25 m high.
TEST(InterpolatedValues, CoordinatesInTheirOwnFormThenTheWorseQuality) {
  const InterpolationCase cases[] = {
      {"no header: decimals interpolated, the rest from the nearer",
       {},
       "35.10 139.10 45.10 1 12",
       "35.20 139.20 45.20 2 09",
       0.3,
       "35.13 139.13 45.13 1 12"},
      {"the larger Q and the smaller ns", Quality(3, 4), "35.10 139.10 45.10 1 12",
       "35.20 139.20 45.20 2 09", 0.3, "35.13 139.13 45.13 2 09"},
      {"from the later epoch too", Quality(3, 4), "35.10 139.10 45.10 5 7",
       "35.20 139.20 45.20 1 12", 0.8, "35.18 139.18 45.18 5 7"},
      {"whole numbers of any length and leading zeros", Quality(0, 1), "010 9", "9 0010", 0.5,
       "010 9"},
      {"a tie: the nearer's text", Quality(0, 1), "01 10", "1 010", 0.75, "1 010"},
      {"a Q that is no number: the nearer's", Quality(0, 1), "x 10", "2 9", 0.25, "x 9"},
      {"Q and ns where the header puts them", Quality(1, 0), "12 1", "9 2", 0.25, "9 2"},
      {"degrees-minutes-seconds as one angle", Geodetic(CoordinateForm::kDms),
       "40 05 59.99999 -105 12 00.00000 10.0 1", "40 06 00.00001 -105 11 59.00000 20.0 2", 0.5,
       "40.100000000 -105.199861111 15.0000 1"},
      {"across the date line the short way", Geodetic(CoordinateForm::kDms),
       "0 0 0 179 59 59.00000 0", "0 0 0 -179 59 59.00000 0", 0.75,
       "0.000000000 -179.999861111 0.0000"},
      // Their doubles lie 180.00000000000003 degrees apart.
      {"exactly 180 degrees apart: not across the date line", Geodetic(CoordinateForm::kDms),
       "0 0 0 -166 24 14.62908 0", "0 0 0 13 35 45.37092 0", 0.5,
       "0.000000000 -76.404063633 0.0000"},
      {"ECEF, then converted", Geodetic(CoordinateForm::kEcef), "6378137.0 0 0 1",
       "6378139.0 0 0 2", 0.5, "0.000000000 0.000000000 1.0000 1"},
      {"a baseline, then converted with the Q of the header",
       Quality(3, 4, Geodetic(CoordinateForm::kBaseline, {{0.0, 0.0, 0.0}})), "0 0 10.0000 1 10",
       "0 0 20.0000 2 8", 0.125, "0.000000000 0.000000000 11.2500 2 8"},
      {"coordinates that cannot be read", Geodetic(CoordinateForm::kEcef), "1 2 3", "1 2", 0.5,
       "(none)"},
  };
  for (const InterpolationCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(InterpolatedValues(c.log, Split(c.before), Split(c.after), c.r, c.r <= 0.5)),
              c.values);
  }
}

// Names the form without asking for degrees, so an interpolated angle is written back as degrees,
// minutes and seconds. Geodetic(CoordinateForm::kDms) would turn it into one decimal number.
LogValues Dms() {
  LogValues log;
  log.form = CoordinateForm::kDms;
  return log;
}

// With the flag set, a Q that is not all digits outranks a number even when it is the farther
// epoch's: 1 and x at 0.25 give x. "1.0" and "2.0" both count as unreadable, so the nearer one
// stands. ns is still the smaller number. A nearer record that ends before the Q column gives a
// result without one.
TEST(InterpolatedValues, WithMaxQAQThatIsNoDigitsIsTheWorse) {
  LogValues kept = Quality(3, 4);
  kept.is_unreadable_q_worse = true;
  const InterpolationCase cases[] = {
      {"the farther's that is no number", kept, "35.100 139.100 45.100 1 12",
       "35.200 139.200 45.200 x 9", 0.25, "35.125 139.125 45.125 x 9"},
      {"the nearer's that is no number", kept, "35.100 139.100 45.100 - 12",
       "35.200 139.200 45.200 1 9", 0.25, "35.125 139.125 45.125 - 9"},
      {"two that are no numbers: the nearer's", kept, "35.100 139.100 45.100 1.0 12",
       "35.200 139.200 45.200 2.0 9", 0.75, "35.175 139.175 45.175 2.0 9"},
      {"a missing Q is no Q", kept, "35.100 139.100 45.100", "35.200 139.200 45.200 1 9", 0.25,
       "35.125 139.125 45.125"},
      {"two numbers: the larger as ever", kept, "35.100 139.100 45.100 1 12",
       "35.200 139.200 45.200 2 9", 0.25, "35.125 139.125 45.125 2 9"},
  };
  for (const InterpolationCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(InterpolatedValues(c.log, Split(c.before), Split(c.after), c.r, c.r <= 0.5)),
              c.values);
  }
}

// The limit is inclusive: a Q of 2 is within a most of 2. Digits are compared at any length, so a
// number too long for a 64-bit integer is still above 6 and not unreadable. A sign, a point,
// letters, a missing token or a header without Q all make it unreadable.
TEST(QualityOf, TheQColumnAsAWholeNumberAgainstTheMost) {
  // The Q position counts the log's seven coordinate tokens, but the values tested are those after
  // conversion, where three remain. Position 7 must therefore be looked up at 3. The last row
  // keeps the angles as they stand and finds its Q at 7.
  LogValues dms = Quality(7, 8, Geodetic(CoordinateForm::kDms));
  struct Case {
    const char* what;
    LogValues log;
    const char* values;
    unsigned max_q;
    RecordQuality quality;
  };
  const Case cases[] = {
      {"fixed", Quality(3, 4), "35.1 139.1 45.1 1 10", 1, RecordQuality::kWithin},
      {"float", Quality(3, 4), "35.1 139.1 45.1 2 10", 1, RecordQuality::kAbove},
      {"float kept", Quality(3, 4), "35.1 139.1 45.1 2 10", 2, RecordQuality::kWithin},
      {"leading zeros", Quality(3, 4), "35.1 139.1 45.1 0002 10", 2, RecordQuality::kWithin},
      {"a long number", Quality(3, 4), "35.1 139.1 45.1 100000000000000000000001 10", 6,
       RecordQuality::kAbove},
      {"zero", Quality(3, 4), "35.1 139.1 45.1 0 10", 1, RecordQuality::kWithin},
      {"a sign", Quality(3, 4), "35.1 139.1 45.1 +1 10", 6, RecordQuality::kUnreadable},
      {"a point", Quality(3, 4), "35.1 139.1 45.1 1.0 10", 6, RecordQuality::kUnreadable},
      {"letters", Quality(3, 4), "35.1 139.1 45.1 FIX 10", 6, RecordQuality::kUnreadable},
      {"a short line", Quality(3, 4), "35.1 139.1 45.1", 6, RecordQuality::kUnreadable},
      {"no Q named", LogValues{}, "35.1 139.1 45.1 1 10", 6, RecordQuality::kUnreadable},
      {"where the header puts it", Quality(0, 1), "3 9", 2, RecordQuality::kAbove},
      {"after the converted angles", dms, "40.1 -105.2 1575.6 2 9", 1, RecordQuality::kAbove},
      {"after the converted angles, fixed", dms, "40.1 -105.2 1575.6 1 9", 1,
       RecordQuality::kWithin},
      {"angles as they stand", Quality(7, 8, Dms()), "40 05 10.2 -105 12 21.7 1575.6 2 9", 1,
       RecordQuality::kAbove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QualityOf(c.log, Split(c.values), c.max_q), c.quality);
  }
}

// Taken token by token, 05 59.99 and 06 00.01 would average their seconds to 30.00, half a minute
// off; the angle as a whole gives 06 00.00. The last row shows that token-by-token result, which
// is what remains when one side is no readable angle.
TEST(InterpolatedValues, AnAngleWhoseMinutesOrDegreesRollOverIsInterpolatedWhole) {
  // The other coordinates are the same text in both epochs and must come back unchanged, so a
  // difference in a row comes from the one angle under test.
  const std::string east = " -105 12 21.75989 1575.6355";
  const auto lat = [&east](const char* angle) { return std::string(angle) + east; };
  const std::string north = "40 05 10.24770 ";
  const auto lon = [&north](const char* angle) { return north + angle + " 1575.6355"; };
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    double r;
    std::string values;
  };
  // The sign belongs to the whole angle, also when its degrees are 0: from -0.03 to 0.01 seconds,
  // the middle is -0 00 00.01 and 0.875 of the way is 0 00 00.005. Rounding comes before the split
  // into tokens, or 59.96 to 60.00 at 0.9, which is 59.996, would be written as 60.0 seconds and
  // not carried into the minute.
  const Case cases[] = {
      {"a minute rolls over", lat("40 05 59.99000"), lat("40 06 00.01000"), 0.5,
       lat("40 06 00.00000")},
      {"a degree, the more decimals of the two", lat("40 59 59.99"), lat("41 00 00.0100"), 0.5,
       lat("41 00 00.0000")},
      {"the later epoch the lower", lat("40 06 00.01000"), lat("40 05 59.99000"), 0.25,
       lat("40 06 00.00500")},
      {"a negative angle grows over its minute", lon("-105 12 59.99000"), lon("-105 13 00.03000"),
       0.25, lon("-105 13 00.00000")},
      {"a negative angle shrinks over its degree", lon("-106 00 00.01000"), lon("-105 59 59.99000"),
       0.75, lon("-105 59 59.99500")},
      {"across the equator, still south", lat("-0 00 00.03000"), lat("0 00 00.01000"), 0.5,
       lat("-0 00 00.01000")},
      {"across the equator, north", lat("-0 00 00.03000"), lat("0 00 00.01000"), 0.875,
       lat("0 00 00.00500")},
      {"-0 and its minutes", lat("-0 30 00.00000"), lat("-0 29 59.00000"), 0.25,
       lat("-0 29 59.75000")},
      {"a '+' kept, degrees padded as the log pads them", "+9 59 59.99000 +099 59 59.99000 0.0",
       "+10 00 00.01000 +100 00 00.01000 0.0", 0.25, "+9 59 59.99500 +099 59 59.99500 0.0"},
      {"and past the power of ten", "+9 59 59.99000 +099 59 59.99000 0.0",
       "+10 00 00.01000 +100 00 00.01000 0.0", 0.75, "+10 00 00.00500 +100 00 00.00500 0.0"},
      {"degrees the log does not pad", lat("10 00 00.01000"), lat("9 59 59.99000"), 0.75,
       lat("9 59 59.99500")},
      {"degrees the log pads with zeros", lat("040 59 59.99"), lat("041 00 00.01"), 0.5,
       lat("041 00 00.00")},
      // 59.75 and 60.25 are exact binary values: halves go to even.
      {"minutes and seconds unpadded", lat("40 5 59.5"), lat("40 6 0.5"), 0.25, lat("40 5 59.8")},
      {"unpadded, over the minute", lat("40 5 59.5"), lat("40 6 0.5"), 0.75, lat("40 6 0.2")},
      {"seconds that round up to a minute carry", lat("40 05 59.96"), lat("40 06 00.00"), 0.9,
       lat("40 06 00.00")},
      {"seconds of 60 in the log", lat("10 59 60.00000"), lat("11 00 01.00000"), 0.5,
       lat("11 00 00.50000")},
      {"twelve decimals keep every digit", lon("179 00 59.000000000000"),
       lon("179 01 00.000000000004"), 0.5, lon("179 00 59.500000000002")},
      {"the date line eastward, onto it", lon("179 59 59.99000"), lon("-179 59 59.99000"), 0.5,
       lon("180 00 00.00000")},
      {"the date line eastward, over it", lon("179 59 59.99000"), lon("-179 59 59.99000"), 0.75,
       lon("-179 59 59.99500")},
      {"the date line westward", lon("-179 59 59.99000"), lon("179 59 59.99000"), 0.25,
       lon("-179 59 59.99500")},
      // Their doubles lie 180.00000000000003 degrees apart.
      {"exactly 180 degrees apart: not across the date line", lon("-166 24 14.62908"),
       lon("13 35 45.37092"), 0.5, lon("-76 24 14.62908")},
      {"whole seconds: the nearer's tokens", lat("40 05 59"), lat("40 06 01"), 0.75,
       lat("40 06 01")},
      {"no angle: token by token", lat("40 05 59.99"), lat("41 x 00.01"), 0.5, lat("40 05 30.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.before + " / " + c.after);
    EXPECT_EQ(Joined(InterpolatedValues(Dms(), Split(c.before), Split(c.after), c.r, c.r <= 0.5)),
              c.values);
  }
  // Q and ns after the angles are still the worse epoch's.
  EXPECT_EQ(Joined(InterpolatedValues(
                Quality(7, 8, Dms()), Split("40 05 59.99000 -105 12 21.75989 1.0 1 10"),
                Split("40 06 00.01000 -105 12 21.75989 2.0 2 9"), 0.25, true)),
            "40 05 59.99500 -105 12 21.75989 1.2 2 9");
}

// A writer of degrees, minutes and seconds as a log writes them: the degrees
// unpadded or in three digits, a '+' or none, the minutes in two digits, the
// seconds with `decimals` decimals and two digits before the point.
struct DmsWriter {
  bool is_degree_padded = false;
  bool is_plus = false;
  // At least 1, because the format below writes the point and a digit after it in any case.
  int decimals = 5;

  // An angle of `units` 10^-decimals seconds.
  std::string operator()(std::int64_t units) const {
    // Units in one second: two decimals make 100.
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
      scale *= 10;
    // The sign is taken off first and written from units itself. An angle just south of the
    // equator thus keeps its minus although its degrees are 0: -1 at two decimals is "-0 00
    // 00.01".
    const std::int64_t magnitude = units < 0 ? -units : units;
    // Whole seconds, from which degrees and minutes are split. With two decimals, 14470599 units
    // are 144705 seconds and 99 hundredths, written as 40 11 45.99.
    const std::int64_t whole = magnitude / scale;
    char text[96];
    std::snprintf(text, sizeof text, "%s%0*lld %02lld %02lld.%0*lld",
                  units < 0 ? "-"
                  : is_plus ? "+"
                            : "",
                  is_degree_padded ? 3 : 1, static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole % 3600 / 60), static_cast<long long>(whole % 60),
                  decimals, static_cast<long long>(magnitude % scale));
    return text;
  }
};

// Both angles are integers in units of their last decimal, so the expected value can be worked out
// without floating point. Pairs with the same degrees and minutes must match the token-by-token
// result exactly; the others are held against the exact value, rounded.
TEST(InterpolatedValues, AnglesAgainstTokenByTokenAndAgainstExactArithmetic) {
  // A fixed start gives the same pairs on each run, so a failure can be repeated.
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  // Gives a number from 0 to n - 1; n must be positive. The upper bits of the state are used
  // because the low bits of such a generator repeat after short periods.
  const auto next = [&state](std::int64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  // Count the pairs that took each branch, so that the test cannot pass with one of them hardly
  // run.
  int rolled = 0, kept = 0;
  for (int i = 0; i < 20000; ++i) {
    DmsWriter writer;
    writer.is_degree_padded = next(2) == 0;
    writer.is_plus = next(4) == 0;
    writer.decimals = 1 + static_cast<int>(next(6));
    std::int64_t scale = 1;
    for (int d = 0; d < writer.decimals; ++d)
      scale *= 10;
    const bool is_longitude = next(2) == 0;
    // The largest angle in units: with one decimal, 180 degrees are 6480000 and 90 degrees
    // 3240000.
    const std::int64_t limit = (is_longitude ? 180 : 90) * 3600 * scale;
    // Near a whole minute, a whole degree, 0 or (for a longitude) 180.
    const std::int64_t anchors[] = {next(180 * 60) * 60 * scale, next(180) * 3600 * scale, 0,
                                    limit};
    // The remainder brings an anchor chosen up to 180 degrees into the range of a latitude. The
    // rest moves the angle up to two seconds to either side, so that it lies close to where a
    // minute or a degree rolls over.
    std::int64_t a = anchors[next(4)] % (limit + 1) + next(4 * scale) - 2 * scale;
    if (next(2) == 0) a = -a;
    // At most 200 seconds from a: near enough for many pairs to share degrees and minutes, far
    // enough for others to cross several minutes.
    std::int64_t b = a + next(400 * scale) - 200 * scale;
    a = std::clamp(a, -limit, limit);
    if (is_longitude) {
      // Over the date line, or onto it from either side.
      if (b > limit) b -= 2 * limit;
      if (b < -limit) b += 2 * limit;
      // 180 and -180 are the same meridian, so either spelling must give a right result.
      if ((b == limit || b == -limit) && next(2) == 0) b = -b;
    } else {
      // A latitude has no way round past the pole, so it stops there.
      b = std::clamp(b, -limit, limit);
    }
    // Named strings, because the token views below point into them.
    const std::string before = writer(a), after = writer(b);
    const std::vector<std::string_view> a_tokens = Split(before), b_tokens = Split(after);
    // k runs from 1 to 1023, so neither epoch is hit exactly. r = k/1024 has an exact binary
    // value, which lets the integers below use the very same fraction.
    const std::int64_t k = 1 + next(1023);
    const double r = static_cast<double>(k) / 1024.0;
    const std::string rest = is_longitude ? "" : " -105 12 21.75989";
    const std::string lead = is_longitude ? "40 05 10.24770 " : "";
    // The joined texts are temporaries that last until the end of the return statement, long
    // enough for the views Split makes of them; the result is a string of its own.
    const auto values = [&](const LogValues& log) {
      return Joined(InterpolatedValues(log, Split(lead + before + rest + " 1.0 1 10"),
                                       Split(lead + after + rest + " 2.0 2 9"), r, k <= 512));
    };
    SCOPED_TRACE(before + " / " + after + " at " + std::to_string(k) + "/1024");
    // The comparison is of text, sign included: "-0" and "0" differ, so a pair on either side of
    // the equator goes to the exact check.
    if (a_tokens[0] == b_tokens[0] && a_tokens[1] == b_tokens[1]) {
      // The same degrees and minutes: every byte as token by token.
      ++kept;
      ASSERT_EQ(values(Quality(7, 8, Dms())), values(Quality(7, 8)));
      continue;
    }
    ++rolled;
    // The exact value, in 1/1024 of the last decimal, the short way round.
    std::int64_t to = b;
    // Moves the later longitude a full turn, so that both lie on one line. With one decimal,
    // 6479999 and -6479999 are 12959998 apart; the later becomes 6480001 and the middle is
    // 6480000, which is 180. The comparison is strict: exactly half a turn apart stays as it is.
    if (is_longitude && to - a > limit) to -= 2 * limit;
    if (is_longitude && to - a < -limit) to += 2 * limit;
    const std::int64_t exact = a * 1024 + (to - a) * k;
    // Rounds down, also below zero, where integer division would round toward zero. An exact value
    // of -1 gives -1 with a remainder of 1023, not 0 with -1, so the remainder lies between 0 and
    // 1023.
    const std::int64_t down = exact >= 0 ? exact / 1024 : -((-exact + 1023) / 1024);
    const std::int64_t remainder = exact - down * 1024;
    std::vector<std::int64_t> accepted;
    // The remainder is in 1/1024 of a unit, so 512 is the half. Below it the lower unit is the
    // nearest, above it the next one.
    if (remainder < 512) accepted.push_back(down);
    if (remainder > 512) accepted.push_back(down + 1);
    if (remainder == 512) accepted = {down, down + 1};  // a tie: as the double lies
    std::vector<std::string> texts;
    // Taken by value, because a longitude past 180 is turned back here. This comes after the
    // rounding: a value that rounds onto 180 keeps its sign, and one unit more is written from the
    // other side.
    for (std::int64_t units : accepted) {
      if (is_longitude && units > limit) units -= 2 * limit;
      if (is_longitude && units < -limit) units += 2 * limit;
      texts.push_back(writer(units));
      // A value that rounds to 0 is written with the sign of the exact one
      // (of the double for an exact 0).
      std::string negative(1, '-');
      // Leaves out the '+' when the writer puts one, so that "+0 00 00.00" becomes "-0 00 00.00"
      // and not "-+0 00 00.00".
      negative.append(texts.back(), writer.is_plus ? 1 : 0);
      // For instance, an exact value of -300/1024 of a unit rounds to 0 but still lies south or
      // west, so the minus must be written.
      if (units == 0 && exact < 0) texts.back() = negative;
      // At an exact 0 the floating-point result may fall on either side, so both signs are
      // accepted.
      if (units == 0 && exact == 0) texts.push_back(negative);
    }
    const std::string record = values(Dms());
    const std::vector<std::string_view> written = Split(record);
    // A longitude follows the three tokens of the fixed latitude.
    const std::size_t at = is_longitude ? 3 : 0;
    // Stops this case before the indexing below could run past a record that came out too short.
    ASSERT_GE(written.size(), at + 3);
    const std::string angle = std::string(written[at]) + " " + std::string(written[at + 1]) + " " +
                              std::string(written[at + 2]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), angle), texts.end())
        << angle << ", expected " << texts[0];
  }
  // Both kinds were met often.
  EXPECT_GT(rolled, 5000);
  // These bounds fail the test if a change to the random choices leaves one branch too rarely met.
  EXPECT_GT(kept, 2000);
}

// The form is set outright because a LogValues left empty does not treat the second value as a
// longitude; the last check of the next test relies on that difference.
LogValues Degrees() {
  LogValues log;
  log.form = CoordinateForm::kDegrees;
  return log;
}

TEST(InterpolatedValues, ALongitudeInDegreesAcrossTheDateLineGoesTheShortWayRound) {
  const std::string east = "-16.500000000 179.999990000 10.0000 1 10";
  const std::string west = "-16.500010000 -179.999990000 12.0000 2 9";
  const InterpolationCase cases[] = {
      {"onto the date line",
       {},
       east.c_str(),
       west.c_str(),
       0.5,
       "-16.500005000 180.000000000 11.0000 1 10"},
      {"before it",
       {},
       east.c_str(),
       west.c_str(),
       0.25,
       "-16.500002500 179.999995000 10.5000 1 10"},
      {"over it", {}, east.c_str(), west.c_str(), 0.75, "-16.500007500 -179.999995000 11.5000 2 9"},
      {"westward onto it: the sign it is reached with",
       {},
       west.c_str(),
       east.c_str(),
       0.5,
       "-16.500005000 -180.000000000 11.0000 2 9"},
      {"the more decimals of the two",
       {},
       "0.0 179.9999 0.0",
       "0.0 -179.99999 0.0",
       0.25,
       "0.0 179.99993 0.0"},
      {"beyond 180 once rounded: a turn back",
       {},
       "0.0 179.9 0.0",
       "0.0 -179.7 0.0",
       0.5,
       "0.0 -179.9 0.0"},
      {"rounded onto 180 from beyond it: 180",
       {},
       "0.0 179.99 0.0",
       "0.0 -179.99 0.0",
       0.6,
       "0.0 180.00 0.0"},
      {"a '+' on the longitude",
       {},
       "0.0 +179.999990000 0.0",
       "0.0 -179.999990000 0.0",
       0.5,
       "0.0 180.000000000 0.0"},
      {"exactly 180 apart: the long way, as ever",
       {},
       "0.0 -0.500000000 0.0",
       "0.0 179.500000000 0.0",
       0.5,
       "0.0 89.500000000 0.0"},
      {"just over 180 apart: the short way",
       {},
       "0.0 -0.500000001 0.0",
       "0.0 179.500000000 0.0",
       0.25,
       "0.0 -45.500000001 0.0"},
      {"a latitude and a height are no longitude",
       {},
       "179.5 0.0 179.5",
       "-179.5 0.0 -179.5",
       0.25,
       "89.8 0.0 89.8"},
      {"no plain decimal: the nearer's", {}, "0.0 180 0.0", "0.0 -179 0.0", 0.25, "0.0 180 0.0"},
  };
  // Degrees need no conversion, so the same values are expected with and without it.
  for (const bool is_geodetic : {false, true}) {
    // Used in place of the rows' own log, which is left empty in this table.
    LogValues log = Degrees();
    log.is_geodetic = is_geodetic;
    for (const InterpolationCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (is_geodetic ? ", --geodetic" : ""));
      EXPECT_EQ(Joined(InterpolatedValues(log, Split(c.before), Split(c.after), c.r, c.r <= 0.5)),
                c.values);
    }
  }
  // A log without a header names no longitude: token by token, as ever.
  EXPECT_EQ(Joined(InterpolatedValues({}, Split(east), Split(west), 0.5, true)),
            "-16.500005000 0.000000000 11.0000 1 10");
}

TEST(InterpolatedValues, AcrossTheDateLineInEveryFormAndForTheCamera) {
  // 179.99999 and -179.99999 degrees on the equator, 1.1132 m either side.
  const std::string x = "-6378137.0000 ";
  // The expected values show the units and directions: 0.1 m north, 0.2 m east and 0.3 m down. A
  // middle of -16.500005000 and 11.0000 becomes -16.500004096 and 10.7000.
  const AntennaOffset offset{100, 200, 300};
  const LogValues ecef = Geodetic(CoordinateForm::kEcef);
  // The first component points east. From -1 to 3 m the middle is 1 m, about 9.366e-6 degrees at
  // this latitude, so 179.99999 becomes 179.999999366, still short of the date line although the
  // later epoch lies past it.
  const LogValues baseline = Geodetic(CoordinateForm::kBaseline, {{-16.5, 179.99999, 10.0}});
  const std::string east = "-16.500000000 179.999990000 10.0000";
  const std::string west = "-16.500010000 -179.999990000 12.0000";
  struct Case {
    const char* what;
    LogValues log;
    std::string before;
    std::string after;
    double r;
    // Null means the position is not moved. The other rows point at the one offset above, which
    // outlives the table.
    const AntennaOffset* offset;
    const char* values;
  };
  // The offset is applied before the longitude is brought back into range: the middle of east and
  // west is 180, and 1.873e-6 degrees further east is written as -179.999998127. In degrees,
  // minutes and seconds the same step is 0.00674 seconds, which gives -179 59 59.99326.
  const Case cases[] = {
      {"ECEF, converted", ecef, x + "1.1132 0", x + "-1.1132 0", 0.5, nullptr,
       "0.000000000 180.000000000 0.0000"},
      {"ECEF before the line", ecef, x + "1.1132 0", x + "-1.1132 0", 0.25, nullptr,
       "0.000000000 179.999995000 0.0000"},
      {"a baseline eastward over the line", baseline, "-1.0000 0 0", "3.0000 0 0", 0.5, nullptr,
       "-16.500000000 179.999999366 10.0000"},
      // 0.2 m east at 16.5 degrees south is 1.873e-6 degrees.
      {"the camera east of the line", Degrees(), east, west, 0.5, &offset,
       "-16.500004096 -179.999998127 10.7000"},
      {"the camera west of it", Degrees(), east, west, 0.25, &offset,
       "-16.500001596 179.999996873 10.2000"},
      {"the camera of an angle in degrees, minutes and seconds", Dms(),
       "-16 30 00.00000 179 59 59.96400 10.0000", "-16 30 00.03600 -179 59 59.96400 12.0000", 0.5,
       &offset, "-16 30 00.01475 -179 59 59.99326 10.7000"},
      {"ECEF, the camera", ecef, x + "1.1132 0", x + "-1.1132 0", 0.5, &offset,
       "0.000000904 -179.999998203 -0.3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(EventInterpolatedValues(c.log, Split(c.before), Split(c.after), c.r,
                                             c.r <= 0.5, c.offset)),
              c.values);
  }
}

// Two longitudes in degrees with 1 to 9 decimals, often near 0, 90 or 180
// degrees apart: 180 or less, every byte as token by token; more, the short
// way round against exact arithmetic.
TEST(InterpolatedValues, LongitudesInDegreesAgainstTokenByTokenAndAgainstExactArithmetic) {
  std::uint64_t state = 0x2545f4914f6cdd1du;
  const auto next = [&state](std::int64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  // half_turns counts pairs exactly 180 degrees apart, a subset of kept; they sit on the edge
  // between the two branches.
  int across = 0, kept = 0, half_turns = 0;
  for (int i = 0; i < 20000; ++i) {
    const int decimals = 1 + static_cast<int>(next(9));
    const bool is_plus = next(4) == 0;
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d)
      scale *= 10;
    const std::int64_t limit = 180 * scale;
    const auto write = [&](std::int64_t units) {
      const std::int64_t magnitude = units < 0 ? -units : units;
      char text[64];
      std::snprintf(text, sizeof text, "%s%lld.%0*lld",
                    units < 0 ? "-"
                    : is_plus ? "+"
                              : "",
                    static_cast<long long>(magnitude / scale), decimals,
                    static_cast<long long>(magnitude % scale));
      return std::string(text);
    };
    const std::int64_t a = next(2 * limit + 1) - limit;
    // Half a turn is listed twice so that it is drawn twice as often as the other distances.
    const std::int64_t apart[] = {0, 90 * scale, limit, limit, 2 * limit};
    // The last term shifts b by -2 to 2 units, which puts pairs just below, exactly at and just
    // above the chosen distance.
    std::int64_t b = a + (next(2) == 0 ? 1 : -1) * apart[next(5)] + next(5) - 2;
    // One pair in eight is drawn again with b anywhere up to half a turn from a, so that ordinary
    // distances are met too.
    if (next(8) == 0) b = a + next(2 * limit + 1) - limit;
    b = std::clamp(b, -limit, limit);
    const std::int64_t k = 1 + next(1023);
    const double r = static_cast<double>(k) / 1024.0;
    const std::string before = "-16.5 " + write(a) + " 10.0 1 10";
    const std::string after = "-16.6 " + write(b) + " 12.0 2 9";
    SCOPED_TRACE(before + " / " + after + " at " + std::to_string(k) + "/1024");
    const auto values = [&](const LogValues& log) {
      return Joined(InterpolatedValues(log, Split(before), Split(after), r, k <= 512));
    };
    const std::string record = values(Degrees());
    LogValues geodetic = Degrees();
    geodetic.is_geodetic = true;
    // Asking for degrees must not change a log that is already in degrees.
    ASSERT_EQ(values(geodetic), record);
    if (b - a == limit || a - b == limit) ++half_turns;
    // Half a turn or less belongs here, the limit included; what is left has a shorter way over
    // the date line.
    if (b - a <= limit && a - b <= limit) {
      ++kept;
      // An empty LogValues interpolates each token alone, which gives the reference for these
      // pairs.
      ASSERT_EQ(record, values({}));
      continue;
    }
    ++across;
    // The exact value, in 1/1024 of the last decimal, the short way round.
    const std::int64_t to = b - a > limit ? b - 2 * limit : b + 2 * limit;
    // With one decimal, 179.9 and -179.9 are 1799 and -1799; the later becomes 1801, and at k =
    // 512 the exact value is 1800 * 1024, which is 180.0 with no remainder.
    const std::int64_t exact = a * 1024 + (to - a) * k;
    const std::int64_t down = exact >= 0 ? exact / 1024 : -((-exact + 1023) / 1024);
    const std::int64_t remainder = exact - down * 1024;
    std::vector<std::int64_t> accepted;
    if (remainder < 512) accepted.push_back(down);
    if (remainder > 512) accepted.push_back(down + 1);
    if (remainder == 512) accepted = {down, down + 1};  // a tie: as the double lies
    std::vector<std::string> texts;
    // Unlike the test of angles above, this needs no signed zero. Two longitudes more than half a
    // turn apart put a at least one unit from 0, and the short way leads from there away from 0.
    for (std::int64_t units : accepted) {
      if (units > limit) units -= 2 * limit;
      if (units < -limit) units += 2 * limit;
      std::string text = write(units);
      // A nonnegative text starts with the writer's '+'; a negative one starts with its minus,
      // which must stay.
      if (is_plus && units >= 0) text.erase(0, 1);  // none is written
      texts.push_back(text);
    }
    const std::vector<std::string_view> written = Split(record);
    // Latitude, longitude, height, Q and ns; the longitude is read at index 1 below.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), written[1]), texts.end())
        << written[1] << ", expected " << texts[0];
  }
  EXPECT_GT(across, 2500);
  EXPECT_GT(kept, 4000);
  EXPECT_GT(half_turns, 500);
}

// The stamp is not counted. With angles of three tokens each, latitude takes 0 to 2, longitude 3
// to 5 and height 6, so Q is 7 and ns 8 although they are the fourth and fifth columns named after
// the time. A header without Q leaves its position empty, and one in degrees asks for no
// conversion even when degrees are wanted.
TEST(LogValuesOf, QAndNsAreTokensAfterTheCoordinatesAsTheHeaderCountsThem) {
  LogHeaderReader dms;
  dms.Add("%  GPST   latitude(d'\") longitude(d'\")  height(m)   Q  ns   sdn(m)");
  const LogValues from_dms = LogValuesOf(dms.header(), true);
  EXPECT_EQ(from_dms.q_token, std::optional<std::size_t>(7));
  EXPECT_EQ(from_dms.ns_token, std::optional<std::size_t>(8));
  EXPECT_TRUE(IsConverting(from_dms));
  EXPECT_EQ(CoordinateTokens(from_dms), 7u);
  LogHeaderReader degrees;
  degrees.Add("%  UTC   latitude(deg) longitude(deg)  height(m)   sdn(m)");
  const LogValues from_degrees = LogValuesOf(degrees.header(), true);
  EXPECT_FALSE(from_degrees.q_token.has_value());
  EXPECT_FALSE(IsConverting(from_degrees));
  EXPECT_FALSE(IsConverting(LogValuesOf(dms.header(), false)));
}

// Through the filter: the values counted after the conversion, and an epoch
// whose coordinates cannot be read passed over where a stamp could take it,
// with a warning, by one pass and by workers alike.
TEST(FilterStream, GeodeticRecordsAndEpochsWhoseCoordinatesCannotBeRead) {
  LogHeaderReader header;
  header.Add("%  GPST   x-ecef(m) y-ecef(m) z-ecef(m)   Q  ns");
  std::string pos;
  for (int i = 0; i < 200; ++i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 08:%02d:%02d.000", 15 + i / 60, i % 60);
    // These are 08:15:10 and 08:16:40; a word in place of the y coordinate makes them unreadable.
    const bool is_bad = i == 10 || i == 100;
    pos += std::string(stamp) + (is_bad ? " 6378137 zero 0 1 10\n" : " 6378137.0 0 0 1 10\n");
  }
  // The first stamp is 0.05 s from the unreadable epoch and 0.95 s from the next one, outside the
  // window of 0.5 s set below. The second falls exactly on a readable epoch.
  const std::string stamps = "2021/03/14 08:15:10.050\n2021/03/14 08:15:11.000\n";
  for (const unsigned threads : {1u, 3u}) {
    for (const MatchMode mode : {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, mode " +
                   std::to_string(static_cast<int>(mode)));
      // The list and its index are built anew for each mode and thread count, so no run depends on
      // what another did with them.
      TimestampList list;
      std::istringstream stamp_file(stamps);
      LoadTimestampList(stamp_file, list, InputOptions{}, nullptr);
      TimestampIndex index(list, 0.5);
      FilterOptions options;
      options.mode = mode;
      // Height, latitude, then everything from the fourth value on. The counting is over the
      // converted values; over the log's own tokens, 3 would pick the z coordinate.
      options.format.values = *ReadValueList("3,1,4-");
      options.format.log = LogValuesOf(header.header(), true);
      std::vector<std::string> warnings;
      const auto on_warning = [&](std::uint64_t line, StampProblem problem, std::string_view text) {
        warnings.push_back(std::to_string(line) + " " + std::to_string(static_cast<int>(problem)) +
                           " " + std::string(text));
      };
      std::ostringstream out;
      FilterResult result;
      if (threads == 1) {
        std::istringstream in(pos);
        result = FilterStream(in, out, index, options, on_warning);
      } else {
        // Stands for a file by its size and a function that copies bytes from a given offset into
        // a buffer and returns how many it copied.
        const PrePass::File split{
            pos.size(), [&](std::uint64_t offset, char* to, std::size_t size, int&) {
              // Must come before the subtraction below, which is unsigned and would wrap to a huge
              // count for an offset past the end.
              if (offset >= pos.size()) return std::ptrdiff_t{0};
              const std::size_t count =
                  std::min<std::size_t>(size, pos.size() - static_cast<std::size_t>(offset));
              std::memcpy(to, pos.data() + offset, count);
              return static_cast<std::ptrdiff_t>(count);
            }};
        result = FilterWithPrePass(split, out, index, options, threads, on_warning, 512);
      }
      // The unreadable epochs are counted as groups too; they differ only in giving no record.
      EXPECT_EQ(result.groups, 200u);
      // The epoch at 08:15:10 cannot be read; the one at 08:16:40 no stamp
      // comes near.
      EXPECT_EQ(warnings, std::vector<std::string>{"11 2 2021/03/14 08:15:10.000"});
      // Every mode: the stamp at 08:15:10.050 has no epoch but the one that
      // cannot be read inside its window; the one at 08:15:11 takes its
      // epoch, written as height, latitude, Q and ns.
      EXPECT_EQ(out.str(), "2021/03/14 08:15:11.000 0.0000 0.000000000 1 10\n");
      EXPECT_EQ(result.records, 1u);
    }
  }
}

}  // namespace
}  // namespace epochsieve
