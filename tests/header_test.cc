/*
 * Checks how the comment lines at the top of a position log are turned into a LogHeader: time
 * scale, coordinate form, columns and reference position. Most tests pass all lines at once
 * through Read, while LogHeaderReader takes them one by one and can be asked in between. For the
 * column line as for the reference line, a later one replaces an earlier one. FirstToken and
 * FindColumn then work on the columns found, to get from a name to a place in a record.
 */
#include "log/header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {
namespace {

// Lets a test write the lines as a braced list. The views point into string literals, which live
// as long as the program, so nothing else has to keep the text.
LogHeader Read(const std::vector<std::string_view>& lines) {
  return ReadLogHeader(lines);
}

std::vector<std::string> Names(const LogHeader& header) {
  std::vector<std::string> names;
  for (const LogColumn& column : header.columns)
    names.push_back(column.name);
  return names;
}

// The tokens are the blank-separated fields a column takes up in a record: three for an angle in
// degrees, minutes and seconds, otherwise one.
std::vector<std::size_t> TokenCounts(const LogHeader& header) {
  std::vector<std::size_t> counts;
  for (const LogColumn& column : header.columns)
    counts.push_back(column.tokens);
  return counts;
}

using Index = std::optional<std::size_t>;

// The lines of one header and all that must be read from them; an empty optional means that the
// header must not have that part.
struct HeaderCase {
  const char* what;
  std::vector<std::string_view> lines;
  std::optional<LogScale> scale;
  CoordinateForm form;
  std::vector<std::string> names;
  std::vector<std::size_t> tokens;
  // Places among the columns, counted from 0 after the time scale, not among the tokens. They are
  // found by name: a baseline log has sde before sdn, so there sdn is 6 and sde is 5.
  Index q, ns, sdn, sde, sdu;
  std::optional<Geodetic> reference;
};

TEST(ReadLogHeader, ReadsTheColumnLineOfEachForm) {
  const std::vector<std::size_t> ones13(13, 1);
  // A column line is a percent sign, a time scale as the first word and at least one column. The
  // "obs start" line names GPST only further on, so it is none, and a bare "%  GPST" at the end
  // does not replace the column line before it. The form depends on the first three columns, their
  // order and their units; if these do not fit, the form is kNone but the columns are still
  // listed.
  const HeaderCase cases[] = {
      {"degrees on GPS time",
       {
           "% program   : RTKPOST ver.2.4.3 b34",
           "% inp file  : rover.obs",
           "% obs start : 2015/07/10 18:04:07.0 GPST (week1853 497047.0s)",
           "% obs end   : 2015/07/10 18:35:50.0 GPST (week1853 498950.0s)",
           "% pos mode  : kinematic",
           "%",
           "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,"
           "ns=# of satellites)",
           "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
           "sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio",
       },
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       {"latitude", "longitude", "height", "Q", "ns", "sdn", "sde", "sdu", "sdne", "sdeu", "sdun",
        "age", "ratio"},
       ones13,
       3,
       4,
       5,
       6,
       7,
       std::nullopt},
      {"ECEF on UTC; the reference in ECEF is none",
       {
           "% ref pos   : -1288157.4940 -4720818.0230  4079732.1870",
           "%  UTC                       x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns   sdx(m)  "
           " "
           "sdy(m)   sdz(m)  sdxy(m)  sdyz(m)  sdzx(m) age(s)  ratio",
       },
       LogScale::kUtc,
       CoordinateForm::kEcef,
       {"x-ecef", "y-ecef", "z-ecef", "Q", "ns", "sdx", "sdy", "sdz", "sdxy", "sdyz", "sdzx", "age",
        "ratio"},
       ones13,
       3,
       4,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a baseline with its reference position, the numbers run together",
       {
           "% pos mode  : kinematic",
           "% ref pos   : 40.086179918-105.206044414 1575.6355",
           "%",
           "%  GPST                  e-baseline(m)  n-baseline(m)  u-baseline(m)   Q  ns   sde(m)  "
           " "
           "sdn(m)   sdu(m)  sden(m)  sdnu(m)  sdue(m) age(s)  ratio",
       },
       LogScale::kGpst,
       CoordinateForm::kBaseline,
       {"e-baseline", "n-baseline", "u-baseline", "Q", "ns", "sde", "sdn", "sdu", "sden", "sdnu",
        "sdue", "age", "ratio"},
       ones13,
       3,
       4,
       6,
       5,
       7,
       Geodetic{40.086179918, -105.206044414, 1575.6355}},
      {"degrees, minutes and seconds; the reference in them too",
       {
           "% ref pos   :  40 05 10.24770-105 12 21.75989  1575.6355",
           "%  GPST                  latitude(d'\")  longitude(d'\")  height(m)   Q  ns   sdn(m)   "
           "sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio",
       },
       LogScale::kGpst,
       CoordinateForm::kDms,
       {"latitude", "longitude", "height", "Q", "ns", "sdn", "sde", "sdu", "sdne", "sdeu", "sdun",
        "age", "ratio"},
       {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       3,
       4,
       5,
       6,
       7,
       Geodetic{40.0 + 5.0 / 60.0 + 10.2477 / 3600.0, -(105.0 + 12.0 / 60.0 + 21.75989 / 3600.0),
                1575.6355}},
      {"Japan Standard Time, fewer columns, tabs and a CR",
       {"%\tJST\tlatitude(deg)\tlongitude(deg)\theight(m)\tQ\tns\r"},
       LogScale::kJst,
       CoordinateForm::kDegrees,
       {"latitude", "longitude", "height", "Q", "ns"},
       {1, 1, 1, 1, 1},
       3,
       4,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"the last column line counts",
       {
           "%  UTC   x-ecef(m) y-ecef(m) z-ecef(m) Q ns",
           "% ref pos   : 35.1 139.2 50",
           "%  GPST  latitude(deg) longitude(deg) height(m) Q ns sdn(m) sde(m) sdu(m)",
           "% a remark after it",
           "%  GPST",
       },
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       {"latitude", "longitude", "height", "Q", "ns", "sdn", "sde", "sdu"},
       {1, 1, 1, 1, 1, 1, 1, 1},
       3,
       4,
       5,
       6,
       7,
       Geodetic{35.1, 139.2, 50.0}},
      {"columns of no coordinate form",
       {"%  GPST  vn(m/s) ve(m/s) vu(m/s) Q"},
       LogScale::kGpst,
       CoordinateForm::kNone,
       {"vn", "ve", "vu", "Q"},
       {1, 1, 1, 1},
       3,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a latitude and a longitude in different units",
       {"%  GPST  latitude(deg) longitude(d'\") height(m) Q ns"},
       LogScale::kGpst,
       CoordinateForm::kNone,
       {"latitude", "longitude", "height", "Q", "ns"},
       {1, 1, 1, 1, 1},
       3,
       4,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"the coordinates in another order",
       {"%  GPST  longitude(deg) latitude(deg) height(m)"},
       LogScale::kGpst,
       CoordinateForm::kNone,
       {"longitude", "latitude", "height"},
       {1, 1, 1},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    const LogHeader header = Read(c.lines);
    EXPECT_EQ(header.scale, c.scale) << c.what;
    EXPECT_EQ(header.form, c.form) << c.what;
    EXPECT_EQ(Names(header), c.names) << c.what;
    EXPECT_EQ(TokenCounts(header), c.tokens) << c.what;
    EXPECT_EQ(header.q_column, c.q) << c.what;
    EXPECT_EQ(header.ns_column, c.ns) << c.what;
    EXPECT_EQ(header.sdn_column, c.sdn) << c.what;
    EXPECT_EQ(header.sde_column, c.sde) << c.what;
    EXPECT_EQ(header.sdu_column, c.sdu) << c.what;
    // Stops the test on a mismatch, because the lines below would otherwise read an empty
    // optional.
    ASSERT_EQ(header.reference.has_value(), c.reference.has_value()) << c.what;
    if (c.reference) {
      // Compared exactly, so the reader's rounding must match the expected sum: degrees, plus
      // minutes over 60, plus seconds over 3600, with the sign put on the whole. -105 12 21.75989
      // lies beyond -105, not short of it.
      EXPECT_EQ(header.reference->latitude, c.reference->latitude) << c.what;
      EXPECT_EQ(header.reference->longitude, c.reference->longitude) << c.what;
      EXPECT_EQ(header.reference->height, c.reference->height) << c.what;
    }
  }
}

TEST(ReadLogHeader, KeepsTheUnits) {
  const LogHeader header =
      Read({"%  GPST  latitude(d'\") longitude(d'\") height(m) Q ns age(s) ratio"});
  ASSERT_EQ(header.columns.size(), 7u);
  // The unit is the text between the parentheses, without them, and d'" is what makes the column
  // three tokens wide.
  EXPECT_EQ(header.columns[0], (LogColumn{"latitude", "d'\"", 3}));
  EXPECT_EQ(header.columns[2], (LogColumn{"height", "m", 1}));
  // A column without parentheses has an empty unit and still takes one token.
  EXPECT_EQ(header.columns[3], (LogColumn{"Q", "", 1}));
  EXPECT_EQ(header.columns[5], (LogColumn{"age", "s", 1}));
  // A parenthesis that does not close the token, or opens it, is the name's.
  const LogHeader odd = Read({"%  UTC  (m) a(b c)d x(y)"});
  // The line is parted at blanks before parentheses are looked at, so "a(b c)d" makes two columns.
  // Only "x(y)" loses its unit from the name.
  EXPECT_EQ(Names(odd), (std::vector<std::string>{"(m)", "a(b", "c)d", "x"}));
}

// Each of these fails by one detail: the scale must be in capitals and one that is known, the
// percent sign must be the very first character, blanks and not commas must part the words, and a
// column has to follow the scale.
TEST(ReadLogHeader, NamesNothingWithoutAColumnLine) {
  const std::vector<std::string_view> headers[] = {
      {},
      {"% program   : RTKPOST ver.2.4.3", "% ref pos   : 40.086179918-105.206044414 1575.6355"},
      {"% obs start : 2015/07/10 18:04:07.0 GPST (week1853 497047.0s)"},
      {"%  GPST"},
      {"%  GPST   "},
      {"%  gpst  latitude(deg) longitude(deg) height(m)"},
      {"%  GPS  latitude(deg) longitude(deg) height(m)"},
      {"  GPST  latitude(deg) longitude(deg) height(m)"},
      {"GPST  latitude(deg) longitude(deg) height(m)"},
      {"#  GPST  latitude(deg) longitude(deg) height(m)"},
      {"%  GPST,latitude(deg),longitude(deg),height(m)"},
      {"%(lat/lon/height=WGS84/ellipsoidal,Q=1:fix)"},
  };
  for (const auto& lines : headers) {
    const LogHeader header = Read(lines);
    // An empty list has no front to read, so the message is left empty for it.
    const std::string first = lines.empty() ? "" : std::string(lines.front());
    EXPECT_EQ(header.scale, std::nullopt) << first;
    EXPECT_EQ(header.form, CoordinateForm::kNone) << first;
    EXPECT_TRUE(header.columns.empty()) << first;
    EXPECT_EQ(header.q_column, std::nullopt) << first;
    // The second case has a reference line that could be read, yet gives none: without a column
    // line there is no reference.
    EXPECT_EQ(header.reference.has_value(), false) << first;
  }
}

// A reference line and the position it must give, or nothing if it must be refused.
struct ReferenceCase {
  const char* line;
  std::optional<Geodetic> reference;
};

// Three numbers are degrees and a height; seven are two angles in degrees, minutes and seconds and
// a height. A sign starts a new number, so "-33.9-70.6-12.5" is three. In "-0 30 00.0" the minus
// must be taken from the text, as a whole number 0 would lose it: the result is -0.5. Latitudes go
// up to 90 degrees, longitudes up to 180, both ends included, and 60 minutes are refused.
TEST(ReadLogHeader, ReadsTheReferencePosition) {
  const ReferenceCase cases[] = {
      {"% ref pos   : 40.086179918-105.206044414 1575.6355",
       Geodetic{40.086179918, -105.206044414, 1575.6355}},
      {"% ref pos   :  40.086179918 -105.206044414  1575.6355",
       Geodetic{40.086179918, -105.206044414, 1575.6355}},
      {"%ref pos:-33.9-70.6-12.5", Geodetic{-33.9, -70.6, -12.5}},
      {"% ref pos : +40.1 +105.2 +1", Geodetic{40.1, 105.2, 1.0}},
      {"% ref pos : 0 0 0", Geodetic{0.0, 0.0, 0.0}},
      {"% ref pos : 90 180 0", Geodetic{90.0, 180.0, 0.0}},
      {"% ref pos : -90.000000000 -180.000000000 -100.0000", Geodetic{-90.0, -180.0, -100.0}},
      {"% ref pos : -0 30 00.0  0 00 36 12.5", Geodetic{-0.5, 0.01, 12.5}},
      {"% ref pos : 40 05 10.24770 -105 12 21.75989 1575.6355",
       Geodetic{40.0 + 5.0 / 60.0 + 10.2477 / 3600.0, -(105.0 + 12.0 / 60.0 + 21.75989 / 3600.0),
                1575.6355}},
      {"% ref pos\t:\t1.5\t2.5\t3.5\r", Geodetic{1.5, 2.5, 3.5}},
      // Anything else is no reference.
      {"% ref pos : 90.000000001 0 0", std::nullopt},
      {"% ref pos : 40 180.5 0", std::nullopt},
      {"% ref pos : -1288157.4940 -4720818.0230 4079732.1870", std::nullopt},
      {"% ref pos : 40.1 -105.2", std::nullopt},
      {"% ref pos : 40.1 -105.2 1 2", std::nullopt},
      {"% ref pos : 40.1 -105.2 1e3", std::nullopt},
      {"% ref pos : 40.1--105.2 1", std::nullopt},
      {"% ref pos : 40.-105.2 1", std::nullopt},
      {"% ref pos : .5 1 1", std::nullopt},
      {"% ref pos : 40.1,-105.2,1", std::nullopt},
      {"% ref pos : 40 60 00.0 -105 12 21.75989 1575.6355", std::nullopt},
      {"% ref pos : ", std::nullopt},
      {"% ref pos   40.1 -105.2 1", std::nullopt},
  };
  for (const ReferenceCase& c : cases) {
    // The column line is added because a header without one gives no reference, whatever the line
    // says.
    const LogHeader header = Read({c.line, "%  GPST  e-baseline(m) n-baseline(m) u-baseline(m)"});
    ASSERT_EQ(header.reference.has_value(), c.reference.has_value()) << c.line;
    if (!c.reference) continue;
    // Allows four units in the last place, unlike the exact comparison in the column test, since
    // some expected values are plain decimals: 0 00 36 is computed as 36 / 3600 and expected as
    // 0.01.
    EXPECT_DOUBLE_EQ(header.reference->latitude, c.reference->latitude) << c.line;
    EXPECT_DOUBLE_EQ(header.reference->longitude, c.reference->longitude) << c.line;
    EXPECT_DOUBLE_EQ(header.reference->height, c.reference->height) << c.line;
  }
}

TEST(ReadLogHeader, TakesTheLastReferenceLine) {
  // The reference may stand before or after the column line; here the later one, after it, counts.
  const LogHeader header =
      Read({"% ref pos : 1 2 3", "%  GPST  e-baseline(m)", "% ref pos : 4 5 6"});
  ASSERT_TRUE(header.reference.has_value());
  EXPECT_EQ(header.reference->latitude, 4.0);
  // A last one that cannot be read leaves none, not the one before.
  EXPECT_FALSE(
      Read({"% ref pos : 1 2 3", "% ref pos : x", "%  GPST  e-baseline(m)"}).reference.has_value());
}

// The header can be asked for at any time, even before the first line, and each line changes only
// what it speaks of.
TEST(LogHeaderReader, GivesWhatTheLinesSoFarSay) {
  LogHeaderReader reader;
  EXPECT_EQ(reader.header().scale, std::nullopt);
  reader.Add("%  UTC  x-ecef(m) y-ecef(m) z-ecef(m)");
  EXPECT_EQ(reader.header().form, CoordinateForm::kEcef);
  // A record and an empty line do not start with a percent sign, so they leave the header as it
  // is. A caller can pass on every line of a log without sorting them first.
  reader.Add("2021/03/14 08:15:30.123 1 2 3");
  reader.Add("");
  EXPECT_EQ(reader.header().form, CoordinateForm::kEcef);
  // A second column line further down replaces the scale and the form of the first, so records
  // after it are to be read by the new header.
  reader.Add("%  JST  latitude(deg) longitude(deg) height(m)");
  EXPECT_EQ(reader.header().scale, LogScale::kJst);
  EXPECT_EQ(reader.header().form, CoordinateForm::kDegrees);
}

// Adds up the tokens of the columns before the one asked for, with the time not counted. Two
// angles of three tokens and a height put Q, column 3, at token 3 + 3 + 1 = 7.
TEST(FirstToken, CountsTheTokensOfTheColumnsBefore) {
  const LogHeader dms =
      Read({"%  GPST  latitude(d'\") longitude(d'\") height(m)   Q  ns   sdn(m) ratio"});
  const std::size_t expected[] = {0, 3, 6, 7, 8, 9, 10, 11};
  // The header has seven columns, so the last round asks for the one past the end, which gives the
  // number of tokens in all, 11.
  for (std::size_t column = 0; column < std::size(expected); ++column)
    EXPECT_EQ(FirstToken(dms, column), expected[column]) << column;
  // The Q of "40 05 10.24770 -105 12 21.75989 1575.6355 1 9 ..." is token 7.
  EXPECT_EQ(FirstToken(dms, *dms.q_column), 7u);
  const LogHeader degrees = Read({"%  GPST  latitude(deg) longitude(deg) height(m) Q ns"});
  EXPECT_EQ(FirstToken(degrees, *degrees.q_column), 3u);
  // Here too 5 is the number of columns, and with one token each it is the number of tokens as
  // well.
  EXPECT_EQ(FirstToken(degrees, 5), 5u);
  EXPECT_EQ(FirstToken(LogHeader{}, 0), 0u);
}

// Names are matched whole and by case, without the unit. Of two columns with the same name the
// first is found, but both keep their place, so ns comes at 5. An empty name finds nothing.
TEST(FindColumn, FindsTheFirstOfAName) {
  const LogHeader header = Read({"%  GPST  latitude(deg) longitude(deg) height(m) Q Q ns"});
  EXPECT_EQ(FindColumn(header, "Q"), Index(3));
  EXPECT_EQ(FindColumn(header, "ns"), Index(5));
  EXPECT_EQ(FindColumn(header, "q"), std::nullopt);
  EXPECT_EQ(FindColumn(header, "latitude(deg)"), std::nullopt);
  EXPECT_EQ(FindColumn(header, ""), std::nullopt);
}

}  // namespace
}  // namespace epochsieve
