/*
 * Checks how the rows of an event table become times and labels, from the smallest step up to the
 * whole reader. A row is cut into fields, lines are joined where a quoted field runs on, a
 * delimiter is chosen, and the text of a field is read as a date, a time and a zone. The last
 * tests feed lines in order to one TableEventReader through ReadTable, which turns what comes back
 * into plain Outcome values that ExpectOutcomes compares. The order of the lines matters there,
 * since the first row decides whether there is a header and which delimiter cuts the rows after
 * it. Joining lines is a step of its own: the reader tests pass single lines and expect an open
 * quote to be reported.
 */
#include "events/table_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calendar_text.h"
#include "stamps/time_scale.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;

// The offset is in seconds, positive east of Greenwich: "+02:00" is Utc(7200) and "-03:30" is
// Utc(-12600), the sign covering the minutes too.
constexpr TimeScale Utc(std::int32_t offset_seconds) {
  return TimeScale{TimeScale::Base::kUtc, offset_seconds};
}

// One row and the fields it must give. The fields are the unquoted values, with doubled quotes
// already reduced to one.
struct SplitCase {
  const char* row;
  Delimiter delimiter;
  std::vector<std::string> fields;
};

// Blanks around a field are dropped, yet those inside quotes stay. A delimiter at the end opens
// one more empty field, so "a,,b," gives four. A quote counts as such just where a field starts:
// in a"b,c" both quotes are text and the comma still cuts. White space differs from the other
// delimiters in that a run of it is one cut and blanks at the ends make no field, so an empty line
// has no fields there but one empty field with a comma.
TEST(SplitTableRow, CutsFieldsAsRfc4180) {
  const SplitCase cases[] = {
      {"a,b,c", Delimiter::kComma, {"a", "b", "c"}},
      {" a , b ,c ", Delimiter::kComma, {"a", "b", "c"}},
      {"a,,b,", Delimiter::kComma, {"a", "", "b", ""}},
      {"\"DSC 1, final.JPG\",2021/03/14 08:15:30.180",
       Delimiter::kComma,
       {"DSC 1, final.JPG", "2021/03/14 08:15:30.180"}},
      {"\"say \"\"cheese\"\"\",x", Delimiter::kComma, {"say \"cheese\"", "x"}},
      {"\"\",\"\"\"\"", Delimiter::kComma, {"", "\""}},
      {"\"a\" ,  \"b\"", Delimiter::kComma, {"a", "b"}},
      {"a\"b,c\"", Delimiter::kComma, {"a\"b", "c\""}},
      {"\"line;with;semicolons\";2", Delimiter::kSemicolon, {"line;with;semicolons", "2"}},
      {"1,5;2,5", Delimiter::kSemicolon, {"1,5", "2,5"}},
      {"a b\t c\t", Delimiter::kTab, {"a b", "c", ""}},
      {"\t", Delimiter::kTab, {"", ""}},
      {"\"a\tb\"\tc", Delimiter::kTab, {"a\tb", "c"}},
      {"  a   b\tc  ", Delimiter::kSpace, {"a", "b", "c"}},
      {"\"my photo.jpg\" 2021/03/14 08:15:30",
       Delimiter::kSpace,
       {"my photo.jpg", "2021/03/14", "08:15:30"}},
      {"\"\" x", Delimiter::kSpace, {"", "x"}},
      {"", Delimiter::kSpace, {}},
      {"", Delimiter::kComma, {""}},
  };
  for (const SplitCase& c : cases) {
    const TableRow row = SplitTableRow(c.row, c.delimiter);
    // The problem is compared before the fields because an empty problem is what marks a row as
    // cut; the fields mean something in that case alone.
    EXPECT_EQ(row.problem, "") << c.row;
    EXPECT_EQ(row.fields, c.fields) << c.row;
  }
}

// Fields are numbered from 1 in the messages. In a,"b"" the last two quotes are one doubled quote,
// so field 2 is still open at the end of the row. With white space as the delimiter, a closing
// quote must still be followed by a blank or the end: "b"c is refused and not cut in two.
TEST(SplitTableRow, NamesARowItCannotCut) {
  const struct {
    const char* row;
    Delimiter delimiter;
    const char* problem;
  } cases[] = {
      {"\"abc,d", Delimiter::kComma, "the quote that opens field 1 does not close"},
      {"a,\"b\"\"", Delimiter::kComma, "the quote that opens field 2 does not close"},
      {"a,\"b\"c", Delimiter::kComma, "text follows the closing quote of field 2"},
      {"a;\"b\" c;d", Delimiter::kSemicolon, "text follows the closing quote of field 2"},
      {"\"b\"c d", Delimiter::kSpace, "text follows the closing quote of field 1"},
  };
  for (const auto& c : cases) {
    const TableRow row = SplitTableRow(c.row, c.delimiter);
    EXPECT_EQ(row.problem, c.problem) << c.row;
    // A row with a problem gives no fields at all, not even those before the fault, so that half a
    // row cannot be taken for a short one.
    EXPECT_TRUE(row.fields.empty()) << c.row;
  }
}

// The choice goes by rank and not by position or count: "time;name,first" is cut at the comma
// although the semicolon comes first. An empty line falls through to white space.
TEST(DetectDelimiter, TakesTabThenCommaThenSemicolonElseWhiteSpace) {
  EXPECT_EQ(DetectDelimiter("time\tname,first;x"), Delimiter::kTab);
  EXPECT_EQ(DetectDelimiter("time;name,first"), Delimiter::kComma);
  EXPECT_EQ(DetectDelimiter("time;name"), Delimiter::kSemicolon);
  EXPECT_EQ(DetectDelimiter("time name"), Delimiter::kSpace);
  EXPECT_EQ(DetectDelimiter(""), Delimiter::kSpace);
}

// The rows that lines make, each as "first line number: text" with its
// lines joined by '|'.
std::vector<std::string> JoinRows(const std::vector<std::string>& lines,
                                  std::optional<Delimiter> delimiter = std::nullopt) {
  // With no delimiter given, the joiner takes one from the first line it gets, which is why a
  // fresh joiner is made for each list of lines.
  TableRowJoiner joiner(delimiter);
  std::vector<std::string> rows;
  TableRowJoiner::Row row;
  const auto take = [&rows](const TableRowJoiner::Row& taken) {
    std::string text = std::to_string(taken.line_number) + ": ";
    for (char c : taken.text)
      text += c == '\n' ? '|' : c;
    // Add was given the same string as the line and as its text, so the two joined forms must be
    // equal; a difference would mean that they were joined by different rules.
    EXPECT_EQ(taken.line, taken.text);
    rows.push_back(text);
  };
  std::uint64_t number = 0;
  for (const std::string& line : lines) {
    switch (joiner.Add(line, line, ++number)) {
    case TableRowJoiner::Joined::kLine:
      take(TableRowJoiner::Row{line, line, number});
      break;
    case TableRowJoiner::Joined::kHeld:
      break;
    case TableRowJoiner::Joined::kRows:
      // One line can release several rows, as when it shows that a held quote does not close
      // properly, so Next is called until it returns false and before the next Add.
      while (joiner.Next(row))
        take(row);
      break;
    }
  }
  // Lines may still be held when the input ends, because a later line could have closed their
  // quote. Finish releases them: for t,"a then t2,b then t3,c the three rows come out here, and
  // without this call they would be lost.
  joiner.Finish();
  while (joiner.Next(row))
    take(row);
  return rows;
}

TEST(TableRowJoiner, RunsAQuotedFieldOnOverTheLinesAfterIt) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(JoinRows({"time,note", "t1,\"a", "b\"", "t2,c"}),
            (Rows{"1: time,note", "2: t1,\"a|b\"", "4: t2,c"}));
  // Blank and comment lines inside the field are part of it; doubled
  // quotes do not close it; a second quoted field opens on the closing line.
  EXPECT_EQ(JoinRows({"# x", "", "t,\"a", "", "# \"\"b\"\"", "c\",\"d", "e\" ", "t3"}),
            (Rows{"1: # x", "2: ", "3: t,\"a||# \"\"b\"\"|c\",\"d|e\" ", "8: t3"}));
  // A quote that nothing closes, or that a later line closes before text:
  // the first line alone, the others again as lines of their own.
  EXPECT_EQ(JoinRows({"t,\"a", "t2,b", "t3,c"}), (Rows{"1: t,\"a", "2: t2,b", "3: t3,c"}));
  EXPECT_EQ(JoinRows({"t,\"a", "t2,\"b\"", "t3,\"c", "d\""}),
            (Rows{"1: t,\"a", "2: t2,\"b\"", "3: t3,\"c|d\""}));
  EXPECT_EQ(JoinRows({"t,\"a", "t2,\"b", "t3,c\"x"}),
            (Rows{"1: t,\"a", "2: t2,\"b", "3: t3,c\"x"}));
  // A quote inside a field that does not start with one is text; the
  // delimiter decides where a field starts.
  EXPECT_EQ(JoinRows({"t,a\"b", "t2"}), (Rows{"1: t,a\"b", "2: t2"}));
  // Cut at semicolons, the second field is a,"b and does not start with a quote, so nothing is
  // held.
  EXPECT_EQ(JoinRows({"t;a,\"b", "t2\",x"}, Delimiter::kSemicolon),
            (Rows{"1: t;a,\"b", "2: t2\",x"}));
  // The same lines without a delimiter given: the first one holds a comma, which ranks above the
  // semicolon, so "b now starts a field and runs on to the next line.
  EXPECT_EQ(JoinRows({"t;a,\"b", "t2\",x"}), (Rows{"1: t;a,\"b|t2\",x"}));
  EXPECT_EQ(JoinRows({"t  \"a b", "c\"  d"}), (Rows{"1: t  \"a b|c\"  d"}));
}

// The limit counts the opening and the closing line. It keeps a stray quote from holding the rest
// of a long file.
TEST(TableRowJoiner, JoinsAtMostItsLimitOfLines) {
  std::vector<std::string> lines{"t,\"a"};
  // The opening line, kMaxRowLines - 2 lines of x and the closing line make exactly kMaxRowLines,
  // the longest row that is still joined.
  for (std::size_t i = 1; i < kMaxRowLines - 1; ++i)
    lines.push_back("x");
  lines.push_back("b\"");
  const std::vector<std::string> rows = JoinRows(lines);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 11), "1: t,\"a|x|x");

  // One more line inside the field puts the closing quote just past the limit. The lines then come
  // back one by one, kMaxRowLines + 1 of them, with their own numbers and with none dropped or
  // repeated.
  lines.insert(lines.begin() + 1, "x");
  const std::vector<std::string> cut = JoinRows(lines);
  ASSERT_EQ(cut.size(), kMaxRowLines + 1);
  EXPECT_EQ(cut[0], "1: t,\"a");
  EXPECT_EQ(cut[1], "2: x");
  EXPECT_EQ(cut.back(), std::to_string(kMaxRowLines + 1) + ": b\"");
}

// The round trip through DelimiterName shows that the two functions agree.
TEST(ReadDelimiter, ReadsTheNamesOfTheCommandLine) {
  for (const Delimiter d :
       {Delimiter::kComma, Delimiter::kSemicolon, Delimiter::kTab, Delimiter::kSpace})
    EXPECT_EQ(ReadDelimiter(DelimiterName(d)), d);
  // Fixed names are checked as well, since the round trip would still pass if a name were changed
  // in both functions. Names are matched exactly, case included, and the delimiter character
  // itself is not a name.
  EXPECT_EQ(ReadDelimiter("comma"), Delimiter::kComma);
  EXPECT_EQ(ReadDelimiter("tab"), Delimiter::kTab);
  for (const char* name : {"", "Comma", ",", "TAB", "spaces", "pipe"})
    EXPECT_FALSE(ReadDelimiter(name).has_value()) << name;
}

// A time as text and what it must read as. The scale is empty where the text names no zone, which
// differs from naming UTC.
struct TimeCase {
  const char* text;
  const char* moment;  // YYYY-MM-DD HH:MM:SS as written, before any zone
  int microseconds;
  std::optional<TimeScale> scale;
};

// Digits past the microsecond are rounded, not cut: .1234567 gives 123457, and .9999999 carries
// into the next second with 0 microseconds. Month, day, hour, minute and second may have one
// digit. The offset +14:00 is accepted, while the next test has +14:30 refused.
TEST(ReadTableDateTime, ReadsEachFormWithItsZone) {
  const TimeCase cases[] = {
      {"2021/03/14 08:15:30.180", "2021-03-14 08:15:30", 180000, std::nullopt},
      {"2021-03-14T08:15:30.180Z", "2021-03-14 08:15:30", 180000, kUtcTime},
      {"2021-03-14T08:15:30.180z", "2021-03-14 08:15:30", 180000, kUtcTime},
      {"2021-03-14 10:15:30.18+02:00", "2021-03-14 10:15:30", 180000, Utc(7200)},
      {"2021:03:14 08:15:30", "2021-03-14 08:15:30", 0, std::nullopt},
      {"2021-03-14T08:15:30.123456-03:30", "2021-03-14 08:15:30", 123456, Utc(-12600)},
      {"2021-03-14T08:15:30+0530", "2021-03-14 08:15:30", 0, Utc(19800)},
      {"2021-03-14T08:15:30-00:00", "2021-03-14 08:15:30", 0, kUtcTime},
      {"2021-03-14T08:15:30+14:00", "2021-03-14 08:15:30", 0, Utc(14 * 3600)},
      {"2021-03-14T08:15:30.1234567Z", "2021-03-14 08:15:30", 123457, kUtcTime},
      {"2021-03-14T08:15:30.9999999Z", "2021-03-14 08:15:31", 0, kUtcTime},
      {"2021/3/4 8:5:3.5", "2021-03-04 08:05:03", 500000, std::nullopt},
      {"2021-03-14  08:15:30", "2021-03-14 08:15:30", 0, std::nullopt},
      {"2024-02-29 23:59:59.999999", "2024-02-29 23:59:59", 999999, std::nullopt},
      // A leap second reads as the next minute's 0.
      {"2016-12-31T23:59:60Z", "2017-01-01 00:00:00", 0, kUtcTime},
  };
  for (const TimeCase& c : cases) {
    const auto time = ReadTableDateTime(c.text);
    ASSERT_TRUE(time.has_value()) << c.text;
    // The zone is not applied to the moment: 10:15:30.18+02:00 stays 10:15:30 with the scale
    // Utc(7200). Whoever uses the result must bring the two together.
    EXPECT_EQ(time->moment, (EventMoment{SecondsAt(c.moment), c.microseconds})) << c.text;
    EXPECT_EQ(time->scale, c.scale) << c.text;
  }
}

// The whole text must be a date and a time. Refused are days the calendar does not have (29
// February 2021, where the test above takes that of 2024), hour 24, second 61, two different
// separators in one date, a point with no digits after it, a zone without two-digit hours and
// minutes, a blank before the zone, and text left over at the end.
TEST(ReadTableDateTime, RefusesOtherText) {
  for (const char* text : {
           "",
           "2021/03/14",
           "2021/03/14 ",
           "2021-02-29 08:00:00",
           "2021-04-31 08:00:00",
           "2021-13-01 08:00:00",
           "2021-00-01 08:00:00",
           "2021-03-00 08:00:00",
           "2021-03-14T24:00:00",
           "2021-03-14T08:60:00",
           "2021-03-14T08:15:61",
           "2021-03-14 08:15",
           "2021-03/14 08:15:30",
           "21-03-14 08:15:30",
           "2021-003-14 08:15:30",
           "2021-03-14T08:15:30.",
           "2021-03-14T08:15:30.Z",
           "2021-03-14T08:15:30+2:00",
           "2021-03-14T08:15:30+14:30",
           "2021-03-14T08:15:30+02:60",
           "2021-03-14T08:15:30+02",
           "2021-03-14T08:15:30 Z",
           "2021-03-14T08:15:30ZZ",
           "2021-03-14x08:15:30",
           "2021-03-14T 08:15:30",
           "2021-03-14T08:15:300",
           "2021-03-14T-8:15:30",
           "2021-03-14T08:15:30,180",
           "2021/03/14 08:15:30.180 DSC",
       }) {
    EXPECT_FALSE(ReadTableDateTime(text).has_value()) << text;
  }
}

// Second 60 reads as second 0 of the next minute, so the moment alone cannot tell 23:59:60 from
// 00:00:00; this flag keeps the difference. It follows the digits as written: 08:15:60 sets it
// too, though no leap second falls there.
TEST(ReadTableDateTime, TellsASixtiethSecond) {
  for (const char* text : {"2016-12-31T23:59:60Z", "2016/12/31 23:59:60.5", "2021-03-14 08:15:60"})
    EXPECT_TRUE(ReadTableDateTime(text).value().is_sixtieth_second) << text;
  for (const char* text : {"2016-12-31T23:59:59.5Z", "2017-01-01 00:00:00", "2021-03-14 08:16:00"})
    EXPECT_FALSE(ReadTableDateTime(text).value().is_sixtieth_second) << text;
}

// Unlike ReadTableDateTime, this looks at the start of a line and lets other text follow. A line
// counts if its date and time are joined by T or if a zone stands directly after the time. A plain
// date and time with a space does not count, nor does one whose zone follows a blank, nor a T
// further along the line.
TEST(BeginsWithTableTime, TakesTheTFormAndZonesAtTheStart) {
  const struct {
    const char* line;
    bool has_zone;
  } table_times[] = {
      {"2021-03-14T08:15:30.180", false},
      {"2021-03-14T08:15:30.180123 DSC1.JPG", false},
      {"2021-03-14T08:15:30Z", true},
      {"2021-03-14T08:15:30.180Z,x", true},
      {"2021/03/14 08:15:30.180Z", true},
      {"2021-03-14 10:15:30.18+02:00;DSC", true},
      {"2021-03-14  10:15:30.18-0330\tDSC", true},
      {"2021-3-4T8:5:3.5", false},
      {"2021-3-14T8:5:3", false},
      {"2021/3/4 8:5:3Z", true},
      {"2021-03-14    08:15:30.180z", true},
  };
  for (const auto& c : table_times) {
    // Starts as the opposite of the expected value, so that the check below fails if the function
    // leaves it unset.
    bool has_zone = !c.has_zone;
    EXPECT_TRUE(BeginsWithTableTime(c.line, &has_zone)) << c.line;
    EXPECT_EQ(has_zone, c.has_zone) << c.line;
  }
  for (const char* line :
       {"", "2021/03/14 08:15:30.180", "2021/03/14 08:15:30.180 Z",
        "2021/03/14 08:15:30.180 +02:00", "2021/03/14 08:15:30.180,T08:00:00Z", "2021-03-14T08:15",
        "2021-03-14T08:15:30ZZ", "2021-13-14T08:15:30", "x2021-03-14T08:15:30Z",
        "2021/03/14 08:15:30.180 DSC 2021-03-14T08:15Z"})
    EXPECT_FALSE(BeginsWithTableTime(line)) << line;
}

TEST(ReadTableDate, ReadsADateAlone) {
  // The result is a count of days, so the seconds of that day's midnight are divided by the 86400
  // seconds of a day to compare.
  EXPECT_EQ(ReadTableDate("2021/03/14"), SecondsAt("2021-03-14 00:00:00") / 86400);
  EXPECT_EQ(ReadTableDate("2021-03-14"), SecondsAt("2021-03-14 00:00:00") / 86400);
  EXPECT_EQ(ReadTableDate("2021:3:14"), SecondsAt("2021-03-14 00:00:00") / 86400);
  for (const char* text : {"2021/03/14 08:15:30", "2021/02/30", "2021/03", "14.03.2021", ""})
    EXPECT_FALSE(ReadTableDate(text).has_value()) << text;
}

// What a whole table gives: each line's entry or unreadable event.
struct Outcome {
  // The number of the line in the input, from 1, with header, blank and comment lines counted.
  std::uint64_t line = 0;
  // An entry: its moment as written (YYYY-MM-DD HH:MM:SS), microseconds,
  // scale and label; or, with a reason, an unreadable event.
  std::string moment;
  int microseconds = 0;
  std::optional<TimeScale> scale;
  std::string label;
  std::string reason;
};

std::vector<Outcome> ReadTable(const std::vector<std::string>& lines, TableOptions options,
                               std::vector<std::string>* header = nullptr) {
  // One reader takes the whole table, because what it learns from the first row holds for the rows
  // after it.
  TableEventReader reader(options);
  std::vector<Outcome> outcomes;
  std::uint64_t number = 0;
  for (const std::string& line : lines) {
    // Lines that give neither an entry nor an unreadable event, such as blanks, comments and the
    // header, leave no outcome, but they still raise the number.
    const EventLine got = reader.Add(line, ++number);
    if (const auto* entry = std::get_if<EventEntry>(&got)) {
      EXPECT_EQ(entry->line, number);
      EXPECT_FALSE(entry->offset.has_value());
      // The moment is turned back into text so that a failed comparison shows a date and not a
      // count of seconds.
      outcomes.push_back({number, calendar::TextAt(entry->moment.seconds),
                          entry->moment.microseconds, entry->scale, entry->label, ""});
    } else if (const auto* bad = std::get_if<UnreadableEvent>(&got)) {
      EXPECT_EQ(bad->line, number);
      outcomes.push_back({number, "", 0, std::nullopt, "", bad->reason});
    }
  }
  // Read after the loop, since the header is known once its row has been added.
  if (header) *header = reader.header();
  return outcomes;
}

void ExpectOutcomes(const std::vector<Outcome>& got, const std::vector<Outcome>& expected) {
  // A different size ends this helper before expected[i] could be read past its end. It returns
  // from the helper alone; the calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::uint64_t line = expected[i].line;
    EXPECT_EQ(got[i].line, line) << i;
    EXPECT_EQ(got[i].reason, expected[i].reason) << "line " << line;
    EXPECT_EQ(got[i].moment, expected[i].moment) << "line " << line;
    EXPECT_EQ(got[i].microseconds, expected[i].microseconds) << "line " << line;
    EXPECT_EQ(got[i].scale, expected[i].scale) << "line " << line;
    EXPECT_EQ(got[i].label, expected[i].label) << "line " << line;
  }
}

TEST(TableEventReader, ReadsACsvWithAHeaderQuotesAndZones) {
  std::vector<std::string> header;
  const auto got = ReadTable(
      {
          "# camera 1",
          "time,photo,latitude,longitude",
          "",
          "2021/03/14 08:15:30.180,DSC00017.JPG,35.6,139.7",
          "2021-03-14T08:15:31.973Z,\"DSC 18, \"\"final\"\".JPG\",35.6,139.7",
          "2021-03-14 10:15:32.18+02:00,Ünïcode.JPG",
          "2021:03:14 08:15:33,DSC00020.JPG",
          "2021/03/14 08:15:34.1234565",
          "  % a note",
          "2021/03/14 08:15:35.5,",
          "2021/03/14 08:15:61.0,DSC00022.JPG",
          ",DSC00023.JPG",
          "\"2021/03/14 08:15:36.000\",\"DSC00024.JPG",
          "2021/03/14 08:15:37.000,\"DSC00025.JPG\"x",
      },
      {}, &header);
  EXPECT_EQ(header, (std::vector<std::string>{"time", "photo", "latitude", "longitude"}));
  ExpectOutcomes(
      got,
      {
          {4, "2021-03-14 08:15:30", 180000, std::nullopt, "DSC00017.JPG", ""},
          {5, "2021-03-14 08:15:31", 973000, kUtcTime, "DSC 18, \"final\".JPG", ""},
          {6, "2021-03-14 10:15:32", 180000, Utc(7200), "Ünïcode.JPG", ""},
          {7, "2021-03-14 08:15:33", 0, std::nullopt, "DSC00020.JPG", ""},
          {8, "2021-03-14 08:15:34", 123457, std::nullopt, "", ""},
          {10, "2021-03-14 08:15:35", 500000, std::nullopt, "", ""},
          {11, "", 0, std::nullopt, "", "cannot read the time '2021/03/14 08:15:61.0' in column 1"},
          {12, "", 0, std::nullopt, "", "the time in column 1 is empty"},
          {13, "", 0, std::nullopt, "", "the quote that opens field 2 does not close"},
          {14, "", 0, std::nullopt, "", "text follows the closing quote of field 2"},
      });
}

// Where column 1 holds a date alone, the next column is read as its time, zone included, and the
// label moves to the third. The header gives the semicolon as the delimiter, so the comma in
// "40,5" does not cut the first row. A date that does not exist is reported as an unreadable time
// in column 1.
TEST(TableEventReader, TakesADateColumnWithTheTimeAfterIt) {
  const auto got = ReadTable(
      {
          "date;time;photo;height",
          "2021-03-14;08:15:30.180;IMG_1.JPG;40,5",
          "2021-03-14;08:15:31.18Z;IMG_2.JPG",
          "2021-03-14;08:15:32-05:00;IMG_3.JPG",
          "2021-03-14",
          "2021-03-14;8h15;IMG_5.JPG",
          "2021-02-30;08:15:30;IMG_6.JPG",
      },
      {});
  ExpectOutcomes(got,
                 {
                     {2, "2021-03-14 08:15:30", 180000, std::nullopt, "IMG_1.JPG", ""},
                     {3, "2021-03-14 08:15:31", 180000, kUtcTime, "IMG_2.JPG", ""},
                     {4, "2021-03-14 08:15:32", 0, Utc(-18000), "IMG_3.JPG", ""},
                     {5, "", 0, std::nullopt, "", "the date in column 1 has no time after it"},
                     {6, "", 0, std::nullopt, "", "cannot read the time '8h15' in column 2"},
                     {7, "", 0, std::nullopt, "", "cannot read the time '2021-02-30' in column 1"},
                 });
}

// A four-digit number in the time column is a GPS week and the next column its seconds. 388123 s
// is 4 days and 11:48:43, so week 2310, which starts on 2024-04-14, gives 18 April. Seconds may
// run past the 604800 of a week: 604800.5 is half a second into the next one. Five digits are not
// taken for a week.
TEST(TableEventReader, TakesAWeekColumnWithItsSeconds) {
  const auto got = ReadTable(
      {
          "GPS week\tseconds\tphoto",
          "2310\t388123.456789\tP1.JPG",
          "2310\t604800.5\tP2.JPG",
          "2310",
          "2310\t38x\tP4.JPG",
          "23100\t1\tP5.JPG",
      },
      {});
  ExpectOutcomes(
      got,
      {
          {2, "2024-04-18 11:48:43", 456789, kGpsTime, "P1.JPG", ""},
          {3, "2024-04-21 00:00:00", 500000, kGpsTime, "P2.JPG", ""},
          {4, "", 0, std::nullopt, "", "the GPS week in column 1 has no seconds after it"},
          {5, "", 0, std::nullopt, "", "cannot read the seconds of the week '38x' in column 2"},
          {6, "", 0, std::nullopt, "", "cannot read the time '23100' in column 1"},
      });
}

TEST(TableEventReader, TakesTheColumnsAndTheDelimiterItIsGiven) {
  TableOptions options;
  // Columns count from 1, and the label may stand before the time. A date in column 3 still takes
  // its time from column 4, as B.JPG shows, and an empty label leaves the event readable.
  options.time_column = 3;
  options.label_column = 1;
  const auto got = ReadTable(
      {
          "photo,latitude,time,longitude",
          "A.JPG,35.6,2021/03/14 08:15:30.180,139.7",
          "B.JPG,35.6,2021/03/14,08:15:31",
          "C.JPG,35.6",
          ",35.6,2021/03/14 08:15:32",
      },
      options);
  ExpectOutcomes(got, {
                          {2, "2021-03-14 08:15:30", 180000, std::nullopt, "A.JPG", ""},
                          {3, "2021-03-14 08:15:31", 0, std::nullopt, "B.JPG", ""},
                          {4, "", 0, std::nullopt, "", "the row has 2 fields, no time in column 3"},
                          {5, "2021-03-14 08:15:32", 0, std::nullopt, "", ""},
                      });

  // White space: a date and a time are two columns; the label the third.
  options = {};
  // In the second row the T form is one field, so the label is the second field there; it follows
  // the time wherever that ends. Leading blanks and a tab are white space like any other.
  options.delimiter = Delimiter::kSpace;
  ExpectOutcomes(ReadTable({"time photo", "2021/03/14 08:15:30.180 \"DSC 1.JPG\" 35.6",
                            "  2021-03-14T08:15:31Z\tDSC2.JPG"},
                           options),
                 {
                     {2, "2021-03-14 08:15:30", 180000, std::nullopt, "DSC 1.JPG", ""},
                     {3, "2021-03-14 08:15:31", 0, kUtcTime, "DSC2.JPG", ""},
                 });

  // A delimiter given wins over the header's: the tab is inside a field.
  options.delimiter = Delimiter::kComma;
  ExpectOutcomes(ReadTable({"time,photo\tname", "2021/03/14 08:15:30.180,A\tB"}, options),
                 {{2, "2021-03-14 08:15:30", 180000, std::nullopt, "A\tB", ""}});
}

TEST(TableEventReader, AFirstRowThatReadsIsNoHeader) {
  std::vector<std::string> header;
  const auto got =
      ReadTable({"", "2021/03/14 08:15:30.180,A.JPG", "2021/03/14 08:15:31,B.JPG"}, {}, &header);
  // An empty header is how a caller can tell that the first row was an event.
  EXPECT_TRUE(header.empty());
  ExpectOutcomes(got, {
                          {2, "2021-03-14 08:15:30", 180000, std::nullopt, "A.JPG", ""},
                          {3, "2021-03-14 08:15:31", 0, std::nullopt, "B.JPG", ""},
                      });
  // A first row whose time is a value that cannot be read is an event.
  ExpectOutcomes(
      ReadTable({"2021/13/14 08:15:30,A.JPG", "2021/03/14 08:15:31,B.JPG"}, {}),
      {{1, "", 0, std::nullopt, "", "cannot read the time '2021/13/14 08:15:30' in column 1"},
       {2, "2021-03-14 08:15:31", 0, std::nullopt, "B.JPG", ""}});
  // The first field has the form of a week, which is enough to make the row an event even though
  // its seconds cannot be read. Second 1 of week 2310 is 00:00:01 on 14 April.
  ExpectOutcomes(
      ReadTable({"2310,x", "2310,1"}, {}),
      {{1, "", 0, std::nullopt, "", "cannot read the seconds of the week 'x' in column 2"},
       {2, "2024-04-14 00:00:01", 0, kGpsTime, "", ""}});
  // A leading digit does not make a first row an event: "1st time" and "12 h time" are still names
  // of columns.
  for (const char* first : {"1st time,photo", "time,photo", "12 h time,photo"}) {
    std::vector<std::string> names;
    EXPECT_TRUE(ReadTable({first}, {}, &names).empty()) << first;
    EXPECT_EQ(names.size(), 2u) << first;
  }
  // A header whose quote does not close is still the header.
  ExpectOutcomes(ReadTable({"\"time,photo", "2021/03/14 08:15:31,B.JPG"}, {}),
                 {{2, "2021-03-14 08:15:31", 0, std::nullopt, "B.JPG", ""}});
}

}  // namespace
}  // namespace epochsieve
