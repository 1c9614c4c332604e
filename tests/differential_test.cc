// Compares the tool's pipeline (line reader, timestamp list with its index,
// pos line filter) with the plain scan of plain_scan.h on generated inputs:
// output bytes, taken entries and warnings must be identical. The inputs come
// from a fixed seed; a mismatch is shrunk and printed with its seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/matchers.h"
#include "filter/values.h"
#include "log/group.h"
#include "plain_scan.h"
#include "stamps/stamp.h"
#include "stamps/stamp_index.h"
#include "stamps/timestamp_list.h"
#include "test_calendar.h"

namespace epochsieve {
namespace {

constexpr std::uint64_t kSeed = 20210314;

// Moments are counted in ticks of 10 microseconds, so that fractions of up to
// five digits can be written.
constexpr std::int64_t kTicksPerSecond = 100000;
constexpr std::int64_t kTicksPerMs = 100;

struct Case {
  std::vector<std::string> stamp_lines;  // each with its own line end, if any
  std::vector<std::string> pos_lines;
  std::string line_end = "\n";
  bool is_ctrl_z_end = false;
  double window = kDefaultWindow;
  bool is_nearest = false;
  bool is_interpolate = false;
  std::int64_t offset_ms = 0;
  std::string values = "1-3";
  bool is_labelled = false;
  unsigned threads = 1;
  std::uint64_t block_size = 0;
  std::optional<std::int64_t> max_gap_ms;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line;
  return text;
}

struct Comparison {
  PipelineOutcome expected;
  PipelineOutcome actual;
  bool is_same() const { return expected == actual; }
};

Comparison Compare(const Case& c) {
  const std::string stamps = Join(c.stamp_lines);
  const std::string pos = Join(c.pos_lines);
  PipelineInput input{stamps, pos, c.line_end, c.is_ctrl_z_end, c.window, c.is_nearest};
  input.is_interpolate = c.is_interpolate;
  input.offset_ms = c.offset_ms;
  input.values = *ReadValueList(c.values);
  input.is_labelled = c.is_labelled;
  input.threads = c.threads;
  input.block_size = c.block_size;
  input.max_gap_ms = c.max_gap_ms;
  return Comparison{PlainScan(input), CorePipeline(input)};
}

// The smallest case that still fails: whole lines first, then single bytes.
Case Shrink(Case c) {
  bool is_smaller = true;
  while (is_smaller) {
    is_smaller = false;
    for (auto* lines : {&c.pos_lines, &c.stamp_lines}) {
      for (std::size_t i = lines->size(); i-- > 0;) {
        Case candidate = c;
        auto& candidate_lines = lines == &c.pos_lines ? candidate.pos_lines : candidate.stamp_lines;
        candidate_lines.erase(candidate_lines.begin() + static_cast<std::ptrdiff_t>(i));
        if (!Compare(candidate).is_same()) {
          c = std::move(candidate);
          is_smaller = true;
        }
      }
    }
    for (auto* lines : {&c.pos_lines, &c.stamp_lines}) {
      for (std::size_t i = 0; i < lines->size(); ++i) {
        for (std::size_t at = (*lines)[i].size(); at-- > 0;) {
          if ((*lines)[i].size() > 400) break;
          Case candidate = c;
          auto& line = (lines == &c.pos_lines ? candidate.pos_lines : candidate.stamp_lines)[i];
          line.erase(at, 1);
          if (!Compare(candidate).is_same()) {
            c = std::move(candidate);
            is_smaller = true;
          }
        }
      }
    }
  }
  return c;
}

std::string Report(std::uint64_t seed, const Case& failing) {
  const Case smallest = Shrink(failing);
  const Comparison comparison = Compare(smallest);
  std::string text = "seed " + std::to_string(seed) + ": smallest failing input\n";
  text += "  timestamp file: " + Escaped(Join(smallest.stamp_lines)) + "\n";
  text += "  pos file:       " + Escaped(Join(smallest.pos_lines)) + "\n";
  text += "  line end " + Escaped(smallest.line_end) +
          (smallest.is_ctrl_z_end ? ", Ctrl-Z ends the input\n" : "\n");
  text += "  window " + std::to_string(smallest.window) +
          (smallest.is_nearest       ? ", nearest"
           : smallest.is_interpolate ? ", interpolate"
                                     : "") +
          ", offset " + std::to_string(smallest.offset_ms) + " ms, values " + smallest.values +
          (smallest.is_labelled ? ", labelled" : "") +
          (smallest.max_gap_ms ? ", max gap " + std::to_string(*smallest.max_gap_ms) + " ms" : "") +
          ", " + std::to_string(smallest.threads) + " threads in blocks of " +
          std::to_string(smallest.block_size) + " bytes\n";
  text +=
      "plain scan versus the tool:\n" + DescribeDifference(comparison.expected, comparison.actual);
  return text;
}

// ---------------------------------------------------------------------------
// Moments written as stamps.

// The fields of a moment, which Carry may push out of range.
struct Fields {
  std::int64_t year;
  int month, day, hour, minute, second;
  int ticks;  // of the second, 0 to 99999
};

Fields FieldsOf(std::int64_t moment) {
  const std::int64_t seconds = calendar::FloorDiv(moment, kTicksPerSecond);
  const calendar::DateTime t = calendar::CivilFromSeconds(seconds);
  Fields f{t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
  f.ticks = static_cast<int>(moment - seconds * kTicksPerSecond);
  return f;
}

// Fraction texts that strtof reads in unusual ways, and the whole seconds each
// one stands for, which the stamp's own seconds make up for.
struct OddFraction {
  const char* text;
  std::int64_t seconds;
};
constexpr OddFraction kOddFractions[] = {
    {".9e9", 900000000}, {"nan", 0},     {"NaN", 0},      {"inf", 0},
    {"-inf", 0},         {"0x1p", 1},    {"0x.8", 0},     {"0x1.", 1},
    {"-.05", -1},        {"+.05", 0},    {" .05", 0},     {"9e-1", 0},
    {"5e-1", 0},         {".1e1", 1},    {"0.95", 0},     {"00.5", 0},
    {"-0.0", 0},         {"-.00", 0},    {"1.05", 1},     {"10.0", 10},
    {"2.50", 2},         {"9999", 9999}, {"1e5", 100000}, {"2e6", 2000000},
    {"-1e5", -100000},   {"1e38", 0},    {"4e38", 0},     {"x.12", 0},
    {"..12", 0},         {".", 0},       {"", 0},         {".5e", 0},
    {"e5", 0},           {"\t.25", 0},
};

// Fractions far outside [0, 1), where single precision steps by whole seconds
// or more (1024 s at 10^10, 256 s above 2^31, 2 s above 2^24), and the
// zone suffix of "2021-01-01T00:00:00-05:00", which reads as -5 s.
constexpr OddFraction kLargeFractions[] = {
    {"1e10", 10000000000}, {"3e9", 3000000000}, {"22e8", 2200000000},
    {"21e8", 2100000000},  {"17e6", 17000000},  {"16e6", 16000000},
    {"2e6", 2000000},      {"11e5", 1100000},   {"-1e9", -1000000000},
    {"-5e8", -500000000},  {"-3e3", -3000},     {"-05:", -5},
    {"-5e0", -5},          {"-0.5", -1},        {"1e20", 0},
    {"8e30", 0},           {"nan", 0},          {"inf", 0},
    {"-inf", 0},           {"99.9", 99},
};

// What a generator mixes into its stamps beyond the usual.
struct Mix {
  int odd_percent = 10;
  /// Odd fractions come from kLargeFractions.
  bool is_large = false;
  /// Some moments lie this many ticks (and 0, 1 or 100 ms more or less) from
  /// one used before: at the edge of a window that wide.
  std::int64_t edge_ticks = 0;
  /// Some moments lie up to this many ticks from an anchor.
  std::int64_t spread_ticks = 0;
  /// Pos lines that give their time as a GPS week and seconds, in percent.
  int week_percent = 0;
};

class CaseGenerator {
 public:
  explicit CaseGenerator(std::uint64_t seed) : rng_(seed) {}

  void SetMix(const Mix& mix) { mix_ = mix; }

  /// A pos stamp, date and time, near the moments of the last case.
  std::string PosStamp() {
    const StampParts parts = Parts(Moment(), true);
    return parts.date + " " + parts.time;
  }

  Case Next(int max_entries, int max_lines, bool is_time_ordered) {
    Case c;
    moments_.clear();
    PickBase();
    const int lines = 1 + static_cast<int>(Below(static_cast<std::uint64_t>(max_lines)));
    if (is_time_ordered) {
      // The listed stamps spread over the whole log, one anchor a second.
      for (int second = 0; second <= lines / 10; ++second) {
        anchors_.push_back(base_ + second * kTicksPerSecond);
      }
    }
    if (Percent(5)) {
      c.is_ctrl_z_end = true;
      c.line_end = "\r\n";
    }
    const int entries = static_cast<int>(Below(static_cast<std::uint64_t>(max_entries) + 1));
    for (int i = 0; i < entries; ++i)
      c.stamp_lines.push_back(StampLine(c.stamp_lines) + LineEnd());
    for (int i = 0; i < lines; ++i) {
      if (is_time_ordered) next_ordered_ += kTicksPerSecond / 10;
      c.pos_lines.push_back(PosLine(is_time_ordered) + LineEnd());
    }
    if (!c.stamp_lines.empty() && Percent(30)) TrimLineEnd(c.stamp_lines.back());
    if (Percent(30)) TrimLineEnd(c.pos_lines.back());
    if (is_time_ordered) Shuffle(c.stamp_lines);
    if (!c.stamp_lines.empty() && Percent(5)) c.stamp_lines.front().insert(0, "\xEF\xBB\xBF");
    if (Percent(5)) c.pos_lines.front().insert(0, "\xEF\xBB\xBF");
    if (c.is_ctrl_z_end && Percent(50)) {
      auto& file = Percent(50) || c.stamp_lines.empty() ? c.pos_lines : c.stamp_lines;
      std::string& line = file[Below(file.size())];
      line.insert(Below(line.size() + 1), "\x1a");
    }
    return c;
  }

  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool Percent(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }

 private:
  template <typename T, std::size_t n>
  const T& Pick(const T (&items)[n]) {
    return items[Below(n)];
  }

  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i)
      std::swap(items[i - 1], items[Below(i)]);
  }

  void PickBase() {
    static constexpr std::int64_t kYears[] = {2021, 2021, 2021, 2000, 2024, 2099,
                                              2055, 2070, 1999, 2100, 1970, 2400};
    const std::int64_t year = Pick(kYears);
    const int month = 1 + static_cast<int>(Below(12));
    int day = 1 + static_cast<int>(Below(28));
    int hour = static_cast<int>(Below(24));
    int minute = static_cast<int>(Below(60));
    int second = static_cast<int>(Below(60));
    if (Percent(15)) {  // near the end of a day, a month or a year
      day = Percent(50) ? calendar::DaysInMonth(year, month) : 1;
      hour = day == 1 ? 0 : 23;
      minute = day == 1 ? 0 : 59;
      second = day == 1 ? 0 : 59;
    }
    base_ =
        ((calendar::DaysFromCivil(year, month, day) * 86400) + hour * 3600 + minute * 60 + second) *
        kTicksPerSecond;
    anchors_.clear();
    const int anchors = 1 + static_cast<int>(Below(3));
    for (int i = 0; i < anchors; ++i) {
      anchors_.push_back(base_ + static_cast<std::int64_t>(Below(4)) * kTicksPerSecond +
                         static_cast<std::int64_t>(Below(1000)) * kTicksPerMs);
    }
    next_ordered_ = base_;
  }

  // A moment near the others: often exactly 100 ms (or 99 or 101) away from
  // one already used, so that the single-precision roundings decide.
  std::int64_t Moment() {
    std::int64_t moment;
    if (mix_.edge_ticks != 0 && !moments_.empty() && Percent(25)) {
      static constexpr std::int64_t kSteps[] = {0, 0, 1, -1, 100, -100};
      const std::int64_t edge = Percent(50) ? mix_.edge_ticks : -mix_.edge_ticks;
      moment = moments_[Below(moments_.size())] + edge + Pick(kSteps) * kTicksPerMs;
    } else if (mix_.spread_ticks != 0 && Percent(20)) {
      const auto spread = static_cast<std::uint64_t>(mix_.spread_ticks);
      moment = anchors_[Below(anchors_.size())] + static_cast<std::int64_t>(Below(2 * spread + 1)) -
               mix_.spread_ticks;
    } else if (!moments_.empty() && Percent(40)) {
      static constexpr std::int64_t kSteps[] = {0,   100, -100, 100, -100, 99,
                                                -99, 101, -101, 50,  -50};
      moment = moments_[Below(moments_.size())] + Pick(kSteps) * kTicksPerMs;
    } else if (Percent(60)) {
      moment = anchors_[Below(anchors_.size())] +
               (static_cast<std::int64_t>(Below(601)) - 300) * kTicksPerMs;
    } else {
      moment = anchors_[Below(anchors_.size())] + static_cast<std::int64_t>(Below(240001)) - 120000;
    }
    moments_.push_back(moment);
    return moment;
  }

  // The written fields, sometimes out of range in a way that names the same
  // moment: second 60 and more, hour 24 and more, month 0 or 13, day 0.
  void Carry(Fields& f) {
    const std::uint64_t kind = Below(6);
    if (kind == 0 && f.minute >= 1 && f.second < 40) {
      f.second += 60;
      f.minute -= 1;
    } else if (kind == 1 && f.minute < 40 && f.hour >= 1) {
      f.minute += 60;
      f.hour -= 1;
    } else if (kind == 2 && f.day >= 2) {
      f.hour += 24;
      f.day -= 1;
    } else if (kind == 3 && f.month == 1) {
      f.month = 13;
      f.year -= 1;
    } else if (kind == 4 && f.month == 12) {
      f.month = 0;
      f.year += 1;
    } else if (kind == 5 && f.month < 12 && f.day == calendar::DaysInMonth(f.year, f.month)) {
      f.day = 0;
      f.month += 1;
    }
  }

  static std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, value < 0 ? "%d" : "%02d", value);
    return text;
  }

  struct StampParts {
    std::string date;  // 10 characters when well formed
    std::string time;  // 12 characters when well formed
  };

  StampParts Parts(std::int64_t moment, bool is_pos) {
    std::int64_t shift = 0;
    std::string fraction;
    const bool is_odd = Percent(mix_.odd_percent);
    if (is_odd) {
      const OddFraction& odd = mix_.is_large ? Pick(kLargeFractions) : Pick(kOddFractions);
      fraction = odd.text;
      shift = odd.seconds;
      // A pos time token has 12 characters only with a fraction of four.
      if (is_pos) fraction.resize(4, 'z');
    }
    Fields f = FieldsOf(moment - shift * kTicksPerSecond);
    if (!is_odd) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%05d", f.ticks);
      const std::size_t count = is_pos && Percent(85) ? 3 : 1 + Below(5);
      fraction = "." + std::string(digits, count);
    }
    if (Percent(10)) Carry(f);
    char year[24];
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(f.year));
    static constexpr char kSeparators[] = {'-', ' ', 'x', '.', '\t'};
    const char date_separator = Percent(5) ? Pick(kSeparators) : '/';
    const char time_separator = Percent(5) ? Pick(kSeparators) : ':';
    std::string second = TwoDigits(f.second);
    if (f.second < 10 && Percent(5))
      second = std::string(Percent(50) ? " " : "+") + char('0' + f.second);
    StampParts parts;
    parts.date = std::string(year) + (is_pos ? '/' : date_separator) + TwoDigits(f.month) +
                 date_separator + TwoDigits(f.day);
    parts.time = TwoDigits(f.hour) + time_separator + TwoDigits(f.minute) + time_separator +
                 second + fraction;
    return parts;
  }

  void Mangle(std::string& text) {
    static constexpr char kBytes[] = {'x', ' ', '+', '-', '\t', '\0', '/', '\r', '9'};
    switch (Below(3)) {
    case 0:
      if (!text.empty()) text[Below(text.size())] = Pick(kBytes);
      break;
    case 1:
      text.resize(Below(text.size() + 1));
      break;
    default:
      text.insert(Below(text.size() + 1), 1, Pick(kBytes));
      break;
    }
  }

  std::string StampLine(const std::vector<std::string>& earlier) {
    const std::uint64_t kind = Below(100);
    if (kind < 8 && !earlier.empty()) {  // the same line again
      std::string line = earlier[Below(earlier.size())];
      TrimLineEnd(line);
      return line;
    }
    if (kind < 13) {
      static constexpr const char* kBlank[] = {"", " ", "  \t ", "\r", "\v\f"};
      return Pick(kBlank);
    }
    if (kind < 17) {
      static constexpr const char* kHeaders[] = {"time", "% events", "2021", "#", "\x7f\x80\xff"};
      return Pick(kHeaders);
    }
    const StampParts parts = Parts(Moment(), false);
    std::string line = parts.date + (Percent(90) ? " " : "T") + parts.time;
    if (Percent(5)) line += Percent(50) ? " camera 3" : std::string("\0tail", 5);
    if (Percent(5)) Mangle(line);
    return line;
  }

  std::string DateToken(const StampParts& parts) {
    if (!Percent(6)) return parts.date;
    static constexpr const char* kOdd[] = {"2021/3/14",   "2021/03/1",  "20ab/",     "2021/",
                                           "2021/03/14x", "1999/03/14", "2121/03/14"};
    if (Percent(20)) return parts.date + std::string(60, 'x');  // a long date token
    return Pick(kOdd);
  }

  // Appends the tokens of a line, each after a separator but the first.
  class LineBuilder {
   public:
    LineBuilder(CaseGenerator& generator, char separator)
        : generator_(generator), separator_(separator) {}
    void Add(std::string_view token) {
      if (count_++ > 0) {
        line_.append(generator_.Percent(10) ? 1 + generator_.Below(3) : 1, separator_);
      }
      line_ += token;
    }
    std::size_t count() const { return count_; }
    std::string& line() { return line_; }

   private:
    CaseGenerator& generator_;
    char separator_;
    std::size_t count_ = 0;
    std::string line_;
  };

  void AddGroup(LineBuilder& line) {
    StampParts parts = Parts(Moment(), true);
    line.Add(DateToken(parts));
    if (Percent(3)) return;  // a date token alone
    if (Percent(4)) Mangle(parts.time);
    line.Add(parts.time);
    static constexpr const char* kValues[] = {"35.1", "139.2", "45.3", "1",      "10", "-0.5",
                                              "abc",  "\t7",   "x\ry", "0.0012", "5"};
    const auto values = Below(6);
    for (std::uint64_t i = 0; i < values; ++i)
      line.Add(Pick(kValues));
  }

  void AddFiller(LineBuilder& line, std::uint64_t count) {
    static constexpr const char* kFiller[] = {"A",  "B",   "1.5", "%", "-12.3", "08:15:30.000",
                                              "20", "2021"};
    for (std::uint64_t i = 0; i < count; ++i)
      line.Add(Pick(kFiller));
  }

  // A line that starts with a GPS week and the seconds of the week, often
  // with three decimals, sometimes with other decimals, leading zeros or
  // spaces, and sometimes of a shape that is no week line at all.
  std::string WeekLine(std::int64_t moment) {
    constexpr std::int64_t kWeekTicks = 604800 * kTicksPerSecond;
    const std::int64_t since = moment - std::int64_t{315964800} * kTicksPerSecond;
    if (since < 0 || since >= 10000 * kWeekTicks) return "%";
    const std::int64_t week = since / kWeekTicks;
    const std::int64_t seconds = since % kWeekTicks / kTicksPerSecond;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(since % kTicksPerSecond));
    const std::size_t decimals = Percent(80) ? 3 : Below(6);
    std::string line = Percent(10) ? "  " : "";
    line += std::to_string(week);
    if (Percent(5)) line.insert(line.size() - std::to_string(week).size(), "0");
    line += Percent(10) ? "   " : " ";
    line += std::to_string(seconds);
    if (decimals > 0) line += "." + std::string(digits, decimals);
    if (Percent(5)) {
      static constexpr const char* kOdd[] = {"604800.000", "1e3", "+1.5", "12.", ".5", "12:30"};
      line = std::to_string(week) + " " + Pick(kOdd);
    }
    static constexpr const char* kValues[] = {"35.1", "139.2", "45.3", "1", "10", "-0.5", "abc"};
    const auto values = Below(6);
    for (std::uint64_t i = 0; i < values; ++i)
      line.append(" ").append(Pick(kValues));
    // Now and then a date and time group after the week's values.
    if (Percent(10)) {
      const StampParts parts = Parts(Moment(), true);
      line.append(" ").append(parts.date).append(" ").append(parts.time).append(" 7");
    }
    return line;
  }

  std::string PosLine(bool is_time_ordered) {
    if (mix_.week_percent != 0 && Percent(mix_.week_percent)) {
      if (!is_time_ordered) return WeekLine(Moment());
      moments_.push_back(next_ordered_);
      return WeekLine(next_ordered_);
    }
    const std::uint64_t kind = Below(100);
    if (kind < 5) return "";
    if (kind < 10) {
      static constexpr const char* kHeaders[] = {
          "% GPST latitude(deg) longitude(deg) height(m) Q ns",
          "% obs start : 2021/03/14 08:15:30.0 GPST (week2149 29730.0s)", "%", "   "};
      return Pick(kHeaders);
    }
    LineBuilder line(*this, Percent(3) ? '\t' : ' ');
    if (Percent(10)) line.line() = "  ";
    AddFiller(line, Below(3));
    // More than 200 tokens before the first group, or none at all.
    if (Percent(3)) AddFiller(line, 195 + Below(20));
    const auto groups = Percent(25) ? 2 + Below(3) : 1;
    for (std::uint64_t g = 0; g < groups; ++g) {
      if (Percent(2) && line.count() > 0) continue;
      if (is_time_ordered && g == 0) {
        moments_.push_back(next_ordered_);
        const StampParts parts = Parts(next_ordered_, true);
        line.Add(parts.date);
        line.Add(parts.time);
        line.Add("1");
        continue;
      }
      AddGroup(line);
    }
    if (Percent(3)) AddFiller(line, 200 + Below(60));
    std::string text = std::move(line.line());
    if (Percent(10)) text += "   ";
    if (Percent(4)) text.insert(Below(text.size() + 1), 1, '\0');
    if (Percent(3)) text.insert(Below(text.size() + 1), 1, '\r');
    return text;
  }

  std::string LineEnd() {
    const std::uint64_t kind = Below(100);
    if (kind < 65) return "\n";
    if (kind < 95) return "\r\n";
    if (kind < 98) return "\r";  // a bare CR, which joins this line to the next
    return "";
  }

  static void TrimLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
  }

  std::mt19937_64 rng_;
  Mix mix_;
  std::int64_t base_ = 0;
  std::int64_t next_ordered_ = 0;
  std::vector<std::int64_t> anchors_;
  std::vector<std::int64_t> moments_;
};

struct Totals {
  int cases = 0;
  int mismatches = 0;
  std::uint64_t records = 0;
  std::uint64_t entries = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t untaken = 0;
  std::uint64_t bridged = 0;
  // Cases whose log has a usual interval, a header scale, the look of a log.
  int with_interval = 0;
  int with_scale = 0;
  int like_log = 0;
};

// Runs `count` cases of one kind; the first mismatch is shrunk and reported.
Totals RunCases(std::uint64_t first_seed, int count,
                const std::function<Case(CaseGenerator&)>& make) {
  Totals totals;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(i);
    CaseGenerator generator(seed);
    const Case c = make(generator);
    const Comparison comparison = Compare(c);
    ++totals.cases;
    totals.records += comparison.expected.records;
    totals.entries += comparison.expected.is_untaken.size();
    totals.unreadable += comparison.expected.unreadable_groups;
    for (bool is_untaken : comparison.expected.is_untaken)
      totals.untaken += is_untaken;
    totals.bridged += comparison.expected.bridged;
    totals.with_interval += comparison.expected.usual_interval_ms.has_value();
    totals.with_scale += comparison.expected.scale.has_value();
    totals.like_log += comparison.expected.looks_like_log;
    if (!comparison.is_same() && totals.mismatches++ == 0) ADD_FAILURE() << Report(seed, c);
  }
  std::printf(
      "%d cases: %llu records, %llu entries of which %llu never taken, "
      "%llu unreadable pos stamps, %d mismatches\n",
      totals.cases, static_cast<unsigned long long>(totals.records),
      static_cast<unsigned long long>(totals.entries),
      static_cast<unsigned long long>(totals.untaken),
      static_cast<unsigned long long>(totals.unreadable), totals.mismatches);
  return totals;
}

TEST(Differential, SmallGeneratedCasesAgreeWithThePlainScan) {
  const Totals totals = RunCases(
      kSeed, 12000, [](CaseGenerator& generator) { return generator.Next(12, 12, false); });
  EXPECT_EQ(totals.mismatches, 0);
  // The generated cases must exercise both outcomes of a comparison.
  EXPECT_GT(totals.records, 12000u);
  EXPECT_GT(totals.untaken, 12000u);
  EXPECT_GT(totals.unreadable, 1000u);
}

TEST(Differential, LongTimeOrderedLogsAgreeWithThePlainScan) {
  // A log in time order against a shuffled list, as in the field: the index's
  // cached seconds range is reused from line to line.
  const Totals totals = RunCases(
      kSeed + 1000000, 40, [](CaseGenerator& generator) { return generator.Next(300, 300, true); });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 600u);
}

TEST(Differential, LinesAcrossReadBlockBoundariesAgreeWithThePlainScan) {
  // A filler line that ends a few bytes before a multiple of a power of two
  // puts the following lines and their CR LF across the boundary of any read
  // block of 4 KiB to 1 MiB.
  const Totals totals = RunCases(kSeed + 2000000, 24, [](CaseGenerator& generator) {
    Case c = generator.Next(12, 40, false);
    const std::size_t block = std::size_t{1} << (12 + 4 * generator.Below(3));
    const std::size_t length = block * (1 + generator.Below(2)) - 1 - generator.Below(40);
    c.pos_lines.insert(c.pos_lines.begin(), "%" + std::string(length - 1, 'x') + "\n");
    c.stamp_lines.insert(c.stamp_lines.begin(), std::string(length, ' ') + "\n");
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 24u);
}

// The windows that --tolerance gives, from a twentieth of a second to a day.
constexpr double kWindows[] = {0.05, 0.1, 0.25, 1.0, 2.5, 100.0, 86400.0};

TEST(Differential, OtherWindowsAgreeWithThePlainScan) {
  const Totals totals = RunCases(kSeed + 3000000, 3000, [](CaseGenerator& generator) {
    Case c = generator.Next(12, 12, false);
    c.window = kWindows[generator.Below(std::size(kWindows))];
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 3000u);
}

TEST(Differential, NearestModeAgreesWithThePlainScan) {
  const Totals totals = RunCases(kSeed + 4000000, 3000, [](CaseGenerator& generator) {
    Case c = generator.Next(12, 12, false);
    c.window = kWindows[generator.Below(std::size(kWindows))];
    c.is_nearest = true;
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 3000u);
  const Totals ordered = RunCases(kSeed + 5000000, 20, [](CaseGenerator& generator) {
    Case c = generator.Next(300, 300, true);
    c.is_nearest = true;
    return c;
  });
  EXPECT_EQ(ordered.mismatches, 0);
  EXPECT_GT(ordered.records, 300u);
}

// Offsets, labels, chosen values and the mode picked at random, with labels
// behind every kind of separator and comment lines among the stamps.
Case WithPickedOptions(CaseGenerator& generator, Case c) {
  constexpr std::int64_t kOffsets[] = {0, 18000, -17, 1, -86400000, 999, 250};
  constexpr const char* kValueLists[] = {"1-3", "1-3,7-9", "2,1,3", "4-", "1-", "9-12,1"};
  constexpr const char* kSeparators[] = {" ", "\t", ",", ";", "  ", " \t"};
  c.window = kWindows[generator.Below(std::size(kWindows))];
  const auto mode = generator.Below(3);
  c.is_nearest = mode == 1;
  c.is_interpolate = mode == 2;
  c.offset_ms = kOffsets[generator.Below(std::size(kOffsets))];
  c.values = kValueLists[generator.Below(std::size(kValueLists))];
  c.is_labelled = generator.Below(2) == 1;
  for (std::string& line : c.stamp_lines) {
    if (generator.Below(3) != 0) continue;
    const std::size_t end = line.find_first_of("\r\n");
    const std::string tail = end == std::string::npos ? "" : line.substr(end);
    line = line.substr(0, std::min(end, line.size())) +
           kSeparators[generator.Below(std::size(kSeparators))] + "DSC" +
           std::to_string(generator.Below(100000)) + ".JPG" +
           (generator.Below(4) == 0 ? "  " : "") + tail;
  }
  if (!c.stamp_lines.empty() && generator.Below(5) == 0) {
    c.stamp_lines.insert(
        c.stamp_lines.begin() + static_cast<std::ptrdiff_t>(generator.Below(c.stamp_lines.size())),
        generator.Below(2) == 0 ? "% a comment\n" : "  # another\n");
  }
  return c;
}

TEST(Differential, OffsetsLabelsValuesAndEveryModeAgreeWithThePlainScan) {
  const Totals totals = RunCases(kSeed + 6000000, 4000, [](CaseGenerator& generator) {
    return WithPickedOptions(generator, generator.Next(12, 12, false));
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 3000u);
  const Totals ordered = RunCases(kSeed + 7000000, 30, [](CaseGenerator& generator) {
    return WithPickedOptions(generator, generator.Next(300, 300, true));
  });
  EXPECT_EQ(ordered.mismatches, 0);
  EXPECT_GT(ordered.records, 300u);
}

// The Windows build's tests run under Wine, where starting a thread takes
// milliseconds: there, fewer cases go through the workers. The code that
// splits the file is the same on every platform.
#ifdef _WIN32
constexpr int kWorkerPercent = 10;
#else
constexpr int kWorkerPercent = 100;
#endif

TEST(Differential, SeveralWorkersInSmallBlocksAgreeWithThePlainScan) {
  // Blocks of a few bytes put lines, and their CR LF, across every edge.
  const int cases = 3000 * kWorkerPercent / 100;
  const Totals totals = RunCases(kSeed + 8000000, cases, [](CaseGenerator& generator) {
    Case c = WithPickedOptions(generator, generator.Next(12, 12, false));
    c.threads = 2 + static_cast<unsigned>(generator.Below(4));
    c.block_size = 1 + generator.Below(120);
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, static_cast<std::uint64_t>(cases) * 2 / 3);
}

// Lines far longer than a block, so that one line spans many blocks: the
// block where it starts holds it, and those inside it only look for its
// end. Some hold a lone CR, a NUL or a Ctrl-Z, and some lines end in a CR
// alone, which does not end them.
TEST(Differential, LinesLongerThanManyBlocksAgreeWithThePlainScan) {
  const int cases = 240 * kWorkerPercent / 100;
  const Totals totals = RunCases(kSeed + 8500000, cases, [](CaseGenerator& generator) {
    Case c = WithPickedOptions(generator, generator.Next(12, 12, false));
    c.threads = 2 + static_cast<unsigned>(generator.Below(4));
    c.block_size = 500 + generator.Below(20000);
    const std::size_t long_lines = 1 + generator.Below(3);
    for (std::size_t n = 0; n < long_lines; ++n) {
      std::string& line = c.pos_lines[generator.Below(c.pos_lines.size())];
      std::size_t end = line.size();
      while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
      std::string filler(65536 + generator.Below(120000), 'x');
      for (std::size_t i = 0; i < filler.size(); i += 1 + generator.Below(40))
        filler[i] = ' ';
      if (generator.Percent(30)) filler[generator.Below(filler.size())] = '\r';
      if (generator.Percent(20)) filler[generator.Below(filler.size())] = '\0';
      if (c.is_ctrl_z_end && generator.Percent(30)) {
        filler[generator.Below(filler.size())] = '\x1a';
      }
      line.insert(end, " " + filler);
    }
    for (std::string& line : c.pos_lines) {
      if (generator.Percent(10) && line.ends_with("\n")) {
        line.pop_back();
        if (!line.ends_with("\r")) line += '\r';
      }
    }
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, static_cast<std::uint64_t>(cases) / 2);
}

// Each of the three modes by a draw, sometimes an offset, and half of the
// time several workers.
void PickModeAndOffset(CaseGenerator& generator, Case& c) {
  const std::uint64_t mode = generator.Below(3);
  c.is_nearest = mode == 1;
  c.is_interpolate = mode == 2;
  static constexpr std::int64_t kOffsets[] = {250, -17, 3600000, -86400500};
  if (generator.Percent(20)) c.offset_ms = kOffsets[generator.Below(std::size(kOffsets))];
  // Half of them through the parallel pre-pass, in small blocks.
  if (generator.Percent(50 * kWorkerPercent / 100)) {
    c.threads = 2 + static_cast<unsigned>(generator.Below(3));
    c.block_size = 1 + generator.Below(200);
  }
}

// Windows that hold more listed stamps than the index compares one by one.
constexpr double kWideWindows[] = {2.5, 100.0, 86400.0};

Case WideWindowCase(CaseGenerator& generator, int max_entries, int max_lines,
                    bool is_time_ordered) {
  const double window = kWideWindows[generator.Below(std::size(kWideWindows))];
  Mix mix;
  mix.edge_ticks = static_cast<std::int64_t>(window * kTicksPerSecond);
  mix.spread_ticks = mix.edge_ticks;
  generator.SetMix(mix);
  Case c = generator.Next(max_entries, max_lines, is_time_ordered);
  c.window = window;
  PickModeAndOffset(generator, c);
  return c;
}

Case OddFractionCase(CaseGenerator& generator, int max_entries, int max_lines,
                     bool is_time_ordered) {
  const double window = kWindows[generator.Below(std::size(kWindows))];
  Mix mix;
  mix.odd_percent = 40;
  mix.is_large = true;
  // Against a fraction of 10^10 the stamps up to 512 s away match.
  mix.spread_ticks = 2000 * kTicksPerSecond;
  generator.SetMix(mix);
  Case c = generator.Next(max_entries, max_lines, is_time_ordered);
  c.window = window;
  PickModeAndOffset(generator, c);
  return c;
}

TEST(Differential, WideWindowsInEveryModeAgreeWithThePlainScan) {
  // Many listed stamps inside each window, some at its very edge.
  const Totals totals = RunCases(kSeed + 9000000, 3000, [](CaseGenerator& generator) {
    return WideWindowCase(generator, 60, 30, false);
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 30000u);
  EXPECT_GT(totals.untaken, 3000u);
  const Totals ordered = RunCases(kSeed + 10000000, 20, [](CaseGenerator& generator) {
    return WideWindowCase(generator, 300, 300, true);
  });
  EXPECT_EQ(ordered.mismatches, 0);
  EXPECT_GT(ordered.records, 1000u);
}

TEST(Differential, FractionsFarOutsideASecondInEveryModeAgreeWithThePlainScan) {
  // Negative, large, NaN and infinite fractions in both files, where the
  // single-precision difference rounds by up to a thousand seconds.
  const Totals totals = RunCases(kSeed + 11000000, 3000, [](CaseGenerator& generator) {
    return OddFractionCase(generator, 40, 20, false);
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 10000u);
  EXPECT_GT(totals.untaken, 3000u);
  const Totals ordered = RunCases(kSeed + 12000000, 20, [](CaseGenerator& generator) {
    return OddFractionCase(generator, 300, 300, true);
  });
  EXPECT_EQ(ordered.mismatches, 0);
  EXPECT_GT(ordered.records, 300u);
}

TEST(Differential, GpsWeekLinesInEveryModeAgreeWithThePlainScan) {
  const auto weeks = [](CaseGenerator& generator, int entries, int lines, bool is_ordered) {
    generator.SetMix(Mix{.week_percent = 40});
    Case c = WithPickedOptions(generator, generator.Next(entries, lines, is_ordered));
    // A header that names Q and ns, whose worse values an interpolated
    // record takes.
    static constexpr const char* kHeaders[] = {
        "%  GPST   latitude(deg) longitude(deg)  height(m)   Q  ns\n",
        "%  UTC  x-ecef(m) y-ecef(m) z-ecef(m) ns Q\n",
        "%  GPST latitude(d'\") longitude(d'\") height(m) Q ns\n",
        "%  JST  Q\n",
    };
    if (generator.Percent(60)) {
      c.pos_lines.insert(c.pos_lines.begin(), kHeaders[generator.Below(std::size(kHeaders))]);
    }
    if (generator.Percent(30)) {
      c.threads = 3;
      c.block_size = 1 + generator.Below(200);
    }
    return c;
  };
  const Totals totals = RunCases(kSeed + 16000000, 3000, [&](CaseGenerator& generator) {
    return weeks(generator, 12, 12, false);
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 2000u);
  const Totals ordered = RunCases(kSeed + 17000000, 30, [&](CaseGenerator& generator) {
    return weeks(generator, 300, 300, true);
  });
  EXPECT_EQ(ordered.mismatches, 0);
  EXPECT_GT(ordered.records, 300u);
}

// A 10 Hz log in time order with outages cut out of it, events interpolated
// in wide windows across them, now and then only up to a largest gap, in one
// pass or with workers: the records, the entries left, the log's span, usual
// interval, header scale and shape, and the records bridged across an
// outage all agree.
TEST(Differential, OutagesBridgedOrLeftAgreeWithThePlainScan) {
  const Totals totals = RunCases(kSeed + 13000000, 200, [](CaseGenerator& generator) {
    Case c = generator.Next(200, 400, true);
    const std::size_t outages = 1 + generator.Below(3);
    for (std::size_t n = 0; n < outages && c.pos_lines.size() > 20; ++n) {
      const std::size_t length = 3 + generator.Below(c.pos_lines.size() / 4);
      const std::size_t start = generator.Below(c.pos_lines.size() - length);
      c.pos_lines.erase(c.pos_lines.begin() + static_cast<std::ptrdiff_t>(start),
                        c.pos_lines.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    if (generator.Percent(30)) {
      c.pos_lines.insert(c.pos_lines.begin(), "%  GPST latitude(deg) longitude(deg) height(m)\n");
    }
    static constexpr double kGapWindows[] = {0.25, 1.0, 2.5, 100.0};
    c.window = kGapWindows[generator.Below(std::size(kGapWindows))];
    c.is_interpolate = true;
    static constexpr std::int64_t kMaxGaps[] = {200, 201, 300, 1000, 5000};
    if (generator.Percent(40)) c.max_gap_ms = kMaxGaps[generator.Below(std::size(kMaxGaps))];
    if (generator.Percent(50 * kWorkerPercent / 100)) {
      c.threads = 2 + static_cast<unsigned>(generator.Below(3));
      c.block_size = 1 + generator.Below(2000);
    }
    return c;
  });
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 2000u);
  EXPECT_GT(totals.bridged, 200u);
  EXPECT_GT(totals.with_interval, 120);
  EXPECT_GT(totals.with_scale, 30);
  EXPECT_LT(totals.with_scale, 170);
}

// A log in degrees, minutes and seconds whose angles move fast enough for
// their minutes and degrees, and for the longitude the date line, to roll
// over between many pairs of epochs, in one layout per log; events
// interpolated between them, in one pass or with workers.
TEST(Differential, AnglesThatRollOverAgreeWithThePlainScan) {
  const auto angles = [](CaseGenerator& generator) {
    const bool is_padded = generator.Percent(50);
    const bool is_plus = generator.Percent(20);
    const int decimals = 1 + static_cast<int>(generator.Below(6));
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d)
      scale *= 10;
    // An angle of `units` 10^-decimals seconds.
    const auto angle = [&](std::int64_t units) {
      const std::int64_t magnitude = units < 0 ? -units : units;
      const std::int64_t whole = magnitude / scale;
      char text[96];
      std::snprintf(text, sizeof text, "%s%0*lld %02lld %02lld.%0*lld",
                    units < 0 ? "-"
                    : is_plus ? "+"
                              : "",
                    is_padded ? 3 : 1, static_cast<long long>(whole / 3600),
                    static_cast<long long>(whole % 3600 / 60), static_cast<long long>(whole % 60),
                    decimals, static_cast<long long>(magnitude % scale));
      return std::string(text);
    };
    const auto step = [&] {
      return (static_cast<std::int64_t>(generator.Below(40001)) - 20000) * scale / 1000;
    };
    const std::int64_t half_turn = 180 * 3600 * scale;
    const std::int64_t starts[] = {0, half_turn - 60 * scale, 40 * 3600 * scale};
    std::int64_t latitude = starts[generator.Below(3)] % (80 * 3600 * scale);
    std::int64_t longitude = starts[generator.Below(3)];
    if (generator.Percent(50)) latitude = -latitude;
    if (generator.Percent(50)) longitude = -longitude;
    Case c;
    c.pos_lines.push_back("%  GPST  latitude(d'\") longitude(d'\")  height(m)   Q  ns\n");
    const std::int64_t lines = 50 + static_cast<std::int64_t>(generator.Below(300));
    const auto stamp = [](std::int64_t ms) {
      char text[40];
      std::snprintf(text, sizeof text, "2021/03/14 08:%02lld:%02lld.%03lld",
                    static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60),
                    static_cast<long long>(ms % 1000));
      return std::string(text);
    };
    for (std::int64_t i = 0; i < lines; ++i) {
      c.pos_lines.push_back(stamp(i * 100) + "  " + angle(latitude) + " " + angle(longitude) +
                            " 1575.6355 " + std::to_string(1 + generator.Below(2)) + " " +
                            std::to_string(5 + generator.Below(10)) + "\n");
      latitude = std::clamp<std::int64_t>(latitude + step(), -80 * 3600 * scale, 80 * 3600 * scale);
      longitude += step();
      if (longitude > half_turn) longitude -= 2 * half_turn;
      if (longitude < -half_turn) longitude += 2 * half_turn;
    }
    const std::uint64_t events = 10 + generator.Below(60);
    for (std::uint64_t e = 0; e < events; ++e)
      c.stamp_lines.push_back(stamp(static_cast<std::int64_t>(
                                  generator.Below(static_cast<std::uint64_t>(lines) * 100))) +
                              "\n");
    c.is_interpolate = true;
    c.window = 0.25;
    static constexpr const char* kValues[] = {"1-9", "2,4", "3-5", "1-3", "6"};
    c.values = kValues[generator.Below(std::size(kValues))];
    if (generator.Percent(30)) {
      c.threads = 3;
      c.block_size = 1 + generator.Below(2000);
    }
    return c;
  };
  const Totals totals = RunCases(kSeed + 18000000, 300, angles);
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 5000u);
}

// A log in degrees whose longitude runs to and fro over the date line, in
// one layout per log; events interpolated between its epochs, in one pass or
// with workers.
TEST(Differential, LongitudesOverTheDateLineAgreeWithThePlainScan) {
  const auto longitudes = [](CaseGenerator& generator) {
    const bool is_plus = generator.Percent(20);
    const int decimals = 1 + static_cast<int>(generator.Below(9));
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d)
      scale *= 10;
    // A number of `units` 10^-decimals degrees.
    const auto degrees = [&](std::int64_t units) {
      const std::int64_t magnitude = units < 0 ? -units : units;
      char text[64];
      std::snprintf(text, sizeof text, "%s%lld.%0*lld",
                    units < 0 ? "-"
                    : is_plus ? "+"
                              : "",
                    static_cast<long long>(magnitude / scale), decimals,
                    static_cast<long long>(magnitude % scale));
      return std::string(text);
    };
    const std::int64_t half_turn = 180 * scale;
    const auto step = [&] {
      return (static_cast<std::int64_t>(generator.Below(2001)) - 1000) * scale / 10000;
    };
    std::int64_t longitude = half_turn - static_cast<std::int64_t>(generator.Below(4)) * scale;
    if (generator.Percent(50)) longitude = -longitude;
    Case c;
    c.pos_lines.push_back("%  GPST  latitude(deg) longitude(deg)  height(m)   Q  ns\n");
    const std::int64_t lines = 50 + static_cast<std::int64_t>(generator.Below(300));
    const auto stamp = [](std::int64_t ms) {
      char text[40];
      std::snprintf(text, sizeof text, "2021/03/14 08:%02lld:%02lld.%03lld",
                    static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60),
                    static_cast<long long>(ms % 1000));
      return std::string(text);
    };
    for (std::int64_t i = 0; i < lines; ++i) {
      c.pos_lines.push_back(stamp(i * 100) + "  -16.500000000 " + degrees(longitude) + " 12.5000 " +
                            std::to_string(1 + generator.Below(2)) + " " +
                            std::to_string(5 + generator.Below(10)) + "\n");
      longitude += step();
      if (longitude > half_turn) longitude -= 2 * half_turn;
      if (longitude < -half_turn) longitude += 2 * half_turn;
    }
    const std::uint64_t events = 10 + generator.Below(60);
    for (std::uint64_t e = 0; e < events; ++e)
      c.stamp_lines.push_back(stamp(static_cast<std::int64_t>(
                                  generator.Below(static_cast<std::uint64_t>(lines) * 100))) +
                              "\n");
    c.is_interpolate = true;
    c.window = 0.25;
    static constexpr const char* kValues[] = {"1-5", "2", "2-3", "1-3"};
    c.values = kValues[generator.Below(std::size(kValues))];
    if (generator.Percent(30)) {
      c.threads = 3;
      c.block_size = 1 + generator.Below(2000);
    }
    return c;
  };
  const Totals totals = RunCases(kSeed + 19000000, 200, longitudes);
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 3000u);
}

// ---------------------------------------------------------------------------
// Crowded windows: many listed stamps inside each window, and many groups in
// no particular order competing for each of them, so that the index hands
// whole runs of slots to the deferred modes; the groups lie so close to each
// other that, at the distance of a wide window, rounding makes their
// differences equal, and the group offered first must still win.

// The fractions of a crowd's stamps: a text, or milliseconds for none, and
// the whole seconds the text stands for, which the stamp's own seconds make
// up for.
struct CrowdFraction {
  const char* text;
  std::int64_t seconds;
};

struct Crowd {
  CrowdFraction listed;
  CrowdFraction pos;
};

constexpr Crowd kCrowds[] = {
    // Milliseconds on both sides, twice as often as the others.
    {{"", 0}, {"", 0}},
    {{"", 0}, {"", 0}},
    // Equal fractions far outside a second cancel: the seconds decide.
    {{"9e30", 0}, {"9e30", 0}},
    {{"1e10", 0}, {"1e10", 0}},
    {{"-05:", 0}, {"-05:", 0}},
    // A zone suffix, and fractions that round by 1/8 s (2e6) or whose
    // seconds lie close to 2^24 from those of the groups (16e6 below it,
    // 17e6 above it, 10^10 far beyond it).
    {{"-05:", -5}, {"", 0}},
    {{"2e6", 2000000}, {"", 0}},
    {{"16e6", 16000000}, {"", 0}},
    {{"17e6", 17000000}, {"", 0}},
    {{"1e10", 10000000000}, {"", 0}},
    // Groups with such fractions against milliseconds (a pos time token has
    // 12 characters only with a fraction of four).
    {{"", 0}, {"2e+6", 2000000}},
    {{"", 0}, {"-05:", -5}},
};

// The text of a stamp at `ms` milliseconds since 1970 in a crowd's fraction.
std::string CrowdStamp(std::int64_t ms, const CrowdFraction& fraction) {
  const std::int64_t seconds = calendar::FloorDiv(ms, 1000) - fraction.seconds;
  const calendar::DateTime t = calendar::CivilFromSeconds(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld/%02d/%02d %02d:%02d:%02d",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
  std::string stamp = text;
  if (*fraction.text != 0) return stamp + fraction.text;
  std::snprintf(text, sizeof text, ".%03d",
                static_cast<int>(ms - calendar::FloorDiv(ms, 1000) * 1000));
  return stamp + text;
}

// A moment in milliseconds, uniform in [-spread, spread].
std::int64_t Around(CaseGenerator& generator, std::int64_t spread) {
  return static_cast<std::int64_t>(generator.Below(static_cast<std::uint64_t>(2 * spread + 1))) -
         spread;
}

// Where a group lies from the listed crowd, in milliseconds: inside the
// window, half a window away, at its very edge or anywhere near it.
std::int64_t GroupDistance(CaseGenerator& generator, double window, std::int64_t spread) {
  const auto window_ms = static_cast<std::int64_t>(window * 1000);
  const std::int64_t sign = generator.Percent(50) ? 1 : -1;
  switch (generator.Below(5)) {
  case 0:
    return Around(generator, spread);
  case 1:
    return sign * (window_ms / 2);
  case 2:
    return sign * std::max<std::int64_t>(window_ms - spread - 1000, 0);
  case 3:
    return sign * (window_ms + Around(generator, 2));
  default:
    return Around(generator, window_ms + spread + 3000);
  }
}

// Listed stamps within `spread` ms of `anchor`, some listed twice; a crowd
// of odd fractions, at whole seconds, needs distinct ones.
void AddCrowdStamps(CaseGenerator& generator, Case& c, const Crowd& crowd, std::int64_t anchor,
                    std::int64_t spread) {
  const int entries = 20 + static_cast<int>(generator.Below(130));
  for (int i = 0; i < entries; ++i) {
    if (i > 0 && generator.Percent(10)) {
      c.stamp_lines.push_back(c.stamp_lines[generator.Below(c.stamp_lines.size())]);
      continue;
    }
    std::int64_t ms = anchor + Around(generator, spread);
    if (*crowd.listed.text != 0) ms = anchor + Around(generator, spread / 1000 + 20) * 1000;
    c.stamp_lines.push_back(CrowdStamp(ms, crowd.listed) + "\n");
  }
}

// Groups in clusters of a few milliseconds around a few distances from the
// listed stamps, in no order, in time order or against it.
void AddCrowdGroups(CaseGenerator& generator, Case& c, const Crowd& crowd, std::int64_t anchor,
                    std::int64_t spread) {
  std::vector<std::int64_t> distances;
  for (int i = 0; i < 4; ++i)
    distances.push_back(GroupDistance(generator, c.window, spread));
  const int groups = 20 + static_cast<int>(generator.Below(130));
  for (int i = 0; i < groups; ++i) {
    std::string line;
    const int in_line = generator.Percent(10) ? 2 : 1;
    for (int g = 0; g < in_line; ++g) {
      const std::int64_t ms =
          anchor + distances[generator.Below(distances.size())] + Around(generator, 40);
      char values[64];
      std::snprintf(values, sizeof values, " %.9f %.4f %d",
                    35.0 + static_cast<double>(ms % 100000) * 1e-7,
                    40.0 + static_cast<double>(generator.Below(10000)) * 1e-4,
                    static_cast<int>(generator.Below(3)));
      line += (g > 0 ? " " : "") + CrowdStamp(ms, crowd.pos) + values;
    }
    c.pos_lines.push_back(line + "\n");
  }
  const std::uint64_t order = generator.Below(3);
  if (order > 0) std::sort(c.pos_lines.begin(), c.pos_lines.end());
  if (order == 2) std::reverse(c.pos_lines.begin(), c.pos_lines.end());
}

Case CrowdedCase(CaseGenerator& generator) {
  constexpr double kCrowdWindows[] = {0.25, 1.0, 2.5, 100.0, 86400.0, 86400.0};
  const Crowd& crowd = kCrowds[generator.Below(std::size(kCrowds))];
  Case c;
  c.window = kCrowdWindows[generator.Below(std::size(kCrowdWindows))];
  const std::int64_t anchor = 1615709730000 + Around(generator, 400000000000) / 20;
  // Within a few seconds, or spread over much of the window.
  const std::int64_t spread =
      generator.Percent(30) ? static_cast<std::int64_t>(c.window * 400) + 3000 : 3000;
  AddCrowdStamps(generator, c, crowd, anchor, spread);
  AddCrowdGroups(generator, c, crowd, anchor, spread);
  const std::uint64_t mode = generator.Below(5);
  c.is_nearest = mode < 2;
  c.is_interpolate = mode >= 2 && mode < 4;
  static constexpr std::int64_t kOffsets[] = {250, -17, 3600000};
  if (generator.Percent(15)) c.offset_ms = kOffsets[generator.Below(std::size(kOffsets))];
  c.is_labelled = generator.Percent(20);
  if (generator.Percent(30 * kWorkerPercent / 100)) {
    c.threads = 2 + static_cast<unsigned>(generator.Below(3));
    c.block_size = 1 + generator.Below(300);
  }
  return c;
}

// The stamps of a case's groups, date, one space and time.
std::vector<std::string> GroupStamps(const Case& c) {
  std::vector<std::string> stamps;
  for (const std::string& line : c.pos_lines) {
    ForEachGroup(
        WithoutNul(line.substr(0, line.find('\n'))),
        [&](const Group& group) {
          stamps.push_back(std::string(group.date) + " " + std::string(group.time));
        },
        [](std::string_view) {});
  }
  return stamps;
}

// How many of a case's groups the index hands a run of slots for.
std::uint64_t RunsHandedOver(const Case& c) {
  TimestampList list(c.offset_ms);
  std::istringstream in(Join(c.stamp_lines));
  LoadTimestampList(in, list, InputOptions{}, nullptr);
  StampIndex index(list, c.window);
  std::uint64_t runs = 0;
  for (const std::string& text : GroupStamps(c)) {
    bool is_run = false;
    index.ForEachSlotOrRun(
        *ReadStamp(text), [](const Slot&) {}, [&](const SlotRun&) { is_run = true; });
    runs += is_run;
  }
  return runs;
}

TEST(Differential, CrowdedWindowsInEveryModeAgreeWithThePlainScan) {
  std::uint64_t runs = 0;
  const Totals totals = RunCases(kSeed + 14000000, 1000, [&runs](CaseGenerator& generator) {
    Case c = CrowdedCase(generator);
    runs += RunsHandedOver(c);
    return c;
  });
  std::printf("%llu groups handed a run of slots\n", static_cast<unsigned long long>(runs));
  EXPECT_EQ(totals.mismatches, 0);
  EXPECT_GT(totals.records, 30000u);
  EXPECT_GT(totals.untaken, 10000u);
  EXPECT_GT(runs, 20000u);
}

// Where the slots that ForEachSlotOrRun hands over for `stamp` fall
// short of every untaken entry compared exactly; empty when they do not: every
// untaken entry inside the window has its slot visited or in a run, no slot is
// handed over twice, and every slot of a run lies inside the window on the
// side of zero the run says. `slot_of` holds each entry's slot.
std::string CoverageDifference(StampIndex& index, const StampValue& stamp,
                               const std::vector<bool>& is_untaken,
                               const std::vector<std::size_t>& slot_of, double window) {
  const TimestampList& list = index.list();
  std::vector<int> handed(index.slot_count(), 0);
  std::string account;
  index.ForEachSlotOrRun(
      stamp, [&](const Slot& slot) { ++handed[slot.number]; },
      [&](const SlotRun& run) {
        for (std::uint32_t slot = run.first; slot < run.end; ++slot) {
          ++handed[slot];
          const float d = StampDifference(stamp, index.slot_value(slot));
          const bool is_on_its_side = slot < run.zero_first ? d > 0.0f
                                      : slot < run.zero_end ? d == 0.0f
                                                            : d < 0.0f;
          if (!IsInsideWindow(d, window) || !is_on_its_side) {
            account += "slot " + std::to_string(slot) + " of a run, difference " +
                       std::to_string(d) + "; ";
          }
        }
      });
  for (std::size_t slot = 0; slot < handed.size(); ++slot) {
    if (handed[slot] > 1) account += "slot " + std::to_string(slot) + " handed over twice; ";
  }
  for (std::size_t e = 0; e < list.size(); ++e) {
    if (!is_untaken[e] || !list.is_readable(e)) continue;
    if (!IsInsideWindow(StampDifference(stamp, list.value(e)), window)) continue;
    if (slot_of[e] == TimestampList::kNone || handed[slot_of[e]] == 0)
      account += "entry " + std::to_string(e) + " inside but not handed over; ";
  }
  return account;
}

// Each entry's slot, found by its value; kNone for an entry in none.
std::vector<std::size_t> SlotsOfEntries(const StampIndex& index) {
  const TimestampList& list = index.list();
  std::vector<std::size_t> slot_of(list.size(), TimestampList::kNone);
  for (std::size_t e = 0; e < list.size(); ++e) {
    for (std::uint32_t slot = 0; slot < index.slot_count(); ++slot) {
      const StampValue& value = index.slot_value(slot);
      if (value.seconds == list.value(e).seconds && value.fraction == list.value(e).fraction)
        slot_of[e] = slot;
    }
  }
  return slot_of;
}

TEST(Differential, IndexQueriesAgreeWithEveryEntryComparedExactly) {
  // Asked of the index directly: MayMatch, the question of the parallel
  // pre-pass (taken entries count too), with either hint, the first match
  // and the slots handed to the deferred modes, against every entry compared
  // exactly, for stamps near the listed ones.
  int mismatches = 0;
  std::uint64_t may_match = 0;
  std::uint64_t taken = 0;
  std::uint64_t runs = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::uint64_t seed = kSeed + 13000000 + static_cast<std::uint64_t>(i);
    CaseGenerator generator(seed);
    const Case c = i % 3 == 0   ? OddFractionCase(generator, 40, 1, false)
                   : i % 3 == 1 ? WideWindowCase(generator, 60, 1, false)
                                : CrowdedCase(generator);
    // The crowded cases are asked for their own groups' stamps.
    const std::vector<std::string> stamps = GroupStamps(c);
    if (i % 3 == 2 && stamps.empty()) continue;
    TimestampList list(c.offset_ms);
    std::istringstream in(Join(c.stamp_lines));
    InputOptions options;
    options.is_ctrl_z_end = c.is_ctrl_z_end;
    LoadTimestampList(in, list, options, nullptr);
    StampIndex index(list, c.window);
    std::vector<bool> is_untaken(list.size(), true);
    const std::vector<std::size_t> slot_of = SlotsOfEntries(index);
    const RecordWriter writer;
    std::size_t hint = 0;  // kept from stamp to stamp, which come in no order
    StampIndex::SecondsHint seconds_hint;
    for (int q = 0; q < 40; ++q) {
      const std::string text =
          i % 3 == 2 ? stamps[generator.Below(stamps.size())] : generator.PosStamp();
      const auto stamp = ReadStamp(text);
      if (!stamp) continue;
      const std::string coverage = CoverageDifference(index, *stamp, is_untaken, slot_of, c.window);
      index.ForEachSlotOrRun(
          *stamp, [](const Slot&) {}, [&runs](const SlotRun&) { ++runs; });
      bool is_any_inside = false;
      std::size_t first = TimestampList::kNone;
      for (std::size_t e = 0; e < list.size(); ++e) {
        if (!list.is_readable(e)) continue;
        if (!IsInsideWindow(StampDifference(*stamp, list.value(e)), c.window)) continue;
        is_any_inside = true;
        if (is_untaken[e] && first == TimestampList::kNone) first = e;
      }
      const bool is_may_match = index.MayMatch(*stamp, hint);
      // Asked twice, the second time of the whole seconds held.
      const bool is_held_match = index.MayMatch(*stamp, seconds_hint);
      const bool is_held_again = index.MayMatch(*stamp, seconds_hint);
      const std::size_t first_taken = FirstMatcher(index, writer).Take(*stamp);
      if (is_may_match != is_any_inside || is_held_match != is_any_inside ||
          is_held_again != is_any_inside || first_taken != first || !coverage.empty()) {
        if (mismatches++ == 0) {
          ADD_FAILURE() << "seed " << seed << ", stamp " << Escaped(text) << ", window " << c.window
                        << ", offset " << c.offset_ms << " ms: MayMatch " << is_may_match
                        << ", with the seconds held " << is_held_match << " and " << is_held_again
                        << ", expected " << is_any_inside << "; first match " << first_taken
                        << ", expected " << first << "; " << coverage
                        << "\n  timestamp file: " << Escaped(Join(c.stamp_lines));
        }
      }
      may_match += is_any_inside;
      if (first != TimestampList::kNone) {
        is_untaken[first] = false;
        ++taken;
      }
    }
  }
  std::printf("%llu stamps that may match, %llu taken, %llu runs handed over, %d mismatches\n",
              static_cast<unsigned long long>(may_match), static_cast<unsigned long long>(taken),
              static_cast<unsigned long long>(runs), mismatches);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(may_match, 10000u);
  EXPECT_GT(taken, 5000u);
  EXPECT_GT(runs, 5000u);
}

}  // namespace
}  // namespace epochsieve
