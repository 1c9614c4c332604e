/*
 * Turns the command line into an Options, a Request or a UsageError, and builds the help text from
 * the same table that drives the parsing. Each row of kOptions pairs an option's name with its
 * help and a function that writes its value into the Options, so ParseCommandLine looks a name up,
 * fetches the value and calls that function. Checks that involve several options or the file paths
 * wait until the loop over the arguments has ended, because options may come in any order.
 * HelpText and OptionNames walk the same table and fill in defaults and limits from the constants
 * the parser uses, so the documents and the parser agree on them.
 */
#include "run/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/event_format.h"
#include "events/table_reader.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "output/format_writer.h"
#include "prepass/prepass.h"
#include "run/doubts.h"
#include "run/quote.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"
#include "text/choice.h"

namespace epochsieve {

namespace {

// The argument that names standard input or standard output.
constexpr std::string_view kStandardStream = "-";

// What `--help` writes before the option lines, and after them, "{window}"
// standing for the match window's default. The option lines come from the
// options' table, kOptions.
constexpr char kHelpStart[] =
    R"(Epochsieve: writes the lines of a pos file whose date and time lie within
the match window ({window} s) of a stamp listed in a timestamp file, reduced to
date, time and values.

Usage: Epochsieve [options] [pos file] [timestamp file] [output file]
       Epochsieve --help | --version

Options (before, between or after the three files; -- ends them):
)";

// HelpText appends this part as it stands: no mark in braces is replaced here, unlike in
// kHelpStart and in the options' help texts.
constexpr char kHelpEnd[] = R"(
A pos or timestamp file named - is read from standard input; an output,
unmatched, --also or --report file named - is written to standard output.

Pos file:        lines of space-separated tokens; a token such as 2021/03/14
                 followed by a 12-character time such as 08:15:30.123 starts
                 a group, and the tokens after it, up to the next date, are
                 its values; a record holds up to three of them. A line
                 may start with a GPS week and seconds: 2149 29730.123.
Timestamp file:  one stamp per line, such as 2021/03/14 08:15:30.180, then an
                 optional label; lines starting with % or # are comments.
                 Or, as its first line shows: a drone's timestamp file
                 (DJI's ..._Timestamp.MRK, GPS time, the camera's offset
                 from the antenna), a RINEX 2, 3 or 4 observation file
                 whose epochs with flag 5 are the events, or a table with
                 a header row (--time-column, --label-column). A folder
                 of photos makes each an event at its own time (exif).
Output file:     one line per match: date, time, the values and the label.
                 Without --nearest or --interpolate, each listed stamp is
                 taken by the first group it matches.

Exit status:     0 success, 1 usage, 2 a file could not be opened, read or
                 written, 3 fewer events matched than --min-matched asks
                 for.
)";

// A match window in seconds: a plain decimal number, more than 0 and at most a
// day.
std::optional<double> ReadWindow(const std::string& text) {
  // Counting characters first keeps signs, blanks, exponents, hexadecimal and words such as inf or
  // nan away from strtod, which would accept them. Both "5." and ".5" pass, as only one digit
  // somewhere is asked for.
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // Refuses the empty text and a lone "." for want of a digit, and "1.2.3" for its second point.
  if (digits == 0 || points > 1) return std::nullopt;
  const double seconds = std::strtod(text.c_str(), nullptr);
  // Zero passes the character test, so "0" and "0.00" are refused here. A row of digits too long
  // for a double becomes infinity and fails the upper bound.
  if (!(seconds > 0.0 && seconds <= kMaxWindow)) return std::nullopt;
  return seconds;
}

// Thousandths of a unit: digits, and optionally a point and one to three
// digits, at most `limit` units.
std::optional<std::int64_t> ReadThousandths(const std::string& text, std::int64_t limit) {
  // The first character must be a digit, which rules out the sign that ReadOffset takes for
  // --offset, and also a leading point: ".5" is refused here although ReadWindow accepts it.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto thousandths = ReadOffset(text);
  // The limit is in whole units and the value in thousandths, so the limit is scaled first: with a
  // limit of 100, "100" gives 100000 and passes, while "100.001" gives 100001 and is refused. Zero
  // passes; callers that need more than zero test for it themselves.
  if (!thousandths || *thousandths > limit * 1000) return std::nullopt;
  return thousandths;
}

// The most columns a table option may name.
constexpr std::size_t kMaxColumn = 1000;

// A column of a table, counted from 1: digits, from 1 to kMaxColumn.
std::optional<std::size_t> ReadColumn(const std::string& value) {
  // With at most four characters, all of them digits, std::stoul can neither throw nor stop early.
  // Leading zeros count towards the length: "0012" is column 12, but "01000" is refused.
  if (value.empty() || value.size() > 4 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto column = static_cast<std::size_t>(std::stoul(value));
  // Four digits reach from 0 to 9999, so both ends still need a test.
  if (column < 1 || column > kMaxColumn) return std::nullopt;
  return column;
}

// Shared by --time-column and --label-column, so that their messages differ in the option's name
// alone.
std::string BadColumn(const std::string& value, std::string_view option) {
  return "bad value '" + QuoteForMessage(value) + "' for option '" + std::string(option) +
         "': a column number from 1 to " + std::to_string(kMaxColumn);
}

// The largest window and the largest gap, in whole seconds.
std::string MaxWindowText() {
  return FormatWindow(kMaxWindow);
}

// A list of value positions as --values reads it: "1-3", "1-3,6-8", "4-".
std::string FormatValueList(const ValueList& list) {
  // The inverse of ReadValueList for the help's default: the ranges 1 to 3 and 6 to 8 give
  // "1-3,6-8", a range whose ends are equal gives one number, and an open range ends in its dash.
  std::string text;
  for (const ValueRange& range : list) {
    if (!text.empty()) text += ',';
    text += std::to_string(range.first);
    // The open range has to be tested first; otherwise its marker kToLastValue would be written
    // out as if it were a position.
    if (range.last == kToLastValue) {
      text += '-';
    } else if (range.last != range.first) {
      text += '-' + std::to_string(range.last);
    }
  }
  return text;
}

// The largest clock offset of a time scale, HH:MM.
std::string MaxClockOffsetText() {
  // Whole minutes are split into hours and minutes by division: 50400 s would be 840 minutes and
  // come out as "14:00". Each part is written with exactly two digits, which holds for values up
  // to 99.
  const std::int32_t minutes = kMaxClockOffsetSeconds / 60;
  const auto two_digits = [](std::int32_t n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
  };
  return two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
}

// The largest percentage of --min-matched.
constexpr std::int64_t kMaxPercent = 100;

// Either option may come second, and both report the clash with this one text.
constexpr char kNearestAndInterpolate[] =
    "options '--nearest' and '--interpolate' cannot be combined";

// What the documents must say of an option's value, as the parser holds it:
// the names it accepts, the value it takes when not given and its largest
// value, each as a document writes it; null for none. The help says them
// where its text writes "{default}" and "{most}".
struct ValueFacts {
  // The facts are functions rather than finished texts because they yield vectors and strings
  // built at run time, while kOptions itself is constexpr. A row names just the facts it has; the
  // others stay null, and each reader tests for null before calling.
  std::vector<std::string_view> (*names)() = nullptr;
  std::string (*default_value)() = nullptr;
  std::string (*most)() = nullptr;
};

// One command-line option: what it is called, whether a value follows it and
// what `--help` calls the value, what `--help` says of it (its lines parted by
// line ends), and what it does to the options (an error message when its value
// is bad), or the request it stands for, and the facts of its value. The
// requests have no help text of their own and share the help's last option
// line.
struct Option {
  std::string_view name;
  bool is_valued;
  std::string_view value_name;
  std::string_view help;
  // Set for -h, --help and --version alone. ParseCommandLine answers these rows itself and
  // OptionLines lists them apart from the rest.
  std::optional<Request> request;
  // Null in the request rows, so it may be called only after the request has been ruled out. It is
  // a plain function pointer, which means a lambda in the table cannot capture anything. An option
  // without a value gets an empty string, and an empty result means success.
  std::optional<std::string> (*apply)(Options& options, const std::string& value);
  ValueFacts facts = {};
};

// --format NAME.
std::optional<std::string> ApplyFormat(Options& options, const std::string& value) {
  const auto format = ReadOutputFormat(value);
  if (!format) {
    return "bad value '" + QuoteForMessage(value) +
           "' for option '--format': " + ChoiceOf(OutputFormatNames());
  }
  options.format = *format;
  return std::nullopt;
}

// The formats --also writes: every one but the records, which only the
// output file holds.
std::vector<std::string_view> AlsoFormatNames() {
  std::vector<std::string_view> names = OutputFormatNames();
  // The list is derived by removal, so a format added to OutputFormatNames is offered by --also,
  // in its messages and in its facts, without a change here.
  std::erase(names, OutputFormatName(OutputFormat::kRecords));
  return names;
}

// --also FORMAT=FILE, as often as given.
std::optional<std::string> ApplyAlso(Options& options, const std::string& value) {
  // The first equals sign parts format from file, so the file name may hold more of them:
  // "kml=a=b.kml" writes KML to "a=b.kml".
  const std::size_t equals = value.find('=');
  std::optional<OutputFormat> format;
  // Without an equals sign the format stays unset, and the value gets the same refusal as one with
  // an unknown format name.
  if (equals != std::string::npos) format = ReadOutputFormat(value.substr(0, equals));
  const std::string bad = "bad value '" + QuoteForMessage(value) + "' for option '--also': ";
  if (!format) {
    return bad + "FORMAT=FILE, the format " + ChoiceOf(AlsoFormatNames()) +
           ", such as kml=flight.kml";
  }
  // "records" is a format name that ReadOutputFormat knows, so it gets past the test above and
  // needs a refusal with its own reason.
  if (*format == OutputFormat::kRecords) {
    return bad + "the records go to the output file alone; --also writes " +
           ChoiceOf(AlsoFormatNames());
  }
  // A format was read, so an equals sign was found and the sum cannot wrap. In "kml=" it stands at
  // 3 and the size is 4, which leaves no file name.
  if (equals + 1 == value.size()) {
    return "option '--also' needs a file name after '" + QuoteForMessage(value) + "'";
  }
  // Each --also adds an output, where repeating most other valued options replaces the earlier
  // value.
  options.also.push_back(AlsoOutput{*format, value.substr(equals + 1)});
  return std::nullopt;
}

// --events FORMAT.
std::optional<std::string> ApplyEvents(Options& options, const std::string& value) {
  const auto format = ReadEventFormat(value);
  if (!format) {
    return "bad value '" + QuoteForMessage(value) +
           "' for option '--events': " + ChoiceOf(EventFormatNames());
  }
  options.events = *format;
  return std::nullopt;
}

// --delimiter NAME.
std::optional<std::string> ApplyDelimiter(Options& options, const std::string& value) {
  const auto delimiter = ReadDelimiter(value);
  if (!delimiter) {
    return "bad value '" + QuoteForMessage(value) +
           "' for option '--delimiter': " + ChoiceOf(DelimiterNames());
  }
  options.table.delimiter = *delimiter;
  return std::nullopt;
}

}  // namespace

// Stands outside the unnamed namespace, so it can be called from other sources as well as by the
// message and the facts here. ApplyLogsOverlap compares with the same words spelled out again, so
// a new word has to be added in both places.
std::vector<std::string_view> LogsOverlapNames() {
  return {"later", "earlier"};
}

namespace {

// --logs-overlap later|earlier.
std::optional<std::string> ApplyLogsOverlap(Options& options, const std::string& value) {
  if (value == "later") {
    options.logs_overlap = LogsOverlap::kLater;
  } else if (value == "earlier") {
    options.logs_overlap = LogsOverlap::kEarlier;
  } else {
    return "bad value '" + QuoteForMessage(value) +
           "' for option '--logs-overlap': " + ChoiceOf(LogsOverlapNames());
  }
  return std::nullopt;
}

// --time-column N.
std::optional<std::string> ApplyTimeColumn(Options& options, const std::string& value) {
  const auto column = ReadColumn(value);
  if (!column) return BadColumn(value, "--time-column");
  options.table.time_column = *column;
  // The column has a default, so its value alone cannot tell "--time-column" with that default
  // from no option at all. TableOptionsGiven needs the difference to refuse the option for events
  // that are not a table.
  options.is_time_column_given = true;
  return std::nullopt;
}

// --label-column N.
std::optional<std::string> ApplyLabelColumn(Options& options, const std::string& value) {
  const auto column = ReadColumn(value);
  if (!column) return BadColumn(value, "--label-column");
  options.table.label_column = *column;
  return std::nullopt;
}

// --photos PATH.
std::optional<std::string> ApplyPhotos(Options& options, const std::string& value) {
  // An empty path is how Options says that no photos were given, so accepting an empty value would
  // silently drop the option.
  if (value.empty()) return "option '--photos' needs a folder or file name";
  options.photos_path = value;
  return std::nullopt;
}

// --no-lever-arm.
std::optional<std::string> ApplyNoLeverArm(Options& options, const std::string&) {
  options.is_lever_arm_on = false;
  return std::nullopt;
}

// The rows stand in the order the help prints them. An option given twice runs its function twice,
// so of "--tolerance 1 --tolerance 2" the later value stays. Fields are filled by position: name,
// whether valued, value name, help, request, function, facts.
constexpr Option kOptions[] = {
    {"--tolerance",
     true,
     "SECONDS",
     "the match window in seconds: more than 0, at most\n"
     "{most} ({default} by default); to place events between the\n"
     "epochs of a 1 Hz log, use --interpolate without it",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       const auto window = ReadWindow(value);
       if (!window) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--tolerance': seconds, more than 0 and at most " + MaxWindowText();
       }
       options.window = *window;
       // Kept apart from the window itself, since giving the default value explicitly still counts
       // as given: with --interpolate a given window takes the place of the log's epoch interval.
       options.is_window_given = true;
       return std::nullopt;
     },
     {.default_value = [] { return FormatWindow(Options{}.window); },
      .most = [] { return MaxWindowText(); }}},
    {"--nearest", false, "",
     "each stamp takes the closest group inside its window,\n"
     "not the first one in the pos file",
     std::nullopt,
     [](Options& options, const std::string&) -> std::optional<std::string> {
       // The clash is tested in both rows because the options are applied in the order they come,
       // and the second one finds the mode of the first. Repeating the same option does no harm.
       if (options.mode == MatchMode::kInterpolate) return kNearestAndInterpolate;
       options.mode = MatchMode::kNearest;
       return std::nullopt;
     }},
    {"--interpolate", false, "",
     "each stamp gets a record at its own moment, the values\n"
     "interpolated between the closest groups before and\n"
     "after it; the window is the log's epoch interval\n"
     "unless --tolerance is given",
     std::nullopt,
     [](Options& options, const std::string&) -> std::optional<std::string> {
       if (options.mode == MatchMode::kNearest) return kNearestAndInterpolate;
       options.mode = MatchMode::kInterpolate;
       return std::nullopt;
     }},
    {"--offset",
     true,
     "SECONDS",
     "shift every listed stamp by SECONDS before comparing,\n"
     "after --time-scale: a camera's delay, say; 'auto'\n"
     "finds the camera clock's offset from the events' own\n"
     "positions, within 60 s either way ('auto:SECONDS'\n"
     "within SECONDS)",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // The colon is part of the prefix, so a word that merely begins with auto is not taken for
       // a search; it goes on to ReadOffset like a number.
       if (value == kOffsetAuto || value.starts_with(std::string(kOffsetAuto) + ":")) {
         if (value == kOffsetAuto) {
           options.offset_search_ms = kDefaultOffsetSearchSeconds * 1000;
           // Clears what an earlier --offset may have set, so that "--offset 18 --offset auto"
           // starts its search from no fixed shift.
           options.offset_ms = 0;
           return std::nullopt;
         }
         // Skips the word and its colon: "auto:60" leaves "60", which becomes 60000 ms. "auto:"
         // leaves an empty text, which ReadThousandths refuses.
         const auto span =
             ReadThousandths(value.substr(kOffsetAuto.size() + 1), kMaxOffsetSearchSeconds);
         // ReadThousandths lets zero through, but a search within zero seconds has no span to
         // search.
         if (!span || *span == 0) {
           return "bad value '" + QuoteForMessage(value) +
                  "' for option '--offset': 'auto:SECONDS' searches within SECONDS such as 60, "
                  "above 0 and at most " +
                  std::to_string(kMaxOffsetSearchSeconds);
         }
         options.offset_search_ms = *span;
         options.offset_ms = 0;
         return std::nullopt;
       }
       const auto offset = ReadOffset(value);
       if (!offset) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--offset': seconds such as 18 or -0.017, at most " +
                std::to_string(kMaxOffsetSeconds);
       }
       options.offset_ms = *offset;
       // The counterpart of the zeroing above: a fixed offset after an "auto" switches the search
       // off, so the last --offset counts in both directions.
       options.offset_search_ms.reset();
       return std::nullopt;
     },
     {.most = [] { return std::to_string(kMaxOffsetSeconds); }}},
    {"--time-scale",
     true,
     "SCALE",
     "the listed stamps' time scale: gpst, utc, or a clock\n"
     "on local time, utc+HH:MM or utc-HH:MM; each stamp is\n"
     "moved onto the log's scale (its header's, or GPST)\n"
     "with the leap seconds of its moment: 17 s in 2015",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       const auto scale = ReadTimeScale(value);
       if (!scale) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--time-scale': gpst, utc, or utc+HH:MM or utc-HH:MM up to " +
                MaxClockOffsetText();
       }
       options.time_scale = *scale;
       return std::nullopt;
     },
     {.most = MaxClockOffsetText}},
    {"--events",
     true,
     "FORMAT",
     "what the timestamp file holds: stamps, mrk (a drone's\n"
     "timestamp file), rinex (a receiver's event marks),\n"
     "table (a header row, then a row per event) or exif\n"
     "(a folder of photos, each an event at its own time);\n"
     "by default its first line says, and a folder is exif",
     std::nullopt,
     ApplyEvents,
     {.names = EventFormatNames}},
    {"--time-column",
     true,
     "N",
     "a table's column of the time ({default} by default): a date\n"
     "and time, a date and then the time, or a GPS week\n"
     "and then its seconds",
     std::nullopt,
     ApplyTimeColumn,
     {.default_value = [] { return std::to_string(Options{}.table.time_column); },
      .most = [] { return std::to_string(kMaxColumn); }}},
    {"--label-column",
     true,
     "N",
     "a table's column of the label (by default the first\n"
     "column after the time)",
     std::nullopt,
     ApplyLabelColumn,
     {.most = [] { return std::to_string(kMaxColumn); }}},
    {"--delimiter",
     true,
     "NAME",
     "a table's delimiter: comma, semicolon, tab or space\n"
     "(by default the header row's first tab, comma or\n"
     "semicolon, else white space)",
     std::nullopt,
     ApplyDelimiter,
     {.names = DelimiterNames}},
    {"--photos", true, "PATH",
     "the events' photos: a folder's image files in name\n"
     "order, or a file that lists them; each event's label\n"
     "becomes its photo's name (an MRK's by the index)",
     std::nullopt, ApplyPhotos},
    {"--no-lever-arm", false, "",
     "an MRK's events keep the antenna's position rather\n"
     "than the camera's",
     std::nullopt, ApplyNoLeverArm},
    {"--geodetic", false, "",
     "records give latitude and longitude in degrees and\n"
     "the ellipsoidal height, whatever coordinates the\n"
     "header names: ECEF, a baseline from its reference\n"
     "position, or degrees, minutes and seconds",
     std::nullopt,
     [](Options& options, const std::string&) -> std::optional<std::string> {
       options.is_geodetic = true;
       return std::nullopt;
     }},
    {"--geoid", true, "FILE",
     "heights above the geoid, not the ellipsoid, from the\n"
     "geoid grid FILE in the GTX format (such as PROJ's\n"
     "egm96_15.gtx), with --geodetic, --format or --also",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // ParseCommandLine takes an empty geoid_path for no --geoid, so an empty name is refused
       // rather than ignored.
       if (value.empty()) return "option '--geoid' needs a file name";
       options.geoid_path = value;
       return std::nullopt;
     }},
    {"--format",
     true,
     "NAME",
     "the output file's form: {default} (the default), odm,\n"
     "exiftool, metashape, pix4d, csv, geojson or kml;\n"
     "the photo name is the stamp's label, the position\n"
     "latitude, longitude and height as --geodetic gives it",
     std::nullopt,
     ApplyFormat,
     {.names = OutputFormatNames,
      .default_value = [] { return std::string(OutputFormatName(Options{}.format)); }}},
    {"--also",
     true,
     "FORMAT=FILE",
     "also write FILE in FORMAT, from the same records:\n"
     "odm, exiftool, metashape, pix4d, csv, geojson or\n"
     "kml; as often as needed, --also kml=flight.kml",
     std::nullopt,
     ApplyAlso,
     {.names = AlsoFormatNames}},
    {"--label", false, "",
     "end each record with the rest of the stamp's line,\n"
     "such as a photo name",
     std::nullopt,
     [](Options& options, const std::string&) -> std::optional<std::string> {
       options.is_labelled = true;
       return std::nullopt;
     }},
    {"--values",
     true,
     "LIST",
     "the values a record holds, by position after the\n"
     "time: {default} (the default), 1-3,6-8, 2,1,3 or 4-",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       auto values = ReadValueList(value);
       if (!values) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--values': positions from 1 to " +
                std::to_string(kMaxValuePosition) + " such as 1-3,7-9 or 4-";
       }
       // The list replaces the default one as a whole; positions from an earlier --values are not
       // kept.
       options.values = std::move(*values);
       return std::nullopt;
     },
     {.default_value = [] { return FormatValueList(Options{}.values); },
      .most = [] { return std::to_string(kMaxValuePosition); }}},
    {"--unmatched", true, "FILE",
     "write the listed stamps that took no group to FILE,\n"
     "e.g. --unmatched missed.txt",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // An empty name is refused here, as for --geoid and --report, because these paths are plain
       // strings in which empty is the state before any option.
       if (value.empty()) return "option '--unmatched' needs a file name";
       options.unmatched_path = value;
       return std::nullopt;
     }},
    {"--report", true, "FILE",
     "write a page of the flight to FILE, for a browser: the\n"
     "track with each event on it, a table of the events,\n"
     "the summary and the warnings, e.g. --report flight.html",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       if (value.empty()) return "option '--report' needs a file name";
       options.report_path = value;
       return std::nullopt;
     }},
    {"--threads",
     true,
     "N",
     "read a large pos file with N threads at once (the\n"
     "default is one per core, at most {default}; 1 reads it in\n"
     "one pass); the results are the same",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       unsigned threads = 0;
       // Three digits at most keep std::stoul from throwing. A kMaxThreads above 999 could not be
       // reached without raising this length too.
       const bool is_digits = !value.empty() && value.size() <= 3 &&
                              value.find_first_not_of("0123456789") == std::string::npos;
       if (is_digits) threads = static_cast<unsigned>(std::stoul(value));
       // Text that is not a number has left threads at 0, so this one test refuses it together
       // with "0" and values above the limit.
       if (threads < 1 || threads > kMaxThreads) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--threads': a number of threads from 1 to " +
                std::to_string(kMaxThreads);
       }
       options.threads = threads;
       return std::nullopt;
     },
     {.default_value = [] { return std::to_string(PrePass::kMaxDefaultThreads); },
      .most = [] { return std::to_string(kMaxThreads); }}},
    {"--max-gap",
     true,
     "SECONDS",
     "with --interpolate: leave an event unmatched when its\n"
     "two epochs lie more than SECONDS apart, as across an\n"
     "outage (without it, such records get a warning)",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // The limit is the same one day or less that --tolerance has, but read in thousandths:
       // "0.5" is kept as 500 ms, and a fourth decimal is refused.
       const auto gap = ReadThousandths(value, static_cast<std::int64_t>(kMaxWindow));
       if (!gap || *gap == 0) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--max-gap': seconds such as 2 or 0.5, more than 0 and at most " +
                MaxWindowText();
       }
       options.max_gap_ms = *gap;
       return std::nullopt;
     },
     {.most = [] { return MaxWindowText(); }}},
    {"--logs-overlap",
     true,
     "WHICH",
     "where two logs of a folder overlap in time, the one\n"
     "whose epochs count: later or earlier (by default\n"
     "overlapping logs are refused)",
     std::nullopt,
     ApplyLogsOverlap,
     {.names = LogsOverlapNames}},
    {"--max-q",
     true,
     "N",
     "leave an event unmatched when the Q of its epoch\n"
     "(with --interpolate the worse of the two) is above N,\n"
     "1 to {most}, or cannot be read: --max-q 1 keeps fixed\n"
     "epochs only",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // One digit, from 1 to kMaxQuality.
       const char most = static_cast<char>('0' + kMaxQuality);
       // Comparing a single character works only while kMaxQuality is at most 9; a larger limit
       // would need a real number reader here and in the conversion below.
       if (value.size() != 1 || value[0] < '1' || value[0] > most) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--max-q': a solution quality from 1 to " +
                std::to_string(kMaxQuality) + ", such as 1 for fixed epochs only";
       }
       options.max_q = static_cast<unsigned>(value[0] - '0');
       return std::nullopt;
     },
     {.most = [] { return std::to_string(kMaxQuality); }}},
    {"--min-matched",
     true,
     "PERCENT",
     "end with exit status 3 when fewer than PERCENT\n"
     "percent of the readable events took a record, e.g.\n"
     "--min-matched 90 in a batch script",
     std::nullopt,
     [](Options& options, const std::string& value) -> std::optional<std::string> {
       // Unlike --max-gap, zero is accepted here: it asks for no matches at all.
       const auto percent = ReadThousandths(value, kMaxPercent);
       if (!percent) {
         return "bad value '" + QuoteForMessage(value) +
                "' for option '--min-matched': a percentage from 0 to " +
                std::to_string(kMaxPercent) + " such as 90 or 99.5";
       }
       // Kept in thousandths of a percent, so "99.5" is stored as 99500. The largest value,
       // 100000, fits the narrower type.
       options.min_matched = static_cast<std::uint32_t>(*percent);
       return std::nullopt;
     },
     {.most = [] { return std::to_string(kMaxPercent); }}},
    {"--summary", false, "", "end with one line of counts on standard error", std::nullopt,
     [](Options& options, const std::string&) -> std::optional<std::string> {
       options.is_summary = true;
       return std::nullopt;
     }},
    {"-h", false, "", "", Request::kHelp, nullptr},
    {"--help", false, "", "", Request::kHelp, nullptr},
    {"--version", false, "", "", Request::kVersion, nullptr},
};

// The help's option lines start at kHelpIndent; an option's text starts at
// kHelpColumn, at least two spaces after its name and value name, or on the
// next line when they leave no room for that.
constexpr std::size_t kHelpIndent = 2;
// Must exceed what the short names need: "  --tolerance SECONDS" is 21 characters long and, with
// two spaces, just fits before this column.
constexpr std::size_t kHelpColumn = 23;

// A valued option names its value in the help, and only a valued one does;
// every option but a request has a help text.
static_assert(std::ranges::all_of(kOptions, [](const Option& option) {
  // Checked when the table is compiled, so a row that breaks the rule stops the build. OptionLines
  // counts on it: it prints the value name of valued rows only and gives the request rows no text.
  return option.is_valued == !option.value_name.empty() &&
         option.request.has_value() == option.help.empty();
}));

// Names must match in full, so abbreviations such as --tol are unknown. The pointer leads into the
// constant table and stays valid; null means there is no such option.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// `text` with each "{name}" replaced by `value`.
std::string Replaced(std::string text, std::string_view name, const std::string& value) {
  std::string mark = "{";
  mark.append(name).append("}");
  // The search goes on behind the inserted value, not at its start, so a value that itself held
  // the mark would not be replaced again and the loop comes to an end.
  for (std::size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

// An option's help text, its "{default}" and "{most}" replaced by the facts.
std::string HelpOf(const Option& option) {
  std::string help(option.help);
  // A mark is replaced only when its fact is set. A help text that uses "{default}" or "{most}"
  // without the matching fact would show the braces to the user.
  if (option.facts.default_value) help = Replaced(help, "default", option.facts.default_value());
  if (option.facts.most) help = Replaced(help, "most", option.facts.most());
  return help;
}

// The help's option lines: each option with a help text, its name and value
// name, then its text's lines from kHelpColumn; then the requests on one line.
std::string OptionLines() {
  std::string lines;
  std::string requests;
  for (const Option& option : kOptions) {
    // Requests are gathered on the way and printed after the loop as "-h, --help, --version",
    // wherever their rows stand in the table.
    if (option.request) {
      requests += requests.empty() ? "" : ", ";
      requests += option.name;
      continue;
    }
    std::string line(kHelpIndent, ' ');
    line += option.name;
    if (option.is_valued) line.append(" ").append(option.value_name);
    // The name gets a line of its own when two spaces no longer fit before the text: "
    // --min-matched PERCENT" is 23 characters, and 25 exceeds kHelpColumn. Clearing the line makes
    // the first text line start from blanks alone.
    if (line.size() + 2 > kHelpColumn) {
      lines += line + "\n";
      line.clear();
    }
    const std::string help = HelpOf(option);
    for (std::string_view text = help; !text.empty();) {
      // The last line of a text has no line end; find then gives npos, which the minimum turns
      // into the rest of the text.
      const std::size_t end = std::min(text.find('\n'), text.size());
      // Pads and never cuts: the line holds either nothing or a name at least two characters short
      // of the column.
      line.resize(kHelpColumn, ' ');
      line += text.substr(0, end);
      lines += line + "\n";
      line.clear();
      // Steps over the line end as well, but not past the end of the text after its last line,
      // where remove_prefix would be undefined. The text is then empty and the loop stops.
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  }
  lines += std::string(kHelpIndent, ' ') + requests + "\n";
  return lines;
}

}  // namespace

std::string_view HelpText() {
  // Built on the first call and kept in a static, so the returned view stays valid after the
  // function has ended. The window is filled in the opening part alone; the option lines bring
  // their own values from HelpOf.
  static const std::string text =
      Replaced(kHelpStart, "window", FormatWindow(kDefaultWindow)) + OptionLines() + kHelpEnd;
  return text;
}

// The label column and the delimiter are optional values that show by themselves whether they were
// given; the time column needs its flag. ParseCommandLine names the first entry in its error, so
// the order here decides which option the message blames.
std::vector<std::string_view> TableOptionsGiven(const Options& options) {
  std::vector<std::string_view> given;
  if (options.is_time_column_given) given.push_back("--time-column");
  if (options.table.label_column) given.push_back("--label-column");
  if (options.table.delimiter) given.push_back("--delimiter");
  return given;
}

std::vector<OptionName> OptionNames() {
  std::vector<OptionName> names;
  for (const Option& option : kOptions) {
    // The reference is used only until the next round, since another emplace_back may move the
    // elements. Requests are listed too, with an empty value name and no facts.
    OptionName& named = names.emplace_back(OptionName{option.name, option.value_name});
    if (option.facts.names) named.names = option.facts.names();
    if (option.facts.default_value) named.default_value = option.facts.default_value();
    if (option.facts.most) named.most = option.facts.most();
  }
  return names;
}

namespace {

// Standard output takes one output at most: the output file, the unmatched
// file or a file of --also.
std::optional<UsageError> CheckStandardOutput(const Options& options) {
  std::vector<std::string> writers;
  if (options.output_path == kStandardStream) writers.emplace_back("the output file");
  if (options.unmatched_path == kStandardStream) writers.emplace_back("the unmatched file");
  if (options.report_path == kStandardStream) writers.emplace_back("the report");
  for (const AlsoOutput& also : options.also) {
    if (also.path == kStandardStream)
      writers.push_back("the " + std::string(OutputFormatName(also.format)) + " file of '--also'");
  }
  // One writer or none is fine. With three or more, the message names the first two in the order
  // above, and the user meets the next clash on the following try.
  if (writers.size() < 2) return std::nullopt;
  return UsageError{writers[0] + " and " + writers[1] + " cannot both be standard output"};
}

// Sets the paths of the command line, three or more: the pos file, the
// timestamp file, the output file and any that are ignored; the usage error
// of paths that cannot stand together, if any.
std::optional<UsageError> SetPaths(Options& options, const std::vector<std::string>& paths) {
  // Needs at least three paths, which ParseCommandLine has checked before the call. It also needs
  // every option applied, because the checks below compare these paths with those of --photos,
  // --geoid, --unmatched, --report and --also.
  options.pos_path = paths[0];
  options.timestamp_path = paths[1];
  options.output_path = paths[2];
  options.ignored_arguments.assign(paths.begin() + 3, paths.end());
  if (options.pos_path == kStandardStream && options.timestamp_path == kStandardStream) {
    return UsageError{"the pos file and the timestamp file cannot both be standard input"};
  }
  // The pos file and the timestamp file cannot both be "-" at this point, so whichever of them is
  // can be named as the one that clashes with the photo list.
  if (options.photos_path == kStandardStream &&
      (options.pos_path == kStandardStream || options.timestamp_path == kStandardStream)) {
    return UsageError{std::string("the photo list and the ") +
                      (options.pos_path == kStandardStream ? "pos file" : "timestamp file") +
                      " cannot both be standard input"};
  }
  if (options.geoid_path == kStandardStream) {
    // The first entry spells out std::pair, and the braced entries after it take their type from
    // it. Pointers are held so that the paths are not copied.
    for (const auto& [path, what] : {std::pair{&options.pos_path, "pos file"},
                                     {&options.timestamp_path, "timestamp file"},
                                     {&options.photos_path, "photo list"}}) {
      if (*path == kStandardStream) {
        return UsageError{std::string("the geoid file and the ") + what +
                          " cannot both be standard input"};
      }
    }
  }
  if (auto error = CheckStandardOutput(options)) return error;
  // An empty argument, such as a quoted shell variable that is not set, counts as a path in
  // ParseCommandLine and is caught here before anything tries to open it.
  for (const auto& [path, what] : {std::pair{&options.pos_path, "pos file"},
                                   {&options.timestamp_path, "timestamp file"},
                                   {&options.output_path, "output file"}}) {
    if (path->empty()) return UsageError{std::string("the name of the ") + what + " is empty"};
  }
  return std::nullopt;
}

}  // namespace

// The first error ends the parsing. After the loop come the checks of options against each other,
// then a request, then the number of paths, then the paths themselves, so "--help" needs no files
// but still fails beside a bad option.
std::variant<Options, Request, UsageError> ParseCommandLine(
    const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> paths;
  // Answered once every option has been read: a bad option anywhere is a
  // usage error, before or after a request.
  std::optional<Request> request;
  bool is_option_end = false;
  // Starts at 1 because the first argument is the program's own name.
  for (std::size_t next = 1; next < arguments.size(); ++next) {
    const std::string& argument = arguments[next];
    // "-" alone names a standard stream, and is no option.
    if (is_option_end || argument.size() < 2 || argument[0] != '-') {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      // Only the first "--" ends the options; from then on everything is a path, a second "--"
      // included, so a file whose name starts with a dash can be given.
      is_option_end = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    // Splits at the first equals sign, so "--also=kml=flight.kml" gives the value
    // "kml=flight.kml". Short options are not split: "-h=1" is looked up whole and is unknown.
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const Option* option = FindOption(name);
    if (option == nullptr) return UsageError{"unknown option '" + QuoteForMessage(name) + "'"};
    if (option->is_valued && !value) {
      if (next + 1 == arguments.size()) {
        return UsageError{"option '" + QuoteForMessage(name) + "' needs a value"};
      }
      // Takes the next argument whatever it looks like, which lets "--offset -0.017" work. It also
      // means that an option whose value was forgotten swallows the option after it.
      value = arguments[++next];
    }
    // Tests whether a value is present, not whether it has text, so "--summary=" is refused as
    // well.
    if (!option->is_valued && value)
      return UsageError{"option '" + QuoteForMessage(name) + "' takes no value"};
    if (option->request) {
      // The first request wins, and the loop goes on so that a bad option further along is still
      // reported. Skipping the rest of the round also avoids calling the null function of a
      // request row.
      if (!request) request = option->request;
      continue;
    }
    if (auto error = option->apply(options, value.value_or(""))) return UsageError{*error};
  }
  // Waits for the end of the loop, so that "--max-gap 2 --interpolate" is as good as the reverse
  // order.
  if (options.max_gap_ms && options.mode != MatchMode::kInterpolate) {
    return UsageError{"option '--max-gap' needs '--interpolate'"};
  }
  // The records give the log's own values, whose heights may be anything.
  if (!options.geoid_path.empty() && !options.is_geodetic &&
      options.format == OutputFormat::kRecords && options.also.empty()) {
    return UsageError{"option '--geoid' needs '--geodetic', '--format' or '--also'"};
  }
  // Applies only when --events names a format. Without it the format is still to be found from the
  // file, so the table options are let through here.
  if (options.events && *options.events != EventFormat::kTable) {
    const std::vector<std::string_view> given = TableOptionsGiven(options);
    if (!given.empty()) {
      return UsageError{"option '" + std::string(given.front()) +
                        "' is for tables, not for '--events " +
                        std::string(EventFormatName(*options.events)) + "'"};
    }
  }
  // An unset format compares unequal to any value, so photos are refused only where --events
  // stamps was given explicitly.
  if (options.events == EventFormat::kStamps && !options.photos_path.empty()) {
    return UsageError{"option '--photos' is for events, not for '--events stamps'"};
  }
  if (request) return *request;
  // Too few files is answered as a request for the usage rather than as an error with a message,
  // and it guards the indexing in SetPaths.
  if (paths.size() < 3) return Request::kUsage;
  if (auto error = SetPaths(options, paths)) return *error;
  return options;
}

}  // namespace epochsieve
