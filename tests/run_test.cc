/*
 * Checks in memory how a command line becomes a run's settings and how the run words its messages.
 * ParseCommandLine returns one of three things, the options, a request such as help, or a usage
 * error, so a test first asserts which one it holds and only then reads it. Options, a log's
 * header and perhaps the log's interval then go into MakeRunSettings, which settles the matching
 * window, the shift between time scales and whether positions become geodetic. Other tests hand
 * numbers or warnings straight to the functions that word them and compare the exact text. The
 * larger tests are tables of rows run by one loop, so a new case is usually a new row.
 */
#include "run/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "events/rinex_reader.h"
#include "log/header.h"
#include "run/doubts.h"
#include "run/photo_events.h"
#include "run/settings.h"
#include "run/warnings.h"

namespace epochsieve {
namespace {

// Puts a program name in front, as argv has it, so the first string a test passes lands at index
// 1. The vector is taken by value because it is changed here; the rows of a table stay as they
// are.
std::vector<std::string> Arguments(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "Epochsieve");
  return rest;
}

// Both ways of giving a value are covered: --tolerance takes the next argument, --unmatched takes
// what follows its equals sign. The flags --nearest and --summary consume nothing, so a.pos is
// still the first path.
TEST(ParseCommandLine, OptionsStandBeforeThePositionalArguments) {
  const auto parsed =
      ParseCommandLine(Arguments({"--tolerance", "0.5", "--nearest", "--unmatched=missed.txt",
                                  "--summary", "a.pos", "t.txt", "out.txt"}));
  // get_if gives null when the result is a request or a usage error. The fatal assertion after it
  // ends the test there, before the pointer is read.
  const auto* options = std::get_if<Options>(&parsed);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->window, 0.5);
  EXPECT_EQ(options->mode, MatchMode::kNearest);
  EXPECT_EQ(options->unmatched_path, "missed.txt");
  EXPECT_TRUE(options->is_summary);
  EXPECT_EQ(options->pos_path, "a.pos");
  EXPECT_EQ(options->timestamp_path, "t.txt");
  EXPECT_EQ(options->output_path, "out.txt");
}

// After a double dash, even a name that begins with two dashes is a path. A single dash is a path
// with or without the double dash, and is stored as it stands.
TEST(ParseCommandLine, DoubleDashEndsTheOptionsAndDashIsAPath) {
  const auto parsed = ParseCommandLine(Arguments({"--", "--odd.pos", "-", "out.txt"}));
  const auto* options = std::get_if<Options>(&parsed);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->pos_path, "--odd.pos");
  EXPECT_EQ(options->timestamp_path, "-");
  // No --tolerance and no mode were given, so these two are the defaults: a window of 0.1 s and
  // the first match.
  EXPECT_EQ(options->window, 0.1);
  EXPECT_EQ(options->mode, MatchMode::kFirst);

  // The pos file and the output may both be a dash, since one is standard input and the other
  // standard output. Two inputs or two outputs on a dash are refused, as the table of bad options
  // shows.
  const auto dash = ParseCommandLine(Arguments({"-", "t.txt", "-"}));
  ASSERT_NE(std::get_if<Options>(&dash), nullptr);
  EXPECT_EQ(std::get<Options>(dash).pos_path, "-");
}

// Moving an option among the paths must change neither the order of the paths nor what the option
// sets. Paths beyond the third are kept as ignored arguments and are no error.
TEST(ParseCommandLine, OptionsStandAnywhereBeforeTheDoubleDash) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> paths;  // pos, timestamp, output, ignored ones
    MatchMode mode;
    bool is_summary;
  };
  // The last row has two double dashes. The first ends the options, so --nearest becomes the
  // timestamp path and the mode stays kFirst; the second is then an ordinary argument, the fourth
  // path, and lands among the ignored ones.
  const Case cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}, MatchMode::kFirst, false},
      {{"--nearest", "a", "b", "c"}, {"a", "b", "c"}, MatchMode::kNearest, false},
      {{"a", "--nearest", "b", "c"}, {"a", "b", "c"}, MatchMode::kNearest, false},
      {{"a", "b", "c", "--nearest", "--summary"}, {"a", "b", "c"}, MatchMode::kNearest, true},
      {{"a", "b", "c", "d", "--summary", "e"}, {"a", "b", "c", "d", "e"}, MatchMode::kFirst, true},
      {{"-", "b", "-"}, {"-", "b", "-"}, MatchMode::kFirst, false},
      {{"a", "--", "--nearest", "-x", "--"},
       {"a", "--nearest", "-x", "--"},
       MatchMode::kFirst,
       false},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(Arguments(c.arguments));
    const auto* options = std::get_if<Options>(&parsed);
    // A failed fatal assertion leaves the whole test, so later rows do not run. The message may
    // read the first argument because no row of this table is empty.
    ASSERT_NE(options, nullptr) << c.arguments[0];
    // Joins the three named paths and the ignored ones into one list, so a single comparison
    // checks the order and that nothing was lost. For a b c d --summary e, the options hold a, b
    // and c, the ignored arguments d and e.
    std::vector<std::string> paths = {options->pos_path, options->timestamp_path,
                                      options->output_path};
    paths.insert(paths.end(), options->ignored_arguments.begin(), options->ignored_arguments.end());
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(options->mode, c.mode);
    EXPECT_EQ(options->is_summary, c.is_summary);
  }
}

// Fewer than three paths give kUsage, unless a request was made: --help with no path at all, or
// after three paths, is still kHelp.
TEST(ParseCommandLine, RequestsAndUsage) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
  };
  // In the row with --help behind a double dash, --help is a path. That makes two paths and no
  // request, hence kUsage. In the last row the two dashes would clash as standard input in a plain
  // run, yet the request is answered.
  const Case cases[] = {
      {{}, Request::kUsage},
      {{"a.pos", "t.txt"}, Request::kUsage},
      {{"--nearest", "a.pos", "t.txt"}, Request::kUsage},
      {{"--help"}, Request::kHelp},
      {{"--help", "a.pos", "t.txt", "out.txt"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"-h"}, Request::kHelp},
      {{"a.pos", "t.txt", "out.txt", "--help"}, Request::kHelp},
      {{"--nearest", "--version", "a.pos"}, Request::kVersion},
      {{"a.pos", "t.txt", "--summary"}, Request::kUsage},
      {{"a.pos", "--", "--help"}, Request::kUsage},
      // The first request is answered, once every option has been read.
      {{"--version", "--help"}, Request::kVersion},
      {{"--help", "--nearest", "--version"}, Request::kHelp},
      {{"--help", "-", "-", "c"}, Request::kHelp},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(Arguments(c.arguments));
    // The message prints the number of arguments rather than the first one, because the first row
    // has none to read.
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << c.arguments.size();
    EXPECT_EQ(std::get<Request>(parsed), c.request);
  }
}

// Every bad option and option value; cli_test.cc checks once how the tool
// reports one.
TEST(ParseCommandLine, BadOptionsNameWhatIsWrong) {
  // These endings begin with the quote that closes the bad value, so a row supplies only the
  // start: "bad value '0" + bad_tolerance gives the whole message. A change to the wording of a
  // range is then made once for its option.
  const std::string bad_tolerance =
      "' for option '--tolerance': seconds, more than 0 and at most 86400";
  const std::string bad_offset =
      "' for option '--offset': seconds such as 18 or -0.017, at most 1000000000";
  const std::string bad_values =
      "' for option '--values': positions from 1 to 1000 such as 1-3,7-9 or 4-";
  const std::string bad_gap =
      "' for option '--max-gap': seconds such as 2 or 0.5, more than 0 and at most 86400";
  const std::string bad_percent =
      "' for option '--min-matched': a percentage from 0 to 100 such as 90 or 99.5";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Some rows, such as --tolerance alone, also lack the three paths. They expect the option's own
  // error, so a bad option must be reported ahead of the general usage request. Where two options
  // exclude each other, both orders are listed and must give the same text.
  const Case cases[] = {
      {{"--fast", "a", "b", "c"}, "unknown option '--fast'"},
      {{"-n", "a", "b", "c"}, "unknown option '-n'"},
      {{"--tolerance"}, "option '--tolerance' needs a value"},
      {{"--unmatched"}, "option '--unmatched' needs a value"},
      {{"--nearest=yes", "a", "b", "c"}, "option '--nearest' takes no value"},
      {{"a", "b", "c", "--fast"}, "unknown option '--fast'"},
      {{"--unmatched="}, "option '--unmatched' needs a file name"},
      {{"--threads", "0", "a", "b", "c"},
       "bad value '0' for option '--threads': a number of threads from 1 to 256"},
      {{"--threads", "257", "a", "b", "c"},
       "bad value '257' for option '--threads': a number of threads from 1 to 256"},
      {{"--threads=two", "a", "b", "c"},
       "bad value 'two' for option '--threads': a number of threads from 1 to 256"},
      {{"--unmatched", "", "a", "b", "c"}, "option '--unmatched' needs a file name"},
      {{"-", "-", "c"}, "the pos file and the timestamp file cannot both be standard input"},
      {{"--unmatched", "-", "a", "b", "-"},
       "the output file and the unmatched file cannot both be standard output"},
      {{"", "b", "c"}, "the name of the pos file is empty"},
      {{"a", "", "c"}, "the name of the timestamp file is empty"},
      {{"a", "b", ""}, "the name of the output file is empty"},
      {{"--tolerance", "0", "a", "b", "c"}, "bad value '0" + bad_tolerance},
      {{"--tolerance", "-1", "a", "b", "c"}, "bad value '-1" + bad_tolerance},
      {{"--tolerance", "86400.5", "a", "b", "c"}, "bad value '86400.5" + bad_tolerance},
      {{"--tolerance", "1e3", "a", "b", "c"}, "bad value '1e3" + bad_tolerance},
      {{"--tolerance", "nan", "a", "b", "c"}, "bad value 'nan" + bad_tolerance},
      {{"--tolerance", ".", "a", "b", "c"}, "bad value '." + bad_tolerance},
      {{"--tolerance=", "a", "b", "c"}, "bad value '" + bad_tolerance},
      {{"--offset", ".5", "a", "b", "c"}, "bad value '.5" + bad_offset},
      {{"--offset", "5.", "a", "b", "c"}, "bad value '5." + bad_offset},
      {{"--offset", "1e3", "a", "b", "c"}, "bad value '1e3" + bad_offset},
      {{"--offset", "0.0001", "a", "b", "c"}, "bad value '0.0001" + bad_offset},
      {{"--offset", "1000000000.001", "a", "b", "c"}, "bad value '1000000000.001" + bad_offset},
      {{"--values", "0", "a", "b", "c"}, "bad value '0" + bad_values},
      {{"--values", "1001", "a", "b", "c"}, "bad value '1001" + bad_values},
      {{"--values", "3-1", "a", "b", "c"}, "bad value '3-1" + bad_values},
      {{"--values", "1,,2", "a", "b", "c"}, "bad value '1,,2" + bad_values},
      {{"--values=", "a", "b", "c"}, "bad value '" + bad_values},
      {{"--nearest", "--interpolate", "a", "b", "c"},
       "options '--nearest' and '--interpolate' cannot be combined"},
      {{"--interpolate", "--nearest", "a", "b", "c"},
       "options '--nearest' and '--interpolate' cannot be combined"},
      {{"--label=yes", "a", "b", "c"}, "option '--label' takes no value"},
      {{"--interpolate", "--max-gap", "0", "a", "b", "c"}, "bad value '0" + bad_gap},
      {{"--interpolate", "--max-gap", "-1", "a", "b", "c"}, "bad value '-1" + bad_gap},
      {{"--interpolate", "--max-gap", "+1", "a", "b", "c"}, "bad value '+1" + bad_gap},
      {{"--interpolate", "--max-gap", "86400.001", "a", "b", "c"},
       "bad value '86400.001" + bad_gap},
      {{"--interpolate", "--max-gap", "0.0001", "a", "b", "c"}, "bad value '0.0001" + bad_gap},
      {{"--interpolate", "--max-gap=1e3", "a", "b", "c"}, "bad value '1e3" + bad_gap},
      {{"--interpolate", "--max-gap", "1.", "a", "b", "c"}, "bad value '1." + bad_gap},
      {{"--max-gap", "2", "a", "b", "c"}, "option '--max-gap' needs '--interpolate'"},
      {{"--nearest", "--max-gap", "2", "a", "b", "c"}, "option '--max-gap' needs '--interpolate'"},
      {{"--min-matched", "100.001", "a", "b", "c"}, "bad value '100.001" + bad_percent},
      {{"--min-matched", "-1", "a", "b", "c"}, "bad value '-1" + bad_percent},
      {{"--min-matched", "90%", "a", "b", "c"}, "bad value '90%" + bad_percent},
      {{"--min-matched", ".5", "a", "b", "c"}, "bad value '.5" + bad_percent},
      {{"--min-matched=", "a", "b", "c"}, "bad value '" + bad_percent},
      {{"--events", "csv", "a", "b", "c"},
       "bad value 'csv' for option '--events': stamps, mrk, rinex, table or exif"},
      {{"--events=MRK", "a", "b", "c"},
       "bad value 'MRK' for option '--events': stamps, mrk, rinex, table or exif"},
      {{"--events="}, "bad value '' for option '--events': stamps, mrk, rinex, table or exif"},
      {{"--time-column", "0", "a", "b", "c"},
       "bad value '0' for option '--time-column': a column number from 1 to 1000"},
      {{"--time-column", "1001", "a", "b", "c"},
       "bad value '1001' for option '--time-column': a column number from 1 to 1000"},
      {{"--time-column", "+2", "a", "b", "c"},
       "bad value '+2' for option '--time-column': a column number from 1 to 1000"},
      {{"--time-column=", "a", "b", "c"},
       "bad value '' for option '--time-column': a column number from 1 to 1000"},
      {{"--label-column", "2.0", "a", "b", "c"},
       "bad value '2.0' for option '--label-column': a column number from 1 to 1000"},
      {{"--label-column", "99999", "a", "b", "c"},
       "bad value '99999' for option '--label-column': a column number from 1 to 1000"},
      {{"--delimiter", ",", "a", "b", "c"},
       "bad value ',' for option '--delimiter': comma, semicolon, tab or space"},
      {{"--delimiter", "Tab", "a", "b", "c"},
       "bad value 'Tab' for option '--delimiter': comma, semicolon, tab or space"},
      {{"--photos", "", "a", "b", "c"}, "option '--photos' needs a folder or file name"},
      {{"--photos"}, "option '--photos' needs a value"},
      {{"--no-lever-arm=yes", "a", "b", "c"}, "option '--no-lever-arm' takes no value"},
      {{"--photos", "-", "-", "b", "c"},
       "the photo list and the pos file cannot both be standard input"},
      {{"--photos", "-", "a", "-", "c"},
       "the photo list and the timestamp file cannot both be standard input"},
      // The table options are for tables, --photos for events.
      {{"--events", "mrk", "--delimiter", "tab", "a", "b", "c"},
       "option '--delimiter' is for tables, not for '--events mrk'"},
      {{"--label-column", "3", "--time-column", "2", "--events", "rinex", "a", "b", "c"},
       "option '--time-column' is for tables, not for '--events rinex'"},
      {{"--events", "stamps", "--label-column", "3", "a", "b", "c"},
       "option '--label-column' is for tables, not for '--events stamps'"},
      {{"a", "b", "c", "--photos", "pics", "--events", "stamps"},
       "option '--photos' is for events, not for '--events stamps'"},
      // A bad option is a usage error before a request is answered, wherever
      // each stands.
      {{"--version", "--bogus"}, "unknown option '--bogus'"},
      {{"--bogus", "--version"}, "unknown option '--bogus'"},
      {{"a", "b", "c", "--help", "-x"}, "unknown option '-x'"},
      {{"--help", "a", "--bogus"}, "unknown option '--bogus'"},
      {{"-h", "--tolerance"}, "option '--tolerance' needs a value"},
      {{"--version", "--label=yes"}, "option '--label' takes no value"},
      {{"--help", "--tolerance", "0"}, "bad value '0" + bad_tolerance},
      {{"--version", "--nearest", "--interpolate"},
       "options '--nearest' and '--interpolate' cannot be combined"},
      // The combination, which only the whole command line settles, too.
      {{"--max-gap", "2", "--help"}, "option '--max-gap' needs '--interpolate'"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(Arguments(c.arguments));
    const auto* error = std::get_if<UsageError>(&parsed);
    // A null pointer here means that the command line was accepted or taken as a request. The
    // expected message is printed because it tells the rows apart better than their arguments do.
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
  // The upper limit itself is allowed: 86400 passes here, while 86400.5 is refused in the table
  // above.
  const auto widest = ParseCommandLine(Arguments({"--tolerance", "86400", "a", "b", "c"}));
  ASSERT_NE(std::get_if<Options>(&widest), nullptr);
  EXPECT_EQ(std::get<Options>(widest).window, 86400.0);
  // The same for the threads: 256 passes and 257 is refused. The option also stands after the
  // paths here.
  const auto threads = ParseCommandLine(Arguments({"a", "b", "c", "--threads", "256"}));
  ASSERT_NE(std::get_if<Options>(&threads), nullptr);
  EXPECT_EQ(std::get<Options>(threads).threads, 256u);
  // The limits themselves, in milliseconds and thousandths of a percent; the
  // mode may come after the gap.
  const auto limits = ParseCommandLine(
      Arguments({"--max-gap", "86400", "--min-matched", "100", "a", "b", "c", "--interpolate"}));
  ASSERT_NE(std::get_if<Options>(&limits), nullptr);
  // The gap is held in whole milliseconds, 86400 s * 1000 = 86,400,000, and the share in
  // thousandths of a percent, 100 * 1000 = 100,000. Both are compared as integers, without
  // rounding.
  EXPECT_EQ(std::get<Options>(limits).max_gap_ms, 86'400'000);
  EXPECT_EQ(std::get<Options>(limits).min_matched, 100'000u);
  // The smallest gap is one millisecond: 0.001 s becomes 1, while 0.0001 s is refused above. A
  // share of 0 is allowed, unlike a gap of 0.
  const auto small = ParseCommandLine(
      Arguments({"--interpolate", "--max-gap", "0.001", "--min-matched=0", "a", "b", "c"}));
  ASSERT_NE(std::get_if<Options>(&small), nullptr);
  EXPECT_EQ(std::get<Options>(small).max_gap_ms, 1);
  EXPECT_EQ(std::get<Options>(small).min_matched, 0u);
  // Options that were not given stay empty instead of taking a number, so a share of 0 that was
  // asked for can be told from none. std::get throws if the parse did not give options.
  const auto plain = ParseCommandLine(Arguments({"a", "b", "c"}));
  EXPECT_EQ(std::get<Options>(plain).max_gap_ms, std::nullopt);
  EXPECT_EQ(std::get<Options>(plain).min_matched, std::nullopt);
}

// Each row lists the expected value of every event option, including those it leaves alone, so an
// option that also changed a neighbour would fail. Without --events the format stays empty; it
// does not fall back to kStamps.
TEST(ParseCommandLine, EventOptionsSetWhatTheyName) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<EventFormat> events;
    std::size_t time_column;
    std::optional<std::size_t> label_column;
    std::optional<Delimiter> delimiter;
    std::string photos;
    bool is_lever_arm_on;
    // The table options that TableOptionsGiven should name. The views point at string literals,
    // which outlive the table.
    std::vector<std::string_view> given;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, std::nullopt, 1, std::nullopt, std::nullopt, "", true, {}},
      {{"--events", "mrk", "--no-lever-arm", "a", "b", "c"},
       EventFormat::kMrk,
       1,
       std::nullopt,
       std::nullopt,
       "",
       false,
       {}},
      {{"--events=rinex", "--photos=-", "a", "b", "c"},
       EventFormat::kRinex,
       1,
       std::nullopt,
       std::nullopt,
       "-",
       true,
       {}},
      {{"a", "--delimiter", "semicolon", "b", "--time-column", "1000", "c", "--label-column=1"},
       std::nullopt,
       1000,
       1,
       Delimiter::kSemicolon,
       "",
       true,
       {"--time-column", "--label-column", "--delimiter"}},
      // --time-column 1 is given, though it is the default.
      {{"--events", "table", "--time-column", "1", "--delimiter", "space", "--photos", "p/", "a",
        "b", "c"},
       EventFormat::kTable,
       1,
       std::nullopt,
       Delimiter::kSpace,
       "p/",
       true,
       {"--time-column", "--delimiter"}},
      {{"--events", "stamps", "a", "b", "c"},
       EventFormat::kStamps,
       1,
       std::nullopt,
       std::nullopt,
       "",
       true,
       {}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseCommandLine(Arguments(c.arguments));
    const auto* options = std::get_if<Options>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments[0];
    EXPECT_EQ(options->events, c.events) << c.arguments[0];
    EXPECT_EQ(options->table.time_column, c.time_column) << c.arguments[0];
    EXPECT_EQ(options->table.label_column, c.label_column) << c.arguments[0];
    EXPECT_EQ(options->table.delimiter, c.delimiter) << c.arguments[0];
    EXPECT_EQ(options->photos_path, c.photos) << c.arguments[0];
    EXPECT_EQ(options->is_lever_arm_on, c.is_lever_arm_on) << c.arguments[0];
    // The names come in a fixed order, time column, label column, delimiter, and not in that of
    // the command line: the row that begins with --delimiter semicolon still expects it last. A
    // time column of 1 equals the default, so its value alone cannot show that it was given.
    EXPECT_EQ(TableOptionsGiven(*options), c.given) << c.arguments[0];
  }
}

// The clause appears as soon as one photo was compared; the warning needs, besides, a median above
// 0.5 m.
TEST(RealTimeCheck, TheSummaryClauseAndTheWarningAboveHalfAMetre) {
  struct Case {
    RealTimeReport report;
    std::optional<std::string> clause;
    std::optional<std::string> warning;
  };
  // The ending shared by both expected warnings, kept in one place so that the two rows differ
  // only in their numbers.
  const std::string advice =
      ", more than 0.5 m: check the time scale (the log's header, "
      "--time-scale) and --offset";
  // The second row has a median but no photo compared, and must stay silent. The limit is applied
  // to the unrounded median: 0.5 gives no warning, 0.5004 does, although both are printed as
  // 0.500. The counts 1 and 2 check "photo" against "photos".
  const Case cases[] = {
      {{0, std::nullopt}, std::nullopt, std::nullopt},
      {{0, 3.0}, std::nullopt, std::nullopt},
      {{180, 0.0124},
       "median 0.012 m from the drone's real-time positions over 180 fixed photos",
       std::nullopt},
      // At 0.5 m the warning does not yet speak; just above it does.
      {{1, 0.5},
       "median 0.500 m from the drone's real-time positions over 1 fixed photo",
       std::nullopt},
      {{2, 0.5004},
       "median 0.500 m from the drone's real-time positions over 2 fixed photos",
       "the positions written lie a median 0.500 m from the drone's real-time positions of 2 "
       "fixed photos" +
           advice},
      {{180, 1.2345},
       "median 1.234 m from the drone's real-time positions over 180 fixed photos",
       "the positions written lie a median 1.234 m from the drone's real-time positions of 180 "
       "fixed photos" +
           advice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealTimeClause(c.report), c.clause) << c.report.compared;
    EXPECT_EQ(RealTimeWarning(c.report), c.warning) << c.report.compared;
  }
}

// The cost is added only when a median is known, and with one decimal: 12.34 becomes 12.3. A
// median of 0.0 is a known value and is still told, unlike an empty one.
TEST(PhotoEvents, TheWholeSecondsWarningSaysWhatASecondCosts) {
  const std::string warning =
      "the photos' times have whole seconds only (no SubSecTimeOriginal): each photo's time may "
      "be up to a second off, as far as the camera moves in a second";
  EXPECT_EQ(WholeSecondsWarning(std::nullopt), warning);
  EXPECT_EQ(WholeSecondsWarning(12.34), warning + ", a median of 12.3 m in the log");
  EXPECT_EQ(WholeSecondsWarning(0.0), warning + ", a median of 0.0 m in the log");
}

// The log's interval becomes the window only if the mode is interpolation, no window was given and
// the interval is known. If one of these fails, the given window or the default of 0.1 s holds,
// and is_window_of_log is false.
TEST(RunSettings, TheWindowIsTheLogsIntervalOnlyForInterpolationWithoutOneGiven) {
  struct Case {
    MatchMode mode;
    std::optional<double> given;
    std::optional<std::int64_t> interval_ms;
    double window;
    bool is_window_of_log;
  };
  // The interval is in milliseconds and the window in seconds: 200 gives 0.2. In the second row
  // 1,000,000,000 ms would be 1,000,000 s, so the window is held at 86400 s, the most that
  // --tolerance accepts.
  const Case cases[] = {
      {MatchMode::kInterpolate, std::nullopt, 200, 0.2, true},
      {MatchMode::kInterpolate, std::nullopt, 1000000000, 86400.0, true},
      {MatchMode::kInterpolate, std::nullopt, std::nullopt, 0.1, false},
      {MatchMode::kInterpolate, 0.5, 200, 0.5, false},
      {MatchMode::kFirst, std::nullopt, 200, 0.1, false},
      {MatchMode::kNearest, 2.5, 200, 2.5, false},
  };
  for (const Case& c : cases) {
    Options options;
    options.mode = c.mode;
    if (c.given) {
      options.window = *c.given;
      // The window has a default, so its value cannot show whether the user chose it. The flag has
      // to be set along with it, or the fourth row would take the log's 0.2 s in place of 0.5.
      options.is_window_given = true;
    }
    // IsWindowOfLog decides from the options alone whether the interval is wanted, and only then
    // is it passed on. The rows thus check the two functions together: those with a given window
    // or another mode have 200 in the table but pass none.
    const std::optional<std::int64_t> interval =
        IsWindowOfLog(options) ? c.interval_ms : std::nullopt;
    const RunSettings settings = MakeRunSettings(options, LogHeader{}, interval);
    EXPECT_EQ(settings.window, c.window) << c.interval_ms.value_or(-1);
    EXPECT_EQ(settings.is_window_of_log, c.is_window_of_log) << c.interval_ms.value_or(-1);
  }
}

// The shift runs from the scale of the stamps to the scale of the log and carries the offset
// along, here a negative one to check that the sign is kept.
TEST(RunSettings, StampsAndEventsAreMovedAlikeOntoTheLogsScale) {
  Options options;
  options.offset_ms = -250;
  LogHeader header;
  RunSettings settings = MakeRunSettings(options, header, std::nullopt);
  // A header that names no scale is GPST, and so are stamps without --time-scale.
  EXPECT_EQ(settings.log_scale, kGpsTime);
  // The extra parentheses keep the macro from taking the commas inside the braces as separators of
  // its own arguments.
  EXPECT_EQ(settings.stamp_shift, (StampShift{kGpsTime, kGpsTime, -250}));
  // Two different scales are set from here on, so a shift with its two ends swapped would be
  // noticed; with GPST at both ends, as above, it would not.
  options.time_scale = kJapanTime;
  header.scale = LogScale::kUtc;
  settings = MakeRunSettings(options, header, std::nullopt);
  EXPECT_EQ(settings.log_scale, kUtcTime);
  EXPECT_EQ(settings.stamp_shift, (StampShift{kJapanTime, kUtcTime, -250}));
  // The events are moved by the same shift: a time that names no scale is
  // on --time-scale's.
  EXPECT_EQ(settings.stamp_shift.from, kJapanTime);
  EXPECT_EQ(settings.stamp_shift.to, kUtcTime);
  EXPECT_EQ(settings.stamp_shift.offset_ms, -250);
}

// The options and the header are changed step by step, and each check builds on the state left by
// the one before, so the order of the steps matters.
TEST(RunSettings, FormatsGiveDegreesWhereTheHeaderNamesTheCoordinates) {
  Options options;
  LogHeader header;
  EXPECT_FALSE(MakeRunSettings(options, header, std::nullopt).is_geodetic);
  options.format = OutputFormat::kCsv;
  EXPECT_FALSE(MakeRunSettings(options, header, std::nullopt).is_geodetic);
  // The csv format alone did not ask for degrees; it does once the header says that the
  // coordinates are kEcef.
  header.form = CoordinateForm::kEcef;
  EXPECT_TRUE(MakeRunSettings(options, header, std::nullopt).is_geodetic);
  // With the same header, kRecords leaves the coordinates in the log's own form. Only the explicit
  // option, set next, turns them into degrees for this format.
  options.format = OutputFormat::kRecords;
  EXPECT_FALSE(MakeRunSettings(options, header, std::nullopt).is_geodetic);
  options.is_geodetic = true;
  EXPECT_TRUE(MakeRunSettings(options, header, std::nullopt).is_geodetic);
}

// Ten warnings are told in full; later ones are only counted, and WarnOfTheRest words the count
// according to the kinds that were hidden. The limit is shared by the kinds: ten events use it up
// for time stamps as well.
TEST(StampWarnings, TheClosingLineCountsWhatWasNotToldInFull) {
  using Add = std::function<void(StampWarnings&)>;
  // Wraps one kind of stamp problem as an Add, so a row can list its hidden warnings as values.
  // The kind is captured by copy because the returned function outlives this call.
  const auto problem = [](StampProblem p) {
    return Add([p](StampWarnings& w) { w.Warn(99, p, "x"); });
  };
  const Add event = [](StampWarnings& w) { w.WarnOfEvent(99, "why"); };
  const Add short_record = [](StampWarnings& w) { w.WarnOfShortRecord({99, 100, 1, 2}); };
  const Add unreadable = problem(StampProblem::kUnreadable);
  const Add not_laid_out = problem(StampProblem::kNotLaidOut);
  const Add coordinates = problem(StampProblem::kNoCoordinates);
  const Add nul = problem(StampProblem::kNulByte);
  struct Case {
    std::vector<Add> hidden;
    std::string closing;
  };
  const std::string start = "Epochsieve: warning: f.txt: ";
  // The order in which the kinds arrive must not show: coordinates before an unreadable stamp
  // still give "time stamps and coordinates". An event together with an unreadable stamp is
  // counted under events, 2 in all. With nothing hidden, no closing line is written.
  const Case cases[] = {
      {{}, ""},
      {{unreadable}, start + "1 more unreadable time stamps\n"},
      {{unreadable, not_laid_out},
       start + "2 more time stamps that are unreadable or not laid out\n"},
      {{coordinates}, start + "1 more epochs whose coordinates cannot be read\n"},
      {{coordinates, unreadable}, start + "2 more warnings of time stamps and coordinates\n"},
      {{nul, nul}, start + "2 more lines that hold a NUL byte\n"},
      {{nul, not_laid_out}, start + "2 more warnings of time stamps and NUL bytes\n"},
      {{nul, coordinates}, start + "2 more warnings of coordinates and NUL bytes\n"},
      {{unreadable, nul, coordinates},
       start + "3 more warnings of time stamps, coordinates and NUL bytes\n"},
      {{event, unreadable}, start + "2 more unreadable events\n"},
      {{short_record}, start + "1 more short epoch records\n"},
      {{short_record, event}, start + "2 more unreadable events and short epoch records\n"},
  };
  const std::string path = "f.txt";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::ostringstream err;
    StampWarnings warnings(err, path);
    // Uses up the ten full warnings, so that whatever the row adds next is hidden.
    for (int told = 0; told < 10; ++told)
      warnings.WarnOfEvent(1, "told");
    for (const Add& add : cases[i].hidden)
      add(warnings);
    // Marks where the closing line will begin, after the hidden warnings were added. Had one of
    // them been written in full, it would lie before this mark and be missing from the count, so
    // the comparison would still fail.
    const std::string told = err.str();
    warnings.WarnOfTheRest();
    EXPECT_EQ(err.str().substr(told.size()), cases[i].closing) << "case " << i;
  }
}

}  // namespace
}  // namespace epochsieve
