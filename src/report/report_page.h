#pragma once

// The page of a flight (--report): a map of the log's track with each event
// on it, a table of the events, the run's summary and its warnings, in one
// self-contained HTML file that any browser opens offline.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {

/// One epoch of the log's track, as the map draws it.
struct ReportEpoch {
  /// Seconds from any origin shared by the track's epochs.
  double seconds = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  /// Q 1 to 6, 0 where the log gives none.
  unsigned q = 0;
};

/// The numbers of one record, as the records write them; each empty where
/// the record has none.
struct RecordNumbers {
  /// The record's instant in UTC, "2021-03-14T08:15:12.180Z".
  std::string utc;
  std::string latitude;
  std::string longitude;
  std::string height;
  std::string q;
  std::string ns;
  std::string sdn;
  std::string sde;
  std::string sdu;
};

/// One event of the list, matched or not, as the table and the map show it.
struct ReportRow {
  /// The photo's or the event's name, as the input gives it (escaped on
  /// the page).
  std::string name;
  /// Its record's numbers; all empty for an event without a record.
  RecordNumbers numbers;
  /// The interval between the two epochs of the log around the event, in
  /// seconds.
  std::optional<double> gap_seconds;
  /// The horizontal distance from the drone's or the photo's own position,
  /// in metres.
  std::optional<double> own_distance_m;
  /// The drone's or the photo's own position, drawn for an event without a
  /// record.
  std::optional<double> own_latitude;
  std::optional<double> own_longitude;
  /// The event took a record (and --max-q did not refuse it).
  bool is_matched = false;
  /// What the table says of it besides its numbers: "unmatched", "left out
  /// of the odm file: ...", "bridges an outage"; the first flag of an event
  /// that took a record marks its dot as left out.
  std::vector<std::string> flags;
};

/// What the page shows.
struct ReportData {
  /// The page's title: the pos file's and the timestamp file's names.
  std::string title;
  std::vector<ReportEpoch> track;
  /// Epochs further apart than this are an outage, drawn apart; empty
  /// without a usual interval.
  std::optional<double> outage_seconds;
  std::vector<ReportRow> rows;
  /// The height column is above the geoid (--geoid), not the ellipsoid.
  bool is_height_above_geoid = false;
  /// The run's summary, one line each.
  std::vector<std::string> summary;
  /// The offset given to the events' times (--offset), as text; empty for
  /// none.
  std::string offset_given;
  /// The offset of the camera's clock that the run found from the photos'
  /// own times; empty when it looked for none.
  std::optional<std::string> clock_offset_found;
  /// Every warning of the run, as written to standard error.
  std::vector<std::string> warnings;
};

/// The most epochs of the track the map draws: a longer track is thinned to
/// about this many, every outage's ends kept.
inline constexpr std::size_t kReportTrackPoints = 5000;

/// The most rows of the table that the page shows open: a browser lays out a
/// table of thousands of rows in seconds, so a longer one is written whole
/// but folded, and the page opens at once; a click unfolds it.
inline constexpr std::size_t kReportOpenRows = 2000;

/// The page of `data`: HTML5 with inline CSS and SVG and a small inline
/// script that sorts the table; every text from the inputs escaped.
std::string ReportPage(const ReportData& data);

/// `text` for HTML's text and attribute values: &, <, >, " and ' as
/// references, a control character or a byte that is not valid UTF-8 as
/// U+FFFD.
std::string HtmlText(std::string_view text);

}  // namespace epochsieve
