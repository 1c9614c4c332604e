#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace epochsieve {

/// A stamp read into what a comparison needs: whole seconds on the proleptic
/// Gregorian calendar (fields normalised the way mktime normalises them) and
/// the fraction of a second exactly as strtof reads it.
struct StampValue {
  std::int64_t seconds = 0;
  float fraction = 0.0f;
};

/// The match window every comparison uses unless told otherwise, in seconds.
inline constexpr double kDefaultWindow = 0.1;
/// The widest window the command line accepts, in seconds: one day.
inline constexpr double kMaxWindow = 86400.0;

/// Reads a stamp in the fixed layout: year at 0 (4 characters), month at 5,
/// day at 8, hour at 11, minute at 14, second at 17 (2 each), the fraction
/// from 19 (at most 4 characters). The separators are never examined and
/// anything after position 22 is ignored. Empty when a field is missing or
/// is no number.
std::optional<StampValue> ReadStamp(std::string_view text);

/// ReadStamp for stamps read one after another, as the lines of a log give
/// them, ten or more to each second: a stamp whose first 19 characters (its
/// date and time to the whole second) are those of the stamp read before
/// takes its whole seconds from that one, and only its fraction is read.
/// Every stamp reads as ReadStamp reads it.
class StampReader {
 public:
  std::optional<StampValue> Read(std::string_view text);

 private:
  static constexpr std::size_t kSecondsSize = 19;
  char seconds_text_[kSecondsSize] = {};
  bool is_held_ = false;
  // The whole seconds of seconds_text_; empty when they cannot be read.
  std::optional<std::int64_t> seconds_;
};

/// a minus b, in seconds, with the single-precision roundings that decide the
/// cases at exactly 100 ms.
float StampDifference(const StampValue& a, const StampValue& b);

/// True when the difference lies strictly inside the window; compared in
/// double precision, so a NaN difference is outside.
inline bool IsInsideWindow(float difference, double window) {
  double magnitude = static_cast<double>(difference);
  if (magnitude < 0) magnitude = -magnitude;
  return magnitude < window;
}

/// True for a line the timestamp file may hold without a warning: empty or
/// white space only.
bool IsBlankLine(std::string_view line);

/// Why a stamp that is read gets a warning.
enum class StampProblem {
  /// It cannot be read, so it never matches.
  kUnreadable,
  /// It is read, but not laid out as 2021/03/14 08:15:30.123, so it may not
  /// be read as meant.
  kNotLaidOut,
  /// The coordinates after it cannot be read as the log's header names them,
  /// so its epoch gives no position and is passed over.
  kNoCoordinates,
  /// The line holds a NUL byte: nothing from it on is read (the stamp's
  /// text is empty). Its last group gives no record when it lacks a value
  /// the records take.
  kNulByte,
};

/// Called for each stamp that gets a warning: its line number (from 1), the
/// problem and the stamp's text.
using StampWarningHandler =
    std::function<void(std::uint64_t line_number, StampProblem problem, std::string_view text)>;

}  // namespace epochsieve
