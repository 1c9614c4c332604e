#pragma once

// The records as the page of a flight lists them: a writer that takes each
// record's row beside the output file's and keeps its numbers, by event.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "output/format_writer.h"
#include "report/report_page.h"

namespace epochsieve {

/// The numbers of one record, as the records write them.
struct ReportRecord {
  /// The event's entry in the list.
  std::size_t entry = PhotoRecord::kNoEntry;
  RecordNumbers numbers;
};

/// Keeps the records handed to it, appending nothing: every record is kept,
/// whatever its name.
class ReportRecords : public FormatWriter {
 public:
  /// `q_value` and `ns_value`: the values (from 0) of Q and ns, where the
  /// log's header names them.
  ReportRecords(FormatLayout layout, std::optional<std::size_t> q_value,
                std::optional<std::size_t> ns_value);

  void AppendBegin(std::string&) override {}
  void AppendEnd(std::string&) override {}
  LeaveOut LeaveOutOfFile(const PhotoRecord&) const override { return LeaveOut::kNo; }

  /// The records kept, in the order they came.
  const std::vector<ReportRecord>& records() const { return records_; }

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override;

 private:
  std::optional<std::size_t> q_value_;
  std::optional<std::size_t> ns_value_;
  std::vector<ReportRecord> records_;
};

}  // namespace epochsieve
