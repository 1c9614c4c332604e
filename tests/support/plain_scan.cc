/*
 * Works out what a run should give by the plainest means, and runs the real pipeline in memory on
 * the same input, so that the two outcomes can be compared. The plain scan reads the timestamp
 * file into entries, then holds each readable group of the pos file against the entries still
 * untaken. First-match mode writes its records during that pass; the nearest and interpolating
 * modes note the closest groups and write once all are known. The scan calls the library for stamp
 * reading, the window test and interpolation arithmetic, so the comparison bears on searching,
 * ordering and counting.
 */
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
#include <utility>

#include "filter/filter.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "log/header.h"
#include "log/log_start.h"
#include "prepass/prepass.h"
#include "stamps/calendar.h"
#include "stamps/gps_week.h"
#include "stamps/label.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"
#include "text/ascii.h"

namespace epochsieve {

// The lines are views into `bytes` and hold only as long as those bytes do.
std::vector<std::string_view> PlainLines(std::string_view bytes, bool is_ctrl_z_end) {
  // Without a Ctrl-Z, find gives npos and substr keeps everything.
  if (is_ctrl_z_end) bytes = bytes.substr(0, bytes.find('\x1a'));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    std::string_view line = bytes.substr(start, i - start);
    // One CR at most belongs to the line end: "a\r\r\n" gives "a\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = i + 1;
  }
  // A last line without a line feed keeps its CR, and a file that ends in a line feed gives no
  // empty line after it: "a\nb\r" gives "a" and "b\r".
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

namespace {

// An empty line counts as blank. Spelled out, the test depends on neither the locale nor the sign
// of char.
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
  // The loop goes one step past the end to close the last token, so the size is tested before the
  // character is read. In "a  b" the second space finds start equal to i and adds no empty token.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ' ') continue;
    if (i > start) tokens.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  return tokens;
}

bool IsDate(std::string_view token) {
  // The size test comes first because token[4] is read. Three positions decide, so "20ab/" passes
  // as well as "2021/03/14"; whether the stamp can be read is settled later by ReadStamp.
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

// A line of the timestamp file with what the scan has found for it. An entry whose stamp cannot be
// read stays in the list without a value: it never matches, but keeps its place among the untaken
// flags.
struct Entry {
  std::string text;
  std::optional<StampValue> value;  // after the offset
  bool is_untaken = true;
  // Nearest mode: the closest group so far, by number, and its distance.
  std::size_t nearest_group = kNoGroup;
  // Means something only once nearest_group is set; the same goes for the two differences below
  // and their groups.
  float nearest_distance = 0.0f;
  // Interpolation: the closest group at or before the stamp and at or after.
  std::size_t before = kNoGroup;
  // Group against stamp, so zero or below here and zero or above in after_difference. A group
  // exactly at the stamp fills both sides.
  float before_difference = 0.0f;
  std::size_t after = kNoGroup;
  float after_difference = 0.0f;

  static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
};

// A readable group, kept whole because the deferred modes write their records after the last line
// has been read.
struct PosGroup {
  std::string stamp;
  StampValue value;
  std::vector<std::string> values;  // every value token of the group
  // The moment in milliseconds, for a fraction that is finite and below 2^24
  // in magnitude.
  std::optional<std::int64_t> moment_ms;
  // Makes an interpolated record write its time as a week and seconds instead of a date and time.
  bool is_week = false;
};

// A GPS week: one to four digits.
bool IsWeek(std::string_view token) {
  // Digits alone do not settle it: the callers also need ReadGpsWeekTime to accept the token that
  // follows.
  return !token.empty() && token.size() <= 4 &&
         token.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::int64_t> MillisecondsOf(const std::string& stamp, const StampValue& value) {
  // Tested before MomentOf is called, so an infinite, NaN or huge fraction never reaches it; such
  // a group can still match but has no part in the epoch figures.
  if (!std::isfinite(value.fraction) || !(std::fabs(value.fraction) < 16777216.0f)) {
    return std::nullopt;
  }
  const Moment moment = MomentOf(stamp, value);
  return moment.seconds * 1000 + moment.milliseconds;
}

bool IsNumber(const std::string& token) {
  // The whole token must match: "1.", ".5" and "-2e3" are numbers, "." and "1e" are not. The
  // pattern is static, so it is compiled once.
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
    // A step back or a repeated moment adds no interval but still becomes the new starting point:
    // 0, 1000, 500, 1500 gives 1000 twice.
    if (last && *group.moment_ms > *last) intervals.push_back(*group.moment_ms - *last);
    last = group.moment_ms;
  }
  if (intervals.empty()) return std::nullopt;
  std::sort(intervals.begin(), intervals.end());
  // Of an even count this takes the lower middle one: for 200, 200, 1000, 1000 the index is (4 -
  // 1) / 2 = 1, so 200.
  const std::int64_t median = intervals[(intervals.size() - 1) / 2];
  std::vector<std::int64_t> distinct = intervals;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // distinct[1023] is the 1024th smallest; the size test before it keeps the index in range.
  if (distinct.size() > 1024 && median > distinct[1023]) return std::nullopt;
  return median;
}

// The stamp shifted by the offset: a decimal stamp is written anew at the
// shifted moment and read again (where its year has four digits); any other
// keeps the documented rule.
std::optional<StampValue> ShiftedValue(const std::string& text, std::int64_t offset_ms) {
  const auto value = ReadStamp(text);
  // With no offset the value stays as it was read and does not pass through a moment.
  if (!value || offset_ms == 0) return value;
  if (const auto moment = DecimalMoment(text, *value)) {
    const Moment shifted = ShiftMoment(*moment, offset_ms);
    const std::int64_t year = CivilFromSeconds(shifted.seconds).year;
    // Reading the shifted text back gives the value that a stamp written with those digits would
    // have. A year outside 0 to 9999 falls through to ShiftStamp.
    if (year >= 0 && year <= 9999) return ReadStamp(FormatMoment(shifted));
  }
  return ShiftStamp(text, *value, offset_ms);
}

// The ranges are taken in the list's order, so 2, 1, 3 on values a b c gives " b a c". Each value
// brings its own leading space, and an empty list adds nothing to the stamp.
std::string Selected(const std::vector<std::string>& values, const ValueList& list) {
  std::string text;
  for (const ValueRange& range : list) {
    // Positions count from 1, so a range must not start at 0. The part of a range beyond the
    // group's values is dropped: 7-9 on seven values gives the seventh alone.
    for (std::size_t position = static_cast<std::size_t>(range.first);
         position <= values.size() && position <= static_cast<std::size_t>(range.last);
         ++position) {
      text += ' ';
      text += values[position - 1];
    }
  }
  return text;
}

// With labels, a record whose label holds a control character is left out
// of the output, though its entry took it.
void AddRecord(const PipelineInput& input, const Entry& entry, const std::string& record,
               PipelineOutcome& outcome) {
  // Counted before the label is looked at, so that records is the sum of those written and those
  // left out. Marking the entry as taken is up to the caller.
  ++outcome.records;
  if (input.is_labelled && HoldsControlCharacter(LabelOf(entry.text))) {
    ++outcome.left_out;
  } else {
    outcome.output += record;
  }
}

std::string Ending(const PipelineInput& input, const Entry& entry) {
  std::string text;
  const std::string_view label = LabelOf(entry.text);
  // A stamp without a label gets no trailing space.
  if (input.is_labelled && !label.empty()) text.append(" ").append(label);
  return text.append(input.line_end);
}

// Whole numbers of digits: a is less than b.
bool IsLessNumber(std::string_view a, std::string_view b) {
  // One digit is always left, so "007" becomes "7" and "000" becomes "0".
  while (a.size() > 1 && a[0] == '0')
    a.remove_prefix(1);
  while (b.size() > 1 && b[0] == '0')
    b.remove_prefix(1);
  // Without leading zeros the longer number is the larger, and at equal length text order is
  // number order. Nothing is converted, so no count of digits can overflow.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The record of an interpolated entry, or empty when it has none; counts it
// in `outcome` when its two groups lie more than twice `usual` apart.
std::optional<std::string> Interpolated(const PipelineInput& input, const LogHeader& header,
                                        const Entry& entry, const std::vector<PosGroup>& groups,
                                        std::optional<std::int64_t> usual,
                                        PipelineOutcome& outcome) {
  if (entry.before == Entry::kNoGroup) return std::nullopt;
  // Starts from the stamp as written, since entry.value already holds the offset and would be
  // shifted twice. ReadStamp has a value here: only an entry that could be read gets a group
  // before it.
  const Moment moment = ShiftMoment(MomentOf(entry.text, *ReadStamp(entry.text)), input.offset_ms);
  const PosGroup& before = groups[entry.before];
  const std::string time = before.is_week ? FormatGpsWeek(moment) : FormatMoment(moment);
  // A group exactly at the stamp gives its values unchanged. This comes before the test for a
  // later group and the gap limit, so the last epoch of a log can serve and no gap is counted.
  if (entry.before_difference == 0.0f) {
    return time + Selected(before.values, input.values) + Ending(input, entry);
  }
  if (entry.after == Entry::kNoGroup) return std::nullopt;
  const PosGroup& after = groups[entry.after];
  // Without both moments the gap is unknown; it is then neither limited nor counted, and the
  // values are still interpolated.
  if (before.moment_ms && after.moment_ms) {
    const std::int64_t gap = *after.moment_ms - *before.moment_ms;
    // A gap equal to the limit passes. The return comes before the count below, so a refused gap
    // is not reported as bridged.
    if (input.max_gap_ms && gap > *input.max_gap_ms) return std::nullopt;
    // At a usual interval of 1000 ms a gap of 2000 is not counted and one of 2001 is. The count
    // goes up per entry, so two entries in one gap count twice.
    if (usual && gap > 2 * *usual) {
      ++outcome.bridged;
      outcome.widest_gap_ms = std::max(outcome.widest_gap_ms, gap);
    }
  }
  // Both are distances above 0, as a difference of 0 has returned earlier, so d0 + d1 cannot be 0.
  // With the groups 0.25 s before and 0.75 s after, d0 / (d0 + d1) is 0.25, a quarter of the way
  // to the later group.
  const double d0 = -static_cast<double>(entry.before_difference);
  const double d1 = static_cast<double>(entry.after_difference);
  std::vector<std::string> values;
  // A value that only one of the groups has is dropped, as there is nothing to interpolate it
  // with.
  const std::size_t both = std::min(before.values.size(), after.values.size());
  for (std::size_t i = 0; i < both; ++i) {
    // The latitude and the longitude in degrees, minutes and seconds, where
    // their degrees or minutes differ: the whole angle.
    if (header.form == CoordinateForm::kDms && (i == 0 || i == 3) && i + 3 <= both &&
        (before.values[i] != after.values[i] || before.values[i + 1] != after.values[i + 1])) {
      const auto at = static_cast<std::ptrdiff_t>(i);
      const std::vector<std::string_view> from(before.values.begin() + at,
                                               before.values.begin() + at + 3);
      const std::vector<std::string_view> to(after.values.begin() + at,
                                             after.values.begin() + at + 3);
      if (const auto angle = InterpolatedDmsAngle(from, to, d0 / (d0 + d1), i == 3)) {
        values.insert(values.end(), angle->begin(), angle->end());
        // With the loop's own step this passes the three tokens of the angle. When no angle comes
        // back, the tokens are treated one by one below.
        i += 2;
        continue;
      }
    }
    // The longitude in degrees across the date line: the short way round.
    if (header.form == CoordinateForm::kDegrees && i == 1) {
      if (auto longitude =
              InterpolatedLongitude(before.values[i], after.values[i], d0 / (d0 + d1))) {
        values.push_back(std::move(*longitude));
        continue;
      }
    }
    // At equal distance the earlier group counts as the nearer.
    const std::string& nearer = d0 <= d1 ? before.values[i] : after.values[i];
    const std::string& farther = d0 <= d1 ? after.values[i] : before.values[i];
    // Where the header names them, the larger Q and the smaller ns.
    const bool is_q = header.q_column && FirstToken(header, *header.q_column) == i;
    const bool is_ns = header.ns_column && FirstToken(header, *header.ns_column) == i;
    if ((is_q || is_ns) && IsAllDigits(nearer) && IsAllDigits(farther)) {
      // Q 1 and 2 give 2, and ns 9 and 7 give 7, however close either group is. When the two are
      // equal in number, the nearer group's spelling stays.
      values.push_back(is_q ? (IsLessNumber(nearer, farther) ? farther : nearer)
                            : (IsLessNumber(farther, nearer) ? farther : nearer));
      continue;
    }
    const auto value = InterpolateDecimal(before.values[i], after.values[i], d0 / (d0 + d1));
    // A token that cannot be interpolated is taken from the nearer group as it stands.
    values.push_back(value ? *value : nearer);
  }
  // The selection comes last because the column rules above count positions in the full list of
  // values.
  return time + Selected(values, input.values) + Ending(input, entry);
}

// True when the line holds a group, readable or not, as the main loop below
// counts them.
bool HoldsGroup(std::string_view line) {
  const std::vector<std::string_view> tokens = SplitTokens(line);
  if (tokens.size() >= 2 && IsWeek(tokens[0]) && ReadGpsWeekTime(tokens[0], tokens[1])) return true;
  // Written as i + 1 < size, the bound also holds for a line without tokens, where size - 1 would
  // wrap round.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (IsDate(tokens[i]) && !IsDate(tokens[i + 1]) && tokens[i + 1].size() == 12) return true;
  }
  return false;
}

// The header: the lines before the first that holds a group and does not
// start with '%', of those that end within the first kMaxLogStartBytes bytes
// of the file (a last line without a line end, before them).
LogHeader HeaderOf(std::string_view bytes, bool is_ctrl_z_end) {
  // All positions here count from the first byte of the file, byte order mark included, because
  // the limit is one on file bytes.
  std::size_t size = bytes.size();
  bool is_at_ctrl_z = false;
  if (is_ctrl_z_end && bytes.find('\x1a') != std::string_view::npos) {
    size = bytes.find('\x1a');
    is_at_ctrl_z = true;
  }
  std::size_t start = bytes.substr(0, size).starts_with("\xEF\xBB\xBF") ? 3 : 0;
  LogHeaderReader header;
  while (start < size) {
    const std::size_t lf = bytes.find('\n', start);
    std::string_view line;
    std::size_t end = 0;
    bool is_ended = true;
    // The search runs over all the bytes, so a line feed beyond the Ctrl-Z must be turned down
    // here.
    if (lf != std::string_view::npos && lf < size) {
      line = bytes.substr(start, lf - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      end = lf + 1;
    } else {
      line = bytes.substr(start, size - start);
      // A Ctrl-Z ends the line, once it is seen.
      end = is_at_ctrl_z ? size + 1 : size;
      is_ended = is_at_ctrl_z;
    }
    // A line that ends exactly at the limit still counts when its end has been seen; a last line
    // without one must stop short of the limit.
    if (end > kMaxLogStartBytes || (!is_ended && end == kMaxLogStartBytes)) break;
    line = line.substr(0, line.find('\0'));
    // A line that starts with '%' stays in the header even when it holds a group, such as a start
    // time.
    if (!line.starts_with('%') && HoldsGroup(line)) break;
    header.Add(line);
    start = end;
  }
  return header.header();
}

MatchMode ModeOf(const PipelineInput& input) {
  // Interpolation wins when both flags are set.
  if (input.is_interpolate) return MatchMode::kInterpolate;
  return input.is_nearest ? MatchMode::kNearest : MatchMode::kFirst;
}

// A string looked at in reads of a few bytes.
class StringLookahead final : public Lookahead {
 public:
  // Keeps a view, so the text must outlive the object.
  explicit StringLookahead(std::string_view text) : text_(text) {}

  std::string_view bytes() const override { return text_.substr(0, seen_); }
  bool More(std::size_t limit) override {
    // Each call shows up to 4093 bytes more, held back by the end of the text and by the caller's
    // limit; false means that nothing new came into view.
    const std::size_t next = std::min({seen_ + 4093, text_.size(), limit});
    if (next == seen_) return false;
    seen_ = next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t seen_ = 0;
};

}  // namespace

// Costs groups times entries. Entries are tried in the order of the timestamp file, which decides
// who gets a group when several windows hold it.
PipelineOutcome PlainScan(const PipelineInput& input) {
  PipelineOutcome outcome;
  std::vector<Entry> list;
  std::uint64_t line_number = 0;
  for (std::string_view line : PlainLines(input.timestamp_file, input.is_ctrl_z_end)) {
    // Blank and comment lines are counted too, so that the notes carry the file's own line
    // numbers.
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
    // Unreadable entries are added as well; skipping them would shift the untaken flags against
    // those of the real list.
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
  for (std::string_view line : PlainLines(input.pos_file, input.is_ctrl_z_end)) {
    ++line_number;
    const std::uint64_t groups_before = outcome.groups;
    // A line with a NUL is read up to the last token that ends before it;
    // its last group, cut short, is no epoch to match unless it holds every
    // value the records take.
    const bool is_cut = line.find('\0') != std::string_view::npos;
    if (is_cut) {
      outcome.stamp_notes.push_back({line_number, StampProblem::kNulByte, ""});
      line = line.substr(0, line.find('\0'));
      // Drops the token that touches the NUL: "a bc" cut there becomes "a ". Without a space
      // find_last_of gives npos, npos + 1 is 0, and the line becomes empty.
      line = line.substr(0, line.find_last_of(' ') + 1);
    }
    const std::vector<std::string_view> tokens = SplitTokens(line);
    std::size_t taken_values = 0;
    for (const ValueRange& range : input.values)
      taken_values = std::max(taken_values, static_cast<std::size_t>(range.last));
    // The sample and the epochs take the group in before the test for a cut line, so a cut group
    // still counts in the log's figures though it matches nothing.
    const auto offer = [&](PosGroup group, bool is_last) {
      if (sampled < 100) {
        ++sampled;
        if (group.values.size() >= 3 && IsNumber(group.values[0]) && IsNumber(group.values[1]) &&
            IsNumber(group.values[2])) {
          ++numeric;
        }
      }
      epochs.push_back(group);
      if (is_cut && is_last && group.values.size() < taken_values) return;
      // The index this group will have once it is added at the end of the lambda. A cut group
      // returns before this, so numbers and indexes stay in step.
      const std::size_t number = groups.size();
      for (Entry& entry : list) {
        // In the deferred modes nothing is taken during the pass, so an entry sees every group and
        // one group can serve several entries.
        if (!entry.is_untaken || !entry.value) continue;
        const float d = StampDifference(group.value, *entry.value);
        if (!IsInsideWindow(d, input.window)) continue;
        if (mode == MatchMode::kFirst) {
          entry.is_untaken = false;
          AddRecord(input, entry,
                    group.stamp + Selected(group.values, input.values) + Ending(input, entry),
                    outcome);
          // A group serves one entry at most, so two entries with the same stamp need two groups.
          break;
        }
        const float distance = std::fabs(d);
        // Strictly less, so of two groups at the same distance the earlier in the file stays; the
        // two tests below keep the earlier one in the same way.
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
    };
    const auto values_from = [&](std::size_t v) {
      std::vector<std::string> values;
      for (; v < tokens.size() && !IsDate(tokens[v]); ++v)
        values.emplace_back(tokens[v]);
      return values;
    };
    // No date token after the values from `v`.
    const auto is_last_from = [&](std::size_t v) {
      for (; v < tokens.size(); ++v) {
        if (IsDate(tokens[v])) return false;
      }
      return true;
    };
    std::size_t i = 0;
    // A line whose first two tokens are a week and its seconds.
    if (tokens.size() >= 2 && IsWeek(tokens[0])) {
      // When the seconds cannot be read, nothing is counted or noted, and the loop below looks at
      // the line from its first token.
      if (const auto time = ReadGpsWeekTime(tokens[0], tokens[1])) {
        ++outcome.groups;
        offer(
            PosGroup{std::string(tokens[0]) + " " + std::string(tokens[1]), time->value,
                     values_from(2), time->moment.seconds * 1000 + time->moment.milliseconds, true},
            is_last_from(2));
        i = 2;
      }
    }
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
      // Both tokens are used up before the length is tested, so a time of another length makes no
      // group, no count and no note.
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
      // `i` stays at the first value; the loop then steps over the values, as none of them is a
      // date token.
      offer(PosGroup{stamp, *value, values_from(i), MillisecondsOf(stamp, *value), false},
            is_last_from(i));
    }
    // An unreadable group ends the header too, since it has been counted.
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
  // More than half must be numeric: 50 of 100 is not enough, and a file without groups gives 0 >
  // 0, which is false.
  outcome.looks_like_log = outcome.scale.has_value() || 2 * numeric > sampled;
  if (mode == MatchMode::kNearest) {
    // Going by group number puts the records in the order of the pos file; entries that share a
    // group follow in the order of the timestamp file.
    for (std::size_t number = 0; number < groups.size(); ++number) {
      for (Entry& entry : list) {
        if (entry.nearest_group != number) continue;
        entry.is_untaken = false;
        AddRecord(input, entry,
                  groups[number].stamp + Selected(groups[number].values, input.values) +
                      Ending(input, entry),
                  outcome);
      }
    }
  }
  if (mode == MatchMode::kInterpolate) {
    const LogHeader log_header = HeaderOf(input.pos_file, input.is_ctrl_z_end);
    // Here the records come in the order of the timestamp file, and an entry that gets none stays
    // untaken.
    for (Entry& entry : list) {
      const auto record =
          Interpolated(input, log_header, entry, groups, outcome.usual_interval_ms, outcome);
      if (!record) continue;
      entry.is_untaken = false;
      AddRecord(input, entry, *record, outcome);
    }
  }
  for (const Entry& entry : list)
    outcome.is_untaken.push_back(entry.is_untaken);
  return outcome;
}

// Runs the library's own path on the same input and copies its results into the same outcome type,
// field by field.
PipelineOutcome CorePipeline(const PipelineInput& input) {
  PipelineOutcome outcome;
  InputOptions input_options;
  input_options.is_ctrl_z_end = input.is_ctrl_z_end;

  TimestampList list(input.offset_ms);
  std::istringstream timestamps{std::string(input.timestamp_file)};
  LoadTimestampList(timestamps, list, input_options,
                    [&](std::uint64_t line, StampProblem problem, std::string_view text) {
                      outcome.entry_notes.push_back({line, problem, std::string(text)});
                    });
  TimestampIndex index(list, input.window);

  // One copy serves the look at the header, the stream and the block reads; it has to live until
  // the filter returns.
  const std::string pos_bytes(input.pos_file);
  // The header first, as the run reads it, from a look at the pos file.
  StringLookahead start(pos_bytes);
  LogStartOptions start_options;
  start_options.input = input_options;
  const LogHeader header = ReadLogStart(start, start_options).header;
  std::istringstream pos{pos_bytes};
  std::ostringstream out;
  FilterOptions filter_options;
  filter_options.format.log = LogValuesOf(header, false);
  filter_options.input = input_options;
  filter_options.format.line_end = input.line_end;
  filter_options.format.values = input.values;
  filter_options.format.is_labelled = input.is_labelled;
  // Shared with the writer's format, so that the records left out can be counted here after the
  // run.
  const auto left_out = std::make_shared<std::vector<LeftOutRecord>>();
  filter_options.format.left_out = left_out;
  filter_options.mode = ModeOf(input);
  filter_options.max_gap_ms = input.max_gap_ms;
  const auto on_warning = [&](std::uint64_t line, StampProblem problem, std::string_view stamp) {
    outcome.stamp_notes.push_back({line, problem, std::string(stamp)});
  };
  FilterResult result;
  if (input.threads > 1) {
    const PrePass::File split{
        pos_bytes.size(), [&](std::uint64_t offset, char* to, std::size_t size, int&) {
          // Tested first, because the subtraction below would wrap for an offset beyond the end.
          // Near the end the read is short: 4 bytes asked for at offset 8 of 10 give 2.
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
  outcome.left_out = left_out->size();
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
  // Read after the run, when the matching has marked what it took.
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    outcome.is_untaken.push_back(list.is_untaken(entry));
  }
  return outcome;
}

// Writes the bytes as a C++ string literal, so that a failing output can be pasted into a test.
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
      // The two quotes close the literal and open it again; otherwise a hex digit after the escape
      // would be read as part of it. Six characters and the terminator fit into the 8 bytes.
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// Adds text only for what differs, so an empty account means that everything compared here agrees.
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
                << (note.problem == StampProblem::kUnreadable ? "unreadable:"
                    : note.problem == StampProblem::kNulByte  ? "NUL byte:"
                                                              : "not laid out:")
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
  if (expected.left_out != actual.left_out) {
    account << "records left out: expected " << expected.left_out << ", got " << actual.left_out
            << "\n";
  }
  // Keeps a missing value apart from a value of 0.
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
