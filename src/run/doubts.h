#pragma once

// The warnings of a run whose result cannot be what was meant, though every
// file was read and written: few events matched, the two input files given
// the other way round, records interpolated across outages. Each is one line
// of text, composed here from what the run counted; the run prints them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "filter/filter.h"
#include "filter/matchers.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// How the events of a run fared against the log, everything on the log's
/// scale, the events after any shift.
struct MatchAccount {
  /// The readable events of the timestamp file, and those that took a record.
  std::uint64_t readable = 0;
  std::uint64_t matched = 0;
  /// The earliest and latest readable event and epoch, in milliseconds
  /// (see EpochMilliseconds); empty for none.
  std::optional<std::int64_t> events_earliest_ms;
  std::optional<std::int64_t> events_latest_ms;
  std::optional<std::int64_t> log_earliest_ms;
  std::optional<std::int64_t> log_latest_ms;
  /// The log's usual epoch interval (see LogStatistics::UsualIntervalMs).
  std::optional<std::int64_t> usual_interval_ms;
  /// The scale the log's header names.
  std::optional<LogScale> scale;
  double window = kDefaultWindow;
  MatchMode mode = MatchMode::kFirst;
};

/// The warning of a run in which fewer than half of the readable events took
/// a record, without the program's name: the count and both spans, and,
/// where they overlap, the usual epoch interval and the window, with the
/// options to try when the window is narrower than that interval. Empty when
/// half or more matched, and when either file has nothing readable to match
/// (the file's own warning says so then):
///   0 of 1870 events matched: events 2015/12/14 10:24:39.100 to
///   11:35:10.200, log 2015/12/14 17:24:57.000 to 18:35:26.000 (GPST)
std::optional<std::string> FewMatchedWarning(const MatchAccount& account);

/// The warning of records interpolated across outages:
///   12 events interpolated across gaps of up to 58.8 s; epochs are 0.1 s
///   apart
/// Empty when there are none.
std::optional<std::string> GapWarning(const GapReport& gaps,
                                      std::optional<std::int64_t> usual_interval_ms);

/// The median distance above which the real-time check gets a warning, in
/// metres: a good fix and a right clock put the two within centimetres.
inline constexpr double kRealTimeWarningMetres = 0.5;

/// The summary's clause of the real-time check, to follow ", ":
///   median 0.012 m from the drone's real-time positions over 180 fixed
///   photos
/// Empty when no record was compared.
std::optional<std::string> RealTimeClause(const RealTimeReport& report);

/// The warning of a real-time check whose median lies above
/// kRealTimeWarningMetres, without the program's name:
///   the positions written lie a median 1.234 m from the drone's real-time
///   positions of 180 fixed photos, more than 0.5 m: check the time scale
///   (the log's header, --time-scale) and --offset
/// Empty when it lies within, and when no record was compared.
std::optional<std::string> RealTimeWarning(const RealTimeReport& report);

/// The warning of a pos file and a timestamp file that look swapped.
std::string SwappedWarning(std::string_view pos_path, std::string_view timestamp_path);

/// True when fewer than `percent_thousandths` thousandths of a percent of the
/// readable events took a record; no readable event is none of them.
bool IsBelowMinimum(std::uint64_t matched, std::uint64_t readable,
                    std::uint32_t percent_thousandths);

/// The message of a run that ends with kExitFewMatched, without the
/// program's name:
///   1500 of 1870 events matched, fewer than the 90% that --min-matched asks for
std::string BelowMinimumMessage(std::uint64_t matched, std::uint64_t readable,
                                std::uint32_t percent_thousandths);

/// Milliseconds as seconds, with no more decimals than needed: "58.8", "1",
/// "0.001", "-2.5"; or with `is_every_decimal` all three, as --offset takes
/// them: "-1.300", "18.000".
std::string FormatMilliseconds(std::int64_t milliseconds, bool is_every_decimal = false);

/// A match window in seconds, shortest: "0.1", "2.5", "86400".
std::string FormatWindow(double seconds);

}  // namespace epochsieve
