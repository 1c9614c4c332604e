/*
 * Checks how a list of value positions is read and applied, and how decimal texts are
 * interpolated. A list text becomes ranges of positions counted from 1, which then pick values in
 * the order the list names them. Interpolation writes as many decimals as the longer of its two
 * inputs has, and gives nothing where an input isn't a plain decimal. Results are compared as
 * text, so signs, ties and trailing zeros all count.
 */
#include "filter/values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace epochsieve {
namespace {

struct ListCase {
  const char* text;
  ValueList list;
};

// Ranges stay as written, neither sorted, merged nor rid of repeats, since their order is the
// output order. An open end becomes kToLastValue.
TEST(ReadValueList, ReadsPositionsAndRanges) {
  const ListCase cases[] = {
      {"1-3", {{1, 3}}},
      {"1-3,7-9", {{1, 3}, {7, 9}}},
      {"2,1,3", {{2, 2}, {1, 1}, {3, 3}}},
      {"4-", {{4, kToLastValue}}},
      {"1", {{1, 1}}},
      {"5-5", {{5, 5}}},
      {"1000", {{1000, 1000}}},
      {"1-1000", {{1, 1000}}},
      {"1000-", {{1000, kToLastValue}}},
      {"007", {{7, 7}}},
      {"3,3,1-", {{3, 3}, {3, 3}, {1, kToLastValue}}},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(ReadValueList(c.text), std::optional<ValueList>(c.list)) << c.text;
  }
}

// Positions run from 1 to 1000 and a range may not run backwards. One bad item fails the whole
// list, so "1-3," gives nothing rather than its good part. The number of twenty digits must fail
// too, not wrap round into the range.
TEST(ReadValueList, RejectsBadLists) {
  const char* cases[] = {
      "",     ",",    "1,",   ",1",     "1,,2",
      "0",    "0-3",  "1001", "1-1001", "3-2",
      "1--3", "-3",   "1-3-", "1-2-3",  " 1",
      "1 ",   "1, 2", "+1",   "1-+3",   "1.5",
      "1e3",  "a",    "1-a",  "x1",     "99999999999999999999",
      "1;2",  "1-3,", "-",
  };
  for (const char* text : cases) {
    EXPECT_EQ(ReadValueList(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(DefaultValueList, IsTheFirstThreeValues) {
  // Both ends of a range are included, so {1, 3} is three values.
  EXPECT_EQ(DefaultValueList(), (ValueList{{1, 3}}));
}

std::vector<std::string_view> Select(const std::vector<std::string_view>& values,
                                     const char* list) {
  std::vector<std::string_view> selected;
  const auto value_list = ReadValueList(list);
  EXPECT_TRUE(value_list.has_value()) << list;
  // EXPECT_TRUE doesn't stop the helper, so an unreadable list still gets here; value_or passes an
  // empty list where value() would throw.
  ForEachSelectedValue(values, value_list.value_or(ValueList{}),
                       [&selected](std::string_view value) { selected.push_back(value); });
  return selected;
}

struct SelectCase {
  std::vector<std::string_view> values;
  const char* list;
  std::vector<std::string_view> selected;
};

TEST(ForEachSelectedValue, WritesTheListedPositionsInListOrder) {
  const std::vector<std::string_view> nine = {"lat", "lon", "h",   "Q",   "ns",
                                              "sdn", "sde", "sdu", "sdne"};
  const std::vector<std::string_view> eight(nine.begin(), nine.end() - 1);
  // Positions past the last value are skipped, also inside a range: with eight values 7-9 gives
  // sde and sdu, and 10,1 gives lat alone. A position listed twice is written twice.
  const SelectCase cases[] = {
      {{"lat", "lon"}, "1-3", {"lat", "lon"}},
      {nine, "1-3", {"lat", "lon", "h"}},
      {nine, "4-", {"Q", "ns", "sdn", "sde", "sdu", "sdne"}},
      {nine, "2,1,3", {"lon", "lat", "h"}},
      {nine, "1-3,7-9", {"lat", "lon", "h", "sde", "sdu", "sdne"}},
      {eight, "1-3,7-9", {"lat", "lon", "h", "sde", "sdu"}},
      {nine, "9-", {"sdne"}},
      {nine, "10-", {}},
      {nine, "10,1", {"lat"}},
      {nine, "1000", {}},
      {{}, "1-3", {}},
      {nine, "3,3", {"h", "h"}},
  };
  for (const SelectCase& c : cases) {
    EXPECT_EQ(Select(c.values, c.list), c.selected) << c.list << " on " << c.values.size();
  }
}

struct PlainCase {
  const char* text;
  bool is_plain;
};

// One sign at most, then digits, a point and digits, with nothing around them. Forms that strtod
// would take, such as 5, .5, 1e3 and nan, fail here.
TEST(IsPlainDecimal, WantsDigitsOnBothSidesOfThePoint) {
  const PlainCase cases[] = {
      {"-33.123456789", true},
      {"1901.5860", true},
      {"0.0066", true},
      {"+1.5", true},
      {"-0.0", true},
      {"5", false},
      {"5.", false},
      {".5", false},
      {"-.5", false},
      {"1e3", false},
      {"1.5e3", false},
      {"", false},
      {"-", false},
      {".", false},
      {" 1.5", false},
      {"1.5 ", false},
      {"1..5", false},
      {"1.5.3", false},
      {"+-1.5", false},
      {"0x1.8", false},
      {"nan", false},
      {"1,5", false},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(IsPlainDecimal(c.text), c.is_plain) << '"' << c.text << '"';
  }
}

struct InterpolateCase {
  const char* v0;
  const char* v1;
  double r;
  std::optional<std::string> result;
};

TEST(InterpolateDecimal, WritesWhatPrintfWritesForTheExactBinaryValue) {
  // The sign follows the double: at 0.4999 the sum is about -0.00000002 and prints as -0.0000,
  // while at 0.5 it is a plain zero. Two values of -0.0 differ by +0.0, and adding that to -0.0
  // gives +0.0, so the minus is lost.
  const InterpolateCase cases[] = {
      {"52.1", "52.3", 0.5, "52.2"},
      {"-33.1234", "-33.1236", 0.5, "-33.1235"},
      // -33.123449999999998 and 0.0070499999999999998 in binary: rounded
      // down, where decimal arithmetic would round up.
      {"-33.1234", "-33.1236", 0.25, "-33.1234"},
      {"0.0066", "0.0075", 0.5, "0.0070"},
      {"151.2093", "151.2095", 0.25, "151.2094"},
      {"-122.41941550", "-122.41942750", 0.3, "-122.41941910"},
      {"1901.5", "1901.5860", 0.5, "1901.5430"},
      {"1901.5860", "1901.5", 0.5, "1901.5430"},
      {"-0.0001", "0.0001", 0.4999, "-0.0000"},
      {"-0.0001", "0.0001", 0.5, "0.0000"},
      {"1.5", "2.25", 0.0, "1.50"},
      {"1.5", "2.25", 1.0, "2.25"},
      {"+1.5", "2.5", 0.5, "2.0"},
      {"2.67", "2.68", 0.5, "2.67"},
      // Exactly 0.125: a tie, which goes to the even digit.
      {"0.12", "0.13", 0.5, "0.12"},
      {"-0.0", "-0.0", 0.5, "0.0"},
      {"5", "6", 0.5, std::nullopt},
      {"1e3", "1.0", 0.5, std::nullopt},
      {"5.", "6.0", 0.5, std::nullopt},
      {"1.5", ".5", 0.5, std::nullopt},
      {"1.5", "", 0.5, std::nullopt},
      {"1.5", "Q", 0.5, std::nullopt},
  };
  for (const InterpolateCase& c : cases) {
    EXPECT_EQ(InterpolateDecimal(c.v0, c.v1, c.r), c.result) << c.v0 << " " << c.v1 << " " << c.r;
  }
}

std::string Zeros(std::size_t count) {
  return std::string(count, '0');
}

TEST(InterpolateDecimal, KeepsDoublePrecisionWhereEveryParserAgrees) {
  const std::string zeros = "-0." + Zeros(400);
  const std::string large = "1" + Zeros(299) + ".5";
  // The 400 decimals of the first text set the length: one 5 and 399 zeros.
  EXPECT_EQ(InterpolateDecimal(zeros, "1.0", 0.5), "0.5" + Zeros(399));
  const auto result = InterpolateDecimal(large, large, 0.0);
  ASSERT_TRUE(result.has_value());
  // 300 integer digits, the point and one decimal. The value, 10^299, still fits a double, but its
  // later digits are those of the binary value, so just the first is checked.
  EXPECT_EQ(result->size(), 302u);
  EXPECT_EQ(result->substr(0, 1), "1");
  // Beyond 10000 decimals as well: each decimal more is a zero more, as it is
  // for a double's binary value.
  for (const auto& [v0, v1, r] :
       {std::tuple{"0.1", "0.2", 0.5}, std::tuple{"-33.1234", "-33.1236", 0.3},
        std::tuple{"1901.5", "1901.5860", 0.7}}) {
    // Pads the decimals to exactly 10000, not counting sign and integer part: 0.1 has one, so 9999
    // zeros are added.
    const std::string a =
        v0 + Zeros(10000 - std::string_view(v0).substr(std::string_view(v0).find('.') + 1).size());
    const std::string b =
        v1 + Zeros(10000 - std::string_view(v1).substr(std::string_view(v1).find('.') + 1).size());
    const double value = std::stod(a) + (std::stod(b) - std::stod(a)) * r;
    std::string printed(20000, '\0');
    // to_chars writes no terminator, so the buffer is cut at the pointer it returns.
    printed.resize(
        static_cast<std::size_t>(std::to_chars(printed.data(), printed.data() + printed.size(),
                                               value, std::chars_format::fixed, 10000)
                                     .ptr -
                                 printed.data()));
    EXPECT_EQ(InterpolateDecimal(a, b, r), printed) << v0;
    // The longer text sets the count, here 10001 decimals. No double has more than 1074, so the
    // added digit must be 0.
    EXPECT_EQ(InterpolateDecimal(a + "0", b, r), printed + "0") << v0;
    EXPECT_EQ(InterpolateDecimal(a + Zeros(100000), b, r), printed + Zeros(100000)) << v0;
  }
}

TEST(InterpolateDecimal, InterpolatesBeyondDoublePrecisionExactly) {
  // r = 0.3 is 0.299999999999999988897769753748434595763683319091796875 in
  // binary, and every digit of it counts.
  const std::string r_03 = "299999999999999988897769753748434595763683319091796875";
  const std::string tiny = "0." + Zeros(301);  // and one more digit
  // Owns its texts, since they are put together at run time and a const char* into such a
  // temporary would dangle.
  struct ExactCase {
    std::string v0;
    std::string v1;
    double r;
    std::optional<std::string> result;
  };
  // 10^300 and 1.0 at 0.5 give 5 * 10^299 + 0.5, a digit far below what 53 bits can hold. From
  // -(10^400 + 0.5) to its opposite, r = 0.25 gives -(5 * 10^399 + 0.25), a tie that goes to .2. A
  // negative r is taken as well: with a negative v1 the product is positive again.
  const ExactCase cases[] = {
      {("1" + Zeros(300) + ".0"), "1.0", 0.5, "5" + Zeros(299) + ".5"},
      {("4" + Zeros(400) + ".0"), ("8" + Zeros(400) + ".0"), 0.25, "5" + Zeros(400) + ".0"},
      {("1" + Zeros(400) + ".0"), ("2" + Zeros(400) + ".0"), 0.3,
       "1" + r_03 + Zeros(400 - r_03.size()) + ".0"},
      {("2" + Zeros(400) + ".0"), ("1" + Zeros(400) + ".0"), 0.3,
       "17" + std::string("00000000000000011102230246251565404236316680908203125") +
           Zeros(400 - 54) + ".0"},
      // Ties go to the even digit: 1.5, 2.5 and 3.5 units of the last decimal.
      {(tiny + "1"), (tiny + "2"), 0.5, tiny + "2"},
      {(tiny + "2"), (tiny + "3"), 0.5, tiny + "2"},
      {(tiny + "3"), (tiny + "4"), 0.5, tiny + "4"},
      {"1.0", ("0." + Zeros(300) + "1"), 0.5, "0.5" + Zeros(300)},
      {"1.0", ("0." + Zeros(300) + "3"), 0.5, "0.5" + Zeros(299) + "2"},
      // A value that rounds to zero keeps its sign, as printf writes -0.0.
      {("-" + tiny + "1"), (tiny + "1"), 0.25, "-" + tiny + "0"},
      {("-" + tiny + "1"), (tiny + "1"), 0.5, tiny + "0"},
      {("-" + tiny + "1"), (tiny + "1"), 0.875, tiny + "1"},
      {("-1" + Zeros(400) + ".5"), ("+1" + Zeros(400) + ".5"), 0.25, "-5" + Zeros(399) + ".2"},
      {("-1" + Zeros(400) + ".5"), ("1" + Zeros(400) + ".5"), 0.75, "5" + Zeros(399) + ".2"},
      // A long integer part and long decimals: the longer of each.
      {("1" + Zeros(400) + ".0"), ("0." + Zeros(500) + "1"), 0.5,
       "5" + Zeros(399) + "." + Zeros(501)},
      {("1" + Zeros(400) + ".0"), ("0." + Zeros(500) + "1"), 1.0, "0." + Zeros(500) + "1"},
      {("1" + Zeros(400) + ".0"), ("0." + Zeros(500) + "1"), 0.0,
       "1" + Zeros(400) + "." + Zeros(501)},
      // r = 2^-1074, the smallest double: 10^400 r has 1074 decimals.
      {"0.0", ("1" + Zeros(400) + ".0"), 0x1p-1074,
       "49406564584124654417656879286822137236505980261432476442558568250067550727020.9"},
      {"0.0", ("-1" + Zeros(400) + ".0"), -0x1p-1074,
       "49406564584124654417656879286822137236505980261432476442558568250067550727020.9"},
      {("1" + Zeros(400) + ".0"), "5", 0.5, std::nullopt},
  };
  for (const ExactCase& c : cases) {
    EXPECT_EQ(InterpolateDecimal(c.v0, c.v1, c.r), c.result) << c.v0 << " " << c.v1 << " " << c.r;
  }
}

TEST(InterpolateDecimal, ExactArithmeticTakesValuesOfAnyLength) {
  const std::string a = "1" + Zeros(200000) + ".0";
  const std::string b = "3" + Zeros(200000) + "." + Zeros(199999) + "1";
  // From 10^200000 to 3 * 10^200000 plus one unit of the last decimal, halfway is 2 * 10^200000
  // and half a unit, a tie that goes to the even 0.
  EXPECT_EQ(InterpolateDecimal(a, b, 0.5), "2" + Zeros(200000) + "." + Zeros(199999) + "0");
  // At 0.75 it is 2.5 * 10^200000 and three quarters of a unit, which rounds up to 1.
  EXPECT_EQ(InterpolateDecimal(a, b, 0.75),
            "2" + std::string("5") + Zeros(199999) + "." + Zeros(199999) + "1");
}

}  // namespace
}  // namespace epochsieve
