#include "pipeline_check.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "filter/values.h"
#include "plain_scan.h"
#include "stamps/gps_week.h"

namespace epochsieve {

namespace {

bool IsDate(std::string_view token) {
  return token.size() > 4 && token[0] == '2' && token[1] == '0' && token[4] == '/';
}

// Every record is a date token, one space, a time token of 12 characters (or
// a GPS week, one space and the seconds of the week), up to three values each
// after one space, and the line end; nothing else is ever written.
std::string CheckShape(const PipelineOutcome& outcome, std::string_view line_end) {
  std::string_view output = outcome.output;
  std::uint64_t records = 0;
  while (!output.empty()) {
    const std::size_t end = output.find(line_end);
    if (end == std::string_view::npos) return "the output ends inside a record";
    std::string_view record = output.substr(0, end);
    output.remove_prefix(end + line_end.size());
    ++records;
    if (record.find('\0') != std::string_view::npos) return "a record holds a NUL";
    if (record.find('\n') != std::string_view::npos) return "a record holds a line end";
    std::size_t tokens = 0;
    bool is_week = false;
    while (true) {
      const std::size_t space = record.find(' ');
      const std::string_view token = record.substr(0, space);
      if (token.empty()) return "a record holds an empty token";
      if (tokens == 0 && !IsDate(token)) {
        const std::string_view seconds =
            space == std::string_view::npos
                ? std::string_view()
                : record.substr(space + 1, record.find(' ', space + 1) - space - 1);
        is_week = ReadGpsWeekTime(token, seconds).has_value();
        if (!is_week) return "a record starts with neither a date token nor a week";
      }
      if (tokens == 1 && !is_week && token.size() != 12) {
        return "a record's time token is not 12 characters";
      }
      if (tokens >= 2 && IsDate(token)) return "a record's value is a date token";
      ++tokens;
      if (space == std::string_view::npos) break;
      record.remove_prefix(space + 1);
    }
    if (tokens < 2 || tokens > 5) return "a record has " + std::to_string(tokens) + " tokens";
  }
  if (records + outcome.left_out != outcome.records) {
    return "the records counted differ from those written and left out";
  }
  const auto taken = static_cast<std::uint64_t>(
      std::count(outcome.is_untaken.begin(), outcome.is_untaken.end(), false));
  if (taken != outcome.records) return "the entries taken differ from the records made";
  return "";
}

std::string CheckMode(const PipelineInput& input, bool is_shape_checked = true) {
  const PipelineOutcome actual = CorePipeline(input);
  std::string account = DescribeDifference(PlainScan(input), actual);
  if (!is_shape_checked) return account;
  const std::string shape = CheckShape(actual, input.line_end);
  if (!shape.empty()) account += shape + "\n";
  return account;
}

std::uint64_t Hash(std::string_view data) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (char c : data) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

// The options of one more run, picked by the input's bytes so that the fuzzer
// reaches every mode, window, offset, value list and label setting.
PipelineInput WithPickedOptions(PipelineInput input, std::uint64_t pick, std::string& name) {
  constexpr double kWindows[] = {0.1, 0.25, 1.0, 2.5};
  constexpr std::int64_t kOffsets[] = {0, 18000, -17, 1, -86400000, 999};
  const char* const kValues[] = {"1-3", "1-3,7-9", "2,1,3", "4-", "1-"};
  const auto next = [&pick](std::uint64_t n) {
    const std::uint64_t value = pick % n;
    pick /= n;
    return static_cast<std::size_t>(value);
  };
  const std::size_t mode = next(3);
  input.is_nearest = mode == 1;
  input.is_interpolate = mode == 2;
  input.window = kWindows[next(std::size(kWindows))];
  input.offset_ms = kOffsets[next(std::size(kOffsets))];
  const char* values = kValues[next(std::size(kValues))];
  input.values = *ReadValueList(values);
  input.is_labelled = next(2) == 1;
  name = std::string(mode == 0   ? "first match"
                     : mode == 1 ? "--nearest"
                                 : "--interpolate") +
         ", window " + std::to_string(input.window) + " s, offset " +
         std::to_string(input.offset_ms) + " ms, values " + values +
         (input.is_labelled ? ", labelled" : "");
  return input;
}

}  // namespace

FuzzFiles SplitFuzzInput(std::string_view data) {
  if (data.starts_with(kPosFileMark)) return {{}, data.substr(kPosFileMark.size())};
  std::string separator = "\n";
  separator += kPosFileMark;
  const std::size_t mark = data.find(separator);
  if (mark == std::string_view::npos) return {data, data};
  return {data.substr(0, mark + 1), data.substr(mark + 1 + kPosFileMark.size())};
}

std::string CheckPipeline(std::string_view data) {
  const FuzzFiles files = SplitFuzzInput(data);
  PipelineInput input{files.timestamp_file, files.pos_file};
  std::string account = CheckMode(input);
  // Nearest mode too, in a window the input's length picks: the default one
  // or a wider one, where more groups compete for each stamp.
  PipelineInput nearest = input;
  nearest.is_nearest = true;
  nearest.window = data.size() % 2 == 0 ? 0.1 : 2.5;
  if (const std::string other = CheckMode(nearest); !other.empty()) {
    account += "with --nearest in a window of " + std::to_string(nearest.window) + " s:\n" + other;
  }
  // Nearest or interpolation, by the input's length, in a window of a day,
  // which holds every listed stamp: the index hands whole runs of slots over.
  PipelineInput day = input;
  day.is_nearest = data.size() % 2 == 1;
  day.is_interpolate = !day.is_nearest;
  day.window = 86400.0;
  if (const std::string other = CheckMode(day, false); !other.empty()) {
    account += std::string(day.is_nearest ? "with --nearest" : "with --interpolate") +
               " in a window of a day:\n" + other;
  }
  std::string name;
  const PipelineInput picked = WithPickedOptions(input, Hash(data), name);
  if (const std::string other = CheckMode(picked, false); !other.empty()) {
    account += "with " + name + ":\n" + other;
  }
  if (data.find('\x1a') != std::string_view::npos) {
    input.line_end = "\r\n";
    input.is_ctrl_z_end = true;
    const std::string windows = CheckMode(input);
    if (!windows.empty()) account += "in Windows text mode:\n" + windows;
  }
  return account;
}

std::string CheckWorkers(std::string_view data) {
  const FuzzFiles files = SplitFuzzInput(data);
  std::string name;
  const std::uint64_t hash = Hash(data);
  PipelineInput input = WithPickedOptions({files.timestamp_file, files.pos_file}, hash, name);
  // Two to four workers, in blocks of 1 to 97 bytes, picked by the hash too.
  input.threads = 2 + static_cast<unsigned>((hash >> 56) % 3);
  input.block_size = 1 + (hash >> 40) % 97;
  name += ", " + std::to_string(input.threads) + " workers in blocks of " +
          std::to_string(input.block_size) + " bytes";
  std::string account;
  if (const std::string other = CheckMode(input, false); !other.empty()) {
    account += "with " + name + ":\n" + other;
  }
  if (data.find('\x1a') != std::string_view::npos) {
    input.line_end = "\r\n";
    input.is_ctrl_z_end = true;
    if (const std::string other = CheckMode(input, false); !other.empty()) {
      account += "with " + name + " in Windows text mode:\n" + other;
    }
  }
  return account;
}

}  // namespace epochsieve
