#pragma once

// What the epochs of a pos file say about the log as a whole: where they
// begin and end, how far apart they usually lie, whether its lines look like
// the epochs of a solution log, and the time scale its header names. The run
// uses them to say so when its result cannot be what was meant.
//
// Each part of the file is counted on its own and the parts are joined in
// file order (Append), so a file read in blocks by several workers gives the
// very statistics that one pass over it gives. Memory stays bounded whatever
// the file holds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "log/group.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// A stamp's moment in whole milliseconds, as MomentOf gives it; empty when
/// its fraction is not finite or reaches 2^24 s in magnitude, so that the
/// stamp names no moment an epoch could have.
inline std::optional<std::int64_t> EpochMilliseconds(const StampValue& stamp);

/// The moment of a count of milliseconds.
Moment MomentOfMilliseconds(std::int64_t milliseconds);

/// The intervals between consecutive epochs, in whole milliseconds. The
/// kMaxDistinct smallest distinct intervals are counted exactly; any larger
/// one is only counted as larger than those. The counts are those of the
/// intervals added, whatever their order, and so the same when the parts of
/// a file are counted apart and appended.
class IntervalCounts {
 public:
  static constexpr std::size_t kMaxDistinct = 1024;

  void Add(std::int64_t interval_ms, std::uint64_t count = 1) {
    // A regular log adds the same interval again and again.
    if (last_ < counts_.size() && counts_[last_].first == interval_ms) {
      counts_[last_].second += count;
      total_ += count;
      return;
    }
    AddOther(interval_ms, count);
  }
  /// Counts the interval from an epoch at `from_ms` to the next one, at
  /// `to_ms`: a repeated epoch or a step back is no interval.
  void AddBetween(std::int64_t from_ms, std::int64_t to_ms) {
    if (to_ms > from_ms) Add(to_ms - from_ms);
  }
  void Append(const IntervalCounts& other);

  std::uint64_t total() const { return total_; }
  /// The lower median: the interval at position (total - 1) / 2 in ascending
  /// order. Empty when there is none, and when that position falls among the
  /// intervals beyond the kMaxDistinct smallest distinct ones (more than half
  /// of them are spread over more values than that).
  std::optional<std::int64_t> Median() const;

 private:
  void AddOther(std::int64_t interval_ms, std::uint64_t count);

  // Ascending by interval.
  std::vector<std::pair<std::int64_t, std::uint64_t>> counts_;
  std::uint64_t beyond_ = 0;
  std::uint64_t total_ = 0;
  std::size_t last_ = 0;  // where the last interval added went
};

/// The usual interval between epochs at these moments, in their order, as
/// LogStatistics::UsualIntervalMs counts it: the lower median of the
/// intervals above 0. Empty for fewer than two epochs and when no interval
/// is above 0. A moment whose milliseconds EpochMilliseconds would not count
/// is passed over.
std::optional<std::int64_t> UsualIntervalMs(const std::vector<Moment>& epochs);

/// True for a token that is a number: an optional sign, digits with an
/// optional point and digits (or a point and digits), and an optional
/// exponent ("35.681236900", "-0.0011", "12", "1e-3").
bool IsNumberToken(std::string_view token);

/// True when `text` starts with three tokens that are numbers, tokens being
/// separated by any run of the characters of `separators`.
bool StartsWithThreeNumbers(std::string_view text, std::string_view separators);

/// True for a line of a solution log's header that names its time scale and
/// its columns ("%  GPST  latitude(deg) longitude(deg) height(m) ..."), as
/// LogHeaderReader takes it.
bool IsColumnLine(std::string_view line);

/// Whether a file looks like a solution log: a date and time followed by
/// three or more numbers in most of its first kSample readable stamps, or a
/// column line of a log's header.
class EpochShape {
 public:
  static constexpr std::size_t kSample = 100;

  /// The next readable stamp, in file order: whether three numbers follow
  /// it. Only the first kSample count.
  void Add(bool has_three_numbers);
  void AddColumnLine() { has_column_line_ = true; }
  /// The shape of the lines that follow these.
  void Append(const EpochShape& later);

  bool LooksLikeLog() const { return has_column_line_ || 2 * numeric_ > sampled_; }
  std::size_t sampled() const { return sampled_; }

 private:
  std::array<bool, kSample> lines_{};
  std::size_t sampled_ = 0;
  std::size_t numeric_ = 0;
  bool has_column_line_ = false;
};

/// The statistics of the groups of a pos file, or of a part of one, in file
/// order.
class LogStatistics {
 public:
  /// The next readable group.
  void Add(const Group& group) {
    if (shape_.sampled() < EpochShape::kSample) AddToShape(group);
    const auto moment = EpochMilliseconds(group.stamp);
    if (!moment) return;
    if (epochs_ == 0) {
      first_ms_ = earliest_ms_ = latest_ms_ = *moment;
    } else {
      intervals_.AddBetween(last_ms_, *moment);
      earliest_ms_ = std::min(earliest_ms_, *moment);
      latest_ms_ = std::max(latest_ms_, *moment);
    }
    last_ms_ = *moment;
    ++epochs_;
  }
  /// Ends a line that held `groups` date and time groups, readable or not: the
  /// lines before the first group make the header.
  void EndLine(std::string_view line, std::uint64_t groups) {
    if (groups != 0) {
      is_past_header_ = true;
    } else if (!is_past_header_ && !line.empty() && line[0] == '%') {
      AddHeaderLine(line);
    }
  }
  /// The statistics of the lines that follow these.
  void Append(const LogStatistics& later);

  /// The epochs counted: the readable groups that name a moment.
  std::uint64_t epochs() const { return epochs_; }
  /// The earliest and the latest epoch's moment, in milliseconds; empty
  /// without epochs.
  std::optional<std::int64_t> earliest_ms() const;
  std::optional<std::int64_t> latest_ms() const;
  /// The usual interval between consecutive epochs in file order, in
  /// milliseconds: the lower median of the intervals that are above 0 (a
  /// repeated epoch or a step back is no interval). Empty for fewer than two
  /// epochs, and when the median falls beyond what IntervalCounts holds.
  std::optional<std::int64_t> UsualIntervalMs() const { return intervals_.Median(); }
  const IntervalCounts& intervals() const { return intervals_; }
  /// The scale named by the last column line before the first group.
  std::optional<LogScale> scale() const { return scale_; }
  /// The file looks like a solution log: by the shape of its first groups,
  /// or by a column line before them.
  bool LooksLikeLog() const { return scale_.has_value() || shape_.LooksLikeLog(); }

 private:
  void AddToShape(const Group& group);
  void AddHeaderLine(std::string_view line);

  std::uint64_t epochs_ = 0;
  std::int64_t first_ms_ = 0;
  std::int64_t last_ms_ = 0;
  std::int64_t earliest_ms_ = 0;
  std::int64_t latest_ms_ = 0;
  IntervalCounts intervals_;
  EpochShape shape_;
  std::optional<LogScale> scale_;
  bool is_past_header_ = false;
};

// Inline: the statistics take every group of the pos file.
namespace log_statistics_detail {
std::optional<std::int64_t> OddEpochMilliseconds(const StampValue& stamp);
}  // namespace log_statistics_detail

inline std::optional<std::int64_t> EpochMilliseconds(const StampValue& stamp) {
  if (stamp.fraction >= 0.0f && stamp.fraction < 1.0f && stamp.seconds <= (std::int64_t{1} << 50) &&
      stamp.seconds >= -(std::int64_t{1} << 50)) {
    // The product is exact in double, so adding a half and cutting off rounds
    // it half away from zero as MomentOf does.
    const double milliseconds = static_cast<double>(stamp.fraction) * 1000.0 + 0.5;
    return stamp.seconds * 1000 + static_cast<std::int64_t>(milliseconds);
  }
  return log_statistics_detail::OddEpochMilliseconds(stamp);
}

}  // namespace epochsieve
