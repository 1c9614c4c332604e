/*
 * Turns what a run counted into one-line texts that say why its result may not be what was meant.
 * The functions that return an optional test their own condition first and give back nothing when
 * it does not hold, so a caller can ask without checking anything beforehand. Durations, windows
 * and counts all pass through the same few formatters, which keeps the wording alike across
 * messages. No state is kept here: each text depends on the arguments alone.
 */
#include "run/doubts.h"

#include <charconv>
#include <string>

#include "filter/log_statistics.h"
#include "output/fixed_decimals.h"
#include "run/quote.h"
#include "stamps/moment.h"

namespace epochsieve {

namespace {

// "2015/12/14 10:24:39.100 to 11:35:10.200": the date once when both lie on
// the same day, the moment once when they are one.
std::string FormatSpan(std::int64_t first_ms, std::int64_t last_ms) {
  const std::string first = FormatMoment(MomentOfMilliseconds(first_ms));
  if (first_ms == last_ms) return first;
  std::string last = FormatMoment(MomentOfMilliseconds(last_ms));
  const std::size_t date_end = first.find(' ');
  // The comparison takes in the space after the date, so what is erased leaves a bare time: for
  // "2015/12/14 " that is 11 characters.
  if (last.compare(0, date_end + 1, first, 0, date_end + 1) == 0) last.erase(0, date_end + 1);
  return first + " to " + last;
}

// Only exactly one takes the singular, so zero reads "0 events".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string FormatMilliseconds(std::int64_t milliseconds, bool is_every_decimal) {
  const bool is_negative = milliseconds < 0;
  // In unsigned arithmetic, so that the most negative count has a magnitude.
  const std::uint64_t magnitude = is_negative ? 0 - static_cast<std::uint64_t>(milliseconds)
                                              : static_cast<std::uint64_t>(milliseconds);
  // The sign is written apart from the digits because whole seconds can be zero: -500 becomes
  // "-0.5", where a signed division would lose the minus.
  std::string text = is_negative ? "-" : "";
  text += std::to_string(magnitude / 1000);
  std::uint64_t rest = magnitude % 1000;
  if (rest != 0 || is_every_decimal) {
    // Adding 1000 keeps the leading zeros: a rest of 5 becomes "1005" and then "005".
    std::string decimals = std::to_string(1000 + rest).substr(1);
    // Without every decimal the rest is not zero here, so a digit other than '0' stops the loop
    // before the text is empty: "800" becomes "8".
    while (!is_every_decimal && decimals.back() == '0')
      decimals.pop_back();
    text += '.';
    text += decimals;
  }
  return text;
}

// Without a precision, to_chars writes the shortest digits that read back as the same double. That
// takes at most 24 characters, so the buffer suffices and the error code is not looked at.
std::string FormatWindow(double seconds) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
  return std::string(digits, end);
}

std::optional<std::string> FewMatchedWarning(const MatchAccount& account) {
  // Doubling the matches avoids a rounded half: 2 of 5 gives 4 < 5 and warns, while 5 / 2 in
  // integers would be 2 and let it pass.
  if (account.readable == 0 || 2 * account.matched >= account.readable) return std::nullopt;
  // Only the earliest moments are tested, yet the latest are dereferenced below, so whoever fills
  // the account must set each pair together.
  if (!account.events_earliest_ms || !account.log_earliest_ms) return std::nullopt;
  std::string text = std::to_string(account.matched) + " of " +
                     Counted(account.readable, "event", "events") +
                     " matched: " + (account.readable == 1 ? "event " : "events ") +
                     FormatSpan(*account.events_earliest_ms, *account.events_latest_ms) + ", log " +
                     FormatSpan(*account.log_earliest_ms, *account.log_latest_ms);
  if (account.scale) text += " (" + std::string(LogScaleName(*account.scale)) + ")";
  // Both ends belong to a span, so two that share a single millisecond overlap. For spans apart
  // the text ends early, since no window advice would fit.
  const bool is_overlapping = *account.events_earliest_ms <= *account.log_latest_ms &&
                              *account.log_earliest_ms <= *account.events_latest_ms;
  if (!is_overlapping) return text;
  text += "; ";
  if (account.usual_interval_ms) {
    text += "epochs " + FormatMilliseconds(*account.usual_interval_ms) + " s apart, ";
  }
  text += "window " + FormatWindow(account.window) + " s";
  // The interval is in milliseconds and the window in seconds. With epochs 200 ms apart and a
  // window of 0.1, 0.1 < 0.2 adds "--tolerance 0.2"; a window equal to the interval adds nothing.
  if (account.usual_interval_ms &&
      account.window < static_cast<double>(*account.usual_interval_ms) / 1000.0) {
    text += ": try ";
    if (account.mode != MatchMode::kInterpolate) text += "--interpolate ";
    text += "--tolerance " + FormatMilliseconds(*account.usual_interval_ms);
  }
  return text;
}

std::optional<std::string> GapWarning(const GapReport& gaps,
                                      std::optional<std::int64_t> usual_interval_ms) {
  if (gaps.bridged == 0 || !usual_interval_ms) return std::nullopt;
  const std::string widest = FormatMilliseconds(gaps.widest_ms) + " s";
  return Counted(gaps.bridged, "event", "events") + " interpolated across " +
         (gaps.bridged == 1 ? "a gap of " : "gaps of up to ") + widest + "; epochs are " +
         FormatMilliseconds(*usual_interval_ms) + " s apart";
}

namespace {

// Metres to the millimetre.
constexpr int kCheckDecimals = 3;

// Both functions below dereference the median only after this has returned true.
bool IsCompared(const RealTimeReport& report) {
  return report.compared > 0 && report.median_m.has_value();
}

}  // namespace

std::optional<std::string> RealTimeClause(const RealTimeReport& report) {
  if (!IsCompared(report)) return std::nullopt;
  return "median " + FormatFixed(*report.median_m, kCheckDecimals) +
         " m from the drone's real-time positions over " +
         Counted(report.compared, "fixed photo", "fixed photos");
}

// A NaN compares false with everything, so it gets past the `<=` test and is warned of; a median
// of exactly the limit is not.
std::optional<std::string> RealTimeWarning(const RealTimeReport& report) {
  // A median that is no number is no agreement either.
  if (!IsCompared(report) || *report.median_m <= kRealTimeWarningMetres) return std::nullopt;
  return "the positions written lie a median " + FormatFixed(*report.median_m, kCheckDecimals) +
         " m from the drone's real-time positions of " +
         Counted(report.compared, "fixed photo", "fixed photos") + ", more than " +
         FormatWindow(kRealTimeWarningMetres) +
         " m: check the time scale (the log's header, --time-scale) and --offset";
}

std::string SwappedWarning(std::string_view pos_path, std::string_view timestamp_path) {
  return "the first two paths look swapped: the timestamp file '" +
         QuoteForMessage(timestamp_path) + "' holds epochs of a solution log and the pos file '" +
         QuoteForMessage(pos_path) + "' does not";
}

// 100% is 100000 thousandths, and multiplying both sides avoids a rounded quotient. For 90% of
// 1870 events, 1683 matches give 168300000 on both sides and pass, while 1682 fall below. Without
// readable events both products are zero, hence the second clause; a minimum of 0 is met by any
// count.
bool IsBelowMinimum(std::uint64_t matched, std::uint64_t readable,
                    std::uint32_t percent_thousandths) {
  // Both sides are below 2^32 times 10^5, far from overflowing.
  return matched * 100'000 < std::uint64_t{percent_thousandths} * readable ||
         (readable == 0 && percent_thousandths > 0);
}

std::string BelowMinimumMessage(std::uint64_t matched, std::uint64_t readable,
                                std::uint32_t percent_thousandths) {
  // Thousandths of a percent scale like milliseconds to seconds, so the same formatter serves:
  // 12500 gives "12.5".
  return std::to_string(matched) + " of " + Counted(readable, "event", "events") +
         " matched, fewer than the " + FormatMilliseconds(percent_thousandths) +
         "% that --min-matched asks for";
}

}  // namespace epochsieve
