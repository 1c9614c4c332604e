/*
 * Gathers the intervals, the extent, the shape and the header's scale of a log part by part. Each
 * LogStatistics keeps its first and last epoch, so that Append can count the interval across the
 * seam between two parts. A repeated interval is counted by the inline Add in the header; only one
 * that differs from the last comes to AddOther here.
 */
#include "filter/log_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log/header.h"
#include "stamps/calendar.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// Whole seconds beyond this would take a count of milliseconds near the end
// of its range; no calendar field of a stamp reaches it.
constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 50;

}  // namespace

namespace log_statistics_detail {

std::optional<std::int64_t> OddEpochMilliseconds(const StampValue& stamp) {
  // Below 2^24 the product with 1000 is exact in double, and the moment is
  // that of MomentOf: the digits of a decimal fraction, or the fraction
  // rounded half away from zero.
  constexpr float kWhole = 16777216.0f;  // 2^24
  // Takes the stamps the inline path declines, such as a negative fraction: 10 s with -0.25 gives
  // 10000 - 250 = 9750 ms.
  if (!std::isfinite(stamp.fraction) || !(std::fabs(stamp.fraction) < kWhole)) return std::nullopt;
  if (stamp.seconds > kMaxSeconds || stamp.seconds < -kMaxSeconds) return std::nullopt;
  const double milliseconds = std::round(static_cast<double>(stamp.fraction) * 1000.0);
  return stamp.seconds * 1000 + static_cast<std::int64_t>(milliseconds);
}

}  // namespace log_statistics_detail

Moment MomentOfMilliseconds(std::int64_t milliseconds) {
  // Rounding down keeps the milliseconds within 0 to 999: -1 ms becomes -1 s and 999 ms.
  const std::int64_t seconds = FloorDiv(milliseconds, 1000);
  return Moment{seconds, static_cast<int>(milliseconds - seconds * 1000)};
}

std::optional<std::int64_t> UsualIntervalMs(const std::vector<Moment>& epochs) {
  IntervalCounts intervals;
  std::optional<std::int64_t> last_ms;
  for (const Moment& moment : epochs) {
    // A skipped moment leaves last_ms alone, so the next interval runs from the last moment that
    // was counted.
    if (moment.seconds > kMaxSeconds || moment.seconds < -kMaxSeconds) continue;
    const std::int64_t ms = moment.seconds * 1000 + moment.milliseconds;
    if (last_ms) intervals.AddBetween(*last_ms, ms);
    last_ms = ms;
  }
  return intervals.Median();
}

void IntervalCounts::AddOther(std::int64_t interval_ms, std::uint64_t count) {
  // Counted before any branch, so total_ stays the sum of the held counts and beyond_.
  total_ += count;
  const auto at = std::lower_bound(counts_.begin(), counts_.end(), interval_ms,
                                   [](const std::pair<std::int64_t, std::uint64_t>& held,
                                      std::int64_t value) { return held.first < value; });
  if (at != counts_.end() && at->first == interval_ms) {
    at->second += count;
    last_ = static_cast<std::size_t>(at - counts_.begin());
    return;
  }
  if (counts_.size() == kMaxDistinct) {
    // Only the smallest distinct intervals are held: a larger one is counted
    // beyond them, and a smaller one pushes the largest out, for good, since
    // every interval held from then on is smaller.
    if (at == counts_.end()) {
      beyond_ += count;
      return;
    }
    beyond_ += counts_.back().second;
    counts_.pop_back();
  }
  // Kept as an index and taken before the insert, which may move the storage and invalidate `at`.
  last_ = static_cast<std::size_t>(at - counts_.begin());
  counts_.insert(counts_.begin() + static_cast<std::ptrdiff_t>(last_), {interval_ms, count});
}

void IntervalCounts::Append(const IntervalCounts& other) {
  for (const auto& [interval, count] : other.counts_)
    Add(interval, count);
  // The loop has already put the held counts into total_ through Add. What `other` counted beyond
  // has no values left, but `other` then holds kMaxDistinct smaller intervals, so none of it could
  // be among the smallest here either.
  beyond_ += other.beyond_;
  total_ += other.beyond_;
}

std::optional<std::int64_t> IntervalCounts::Median() const {
  if (total_ == 0) return std::nullopt;
  // For 1000, 1000, 5000 and 5000 the position is 1; the running count reaches 2 at the first
  // entry, so the median is 1000.
  const std::uint64_t position = (total_ - 1) / 2;
  std::uint64_t below = 0;
  for (const auto& [interval, count] : counts_) {
    below += count;
    if (position < below) return interval;
  }
  return std::nullopt;
}

bool IsNumberToken(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < token.size() && IsDigit(token[i]); ++i)
    ++digits;
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && IsDigit(token[i]); ++i)
      ++digits;
  }
  // Turns away a sign or a point alone, while "5." and ".5" pass.
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < token.size() && IsDigit(token[i]))
      ++i;
    // An exponent needs a digit of its own: "1e" and "1e+" are no numbers.
    if (i == exponent_start) return false;
  }
  return i == token.size();
}

bool StartsWithThreeNumbers(std::string_view text, std::string_view separators) {
  std::size_t position = 0;
  for (int found = 0; found < 3; ++found) {
    const std::size_t start = text.find_first_not_of(separators, position);
    if (start == std::string_view::npos) return false;
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (!IsNumberToken(text.substr(start, end - start))) return false;
    position = end;
  }
  return true;
}

bool IsColumnLine(std::string_view line) {
  LogHeaderReader reader;
  reader.Add(line);
  return reader.header().scale.has_value();
}

void EpochShape::Add(bool has_three_numbers) {
  if (sampled_ == kSample) return;
  lines_[sampled_++] = has_three_numbers;
  if (has_three_numbers) ++numeric_;
}

void EpochShape::Append(const EpochShape& later) {
  // The flags are replayed one by one because only part of them may fit: after 60 stamps here,
  // just the first 40 of the later part count.
  for (std::size_t i = 0; i < later.sampled_ && sampled_ < kSample; ++i)
    Add(later.lines_[i]);
  has_column_line_ = has_column_line_ || later.has_column_line_;
}

void LogStatistics::AddToShape(const Group& group) {
  ValueTokens values(group.rest);
  std::string_view value;
  int numbers = 0;
  // The first token that is no number ends the count, and nothing is read past the third.
  while (numbers < 3 && values.Next(value) && IsNumberToken(value))
    ++numbers;
  shape_.Add(numbers == 3);
}

void LogStatistics::AddHeaderLine(std::string_view line) {
  LogHeaderReader reader;
  reader.Add(line);
  // The reader sees this line alone, so a line that names no scale keeps the one found earlier.
  if (const auto scale = reader.header().scale) scale_ = scale;
}

void LogStatistics::Append(const LogStatistics& later) {
  // The later part's header lines are header lines only if no group came
  // before them.
  if (!is_past_header_) {
    if (later.scale_) scale_ = later.scale_;
    is_past_header_ = later.is_past_header_;
  }
  shape_.Append(later.shape_);
  // A part without epochs can still bring a header and a shape, joined above, but its moments are
  // unset zeros that must not be merged.
  if (later.epochs_ == 0) return;
  if (epochs_ == 0) {
    first_ms_ = later.first_ms_;
    earliest_ms_ = later.earliest_ms_;
    latest_ms_ = later.latest_ms_;
  } else {
    // Needs last_ms_ as this part left it, so it comes before the assignment below: 5000 followed
    // by 6000 adds an interval of 1000.
    if (later.first_ms_ > last_ms_) intervals_.Add(later.first_ms_ - last_ms_);
    earliest_ms_ = std::min(earliest_ms_, later.earliest_ms_);
    latest_ms_ = std::max(latest_ms_, later.latest_ms_);
  }
  intervals_.Append(later.intervals_);
  last_ms_ = later.last_ms_;
  epochs_ += later.epochs_;
}

std::optional<std::int64_t> LogStatistics::earliest_ms() const {
  // Without epochs the field holds 0, which could pass for a real moment.
  if (epochs_ == 0) return std::nullopt;
  return earliest_ms_;
}

std::optional<std::int64_t> LogStatistics::latest_ms() const {
  if (epochs_ == 0) return std::nullopt;
  return latest_ms_;
}

}  // namespace epochsieve
