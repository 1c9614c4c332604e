/*
 * A writer that sends nothing to the output and instead copies each record's numbers into a list,
 * in the order the records come, for the page to show.
 */
#include "report/report_records.h"

#include <span>
#include <string_view>
#include <utility>

#include "output/utc_time.h"

namespace epochsieve {

ReportRecords::ReportRecords(FormatLayout layout, std::optional<std::size_t> q_value,
                             std::optional<std::size_t> ns_value)
    : FormatWriter(OutputFormat::kCsv, std::move(layout)), q_value_(q_value), ns_value_(ns_value) {}

void ReportRecords::AppendRow(std::string&, const PhotoRecord& record) {
  ReportRecord& entry = records_.emplace_back();
  entry.entry = record.entry;
  RecordNumbers& kept = entry.numbers;
  AppendIsoUtc(kept.utc, record.utc);
  kept.latitude = record.latitude.text;
  kept.longitude = record.longitude.text;
  kept.height = record.height.text;
  // A value comes back empty when the header names no such column or when the row is too short:
  // index 7 needs a row of at least 8 values.
  const auto value = [&record](std::optional<std::size_t> at) {
    return at && *at < record.row_values.size() ? std::string(record.row_values[*at])
                                                : std::string();
  };
  kept.q = value(q_value_);
  kept.ns = value(ns_value_);
  if (record.sdn) kept.sdn = record.sdn->text;
  if (record.sde) kept.sde = record.sde->text;
  if (record.sdu) kept.sdu = record.sdu->text;
}

}  // namespace epochsieve
