/*
 * Checks the reader of MRK event lines by feeding it literal lines and comparing what comes back.
 * A call of ReadMrkLine yields a variant that holds an EventEntry, an UnreadableEvent or NoEvent,
 * and each test of it expects one of these alternatives. The first two tests walk tables, so a new
 * kind of line takes a new row there. IsMrkLine is checked apart, as it only answers whether a
 * line has the shape. A failure prints the line concerned, since the rows carry no names.
 */
#include "events/mrk_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "calendar_text.h"
#include "stamps/time_scale.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;

// The example of a Phantom 4 RTK's file, as it writes it.
constexpr char kLine[] =
    "12\t388123.456789\t[2310]\t   -15,N\t    8,E\t   148,V\t46.23456123,Lat\t6.56114450,Lon\t"
    "539.931,Ellh\t0.012, 0.011, 0.024\t50,Q";

// The rows fill this by position: latitude, longitude, height. In a line it is the tag behind a
// value that decides, not its place.
struct Position {
  double latitude;
  double longitude;
  double height;
};

// One line and the entry expected of it. Deviations and status hang on the position: they are
// compared only in rows that expect one.
struct EntryCase {
  const char* line;
  const char* label;
  // The GPS week and the seconds of the week combined. Week 2310 begins on 2024-04-14; 388123 s
  // are 4 days and 42523 s, which is 11:48:43 on 2024-04-18.
  const char* moment;  // YYYY-MM-DD HH:MM:SS, GPS time
  // The fraction of the second as a whole number: 100.5 s gives 00:01:40 and 500000, while
  // 1.000001 s gives 1.
  int microseconds;
  // In the order N, E, V, whatever the order in the line: 15.5 tagged N, 150 tagged V and -0.25
  // tagged E are expected as {15.5, -0.25, 150}.
  AntennaOffset offset;
  // Expected only if Lat, Lon and Ellh are all there; a line that lacks one of them is still an
  // entry, just without a position.
  std::optional<Position> real_time;
  // Expected only for exactly three numbers; with two or four the position stays and the
  // deviations are left out.
  std::optional<PositionDeviations> deviations;
  std::optional<int> status;
};

// The label is expected as written, so "0015" keeps its zeros, though it has to be a number to
// count as a photo index.
TEST(ReadMrkLine, ReadsTheTaggedFields) {
  const EntryCase cases[] = {
      {kLine,
       "12",
       "2024-04-18 11:48:43",
       456789,
       {-15, 8, 148},
       Position{46.23456123, 6.56114450, 539.931},
       PositionDeviations{0.012, 0.011, 0.024},
       50},
      // Negative offsets everywhere: the camera north-west of and above the
      // antenna.
      {"7\t195286.296497\t[2247]\t    -7,N\t   -10,E\t  -187,V\t-22.57966911,Lat\t"
       "-113.93922380,Lon\t-7.124,Ellh\t0.017502, 0.015935, 0.037215\t16,Q",
       "7",
       "2023-01-31 06:14:46",
       296497,
       {-7, -10, -187},
       Position{-22.57966911, -113.93922380, -7.124},
       PositionDeviations{0.017502, 0.015935, 0.037215},
       16},
      // Spaces where the tabs were, and the deviations without spaces.
      {"3 100.5 [2200] 1,N 2,E 3,V 10.0,Lat 20.0,Lon 30.0,Ellh 0.1,0.2,0.3 34,Q",
       "3",
       "2022-03-06 00:01:40",
       500000,
       {1, 2, 3},
       Position{10, 20, 30},
       PositionDeviations{0.1, 0.2, 0.3},
       34},
      // The week turned in the seconds only: the next week's 0.1 s.
      {"13\t604800.100000\t[2310]\t0,N\t0,E\t150,V",
       "13",
       "2024-04-21 00:00:00",
       100000,
       {0, 0, 150},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"14\t0.100000\t[2311]\t0,N\t0,E\t150,V",
       "14",
       "2024-04-21 00:00:00",
       100000,
       {0, 0, 150},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      // Decimals in the offset, a sign on a positive one, fields in another
      // order, and a tag the reader does not know.
      {"0015\t1.000001\t[2000]\t+15.5,N\t150,V\t-0.25,E\t9,Xyz",
       "0015",
       "2018-05-06 00:00:01",
       1,
       {15.5, -0.25, 150},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      // Without a height, no real-time position; without Q, no status.
      {"16\t1\t[2000]\t1,N\t2,E\t3,V\t10.0,Lat\t20.0,Lon",
       "16",
       "2018-05-06 00:00:01",
       0,
       {1, 2, 3},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"17\t1\t[2000]\t1,N\t2,E\t3,V\t10.0,Lat\t20.0,Lon\t5,Ellh\t50,Q",
       "17",
       "2018-05-06 00:00:01",
       0,
       {1, 2, 3},
       Position{10, 20, 5},
       std::nullopt,
       50},
      // Two or four deviations are not the three of a position.
      {"19\t1\t[2000]\t1,N\t2,E\t3,V\t10.0,Lat\t20.0,Lon\t5,Ellh\t0.1, 0.2\t50,Q",
       "19",
       "2018-05-06 00:00:01",
       0,
       {1, 2, 3},
       Position{10, 20, 5},
       std::nullopt,
       50},
      {"20\t1\t[2000]\t1,N\t2,E\t3,V\t10.0,Lat\t20.0,Lon\t5,Ellh\t0.1, 0.2, 0.3, 0.4\t50,Q",
       "20",
       "2018-05-06 00:00:01",
       0,
       {1, 2, 3},
       Position{10, 20, 5},
       std::nullopt,
       50},
      // A zero offset and a position at zero are values like any other.
      {"18\t1\t[2000]\t0,N\t0,E\t0,V\t0.0,Lat\t0.0,Lon\t0.0,Ellh\t0, 0, 0\t0,Q",
       "18",
       "2018-05-06 00:00:01",
       0,
       {0, 0, 0},
       Position{0, 0, 0},
       PositionDeviations{0, 0, 0},
       0},
  };
  for (const EntryCase& c : cases) {
    // The number 41 is no label in the table, so an entry that took its line number from the photo
    // index would be noticed.
    const EventLine read = ReadMrkLine(c.line, 41);
    const auto* entry = std::get_if<EventEntry>(&read);
    // Has to be an ASSERT: the pointer is null when the variant holds something else, and the next
    // lines read through it.
    ASSERT_NE(entry, nullptr) << c.line;
    EXPECT_EQ(entry->label, c.label) << c.line;
    EXPECT_EQ(entry->moment, (EventMoment{SecondsAt(c.moment), c.microseconds})) << c.line;
    EXPECT_EQ(entry->scale, kGpsTime) << c.line;
    EXPECT_EQ(entry->offset, c.offset) << c.line;
    EXPECT_EQ(entry->line, 41u) << c.line;
    // Stops the test if only one side has a position, because the lines below dereference both.
    ASSERT_EQ(entry->real_time.has_value(), c.real_time.has_value()) << c.line;
    if (!c.real_time) continue;
    // Compared exactly, without a tolerance: the reader has to arrive at the same double as the
    // literal in the row.
    EXPECT_EQ(entry->real_time->position.latitude, c.real_time->latitude) << c.line;
    EXPECT_EQ(entry->real_time->position.longitude, c.real_time->longitude) << c.line;
    EXPECT_EQ(entry->real_time->position.height, c.real_time->height) << c.line;
    EXPECT_EQ(entry->real_time->deviations, c.deviations) << c.line;
    EXPECT_EQ(entry->real_time->status, c.status) << c.line;
  }
}

// A line that starts like an MRK line but cannot become an entry, with the full text of the
// reason, so rewording a message means changing the row too.
struct UnreadableCase {
  const char* line;
  const char* reason;
  // The photo index, kept even though the rest of the line fails; empty where the first field is
  // itself no index, as with 'x12'.
  const char* label;
};

// Most rows break a single field of an otherwise readable line, which ties each reason to one
// check. Two neighbours show how near the reasons lie: week 0 with all values zero is a line of
// zeros, but week 0 with 1234.5 s is reported as GPS week 0. An exponent such as 1e3 does not
// count as a number.
TEST(ReadMrkLine, NamesWhyALineCannotBeRead) {
  const UnreadableCase cases[] = {
      // What a drone writes for a photo it had no time for.
      {"23\t0.000000\t[0]\t     0,N\t     0,E\t     0,V\t0.00000000,Lat\t0.00000000,Lon\t"
       "0.000,Ellh\t0.000000, 0.000000, 0.000000\t0,Q",
       "a line of zeros: the drone had no time for this photo", "23"},
      {"24\t0\t[0000]\t0,N\t0,E\t0,V", "a line of zeros: the drone had no time for this photo",
       "24"},
      {"25\t1234.5\t[0]\t-15,N\t8,E\t148,V", "GPS week 0: the drone had no time for this photo",
       "25"},
      {"x12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V",
       "the line starts with 'x12', not a photo index", ""},
      {"12\t388123.456789", "the line ends before the GPS week", "12"},
      {"12\t388123.456789\t2310\t-15,N\t8,E\t148,V", "the GPS week '2310' is no number in brackets",
       "12"},
      {"12\t388123.456789\t[23x0]\t-15,N\t8,E\t148,V",
       "the GPS week '[23x0]' is no number in brackets", "12"},
      {"12\t38812a\t[2310]\t-15,N\t8,E\t148,V", "the seconds of the week '38812a' are no number",
       "12"},
      {"12\t12345678.5\t[2310]\t-15,N\t8,E\t148,V",
       "the GPS week '2310' or the seconds of the week '12345678.5' are too long", "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E", "no antenna-to-camera offset tagged V", "12"},
      {"12\t388123.456789\t[2310]\t8,E\t148,V", "no antenna-to-camera offset tagged N", "12"},
      {"12\t388123.456789\t[2310]\t-1x5,N\t8,E\t148,V", "the value '-1x5' tagged N is no number",
       "12"},
      {"12\t388123.456789\t[2310]\t,N\t8,E\t148,V", "the value '' tagged N is no number", "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t1e3,Lat\t6.5,Lon\t1,Ellh",
       "the value '1e3' tagged Lat is no number", "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t148,V", "the field tagged V appears twice",
       "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t90.5,Lat\t6.5,Lon\t1,Ellh",
       "the latitude '90.5' lies beyond 90 degrees", "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t45,Lat\t-180.1,Lon\t1,Ellh",
       "the longitude '-180.1' lies beyond 180 degrees", "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t5a,Q", "the status '5a,Q' is no number",
       "12"},
      {"12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t-5,Q", "the status '-5,Q' is no number",
       "12"},
  };
  for (const UnreadableCase& c : cases) {
    const EventLine read = ReadMrkLine(c.line, 7);
    const auto* unreadable = std::get_if<UnreadableEvent>(&read);
    ASSERT_NE(unreadable, nullptr) << c.line;
    // Compares line number, reason and label in one go; 7 is no label in the table, so the two
    // cannot be mistaken for each other.
    EXPECT_EQ(*unreadable, (UnreadableEvent{7, c.reason, c.label})) << c.line;
  }
}

// Such lines are neither entries nor errors. The comment sign may follow blanks, as in "  % note".
TEST(ReadMrkLine, PassesOverBlankAndCommentLines) {
  for (const char* line : {"", "   ", "\t \r", "# exported", "  % note"})
    EXPECT_TRUE(std::holds_alternative<NoEvent>(ReadMrkLine(line, 1))) << line;
}

// The index, the seconds and the bracketed week have to be well formed, and N, E and V have to
// appear once each. The offset values may be garbage: '1x,N' passes here, whereas '388123.x' as
// seconds does not.
TEST(IsMrkLine, KnowsTheShapeWhateverTheValues) {
  const char* mrk[] = {
      kLine,
      "23\t0.000000\t[0]\t     0,N\t     0,E\t     0,V\t0.00000000,Lat\t0.00000000,Lon\t"
      "0.000,Ellh\t0.000000, 0.000000, 0.000000\t0,Q",
      "3 100.5 [2200] 1,N 2,E 3,V",
      "3 100 [2200] 1x,N 2,E 3,V",
  };
  for (const char* line : mrk)
    EXPECT_TRUE(IsMrkLine(line)) << line;
  // Near misses: a week without brackets, a missing V, a second V, an index or seconds that are no
  // number, and lines of other formats.
  const char* others[] = {
      "",
      "2021/03/14 08:15:30.180 DSC00017.JPG",
      "12\t388123.456789\t2310\t-15,N\t8,E\t148,V",
      "12\t388123.456789\t[2310]\t-15,N\t8,E",
      "12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\t148,V",
      "x\t388123.456789\t[2310]\t-15,N\t8,E\t148,V",
      "12\t388123.x\t[2310]\t-15,N\t8,E\t148,V",
      "name,time,N,E,V",
      "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE",
  };
  for (const char* line : others)
    EXPECT_FALSE(IsMrkLine(line)) << line;
}

}  // namespace
}  // namespace epochsieve
