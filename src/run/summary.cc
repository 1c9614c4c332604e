/*
 * Tells at the end of a run how it went: warnings of doubtful results, the summary line and the
 * message for too few matches. AccountOf gathers the counts and time spans by which WarnOfDoubts
 * has the matches judged. The entry points read the same events and filter results without
 * changing them, and need the list as the filter left it, since matches are counted by the entries
 * still untaken.
 */
#include "run/summary.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "filter/log_statistics.h"
#include "run/doubts.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// How the events fared against the log.
MatchAccount AccountOf(const Options& options, const RunSettings& settings,
                       const LoadedEvents& events, const LogStatistics& log) {
  const TimestampList& list = *events.list;
  MatchAccount account;
  account.readable = events.Readable();
  // 10 entries of which 3 are untaken give 7. Records that --max-q refused are still counted here;
  // BelowMinimum takes them off.
  account.matched = list.size() - list.untaken_count();
  for (std::size_t entry = 0; entry < list.size(); ++entry) {
    if (!list.is_readable(entry)) continue;
    // An entry without a moment in milliseconds is left out of the time span, though it stays in
    // the counts above.
    const auto moment = EpochMilliseconds(list.value(entry));
    if (!moment) continue;
    // Each entry is compared with both ends, so the list need not be in time order. With no usable
    // entry both ends stay empty.
    if (!account.events_earliest_ms || *moment < *account.events_earliest_ms) {
      account.events_earliest_ms = moment;
    }
    if (!account.events_latest_ms || *moment > *account.events_latest_ms) {
      account.events_latest_ms = moment;
    }
  }
  account.log_earliest_ms = log.earliest_ms();
  account.log_latest_ms = log.latest_ms();
  account.usual_interval_ms = log.UsualIntervalMs();
  account.scale = log.scale();
  account.window = settings.window;
  account.mode = options.mode;
  return account;
}

}  // namespace

void WarnOfDoubts(const Options& options, const RunSettings& settings, std::ostream& err,
                  const LoadedEvents& events, const FilterResult& filtered) {
  const LogStatistics& log = filtered.log;
  // Both halves are needed: a list that looks like a log says nothing of a swap while the pos file
  // looks like a log too.
  if (events.shape.LooksLikeLog() && !log.LooksLikeLog()) {
    WarnOfRun(err, SwappedWarning(options.pos_path, options.timestamp_path));
  }
  if (const auto warning = FewMatchedWarning(AccountOf(options, settings, events, log))) {
    WarnOfRun(err, *warning);
  }
  // Each flight of a tree has its own check, warned of on its own.
  if (events.flights.empty()) {
    if (const auto warning = RealTimeWarning(filtered.real_time)) WarnOfRun(err, *warning);
  }
  // With --max-gap the gaps bridged are those it allows.
  if (!options.max_gap_ms) {
    if (const auto warning = GapWarning(filtered.gaps, log.UsualIntervalMs())) {
      WarnOfRun(err, *warning);
    }
  }
}

void WriteSummary(const Options& options, const RunSettings& settings, std::ostream& err,
                  const LoadedEvents& events, const RunRecords& records,
                  const FilterResult& filtered, const std::optional<std::string>& clock_check) {
  if (!options.is_summary) return;
  const TimestampList& list = *events.list;
  const bool is_of_stamps = events.format == EventFormat::kStamps;
  const std::string_view entries = is_of_stamps ? "stamps" : "events";
  // The events whose record --max-q refused took no record.
  const std::size_t refused = records.refused->entries.size();
  // With a format the writer's own rows are the records written. Otherwise they are worked out:
  // 100 records of the filter, 2 left out and 3 refused give 95. The refused ones are added to the
  // unmatched, so 5 untaken entries are then told as 8.
  err << kProgram << ": " << filtered.lines << " pos lines, " << list.size() << ' ' << entries
      << " listed, "
      << (records.rows ? records.rows->writer->rows()
                       : filtered.records - records.records_left_out->size() - refused)
      << " records written, " << list.untaken_count() + refused << ' ' << entries << " unmatched, ";
  // For stamps the two files' counts are one sum: 2 in the list and 1 in the pos file give "3
  // unreadable stamps". For events they stay apart, as the two are different things.
  if (is_of_stamps) {
    err << events.loaded.unreadable + filtered.unreadable << " unreadable stamps";
  } else {
    err << events.loaded.unreadable << " unreadable events, " << filtered.unreadable
        << " unreadable stamps";
  }
  // The clauses from here on are written only when they have something to tell, so the part before
  // them keeps its form from run to run.
  if (records.rows) err << ", " << records.rows->left_out.size() << " left out";
  if (const std::size_t photos = events.photos_without_event.size(); photos != 0)
    err << ", " << photos << (photos == 1 ? " photo" : " photos") << " without an event";
  if (settings.is_window_of_log)
    err << ", window " << FormatWindow(settings.window) << " s (the log's epoch interval)";
  if (const auto check = RealTimeClause(filtered.real_time)) err << ", " << *check;
  if (clock_check) err << ", " << *clock_check;
  err << '\n';
}

std::optional<std::string> BelowMinimum(const Options& options, const LoadedEvents& events,
                                        const RunRecords& records) {
  if (!options.min_matched) return std::nullopt;
  // A photo paired with no event is one more that took no position.
  const std::uint64_t readable = events.Readable() + events.photos_without_event.size();
  // An event whose record the format left out, or --max-q refused, is not in
  // the output file.
  const std::uint64_t matched = events.list->size() - events.list->untaken_count() -
                                records.LeftOut().size() - records.refused->entries.size();
  // Of 50 entries with 5 untaken, 2 left out and 1 refused, 42 are matched. The subtraction is
  // unsigned and rests on no entry being taken off twice.
  if (!IsBelowMinimum(matched, readable, *options.min_matched)) return std::nullopt;
  return BelowMinimumMessage(matched, readable, *options.min_matched);
}

}  // namespace epochsieve
