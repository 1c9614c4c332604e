// The start of a pos file: its header and first epochs, read ahead of the
// filter, with as little looked at as that takes and never more than a limit.

#include "log/log_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "string_lookahead.h"

namespace epochsieve {
namespace {

// Runs ReadLogStart on texts held in memory and checks both what it returns and how many bytes it
// took to get there. A table pairs each text with options and an expected header, line count and
// moments; each row is repeated with several read sizes, because the result must not depend on
// where a read ends. StringLookahead keeps the bytes taken, so reads of one byte show the exact
// point where the look stopped. Two more tests check a long run of epochs and compare a header
// with what LogHeaderReader makes of the same lines.
const std::string kColumns =
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   "
    "sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio\n";
// Five lines, hence the header_lines of 5 in rows that put an epoch straight after it. The obs
// start line holds a date, a time and GPST, so taking a stamp anywhere in a line for an epoch
// would end the header at its second line.
const std::string kHeader =
    "% program   : RTKPOST ver.2.4.3 b34\n"
    "% obs start : 2015/07/10 18:04:07.0 GPST (week1853 497047.0s)\n"
    "% pos mode  : kinematic\n"
    "%\n" +
    kColumns;
const std::string kEpoch1 =
    "2015/07/10 18:04:07.000   40.086179918 -105.206044414  1575.6355   1  10   0.0032   0.0025   "
    "0.0071   0.0008   0.0017  -0.0023   0.00   58.2\n";
const std::string kEpoch2 =
    "2015/07/10 18:04:08.000   40.086180023 -105.206044398  1575.6361   2   9   0.0032   0.0025   "
    "0.0071   0.0008   0.0017  -0.0023   1.00    3.1\n";

struct StartCase {
  const char* what;
  std::string text;
  LogStartOptions options;
  // Empty when no column line was seen whole, as with no header at all or a first line longer than
  // the limit.
  std::optional<LogScale> scale;
  CoordinateForm form;
  // Names counted after the time scale: kColumns has 13, from the latitude to the ratio.
  std::size_t columns;
  // Whole lines before the first epoch, with comments, blank lines and junk counted too. A line
  // that the limit cuts through is not counted.
  std::uint64_t header_lines;
  std::vector<std::string> epochs;
  // True when the limit ended the look. Running out of text before enough epochs were found is not
  // a cut.
  bool is_cut;
  // How far a look one byte at a time gets: just past the line that settles
  // it, or the end.
  std::size_t looked_at;
};

// Moments are compared as text, so a failed expectation prints readable dates.
std::vector<std::string> Written(const LogStart& start) {
  std::vector<std::string> epochs;
  for (const Moment& moment : start.epochs)
    epochs.push_back(FormatMoment(moment));
  return epochs;
}

LogStartOptions Epochs(std::size_t count) {
  LogStartOptions options;
  options.epochs = count;
  return options;
}

// With the default of 0 epochs wanted, the look still runs up to the first epoch, since that is
// what settles where the header ends.
LogStartOptions Capped(std::size_t max_bytes, std::size_t epochs = 0) {
  LogStartOptions options;
  options.max_bytes = max_bytes;
  options.epochs = epochs;
  return options;
}

LogStartOptions WindowsText() {
  LogStartOptions options;
  options.input.is_ctrl_z_end = true;
  return options;
}

TEST(ReadLogStart, TableOfStarts) {
  // Five columns after the scale, against the 13 of kColumns, so a mix-up of the two shows in the
  // column count.
  const std::string week_columns =
      "%  GPST                      x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns\n";
  const std::string long_comment = "%" + std::string(300, 'x') + "\n";
  // Eight lines and no epoch, so nothing but the limit or the end can stop the look. Each long
  // comment is 302 bytes: '%', 300 letters and the newline.
  const std::string no_epochs = kHeader + long_comment + long_comment + long_comment;
  // Appended piece by piece: g++ 12 at -O3 warns of an overlapping copy in
  // the chained form, which cannot happen.
  std::string junk_first = "\njunk line\n";
  junk_first += kColumns;
  junk_first += kEpoch1;
  // A last field of 0 leaves the byte count unchecked. Where it is given it is built from the
  // sizes of the pieces, so editing a constant keeps it right; the 27 is the length of an
  // unterminated last line. The text with a NUL needs its explicit length of 14, or the string
  // would end at the NUL.
  const StartCase cases[] = {
      {"a header, then epochs: the look ends at the first",
       kHeader + kEpoch1 + kEpoch2,
       {},
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       5,
       {},
       false,
       kHeader.size() + kEpoch1.size()},
      {"no header: only the first line is looked at",
       kEpoch1 + kEpoch2,
       {},
       std::nullopt,
       CoordinateForm::kNone,
       0,
       0,
       {},
       false,
       kEpoch1.size()},
      {"the moments of the first epochs",
       kHeader + kEpoch1 + kEpoch2 + "2015/07/10 18:04:09.200 1 2 3\n",
       Epochs(2),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       5,
       {"2015/07/10 18:04:07.000", "2015/07/10 18:04:08.000"},
       false,
       kHeader.size() + kEpoch1.size() + kEpoch2.size()},
      {"fewer epochs than wanted: all of them, to the end",
       kHeader + kEpoch1 + "2015/07/10 18:04:09.2 1 2 3",
       Epochs(101),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       5,
       {"2015/07/10 18:04:07.000"},
       false,
       kHeader.size() + kEpoch1.size() + 27},
      {"weeks and seconds end the header and are epochs",
       "% ref pos   : 40.086179918-105.206044414 1575.6355\n" + week_columns +
           "1852 497047.000 -1288160.3 -4720814.2 4079727.3 1 10\n"
           "  1852   497047.5 -1288160.4 -4720814.3 4079727.4 1 10\n",
       Epochs(2),
       LogScale::kGpst,
       CoordinateForm::kEcef,
       5,
       2,
       {"2015/07/10 18:04:07.000", "2015/07/10 18:04:07.500"},
       false,
       0},
      {"a comment line with a date and time does not end the header",
       "% first epoch 2021/03/14 08:15:30.000 of the day\n" + kColumns +
           "2021/03/14 08:15:30.000 1 2 3\n",
       Epochs(1),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       2,
       {"2021/03/14 08:15:30.000"},
       false,
       0},
      {"an unreadable group ends the header but gives no moment",
       kColumns + "2021/03/xx 08:15:30.000 1 2 3\n% UTC a b c\n2021/03/14 08:15:31.500 1\n",
       Epochs(1),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       1,
       {"2021/03/14 08:15:31.500"},
       false,
       0},
      {"a column line after the first epoch is no part of the header",
       kColumns + kEpoch1 + "%  UTC x-ecef(m) y-ecef(m) z-ecef(m)\n",
       Epochs(5),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       1,
       {"2015/07/10 18:04:07.000"},
       false,
       0},
      {"blank and other lines before the column line",
       junk_first,
       {},
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       3,
       {},
       false,
       0},
      {"a byte order mark, CR LF and a NUL",
       "\xEF\xBB\xBF% ref pos : 1 2 3\r\n%  UTC  e-baseline(m) n-baseline(m) u-baseline(m)\r\n" +
           std::string("%\0 JST a b c\r\n", 14) + "2021/03/14 08:15:30.250 1 2 3\r\n",
       Epochs(1),
       LogScale::kUtc,
       CoordinateForm::kBaseline,
       3,
       3,
       {"2021/03/14 08:15:30.250"},
       false,
       0},
      {"a Ctrl-Z ends the input in Windows text mode",
       kColumns + "\x1a" + kEpoch1,
       WindowsText(),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       1,
       {},
       false,
       0},
      {"a Ctrl-Z is a character like any other elsewhere: no date token follows",
       kColumns + "\x1a" + kEpoch1,
       {},
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       2,
       {},
       false,
       0},
      {"no epochs: the look stops at the limit, with the whole lines before it",
       no_epochs,
       Capped(kHeader.size() + 2 * long_comment.size() + 10),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       7,
       {},
       true,
       kHeader.size() + 2 * long_comment.size() + 10},
      {"no epochs within the limit: the column line beyond it is not seen",
       no_epochs + kColumns,
       Capped(no_epochs.size()),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       8,
       {},
       true,
       0},
      {"a line longer than the limit",
       "%" + std::string(5000, 'y') + "\n" + kColumns + kEpoch1,
       Capped(4096),
       std::nullopt,
       CoordinateForm::kNone,
       0,
       0,
       {},
       true,
       4096},
      {"the limit before the epochs wanted",
       kColumns + kEpoch1 + kEpoch2,
       Capped(kColumns.size() + kEpoch1.size() + 5, 2),
       LogScale::kGpst,
       CoordinateForm::kDegrees,
       13,
       1,
       {"2015/07/10 18:04:07.000"},
       true,
       0},
      {"an empty input", "", {}, std::nullopt, CoordinateForm::kNone, 0, 0, {}, false, 0},
  };
  for (const StartCase& c : cases) {
    // One byte a read finds the exact stopping point, 7 puts read boundaries inside lines and
    // tokens, 4096 is a large block, and the text's own size takes everything at once.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.text.size()}) {
      SCOPED_TRACE(std::string(c.what) + ", looked at " + std::to_string(step) + " bytes a read");
      // The empty text gives a step of 0, which would never advance, so it is raised to 1.
      StringLookahead input(c.text, std::max<std::size_t>(step, 1));
      const LogStart start = ReadLogStart(input, c.options);
      EXPECT_EQ(start.header.scale, c.scale);
      EXPECT_EQ(start.header.form, c.form);
      EXPECT_EQ(start.header.columns.size(), c.columns);
      EXPECT_EQ(start.header_lines, c.header_lines);
      EXPECT_EQ(Written(start), c.epochs);
      EXPECT_EQ(start.is_cut, c.is_cut);
      // Holds for every read size: a block that would cross the limit has to be shortened to it.
      EXPECT_LE(input.bytes().size(), c.options.max_bytes);
      // Larger reads take bytes past the deciding line, so only a step of 1 can be held to an
      // exact count.
      if (step == 1 && c.looked_at != 0) {
        EXPECT_EQ(input.bytes().size(), c.looked_at);
      }
    }
  }
}

TEST(ReadLogStart, TheMomentsOfAHundredAndOneEpochs) {
  // A 5 Hz log in weeks and seconds: the epochs a median of the intervals
  // takes, and no more looked at than up to the 101st.
  std::string text = "%  GPST  latitude(deg) longitude(deg) height(m) Q ns\n";
  std::vector<std::string> expected;
  std::size_t through_101 = 0;
  for (int i = 0; i < 300; ++i) {
    // Five epochs share each second, 200 ms apart: i = 7 is 1 s and 400 ms after the start.
    // Integer arithmetic keeps the moments exact.
    const Moment moment{GpsWeekSeconds(2149, 29730) + i / 5, i % 5 * 200};
    text += FormatGpsWeek(moment) + " 35.1 139.1 45.1 1 10\n";
    // Indices 0 to 100 are 101 epochs, which bound 100 intervals. The text's size after the last
    // of them is where the look has to end, although 199 more lines follow.
    if (i < 101) {
      expected.push_back(FormatMoment(moment));
      through_101 = text.size();
    }
  }
  StringLookahead input(text, 1);
  const LogStart start = ReadLogStart(input, Epochs(kIntervalEpochs));
  EXPECT_EQ(Written(start), expected);
  // Exact because the input hands out one byte a read.
  EXPECT_EQ(input.bytes().size(), through_101);
  EXPECT_EQ(start.header.form, CoordinateForm::kDegrees);
  EXPECT_FALSE(start.is_cut);
}

TEST(ReadLogStart, AHeaderReadsAsTheHeaderReaderReadsItsLines) {
  const std::string text =
      "% ref pos   : 40.086179918-105.206044414 1575.6355\n"
      "%  GPST  e-baseline(m) n-baseline(m) u-baseline(m)   Q  ns   sde(m)  "
      " sdn(m)   sdu(m)\n"
      "2015/07/10 18:04:07.000 1.0 2.0 3.0 1 10 0.1 0.2 0.3\n";
  // Reads of 5 bytes split the lines in many places, so the lines have to be put together again
  // before they are read.
  StringLookahead input(text, 5);
  const LogStart start = ReadLogStart(input);
  LogHeaderReader reader;
  // The reader is given lines without their newline, the same two that come before the epoch in
  // the text.
  reader.Add("% ref pos   : 40.086179918-105.206044414 1575.6355");
  reader.Add(
      "%  GPST  e-baseline(m) n-baseline(m) u-baseline(m)   Q  ns   sde(m)   sdn(m)   sdu(m)");
  const LogHeader expected = reader.header();
  EXPECT_EQ(start.header.columns, expected.columns);
  EXPECT_EQ(start.header.q_column, std::optional<std::size_t>(3));
  EXPECT_EQ(start.header.ns_column, std::optional<std::size_t>(4));
  // This log writes sde before sdn, so sdn is at 6, counted from 0 after e, n, u, Q, ns and sde. A
  // fixed column order would give 5.
  EXPECT_EQ(start.header.sdn_column, std::optional<std::size_t>(6));
  // The latitude and longitude have no space between them: the minus sign alone separates
  // 40.086179918 from -105.206044414. The assertion stops the test before an empty reference is
  // dereferenced.
  ASSERT_TRUE(start.header.reference.has_value());
  EXPECT_DOUBLE_EQ(start.header.reference->latitude, 40.086179918);
  EXPECT_DOUBLE_EQ(start.header.reference->longitude, -105.206044414);
  EXPECT_DOUBLE_EQ(start.header.reference->height, 1575.6355);
}

}  // namespace
}  // namespace epochsieve
