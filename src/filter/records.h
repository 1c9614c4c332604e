#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "filter/group.h"
#include "stamps/stamps.h"

namespace epochsieve {

/// Composes output records: a group's date and time, its values, each after
/// one space, then the line end.
class RecordWriter {
 public:
  static constexpr int kValues = 3;

  explicit RecordWriter(std::string_view line_end = "\n") : line_end_(line_end) {}

  /// Appends the whole record of `group`.
  void Append(std::string& out, const Group& group) const {
    AppendBody(out, group);
    AppendEnd(out);
  }
  /// Appends the record without its line end.
  void AppendBody(std::string& out, const Group& group) const;
  /// Appends what ends a record.
  void AppendEnd(std::string& out) const { out.append(line_end_); }

  std::string_view line_end() const { return line_end_; }

 private:
  std::string_view line_end_;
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
