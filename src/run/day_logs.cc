#include "run/day_logs.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "filter/values.h"
#include "log/log_start.h"
#include "platform/file_identity.h"
#include "platform/process.h"
#include "platform/read_at.h"
#include "run/lookaheads.h"
#include "run/quote.h"
#include "run/settings.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

bool IsEarlier(const Moment& a, const Moment& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.milliseconds < b.milliseconds;
}

bool IsWithin(const Moment& moment, const Moment& from, const Moment& to) {
  return !IsEarlier(moment, from) && !IsEarlier(to, moment);
}

// A solution log's name: *.pos in any letter case.
bool IsLogName(std::string_view name) {
  constexpr std::string_view kEnd = ".pos";
  if (name.size() <= kEnd.size()) return false;
  const std::string_view end = name.substr(name.size() - kEnd.size());
  for (std::size_t i = 0; i < kEnd.size(); ++i) {
    if (AsciiLower(end[i]) != kEnd[i]) return false;
  }
  return true;
}

// The folder's own logs, in name order; a file that two names lead to
// (a link beside the file) is listed once, under its first name.
std::optional<Failure> ListLogs(const std::string& argument, std::vector<std::string>& paths) {
  auto listed = NamesOfFiles(PathOf(argument), IsLogName);
  if (const auto* error = std::get_if<std::error_code>(&listed))
    return Failure{"cannot open pos file", argument, error->message()};
  std::vector<std::string>& names = std::get<std::vector<std::string>>(listed);
  std::sort(names.begin(), names.end());
  std::vector<FileId> seen;
  for (const std::string& name : names) {
    std::string path = JoinedPath(argument, name);
    const auto id = IdentityOfPath(PathOf(path));
    if (id) {
      const auto same = [&id](const FileId& other) { return IsOneFile(*id, other); };
      if (std::any_of(seen.begin(), seen.end(), same)) continue;
      seen.push_back(*id);
    }
    paths.push_back(std::move(path));
  }
  if (paths.empty()) {
    return Failure{"cannot open pos file", argument,
                   "it is a folder that holds no pos file (*.pos)"};
  }
  return std::nullopt;
}

// Reads through the log's opened handle, as the pre-pass does.
class LogReads {
 public:
  explicit LogReads(const DayLog& log) : log_(log) {}

  // The bytes from `offset`, up to `count`; a failed read is its errno.
  std::optional<int> Read(std::uint64_t offset, std::size_t count, std::string& to) const {
    to.resize(count);
    std::size_t got = 0;
    while (got < count) {
      int error = 0;
      const std::ptrdiff_t read =
          ReadAt(*log_.source.buffer(), offset + got, to.data() + got, count - got, error);
      if (read < 0) return error != 0 ? error : -1;
      if (read == 0) break;
      got += static_cast<std::size_t>(read);
    }
    to.resize(got);
    return std::nullopt;
  }

 private:
  const DayLog& log_;
};

std::string_view WithoutCr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The moment of the log's last epoch: its end read back a block at a time.
std::optional<int> ReadLastEpoch(DayLog& log) {
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
  const LogReads reads(log);
  std::string bytes;
  for (std::uint64_t span = kBlock;; span *= 2) {
    const std::uint64_t from = log.size > span ? log.size - span : 0;
    if (auto error = reads.Read(from, static_cast<std::size_t>(log.size - from), bytes))
      return error;
    std::string_view rest(bytes);
    // A line cut by the block's start is read with the next, longer block.
    std::size_t start = 0;
    if (from > 0) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) continue;
      start = end + 1;
    }
    std::string_view lines = rest.substr(start);
    while (!lines.empty()) {
      if (lines.ends_with('\n')) lines.remove_suffix(1);
      const std::size_t begin = lines.rfind('\n');
      const std::string_view line =
          begin == std::string_view::npos ? lines : lines.substr(begin + 1);
      if (const auto moment = EpochMomentOfLine(WithoutCr(line))) {
        log.last = moment;
        return std::nullopt;
      }
      lines = begin == std::string_view::npos ? std::string_view{} : lines.substr(0, begin + 1);
    }
    if (from == 0) return std::nullopt;
  }
}

// Opens one log and reads what orders it among the others.
std::optional<Failure> OpenLog(const Console& console, DayLog& log) {
  if (auto failure = log.source.Open(console)) return failure;
  const InputBuffer* buffer = log.source.buffer();
  const auto size = buffer != nullptr ? SizeOfRegularFile(*buffer) : std::nullopt;
  if (!size) return Failure{"cannot read pos file", log.argument, "it is no regular file"};
  log.size = *size;
  BufferLookahead lookahead(*log.source.buffer());
  LogStartOptions start_options;
  start_options.input = InputOptionsOf(log.source);
  start_options.epochs = 1;
  LogStart start = ReadLogStart(lookahead, start_options);
  log.header = std::move(start.header);
  if (!start.epochs.empty()) log.first = start.epochs.front();
  if (auto failure = log.source.ReadFailure()) return failure;
  if (!log.first) return std::nullopt;
  if (auto error = ReadLastEpoch(log)) {
    return Failure{"cannot read pos file", log.argument,
                   *error > 0 ? Reason(*error) : "it could not be read"};
  }
  // The first epoch is the last when none after it can be read.
  if (!log.last || IsEarlier(*log.last, *log.first)) log.last = log.first;
  return std::nullopt;
}

// The spans of other logs whose epochs count in place of this log's.
std::vector<std::pair<Moment, Moment>> SpansOver(const DayLogs& day, std::size_t index,
                                                 LogsOverlap overlap) {
  std::vector<std::pair<Moment, Moment>> spans;
  for (std::size_t other = 0; other < day.logs.size(); ++other) {
    const DayLog& log = *day.logs[other];
    if (other == index || !log.first) continue;
    // The logs are in time order: a later index starts later (or at once).
    const bool wins = overlap == LogsOverlap::kLater ? other > index : other < index;
    if (wins) spans.emplace_back(*log.first, *log.last);
  }
  return spans;
}

// Cuts a log into the pieces of lines whose epochs lie outside every span
// that another log wins: the lines are read once, in file order. A line
// that is no epoch goes with the epochs before it.
std::optional<Failure> CutLog(DayLog& log, const std::vector<std::pair<Moment, Moment>>& spans) {
  const auto is_passed_over = [&spans](const Moment& moment) {
    return std::any_of(spans.begin(), spans.end(), [&moment](const auto& span) {
      return IsWithin(moment, span.first, span.second);
    });
  };
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const LogReads reads(log);
  std::string block;
  std::string carried;
  std::uint64_t offset = 0;
  std::uint64_t line_start = 0;
  std::uint64_t lines = 0;
  bool is_kept = true;
  std::optional<LogPiece> piece = LogPiece{0, 0, 0};
  log.pieces.clear();
  log.lines_passed_over = 0;
  const auto take_line = [&](std::string_view line, std::uint64_t end) {
    if (const auto moment = EpochMomentOfLine(WithoutCr(line))) is_kept = !is_passed_over(*moment);
    if (is_kept) {
      if (!piece) piece = LogPiece{line_start, line_start, lines};
      piece->end = end;
    } else {
      if (piece && piece->end > piece->begin) log.pieces.push_back(*piece);
      piece.reset();
      ++log.lines_passed_over;
    }
    ++lines;
    line_start = end;
  };
  while (offset < log.size) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, log.size - offset));
    if (auto error = reads.Read(offset, count, block)) {
      return Failure{"cannot read pos file", log.argument,
                     *error > 0 ? Reason(*error) : "it could not be read"};
    }
    if (block.empty()) break;
    offset += block.size();
    std::string_view rest(block);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      const std::uint64_t line_end = offset - rest.size() + end + 1;
      if (carried.empty()) {
        take_line(rest.substr(0, end), line_end);
      } else {
        carried.append(rest.substr(0, end));
        take_line(carried, line_end);
        carried.clear();
      }
      rest.remove_prefix(end + 1);
    }
    carried.append(rest);
  }
  if (!carried.empty()) take_line(carried, offset);
  if (piece && piece->end > piece->begin) log.pieces.push_back(*piece);
  return std::nullopt;
}

std::string FromTo(const Moment& from, const Moment& to) {
  return "from " + FormatMoment(from) + " to " + FormatMoment(to);
}

// The names of the values a record takes from a log.
std::vector<std::string> SelectedValueNames(const Options& options, const LogHeader& header) {
  std::vector<std::string> names;
  for (const LogColumn& column : header.columns)
    names.push_back(column.name);
  NameValuesReached(options, names);
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> selected;
  ForEachSelectedValue(views, options.values, [&selected, &views](std::string_view name) {
    // The three coordinates become latitude, longitude and height in degrees.
    const bool is_coordinate =
        views.size() > 2 && (name.data() == views[0].data() || name.data() == views[1].data() ||
                             name.data() == views[2].data());
    selected.emplace_back(is_coordinate ? std::string_view("coordinate") : name);
  });
  return selected;
}

// The day's logs need one time scale, for their epochs to be compared.
// A log without epochs gives nothing to compare, and its header no values.
std::optional<Failure> CheckScales(const DayLogs& day) {
  const DayLog* first = nullptr;
  for (const auto& log : day.logs) {
    if (!log->first) continue;
    if (first == nullptr) first = log.get();
  }
  if (first == nullptr) return std::nullopt;
  const LogScale scale = first->header.scale.value_or(LogScale::kGpst);
  for (const auto& each : day.logs) {
    const DayLog& log = *each;
    const LogHeader& header = log.header;
    if (!log.first) continue;
    if (header.scale.value_or(LogScale::kGpst) != scale) {
      return Failure{"cannot read pos file", log.argument,
                     "its times are " +
                         std::string(LogScaleName(header.scale.value_or(LogScale::kGpst))) +
                         ", those of '" + QuoteForMessage(first->argument) + "' " +
                         std::string(LogScaleName(scale)) + "; the day's logs need one time scale"};
    }
  }
  return std::nullopt;
}

}  // namespace

DayLog::DayLog(std::string name, std::ostream& err)
    : argument(std::move(name)),
      source("pos file", InputTarget(argument)),
      warnings(err, argument) {}

bool IsFolderOfLogs(const Options& options) {
  if (options.pos_path == "-") return false;
  std::error_code ignored;
  return std::filesystem::is_directory(PathOf(options.pos_path), ignored);
}

std::optional<Failure> OpenDayLogs(const Options& options, const Console& console, DayLogs& day) {
  std::vector<std::string> paths;
  if (auto failure = ListLogs(options.pos_path, paths)) return failure;
  for (std::string& path : paths) {
    day.logs.push_back(std::make_unique<DayLog>(std::move(path), console.err));
    if (auto failure = OpenLog(console, *day.logs.back())) return failure;
  }
  // Their moments are compared on one scale.
  if (auto failure = CheckScales(day)) return failure;
  // In the order of their first epochs, those without any last; a tie in
  // name order.
  std::stable_sort(day.logs.begin(), day.logs.end(), [](const auto& a, const auto& b) {
    if (!a->first || !b->first) return a->first.has_value() && !b->first.has_value();
    return IsEarlier(*a->first, *b->first);
  });
  bool is_any_overlap = false;
  for (std::size_t i = 0; i < day.logs.size(); ++i) {
    const DayLog& log = *day.logs[i];
    for (std::size_t j = i + 1; j < day.logs.size(); ++j) {
      const DayLog& later = *day.logs[j];
      if (!log.first || !later.first || IsEarlier(*log.last, *later.first)) continue;
      is_any_overlap = true;
      if (options.logs_overlap) continue;
      const Moment& to = IsEarlier(*log.last, *later.last) ? *log.last : *later.last;
      return Failure{"cannot read pos file", log.argument,
                     "it overlaps '" + QuoteForMessage(later.argument) + "' " +
                         FromTo(*later.first, to) +
                         "; --logs-overlap later or earlier says whose epochs count"};
    }
  }
  for (std::size_t i = 0; i < day.logs.size(); ++i) {
    DayLog& log = *day.logs[i];
    // A log without epochs is read whole, for its lines and warnings.
    if (is_any_overlap && log.first) {
      const auto spans = SpansOver(day, i, *options.logs_overlap);
      if (auto failure = CutLog(log, spans)) return failure;
    } else {
      log.pieces = {LogPiece{0, log.size, 0}};
    }
  }
  // The pieces in time order: those of one log in file order, and the logs'
  // pieces never overlap.
  std::vector<std::pair<Moment, DaySegment>> ordered;
  for (std::size_t i = 0; i < day.logs.size(); ++i) {
    const DayLog& log = *day.logs[i];
    for (std::size_t p = 0; p < log.pieces.size(); ++p) {
      std::string bytes;
      // Those without epochs go last.
      Moment start = log.first.value_or(Moment{INT64_MAX, 0});
      // A piece's first epoch, from its first lines.
      if (p > 0 || log.pieces[p].begin > 0) {
        const LogReads reads(log);
        std::uint64_t at = log.pieces[p].begin;
        while (at < log.pieces[p].end) {
          const std::size_t count = static_cast<std::size_t>(
              std::min<std::uint64_t>(std::uint64_t{1} << 16, log.pieces[p].end - at));
          if (reads.Read(at, count, bytes) || bytes.empty()) break;
          std::string_view view(bytes);
          const std::size_t end = view.find('\n');
          const std::string_view line = end == std::string_view::npos ? view : view.substr(0, end);
          if (const auto moment = EpochMomentOfLine(WithoutCr(line))) {
            start = *moment;
            break;
          }
          if (end == std::string_view::npos) break;
          at += end + 1;
        }
      }
      ordered.emplace_back(start, DaySegment{i, p});
    }
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return IsEarlier(a.first, b.first); });
  for (const auto& [start, segment] : ordered)
    day.segments.push_back(segment);
  return std::nullopt;
}

std::optional<Failure> CheckDayLogs(const Options& options, const DayLogs& day) {
  const DayLog& first = *day.logs.front();
  const bool is_records = !options.is_geodetic && !IsAnyFormat(options);
  for (std::size_t i = 1; i < day.logs.size(); ++i) {
    const DayLog& log = *day.logs[i];
    const LogHeader& header = log.header;
    // A log without epochs gives no record, whatever its header says.
    if (!log.first) continue;
    if (is_records && header.form != first.header.form) {
      return Failure{"cannot write the records from pos file", log.argument,
                     "its coordinates are " + std::string(CoordinateFormName(header.form)) +
                         ", those of '" + QuoteForMessage(first.argument) + "' " +
                         std::string(CoordinateFormName(first.header.form)) +
                         "; --geodetic gives both in degrees"};
    }
    if (is_records
            ? header.columns != first.header.columns
            : SelectedValueNames(options, header) != SelectedValueNames(options, first.header)) {
      return Failure{"cannot write the records from pos file", log.argument,
                     "its columns differ from those of '" + QuoteForMessage(first.argument) +
                         "', and the records would mix their values"};
    }
  }
  for (std::size_t i = 1; i < day.logs.size(); ++i) {
    const DayLog& log = *day.logs[i];
    const LogHeader& header = log.header;
    if (!log.first) continue;
    if (options.max_q && !header.q_column) {
      return Failure{"option '--max-q' needs a Q column in pos file", log.argument,
                     "its header names none", true};
    }
    if (options.is_geodetic || IsAnyFormat(options)) {
      constexpr char kWhat[] = "cannot give positions in degrees from pos file";
      if (header.form == CoordinateForm::kNone && options.is_geodetic)
        return Failure{kWhat, log.argument, "its header names no coordinates"};
      if (header.form == CoordinateForm::kBaseline && !header.reference)
        return Failure{kWhat, log.argument,
                       "its header gives no reference position for the baseline"};
    }
  }
  return std::nullopt;
}

bool IsOneOfTheLogs(const DayLogs& day, const Target& target) {
  return std::any_of(day.logs.begin(), day.logs.end(),
                     [&target](const auto& log) { return log->source.IsSameFileAs(target); });
}

}  // namespace epochsieve
