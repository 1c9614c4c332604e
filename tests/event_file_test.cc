// An event file read whole: its format looked at ahead of its reading, with
// no more looked at than its first line takes (a header row, the rows after
// it too); its events and their lines in file order; their moments moved
// onto the log's scale; the list they make.

#include "events/event_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "calendar_text.h"
#include "events/rinex_reader.h"
#include "string_lookahead.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;

// Ends with its line feed, so that it joins straight onto other text; where a test compares kept
// lines, which carry no line end, it strips the last character with substr.
const std::string kMrkLine = "12\t388123.456789\t[2310]\t-15,N\t8,E\t148,V\n";
// A header's first line alone, with no END OF HEADER after it: enough to show the format, yet a
// problem when the file is read whole.
const std::string kRinexLine =
    "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n";

TEST(LookAtEventFormat, ReadsTheFirstLineThatIsNeitherBlankNorAComment) {
  struct Case {
    const char* what;
    std::string text;
    EventFormat format;
  };
  // The two NUL texts give their length (14 and 12 bytes), since a string built from the bare
  // literal would end at the NUL. What stands before the NUL decides: "time,photo" still has its
  // delimiter and is a table, while "time" has none and falls back to the stamp list, as does a
  // file without any line to judge.
  const Case cases[] = {
      {"a drone's file", kMrkLine + "junk\n", EventFormat::kMrk},
      {"after comments and blank lines", "# a\n\n  \t\n% b\r\n" + kMrkLine, EventFormat::kMrk},
      {"after a byte order mark, with CR LF",
       "\xef\xbb\xbf"
       "time,photo\r\nx\r\n",
       EventFormat::kTable},
      {"RINEX", kRinexLine + "more\n", EventFormat::kRinex},
      {"a stamp", "2021/03/14 08:15:30.180,photo\n" + kMrkLine, EventFormat::kStamps},
      {"a table header without a line end", "time;photo", EventFormat::kTable},
      // A NUL ends a line's text, as for every input.
      {"a NUL", std::string("time,photo\0,x\n", 14), EventFormat::kTable},
      {"a NUL before the delimiter", std::string("time\0,photo\n", 12), EventFormat::kStamps},
      {"nothing but comments", "# a\n% b\n", EventFormat::kStamps},
      {"nothing", "", EventFormat::kStamps},
  };
  for (const Case& c : cases) {
    // Small steps split lines, the byte order mark and CR LF between two looks; the last step
    // takes in the whole text at once. Its + 1 keeps the step above zero for the empty text.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, c.text.size() + 1}) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(step));
      StringLookahead input(c.text, step);
      EXPECT_EQ(LookAtEventFormat(input, InputOptions{}), c.format);
    }
  }
}

TEST(LookAtEventFormat, LooksNoFurtherThanTheLineItNeeds) {
  // A pipe is not waited on beyond the line that shows the format.
  const std::string text = "# flight\n" + kMrkLine;
  // The thousand bytes hold no line end, so a look that went past the needed line would run on
  // through them and show in seen(). With steps of one byte, the bound leaves room for a single
  // byte beyond that line.
  const std::string bytes = text + std::string(1000, 'x');
  StringLookahead input(bytes, 1);
  EXPECT_EQ(LookAtEventFormat(input, InputOptions{}), EventFormat::kMrk);
  EXPECT_LE(input.seen(), text.size() + 1);
  // A first line longer than the limit is not whole: the stamp list.
  const std::string long_line = "time,photo" + std::string(100, 'x') + "\n";
  StringLookahead cut(long_line, 16);
  // The part within the limit of 64 already shows "time,photo", which would pass for a table
  // header; the answer must still be the stamp list, as the line's end was not reached. Four steps
  // of 16 meet the limit exactly.
  EXPECT_EQ(LookAtEventFormat(cut, InputOptions{}, 64), EventFormat::kStamps);
  EXPECT_LE(cut.seen(), 64u);
}

// Takes the format from the caller and does not look for it, so these tests depend on the reading
// alone.
EventFile Read(const std::string& text, EventFormat format, TableOptions table = {}) {
  std::istringstream in(text);
  return ReadEventFile(in, format, table, InputOptions{});
}

TEST(ReadEventFile, KeepsEachEventsLineInFileOrder) {
  // An event with zero for its week and time: it can't be placed in time, but its number is still
  // kept as the label.
  const std::string zeros = "2\t0.000000\t[0]\t0,N\t0,E\t0,V";
  const EventFile file = Read("# flight\r\n" + kMrkLine.substr(0, kMrkLine.size() - 1) + "\r\n" +
                                  zeros + "\n\n" + "13\t388124.5\t[2310]\t1,N\t2,E\t3,V",
                              EventFormat::kMrk);
  EXPECT_TRUE(file.is_read_ok);
  EXPECT_EQ(file.problem, std::nullopt);
  EXPECT_EQ(file.lines, 5u);
  ASSERT_EQ(file.entries.size(), 2u);
  ASSERT_EQ(file.unreadable.size(), 1u);
  EXPECT_EQ(file.entry_lines, (std::vector<std::string>{kMrkLine.substr(0, kMrkLine.size() - 1),
                                                        "13\t388124.5\t[2310]\t1,N\t2,E\t3,V"}));
  EXPECT_EQ(file.unreadable_lines, (std::vector<std::string>{zeros}));
  EXPECT_EQ(file.unreadable[0].line, 3u);
  EXPECT_EQ(file.unreadable[0].label, "2");
  // Entries and unreadable events are held in separate lists; order joins them again. Each item's
  // index counts within the list that is_entry picks, so the unreadable event in the middle has
  // index 0 and the entry after it index 1.
  ASSERT_EQ(file.order.size(), 3u);
  EXPECT_TRUE(file.order[0].is_entry && file.order[0].index == 0);
  EXPECT_TRUE(!file.order[1].is_entry && file.order[1].index == 0);
  EXPECT_TRUE(file.order[2].is_entry && file.order[2].index == 1);
  EXPECT_EQ(file.entries[1].line, 5u);
}

TEST(ReadEventFile, StopsAtARinexFileThatIsNoObservationFile) {
  const std::string nav =
      "     3.04           N: GNSS NAV DATA    M                   RINEX VERSION / TYPE\n";
  const EventFile file = Read(nav + "> 2021 03 14 08 15 30.0000000  5  0\n", EventFormat::kRinex);
  EXPECT_EQ(file.problem, "the file is RINEX of type 'N', not observation data");
  // Reading stops at the line that names the type: the epoch line after it is neither counted nor
  // listed.
  EXPECT_EQ(file.lines, 1u);
  EXPECT_TRUE(file.order.empty());
  const EventFile unended = Read(kRinexLine, EventFormat::kRinex);
  EXPECT_EQ(unended.problem, "the header has no END OF HEADER");
  const EventFile table = Read("time,name\n2021/03/14 08:15:30.5,A\n", EventFormat::kTable,
                               TableOptions{1, 2, Delimiter::kComma});
  EXPECT_EQ(table.problem, std::nullopt);
  EXPECT_EQ(table.scale, std::nullopt);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].label, "A");
}

TEST(ReadEventFile, KeepsTheLinesOfATablesRowThatRunsOverSeveral) {
  const EventFile file =
      Read("time,name\r\n2021/03/14 08:15:30.5,\"A\r\n\r\nB\"\r\n2021/03/14 08:15:31.5,\"C\n",
           EventFormat::kTable);
  EXPECT_EQ(file.lines, 5u);
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries[0].label, "A\n\nB");
  EXPECT_EQ(file.entries[0].line, 2u);
  EXPECT_EQ(file.entry_lines, (std::vector<std::string>{"2021/03/14 08:15:30.5,\"A\n\nB\""}));
  // A quote still open at the end of the file makes the row unreadable, though its stamp is sound.
  ASSERT_EQ(file.unreadable.size(), 1u);
  EXPECT_EQ(file.unreadable[0].line, 5u);
  EXPECT_EQ(file.unreadable_lines, (std::vector<std::string>{"2021/03/14 08:15:31.5,\"C"}));
}

TEST(ListedMoment, MovesFromTheEntrysScaleOntoTheLogsThenByTheOffset) {
  struct Case {
    const char* what;
    std::optional<TimeScale> scale;
    // In order: the scale for entries that name none, the log's scale, and the offset in
    // milliseconds. Moments hold seconds and microseconds, so in the last case 123456 - 124000 =
    // -544 borrows a second and leaves 999456.
    StampShift shift;
    EventMoment expected;
  };
  const std::int64_t at = SecondsAt("2021-03-14 08:15:30");
  const Case cases[] = {
      {"GPS time onto GPS time", kGpsTime, {kUtcTime, kGpsTime, 0}, {at, 123456}},
      {"GPS time onto UTC, 18 s back", kGpsTime, {kGpsTime, kUtcTime, 0}, {at - 18, 123456}},
      {"a time without a zone is on the unnamed scale",
       std::nullopt,
       {TimeScale{TimeScale::Base::kUtc, 3600}, kGpsTime, 0},
       {at - 3600 + 18, 123456}},
      {"BeiDou time onto GPS time", kBeidouTime, {kUtcTime, kGpsTime, 0}, {at + 14, 123456}},
      {"the offset after the scale, a carry into the seconds",
       kGpsTime,
       {kUtcTime, kUtcTime, -124},
       {at - 18 - 1, 999456}},
  };
  for (const Case& c : cases) {
    EventEntry entry;
    // The same moment goes into each case, so that only the scales and the offset make the
    // difference.
    entry.moment = EventMoment{at, 123456};
    entry.scale = c.scale;
    EXPECT_EQ(ListedMoment(entry, c.shift), c.expected) << c.what;
  }
}

TEST(ListedMoment, TakesASixtiethSecondOnUtcAsTheLeapSecond) {
  // 2016-12-31 23:59:60.25 UTC, counted as the next day's first second.
  EventEntry entry;
  // The stored moment is the same as that of 00:00:00.25; only is_sixtieth_second tells the two
  // apart. GPS time was 17 s ahead of UTC through the leap second and 18 s after it, so the flag
  // gives 00:00:17.25 and its absence 00:00:18.25.
  entry.moment = EventMoment{SecondsAt("2017-01-01 00:00:00"), 250000};
  entry.scale = kUtcTime;
  entry.is_sixtieth_second = true;
  EXPECT_EQ(ListedMoment(entry, {kUtcTime, kGpsTime, 0}),
            (EventMoment{SecondsAt("2017-01-01 00:00:17"), 250000}));
  // The offset of 1000 ms comes after the change of scale, so it adds one plain second to the 17
  // and does not choose the leap count.
  EXPECT_EQ(ListedMoment(entry, {kUtcTime, kGpsTime, 1000}),
            (EventMoment{SecondsAt("2017-01-01 00:00:18"), 250000}));
  entry.is_sixtieth_second = false;
  EXPECT_EQ(ListedMoment(entry, {kUtcTime, kGpsTime, 0}),
            (EventMoment{SecondsAt("2017-01-01 00:00:18"), 250000}));
}

TEST(ListEvents, ListsEveryEventWithItsLabelOrItsPhotos) {
  const EventFile file =
      Read(kMrkLine + "2\t0.0\t[0]\t0,N\t0,E\t0,V\n" + "13\t388124.5\t[2310]\t1,N\t2,E\t3,V\n",
           EventFormat::kMrk);
  ASSERT_EQ(file.entries.size(), 2u);
  const std::vector<std::string> photos = {"card/DCIM/DJI_0013.JPG", "DJI_0012.JPG"};
  PhotoPairing pairing;
  // One item per readable entry, each an index into photos or kNone. The first event has no photo
  // and keeps its own label, although DJI_0012.JPG is in the list: the pairing decides, not the
  // names.
  pairing.photo_of_event = {PhotoPairing::kNone, 0};
  const std::vector<std::string> labels = PhotoLabels(file, pairing, photos);
  EXPECT_EQ(labels, (std::vector<std::string>{"12", "DJI_0013.JPG"}));

  for (const bool is_labelled_by_photos : {false, true}) {
    TimestampList list;
    // An empty span means that each event goes by its own label.
    ListEvents(file, StampShift{kGpsTime, kUtcTime, 0},
               is_labelled_by_photos ? std::span<const std::string>(labels)
                                     : std::span<const std::string>(),
               list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.is_of_events());
    EXPECT_EQ(list.text(0), kMrkLine.substr(0, kMrkLine.size() - 1));
    EXPECT_EQ(list.label(0), "12");
    EXPECT_FALSE(list.is_readable(1));
    // The unreadable event takes no item of labels, which has two for a list of three: the event
    // at 2 in the list gets labels[1], and this one keeps its number in both runs.
    EXPECT_EQ(list.label(1), "2");
    EXPECT_EQ(list.label(2), is_labelled_by_photos ? "DJI_0013.JPG" : "13");
    ASSERT_TRUE(list.is_readable(2));
    // GPS week 2310 + 388124.5 s, 18 s on UTC.
    EXPECT_EQ(
        list.event(2).moment,
        (EventMoment{SecondsAt("1980-01-06 00:00:00") + 2310 * 604800 + 388124 - 18, 500000}));
    ASSERT_TRUE(list.event(2).offset.has_value());
    EXPECT_EQ(*list.event(2).offset, (AntennaOffset{1, 2, 3}));
  }
}

}  // namespace
}  // namespace epochsieve
