#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "events/event_format.h"
#include "events/table_reader.h"
#include "filter/matchers.h"
#include "filter/values.h"
#include "output/format_writer.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// The most threads a run may be told to use.
inline constexpr unsigned kMaxThreads = 256;

/// `--offset auto` and `--offset auto:SECONDS`: the span searched either
/// way by default, and the widest.
inline constexpr std::string_view kOffsetAuto = "auto";
inline constexpr std::int64_t kDefaultOffsetSearchSeconds = 60;
inline constexpr std::int64_t kMaxOffsetSearchSeconds = 3600;

inline constexpr char kUsageLine[] = "Epochsieve [pos file] [timestamp file] [output file]";

/// A file of a format written beside the output file (`--also`).
struct AlsoOutput {
  OutputFormat format = OutputFormat::kOdm;
  std::string path;
};

/// Which log wins where two logs of a folder overlap in time: the one that
/// starts later, or the one that starts earlier. The other's epochs within
/// the overlap are passed over.
enum class LogsOverlap { kLater, kEarlier };

/// The names of --logs-overlap's choices, in the order the documents give
/// them.
std::vector<std::string_view> LogsOverlapNames();

struct Options {
  std::string pos_path;
  std::string timestamp_path;
  std::string output_path;
  /// Stamps match when their difference is strictly below this, in seconds
  /// (`--tolerance`).
  double window = kDefaultWindow;
  /// The window was given (`--tolerance`); without it, `--interpolate` takes
  /// the log's usual epoch interval.
  bool is_window_given = false;
  MatchMode mode = MatchMode::kFirst;
  /// Every listed stamp is shifted by this before it is compared, in
  /// milliseconds (`--offset`), after it is moved onto the log's time scale.
  std::int64_t offset_ms = 0;
  /// `--offset auto`: the offset is the one the events' own positions show,
  /// searched within this many milliseconds either way.
  std::optional<std::int64_t> offset_search_ms;
  /// The time scale of the listed stamps (`--time-scale`); empty for the
  /// log's own.
  std::optional<TimeScale> time_scale;
  /// What the timestamp file holds (`--events`); empty for its first line
  /// to say (see LookAtEventFormat).
  std::optional<EventFormat> events;
  /// How a table's rows are read (`--time-column`, `--label-column`,
  /// `--delimiter`).
  TableOptions table;
  /// `--time-column` was given.
  bool is_time_column_given = false;
  /// The photos of the events (`--photos`): a folder, or a file that lists
  /// them; empty for none.
  std::string photos_path;
  /// An MRK's events give the camera's position, the antenna-to-camera
  /// offset applied; false keeps the antenna's (`--no-lever-arm`).
  bool is_lever_arm_on = true;
  /// Records give latitude, longitude and height whatever the log's
  /// coordinate form (`--geodetic`).
  bool is_geodetic = false;
  /// The geoid grid whose heights the heights above the geoid are taken
  /// from, in place of the ellipsoidal heights (`--geoid`); empty for none.
  std::string geoid_path;
  /// The output file's form (`--format`).
  OutputFormat format = OutputFormat::kRecords;
  /// The files of other formats written from the same records, in the
  /// order given (`--also`).
  std::vector<AlsoOutput> also;
  /// The value positions a record holds (`--values`).
  ValueList values = DefaultValueList();
  /// Each record ends with the label of the stamp that took it (`--label`).
  bool is_labelled = false;
  /// Threads that read a regular pos file at once (`--threads`); 0 for the
  /// pre-pass to choose (see PrePass::WorkersFor).
  unsigned threads = 0;
  /// Where the listed stamps that took no line go; empty for nowhere.
  std::string unmatched_path;
  /// The page of the flight (`--report`): the track, the events and the
  /// run's warnings; empty for none.
  std::string report_path;
  /// One line of counts on standard error when the run ends.
  bool is_summary = false;
  /// Interpolation: an event whose two epochs lie more than this many
  /// milliseconds apart stays unmatched (`--max-gap`).
  std::optional<std::int64_t> max_gap_ms;
  /// An event whose record's Q is above this, or cannot be read, gets no
  /// record and is unmatched (`--max-q`); empty keeps every record.
  std::optional<unsigned> max_q;
  /// A run in which fewer than this many thousandths of a percent of the
  /// readable events took a record ends with kExitFewMatched
  /// (`--min-matched`).
  std::optional<std::uint32_t> min_matched;
  /// Which of two logs of a folder that overlap in time gives the epochs
  /// of the overlap (`--logs-overlap`); empty refuses overlapping logs.
  std::optional<LogsOverlap> logs_overlap;
  /// Arguments after the output file, which the command line has always
  /// ignored; each gets a warning.
  std::vector<std::string> ignored_arguments;
};

/// What the command line asks for when it does not ask for a run.
enum class Request { kUsage, kHelp, kVersion };

/// A bad option or option value: the message names it.
struct UsageError {
  std::string message;
};

/// The options of a run, or what to do instead. Options may stand before,
/// between and after the three paths; `--` ends them, and "-" alone is a
/// path. Paths after the third are ignored. A bad option or option value is a
/// usage error wherever it stands; otherwise the first `--help` or `--version`
/// is the request, whatever the paths are.
std::variant<Options, Request, UsageError> ParseCommandLine(
    const std::vector<std::string>& arguments);

/// The text of `--help`; its option lines come from the parser's table.
std::string_view HelpText();

/// An option of the parser's table: its name and, for one that takes a value,
/// what the help calls the value (SECONDS, FILE); empty for one that takes
/// none. Then what the documents must say of the value, as the parser holds
/// it: the names it accepts, in the order the documents give them (empty
/// unless the value is one of them), the value it takes when not given (for
/// --threads, which takes one per core, the most it takes so) and its largest
/// value, as a document writes them (empty for none).
struct OptionName {
  std::string_view name;
  std::string_view value_name;
  std::vector<std::string_view> names = {};
  std::string default_value = {};
  std::string most = {};
};

/// Every option the parser knows, in the order of the help.
std::vector<OptionName> OptionNames();

/// The table options given on the command line, by name ("--time-column",
/// "--label-column", "--delimiter"), in that order.
std::vector<std::string_view> TableOptionsGiven(const Options& options);

}  // namespace epochsieve
