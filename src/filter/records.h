#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filter/group.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// What a record holds besides its stamp.
struct RecordFormat {
  /// The value positions, in the record's order.
  ValueList values = DefaultValueList();
  /// Each record ends with the label of the listed stamp that took it.
  bool is_labelled = false;
  std::string_view line_end = "\n";
  /// What the values are, as the log's header names them.
  LogValues log;
};

/// Composes output records: a group's date and time, its chosen values, each
/// after one space, the label of the listed stamp when asked for, then the
/// line end.
class RecordWriter {
 public:
  explicit RecordWriter(RecordFormat format = {});

  /// Appends the whole record of `group`, taken by a stamp labelled `label`.
  void Append(std::string& out, const Group& group, std::string_view label) const {
    AppendBody(out, group);
    AppendEnd(out, label);
  }
  /// Appends the record's date, time and values.
  void AppendBody(std::string& out, const Group& group) const;
  /// Appends a record's stamp text and the chosen values of `values`.
  void AppendBody(std::string& out, std::string_view stamp,
                  std::span<const std::string_view> values) const;
  /// Appends what ends a record: the label, when asked for and not empty,
  /// after one space, and the line end.
  void AppendEnd(std::string& out, std::string_view label) const;

  /// The values of a group that the chosen positions can reach, in order,
  /// as the record gives them (see RecordValues); valid while the group's
  /// line is, until the next call.
  std::span<const std::string_view> ValuesOf(const Group& group) const;
  /// The group's own value tokens that those values come from, in order;
  /// valid while the group's line is.
  std::span<const std::string_view> TokensOf(const Group& group) const;

  /// What the values are.
  const LogValues& log() const { return format_.log; }

 private:
  RecordFormat format_;
  std::size_t reach_;        // the highest position the list names
  std::size_t token_reach_;  // the value tokens those positions come from
  bool is_converting_;       // see IsConverting
  mutable std::vector<std::string_view> tokens_;
  mutable std::vector<std::string> converted_;
  mutable std::vector<std::string_view> values_;
};

/// Writes records to the output as they are handed over, flushing each batch
/// so that a reader at the other end of a pipe sees a record once it is
/// complete; remembers the first failure.
class RecordSink {
 public:
  explicit RecordSink(std::ostream& out) : out_(out) {}

  /// Writes and flushes; false once a write has failed.
  bool Write(std::string_view records);

  bool is_ok() const { return is_ok_; }
  /// The errno of the failed write.
  int error() const { return error_; }

 private:
  std::ostream& out_;
  bool is_ok_ = true;
  int error_ = 0;
};

/// Writes each listed stamp that is still in the list, as it stood in the
/// timestamp file, each followed by `line_end`; false when a write failed.
bool WriteUnmatched(std::ostream& out, const TimestampList& list, std::string_view line_end);

}  // namespace epochsieve
