/*
 * Runs the same input through two pipelines and describes where their results differ. PlainScan
 * does the matching in the simplest way, comparing groups with the whole list, and serves as the
 * expected side. CorePipeline drives the library's TimestampList and FilterStream and gathers the
 * same kind of outcome. Both rest on the library's stamp reading, so a difference points to
 * splitting, matching or output rather than to the stamps themselves. DescribeDifference returns
 * an empty string when the outcomes agree.
 */
#include "plain_scan.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "filter/filter.h"
#include "stamps/stamps.h"

namespace epochsieve {

namespace {

// Lines end at LF; a CR right before the LF belongs to the line end; a last
// line without LF is a line as it stands; a byte order mark at the very start
// is not part of the first line; in Windows text mode Ctrl-Z ends the file.
std::vector<std::string_view> SplitLines(std::string_view bytes, bool is_ctrl_z_end) {
  // Without a Ctrl-Z, find gives npos and substr keeps everything.
  if (is_ctrl_z_end) bytes = bytes.substr(0, bytes.find('\x1a'));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    std::string_view line = bytes.substr(start, i - start);
    // Takes off one CR only: "a\r\r\n" gives "a\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = i + 1;
  }
  // A file that ends in LF gets no extra empty line: "a\nb\n" and "a\nb" both give two lines.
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
  // Cutting here also drops tokens after the NUL, not just the rest of the one it stands in.
  line = line.substr(0, line.find('\0'));
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Runs one step past the end so that a token reaching up to the end is closed too; the size test
  // below keeps that step from reading a character.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ' ') continue;
    // Spaces in a row leave start equal to i and so yield no empty token.
    if (i > start) tokens.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  return tokens;
}

// Tells only where a group may start: "2021/" passes. Whether date and time make a real stamp is
// left to ReadStamp. The size test has to come first, as token[4] is read.
bool IsDate(std::string_view token) {
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

// One line of the timestamp file that is not blank. It stays live until a group takes it.
struct Entry {
  std::string text;
  bool is_live = true;
  // Nearest mode: the closest group so far, by number, and its distance.
  std::size_t nearest_group = kNoGroup;
  // Means nothing while nearest_group is kNoGroup.
  float nearest_distance = 0.0f;

  static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
};

// Nearest mode: every entry is compared with every group, in file order.
void OfferNearest(const std::string& stamp, std::size_t group, std::vector<Entry>& list,
                  double window) {
  for (Entry& entry : list) {
    const auto difference = StampDifference(stamp, entry.text);
    // An entry for which no difference can be had is passed over and stays live.
    if (!difference || !IsInsideWindow(*difference, window)) continue;
    const float distance = std::fabs(*difference);
    // The strict comparison leaves a tie with the earlier group: for an entry at 10 s, a group at
    // 9 s is not replaced by one at 11 s. No entry is retired yet, since a later group may lie
    // closer.
    if (entry.nearest_group == Entry::kNoGroup || distance < entry.nearest_distance) {
      entry.nearest_group = group;
      entry.nearest_distance = distance;
    }
  }
}

// The first live entry in list order that lies inside the window of `stamp`
// is taken; every entry is compared.
bool TakeFirstMatch(const std::string& stamp, std::vector<Entry>& list, double window) {
  // List order decides, not distance: with a window of 5 s and a group at 10 s, an entry at 12 s
  // listed before one at 10 s is taken. The group takes no second entry.
  for (Entry& entry : list) {
    if (!entry.is_live) continue;
    const auto difference = StampDifference(stamp, entry.text);
    if (difference && IsInsideWindow(*difference, window)) {
      entry.is_live = false;
      return true;
    }
  }
  return false;
}

}  // namespace

PipelineOutcome PlainScan(const PipelineInput& input) {
  PipelineOutcome outcome;
  std::vector<Entry> list;
  std::uint64_t line_number = 0;
  for (std::string_view line : SplitLines(input.timestamp_file, input.is_ctrl_z_end)) {
    // Counted before the blank test, so that warnings name the line as it stands in the file.
    ++line_number;
    if (IsBlank(line)) continue;
    // Unreadable lines join the list as well; without them the live flags would no longer line up
    // with the entries.
    list.push_back(Entry{std::string(line)});
    if (!ReadStamp(line)) outcome.unreadable_entries.emplace_back(line_number, line);
  }

  line_number = 0;
  std::vector<std::string> group_records;  // nearest mode: every group's record
  for (std::string_view line : SplitLines(input.pos_file, input.is_ctrl_z_end)) {
    ++line_number;
    const std::vector<std::string_view> tokens = SplitTokens(line);
    std::size_t i = 0;
    while (i < tokens.size()) {
      // A date at the very end has no time, and the same test guards the read of tokens[i + 1].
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
      // Moves past both tokens before any check, so the continues below go on with what follows
      // the stamp.
      i += 2;
      // A time of another length, such as the 11 characters of 08:15:30.18, is skipped without
      // being counted as unreadable.
      if (time.size() != 12) continue;
      const std::string stamp = std::string(date) + " " + std::string(time);
      if (!ReadStamp(stamp)) {
        ++outcome.unreadable_groups;
        outcome.unreadable_stamps.emplace_back(line_number, stamp);
        continue;
      }
      std::string record = stamp;
      // Adds up to three values and stops early at the next date, which starts a group of its own.
      // The index i stays put; the outer loop passes over the values because they are no dates.
      for (std::size_t value = i; value < tokens.size() && value < i + 3; ++value) {
        if (IsDate(tokens[value])) break;
        record += ' ';
        record += tokens[value];
      }
      if (input.is_nearest) {
        // Has to come before the push_back: the size at this point is the index the record will
        // get.
        OfferNearest(stamp, group_records.size(), list, input.window);
        group_records.push_back(std::move(record));
        continue;
      }
      if (!TakeFirstMatch(stamp, list, input.window)) continue;
      outcome.output += record + std::string(input.line_end);
      ++outcome.records;
    }
  }
  if (input.is_nearest) {
    // Output follows the groups, then the list. A group that is nearest to two entries is written
    // twice and counts as two records.
    for (std::size_t group = 0; group < group_records.size(); ++group) {
      for (Entry& entry : list) {
        if (entry.nearest_group != group) continue;
        entry.is_live = false;
        outcome.output += group_records[group] + std::string(input.line_end);
        ++outcome.records;
      }
    }
  }
  for (const Entry& entry : list)
    outcome.is_live.push_back(entry.is_live);
  return outcome;
}

// Feeds the library through string streams and copies the text its callbacks hand over, as the
// outcome outlives the call.
PipelineOutcome CorePipeline(const PipelineInput& input) {
  PipelineOutcome outcome;
  InputOptions input_options;
  input_options.is_ctrl_z_end = input.is_ctrl_z_end;

  // The window is given to the list here; the filter options below carry none.
  TimestampList list(input.window);
  std::istringstream timestamps{std::string(input.timestamp_file)};
  LoadTimestampList(timestamps, list, input_options,
                    [&](std::uint64_t line, std::string_view text) {
                      outcome.unreadable_entries.emplace_back(line, std::string(text));
                    });

  std::istringstream pos{std::string(input.pos_file)};
  std::ostringstream out;
  FilterOptions filter_options;
  filter_options.input = input_options;
  filter_options.line_end = input.line_end;
  filter_options.mode = input.is_nearest ? MatchMode::kNearest : MatchMode::kFirst;
  const FilterResult result =
      FilterStream(pos, out, list, filter_options, [&](std::uint64_t line, std::string_view stamp) {
        outcome.unreadable_stamps.emplace_back(line, std::string(stamp));
      });
  outcome.output = out.str();
  outcome.records = result.records;
  outcome.unreadable_groups = result.unreadable;
  // In list order, as in PlainScan, so that the two vectors can be compared element by element.
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    outcome.is_live.push_back(list.is_live(entry));
  }
  return outcome;
}

// The result can be pasted into a test as a C++ string literal.
std::string Escaped(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    // Plain char may be signed; without the cast a byte like 0xc3 could be negative and print
    // wrongly.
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
      // The two quotes close and reopen the literal, because a hex escape takes in all hex digits
      // that follow: byte 1 before 'a' becomes \x01""a, not \x01a. With the final NUL this needs 7
      // of the 8 characters.
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// Adds text only for parts that differ, so a caller can test the result for emptiness.
std::string DescribeDifference(const PipelineOutcome& expected, const PipelineOutcome& actual) {
  std::ostringstream account;
  if (expected.output != actual.output) {
    account << "output: expected " << Escaped(expected.output) << "\n        got      "
            << Escaped(actual.output) << "\n";
  }
  if (expected.is_live != actual.is_live) {
    account << "live entries: expected";
    for (bool is_live : expected.is_live)
      account << ' ' << is_live;
    account << ", got";
    for (bool is_live : actual.is_live)
      account << ' ' << is_live;
    account << "\n";
  }
  const auto describe_warnings = [&](const char* what,
                                     const std::vector<std::pair<std::uint64_t, std::string>>& a,
                                     const std::vector<std::pair<std::uint64_t, std::string>>& b) {
    // Line numbers, texts and their order all have to agree.
    if (a == b) return;
    account << what << ": expected";
    for (const auto& [line, text] : a)
      account << ' ' << line << ':' << Escaped(text);
    account << ", got";
    for (const auto& [line, text] : b)
      account << ' ' << line << ':' << Escaped(text);
    account << "\n";
  };
  describe_warnings("unreadable timestamp lines", expected.unreadable_entries,
                    actual.unreadable_entries);
  describe_warnings("unreadable pos stamps", expected.unreadable_stamps,
                    actual.unreadable_stamps);
  if (expected.unreadable_groups != actual.unreadable_groups) {
    account << "unreadable groups: expected " << expected.unreadable_groups << ", got "
            << actual.unreadable_groups << "\n";
  }
  if (expected.records != actual.records) {
    account << "records: expected " << expected.records << ", got " << actual.records << "\n";
  }
  return account.str();
}

}  // namespace epochsieve
