#include "filter/values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {
namespace {

struct ListCase {
  const char* text;
  ValueList list;
};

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
  EXPECT_EQ(DefaultValueList(), (ValueList{{1, 3}}));
}

std::vector<std::string_view> Select(const std::vector<std::string_view>& values,
                                     const char* list) {
  std::vector<std::string_view> selected;
  const auto value_list = ReadValueList(list);
  EXPECT_TRUE(value_list.has_value()) << list;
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

TEST(InterpolateDecimal, RefusesMagnitudesBeyondWhatEveryParserAgreesOn) {
  const std::string huge = "1" + std::string(300, '0') + ".0";
  const std::string tiny = "0." + std::string(300, '0') + "1";
  const std::string zeros = "-0." + std::string(400, '0');
  const std::string large = "1" + std::string(299, '0') + ".5";
  EXPECT_EQ(InterpolateDecimal(huge, "1.0", 0.5), std::nullopt);
  EXPECT_EQ(InterpolateDecimal("1.0", tiny, 0.5), std::nullopt);
  EXPECT_EQ(InterpolateDecimal(zeros, "1.0", 0.5), "0.5" + std::string(399, '0'));
  const auto result = InterpolateDecimal(large, large, 0.0);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->size(), 302u);
  EXPECT_EQ(result->substr(0, 1), "1");
}

}  // namespace
}  // namespace epochsieve
