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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/group.h"
#include "stamps/moment.h"
#include "stamps/stamps.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// A stamp's moment in whole milliseconds, as MomentOf gives it; empty when
/// its fraction is not finite or reaches 2^24 s in magnitude, so that the
/// stamp names no moment an epoch could have.
std::optional<std::int64_t> EpochMilliseconds(const StampValue& stamp);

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

  void Add(std::int64_t interval_ms, std::uint64_t count = 1);
  void Append(const IntervalCounts& other);

  std::uint64_t total() const { return total_; }
  /// The lower median: the interval at position (total - 1) / 2 in ascending
  /// order. Empty when there is none, and when that position falls among the
  /// intervals beyond the kMaxDistinct smallest distinct ones (more than half
  /// of them are spread over more values than that).
  std::optional<std::int64_t> Median() const;

 private:
  // Ascending by interval.
  std::vector<std::pair<std::int64_t, std::uint64_t>> counts_;
  std::uint64_t beyond_ = 0;
  std::uint64_t total_ = 0;
  std::size_t last_ = 0;  // where the last interval added went
};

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
  void Add(const Group& group);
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

}  // namespace epochsieve
