#include "plain_scan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "filter/filter.h"
#include "filter/values.h"
#include "log/header.h"
#include "prepass/prepass.h"
#include "stamps/calendar.h"
#include "stamps/label.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

namespace {

// Lines end at LF; a CR right before the LF belongs to the line end; a last
// line without LF is a line as it stands; a byte order mark at the very start
// is not part of the first line; in Windows text mode Ctrl-Z ends the file.
std::vector<std::string_view> LinesOf(std::string_view bytes, bool is_ctrl_z_end) {
  if (is_ctrl_z_end) bytes = bytes.substr(0, bytes.find('\x1a'));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    std::string_view line = bytes.substr(start, i - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

bool IsBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// Tokens are the runs of characters other than the space; a NUL ends them.
std::vector<std::string_view> SplitTokens(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ' ') continue;
    if (i > start) tokens.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  return tokens;
}

bool IsDate(std::string_view token) {
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

struct Entry {
  std::string text;
  std::optional<StampValue> value;  // after the offset
  bool is_untaken = true;
  // Nearest mode: the closest group so far, by number, and its distance.
  std::size_t nearest_group = kNoGroup;
  float nearest_distance = 0.0f;
  // Interpolation: the closest group at or before the stamp and at or after.
  std::size_t before = kNoGroup;
  float before_difference = 0.0f;
  std::size_t after = kNoGroup;
  float after_difference = 0.0f;

  static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
};

struct PosGroup {
  std::string stamp;
  StampValue value;
  std::vector<std::string> values;  // every value token of the group
  // The moment in milliseconds, for a fraction that is finite and below 2^24
  // in magnitude.
  std::optional<std::int64_t> moment_ms;
};

std::optional<std::int64_t> MillisecondsOf(const std::string& stamp, const StampValue& value) {
  if (!std::isfinite(value.fraction) || !(std::fabs(value.fraction) < 16777216.0f)) {
    return std::nullopt;
  }
  const Moment moment = MomentOf(stamp, value);
  return moment.seconds * 1000 + moment.milliseconds;
}

bool IsNumber(const std::string& token) {
  static const std::regex kNumber(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(token, kNumber);
}

// The lower median of the intervals above 0, unless it lies beyond the 1024
// smallest distinct ones.
std::optional<std::int64_t> UsualInterval(const std::vector<PosGroup>& groups) {
  std::vector<std::int64_t> intervals;
  std::optional<std::int64_t> last;
  for (const PosGroup& group : groups) {
    if (!group.moment_ms) continue;
    if (last && *group.moment_ms > *last) intervals.push_back(*group.moment_ms - *last);
    last = group.moment_ms;
  }
  if (intervals.empty()) return std::nullopt;
  std::sort(intervals.begin(), intervals.end());
  const std::int64_t median = intervals[(intervals.size() - 1) / 2];
  std::vector<std::int64_t> distinct = intervals;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() > 1024 && median > distinct[1023]) return std::nullopt;
  return median;
}

// The stamp shifted by the offset: a decimal stamp is written anew at the
// shifted moment and read again (where its year has four digits); any other
// keeps the documented rule.
std::optional<StampValue> ShiftedValue(const std::string& text, std::int64_t offset_ms) {
  const auto value = ReadStamp(text);
  if (!value || offset_ms == 0) return value;
  if (const auto moment = DecimalMoment(text, *value)) {
    const Moment shifted = ShiftMoment(*moment, offset_ms);
    const std::int64_t year = CivilFromSeconds(shifted.seconds).year;
    if (year >= 0 && year <= 9999) return ReadStamp(FormatMoment(shifted));
  }
  return ShiftStamp(text, *value, offset_ms);
}

std::string Selected(const std::vector<std::string>& values, const ValueList& list) {
  std::string text;
  for (const ValueRange& range : list) {
    for (std::size_t position = static_cast<std::size_t>(range.first);
         position <= values.size() && position <= static_cast<std::size_t>(range.last);
         ++position) {
      text += ' ';
      text += values[position - 1];
    }
  }
  return text;
}

std::string Ending(const PipelineInput& input, const Entry& entry) {
  std::string text;
  const std::string_view label = LabelOf(entry.text);
  if (input.is_labelled && !label.empty()) text.append(" ").append(label);
  return text.append(input.line_end);
}

// The record of an interpolated entry, or empty when it has none; counts it
// in `outcome` when its two groups lie more than twice `usual` apart.
std::optional<std::string> Interpolated(const PipelineInput& input, const Entry& entry,
                                        const std::vector<PosGroup>& groups,
                                        std::optional<std::int64_t> usual,
                                        PipelineOutcome& outcome) {
  if (entry.before == Entry::kNoGroup) return std::nullopt;
  const Moment moment = ShiftMoment(MomentOf(entry.text, *ReadStamp(entry.text)), input.offset_ms);
  const PosGroup& before = groups[entry.before];
  if (entry.before_difference == 0.0f) {
    return FormatMoment(moment) + Selected(before.values, input.values) + Ending(input, entry);
  }
  if (entry.after == Entry::kNoGroup) return std::nullopt;
  const PosGroup& after = groups[entry.after];
  if (before.moment_ms && after.moment_ms) {
    const std::int64_t gap = *after.moment_ms - *before.moment_ms;
    if (input.max_gap_ms && gap > *input.max_gap_ms) return std::nullopt;
    if (usual && gap > 2 * *usual) {
      ++outcome.bridged;
      outcome.widest_gap_ms = std::max(outcome.widest_gap_ms, gap);
    }
  }
  const double d0 = -static_cast<double>(entry.before_difference);
  const double d1 = static_cast<double>(entry.after_difference);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < before.values.size() && i < after.values.size(); ++i) {
    const auto value = InterpolateDecimal(before.values[i], after.values[i], d0 / (d0 + d1));
    values.push_back(value ? *value : d0 <= d1 ? before.values[i] : after.values[i]);
  }
  return FormatMoment(moment) + Selected(values, input.values) + Ending(input, entry);
}

MatchMode ModeOf(const PipelineInput& input) {
  if (input.is_interpolate) return MatchMode::kInterpolate;
  return input.is_nearest ? MatchMode::kNearest : MatchMode::kFirst;
}

}  // namespace

PipelineOutcome PlainScan(const PipelineInput& input) {
  PipelineOutcome outcome;
  std::vector<Entry> list;
  std::uint64_t line_number = 0;
  for (std::string_view line : LinesOf(input.timestamp_file, input.is_ctrl_z_end)) {
    ++line_number;
    if (IsBlank(line)) continue;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && (line[first] == '%' || line[first] == '#')) continue;
    Entry entry;
    entry.text = std::string(line);
    entry.value = ShiftedValue(entry.text, input.offset_ms);
    if (!entry.value) {
      outcome.entry_notes.push_back({line_number, StampProblem::kUnreadable, std::string(line)});
    } else if (!IsLaidOut(line)) {
      outcome.entry_notes.push_back({line_number, StampProblem::kNotLaidOut, std::string(line)});
    }
    list.push_back(std::move(entry));
  }

  const MatchMode mode = ModeOf(input);
  line_number = 0;
  std::vector<PosGroup> groups;  // deferred modes: every group
  std::vector<PosGroup> epochs;  // every readable group
  std::vector<std::string_view> header;
  bool is_past_header = false;
  std::size_t sampled = 0;
  std::size_t numeric = 0;
  for (std::string_view line : LinesOf(input.pos_file, input.is_ctrl_z_end)) {
    ++line_number;
    const std::uint64_t groups_before = outcome.groups;
    const std::vector<std::string_view> tokens = SplitTokens(line);
    std::size_t i = 0;
    while (i < tokens.size()) {
      if (!IsDate(tokens[i]) || i + 1 == tokens.size()) {
        ++i;
        continue;
      }
      const std::string_view date = tokens[i];
      const std::string_view time = tokens[i + 1];
      if (IsDate(time)) {  // a group without a time; the next one starts here
        ++i;
        continue;
      }
      i += 2;
      if (time.size() != 12) continue;
      const std::string stamp = std::string(date) + " " + std::string(time);
      ++outcome.groups;
      const auto value = ReadStamp(stamp);
      if (!value) {
        ++outcome.unreadable_groups;
        outcome.stamp_notes.push_back({line_number, StampProblem::kUnreadable, stamp});
        continue;
      }
      if (!IsLaidOut(stamp)) {
        outcome.stamp_notes.push_back({line_number, StampProblem::kNotLaidOut, stamp});
      }
      PosGroup group{stamp, *value, {}, MillisecondsOf(stamp, *value)};
      for (std::size_t v = i; v < tokens.size() && !IsDate(tokens[v]); ++v)
        group.values.emplace_back(tokens[v]);
      if (sampled < 100) {
        ++sampled;
        if (group.values.size() >= 3 && IsNumber(group.values[0]) && IsNumber(group.values[1]) &&
            IsNumber(group.values[2])) {
          ++numeric;
        }
      }
      epochs.push_back(group);
      const std::size_t number = groups.size();
      for (Entry& entry : list) {
        if (!entry.is_untaken || !entry.value) continue;
        const float d = StampDifference(*value, *entry.value);
        if (!IsInsideWindow(d, input.window)) continue;
        if (mode == MatchMode::kFirst) {
          entry.is_untaken = false;
          outcome.output += stamp + Selected(group.values, input.values) + Ending(input, entry);
          ++outcome.records;
          break;
        }
        const float distance = std::fabs(d);
        if (entry.nearest_group == Entry::kNoGroup || distance < entry.nearest_distance) {
          entry.nearest_group = number;
          entry.nearest_distance = distance;
        }
        if (d <= 0.0f && (entry.before == Entry::kNoGroup || d > entry.before_difference)) {
          entry.before = number;
          entry.before_difference = d;
        }
        if (d >= 0.0f && (entry.after == Entry::kNoGroup || d < entry.after_difference)) {
          entry.after = number;
          entry.after_difference = d;
        }
      }
      if (mode != MatchMode::kFirst) groups.push_back(std::move(group));
    }
    if (outcome.groups != groups_before) {
      is_past_header = true;
    } else if (!is_past_header) {
      header.push_back(line.substr(0, line.find('\0')));
    }
  }
  for (const PosGroup& epoch : epochs) {
    if (!epoch.moment_ms) continue;
    ++outcome.epochs;
    if (!outcome.earliest_ms || *epoch.moment_ms < *outcome.earliest_ms) {
      outcome.earliest_ms = epoch.moment_ms;
    }
    if (!outcome.latest_ms || *epoch.moment_ms > *outcome.latest_ms) {
      outcome.latest_ms = epoch.moment_ms;
    }
  }
  outcome.usual_interval_ms = UsualInterval(epochs);
  outcome.scale = ReadLogHeader(header).scale;
  outcome.looks_like_log = outcome.scale.has_value() || 2 * numeric > sampled;
  if (mode == MatchMode::kNearest) {
    for (std::size_t number = 0; number < groups.size(); ++number) {
      for (Entry& entry : list) {
        if (entry.nearest_group != number) continue;
        entry.is_untaken = false;
        outcome.output += groups[number].stamp + Selected(groups[number].values, input.values) +
                          Ending(input, entry);
        ++outcome.records;
      }
    }
  }
  if (mode == MatchMode::kInterpolate) {
    for (Entry& entry : list) {
      const auto record = Interpolated(input, entry, groups, outcome.usual_interval_ms, outcome);
      if (!record) continue;
      entry.is_untaken = false;
      outcome.output += *record;
      ++outcome.records;
    }
  }
  for (const Entry& entry : list)
    outcome.is_untaken.push_back(entry.is_untaken);
  return outcome;
}

PipelineOutcome CorePipeline(const PipelineInput& input) {
  PipelineOutcome outcome;
  InputOptions input_options;
  input_options.is_ctrl_z_end = input.is_ctrl_z_end;

  TimestampList list(input.window, input.offset_ms);
  std::istringstream timestamps{std::string(input.timestamp_file)};
  LoadTimestampList(timestamps, list, input_options,
                    [&](std::uint64_t line, StampProblem problem, std::string_view text) {
                      outcome.entry_notes.push_back({line, problem, std::string(text)});
                    });
  TimestampIndex index(list);

  const std::string pos_bytes(input.pos_file);
  std::istringstream pos{pos_bytes};
  std::ostringstream out;
  FilterOptions filter_options;
  filter_options.input = input_options;
  filter_options.format.line_end = input.line_end;
  filter_options.format.values = input.values;
  filter_options.format.is_labelled = input.is_labelled;
  filter_options.mode = ModeOf(input);
  filter_options.max_gap_ms = input.max_gap_ms;
  const auto on_warning = [&](std::uint64_t line, StampProblem problem, std::string_view stamp) {
    outcome.stamp_notes.push_back({line, problem, std::string(stamp)});
  };
  FilterResult result;
  if (input.threads > 1) {
    const PrePass::File split{
        pos_bytes.size(), [&](std::uint64_t offset, char* to, std::size_t size, int&) {
          if (offset >= pos_bytes.size()) return std::ptrdiff_t{0};
          const std::size_t count =
              std::min<std::size_t>(size, pos_bytes.size() - static_cast<std::size_t>(offset));
          std::memcpy(to, pos_bytes.data() + offset, count);
          return static_cast<std::ptrdiff_t>(count);
        }};
    result = FilterWithPrePass(split, out, index, filter_options, input.threads, on_warning,
                               input.block_size);
  } else {
    result = FilterStream(pos, out, index, filter_options, on_warning);
  }
  outcome.output = out.str();
  outcome.records = result.records;
  outcome.unreadable_groups = result.unreadable;
  outcome.groups = result.groups;
  outcome.epochs = result.log.epochs();
  outcome.earliest_ms = result.log.earliest_ms();
  outcome.latest_ms = result.log.latest_ms();
  outcome.usual_interval_ms = result.log.UsualIntervalMs();
  outcome.scale = result.log.scale();
  outcome.looks_like_log = result.log.LooksLikeLog();
  outcome.bridged = result.gaps.bridged;
  outcome.widest_gap_ms = result.gaps.widest_ms;
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    outcome.is_untaken.push_back(list.is_untaken(entry));
  }
  return outcome;
}

std::string Escaped(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string DescribeDifference(const PipelineOutcome& expected, const PipelineOutcome& actual) {
  std::ostringstream account;
  if (expected.output != actual.output) {
    account << "output: expected " << Escaped(expected.output) << "\n        got      "
            << Escaped(actual.output) << "\n";
  }
  if (expected.is_untaken != actual.is_untaken) {
    account << "untaken entries: expected";
    for (bool is_untaken : expected.is_untaken)
      account << ' ' << is_untaken;
    account << ", got";
    for (bool is_untaken : actual.is_untaken)
      account << ' ' << is_untaken;
    account << "\n";
  }
  const auto describe_notes = [&](const char* what, const std::vector<StampNote>& a,
                                  const std::vector<StampNote>& b) {
    if (a == b) return;
    const auto list = [&](const std::vector<StampNote>& notes) {
      for (const StampNote& note : notes) {
        account << ' ' << note.line << ':'
                << (note.problem == StampProblem::kUnreadable ? "unreadable:" : "not laid out:")
                << Escaped(note.text);
      }
    };
    account << what << ": expected";
    list(a);
    account << ", got";
    list(b);
    account << "\n";
  };
  describe_notes("timestamp file warnings", expected.entry_notes, actual.entry_notes);
  describe_notes("pos file warnings", expected.stamp_notes, actual.stamp_notes);
  if (expected.groups != actual.groups) {
    account << "groups: expected " << expected.groups << ", got " << actual.groups << "\n";
  }
  if (expected.unreadable_groups != actual.unreadable_groups) {
    account << "unreadable groups: expected " << expected.unreadable_groups << ", got "
            << actual.unreadable_groups << "\n";
  }
  if (expected.records != actual.records) {
    account << "records: expected " << expected.records << ", got " << actual.records << "\n";
  }
  const auto optional = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("none");
  };
  const auto describe = [&](const char* what, const std::string& a, const std::string& b) {
    if (a != b) account << what << ": expected " << a << ", got " << b << "\n";
  };
  describe("epochs", std::to_string(expected.epochs), std::to_string(actual.epochs));
  describe("earliest epoch", optional(expected.earliest_ms), optional(actual.earliest_ms));
  describe("latest epoch", optional(expected.latest_ms), optional(actual.latest_ms));
  describe("usual interval", optional(expected.usual_interval_ms),
           optional(actual.usual_interval_ms));
  const auto scale = [](const std::optional<LogScale>& value) {
    return value ? std::string(LogScaleName(*value)) : std::string("none");
  };
  describe("header scale", scale(expected.scale), scale(actual.scale));
  describe("looks like a log", std::to_string(expected.looks_like_log),
           std::to_string(actual.looks_like_log));
  describe("bridged", std::to_string(expected.bridged), std::to_string(actual.bridged));
  describe("widest gap", std::to_string(expected.widest_gap_ms),
           std::to_string(actual.widest_gap_ms));
  return account.str();
}

}  // namespace epochsieve
