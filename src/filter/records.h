#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "filter/log_values.h"
#include "filter/values.h"
#include "geodesy/geoid_grid.h"
#include "log/group.h"
#include "output/format_writer.h"
#include "stamps/time_scale.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// An event whose record a format left out (see LeaveOutOf).
struct LeftOutRecord {
  /// The event's line as the timestamp file gives it.
  std::string event;
  LeaveOut reason = LeaveOut::kNo;
  /// The name the record would have had (ShownName): a photo's name is no
  /// part of its event's line.
  std::string name;
  /// The event's entry in the list; TimestampList::kNone when not told.
  std::size_t entry = TimestampList::kNone;
};

/// The events whose record was refused by its quality (RecordFormat::max_q),
/// in the order of their records.
struct RefusedRecords {
  /// Each event's entry in the list.
  std::vector<std::size_t> entries;
  /// How many of them had a Q that cannot be read.
  std::size_t unreadable = 0;
};

class RecordSink;

/// The writer of a format's file in place of the records, and what it met.
struct FormatRows {
  std::unique_ptr<FormatWriter> writer;
  /// What the values are; the position is values 1 to 3.
  TimeScale scale = kGpsTime;
  /// The header names no coordinates: values 1 to 3 are taken as latitude,
  /// longitude and height, and one out of range stops the rows.
  bool is_position_unnamed = false;
  /// Values (from 0) of the north, east and up standard deviations.
  std::optional<std::size_t> sdn_value;
  std::optional<std::size_t> sde_value;
  std::optional<std::size_t> sdu_value;
  /// How many values, from value 1, a row holds at least, whichever it
  /// writes.
  std::size_t value_reach = 0;
  /// The events left out, in the order of their records.
  std::vector<LeftOutRecord> left_out;
  /// The time of the first record whose position is no latitude and
  /// longitude; no row is written after it.
  std::optional<std::string> bad_position;
  /// For a file beside the output file: where each row is written, and
  /// flushed, as soon as it is made. Null for the output file, whose rows go
  /// with the records.
  std::shared_ptr<RecordSink> sink;
};

/// The first record whose height the geoid grid could not give.
struct MissedHeight {
  /// Values 1 to 3 of the record are a latitude (within 90 degrees), a
  /// longitude (within 180) and a height, each a plain decimal; when not,
  /// they are no position to look up.
  bool is_position = true;
  /// Why the grid gave no height at the position.
  GeoidMiss miss = GeoidMiss::kNone;
  /// The record's time, and its latitude and longitude as it gives them.
  std::string time;
  std::string latitude;
  std::string longitude;
};

/// Records give the height above the geoid in place of the ellipsoidal
/// height: value 3 less the grid's height at values 1 and 2, with
/// kHeightDecimals decimals. No record is written after the first whose
/// height the grid cannot give.
struct GeoidHeights {
  std::shared_ptr<const GeoidGrid> grid;
  std::optional<MissedHeight> missed;
};

/// What a record holds besides its stamp.
struct RecordFormat {
  /// The value positions, in the record's order.
  ValueList values = DefaultValueList();
  /// Each record ends with the label of the listed stamp that took it.
  bool is_labelled = false;
  std::string_view line_end = "\n";
  /// What the values are, as the log's header names them.
  LogValues log;
  /// Events that give an antenna-to-camera offset (a drone's timestamp
  /// file) get the camera's position, the offset applied before the values
  /// are rounded; false keeps the antenna's (`--no-lever-arm`).
  bool is_lever_arm_on = true;
  /// A format's writer, which composes each record in place of the records'
  /// line; empty for the records.
  std::shared_ptr<FormatRows> rows;
  /// The records, with is_labelled, leave out a record whose label LeaveOutOf
  /// leaves out of them; each is noted here when it is not null.
  std::shared_ptr<std::vector<LeftOutRecord>> left_out;
  /// The writers of the files beside the output file (each with its sink):
  /// every record's row is made for each from the same record, whatever
  /// the output file's format keeps or leaves out.
  std::vector<std::shared_ptr<FormatRows>> also;
  /// A record whose Q (see QualityOf) is above this or cannot be read is
  /// refused: no file gets it, not the records, the format's file nor any
  /// file beside it, and its event is noted in `refused` when that is not
  /// null. Empty keeps every record.
  std::optional<unsigned> max_q;
  std::shared_ptr<RefusedRecords> refused;
  /// Heights above the geoid; null for the ellipsoidal heights.
  std::shared_ptr<GeoidHeights> geoid;
};

/// Composes output records: a group's date and time, its chosen values, each
/// after one space, the label of the listed stamp when asked for, then the
/// line end.
class RecordWriter {
 public:
  explicit RecordWriter(RecordFormat format = {});

  /// Appends the whole record of `group`, taken by a stamp labelled `label`.
  void Append(std::string& out, const Group& group, std::string_view label,
              std::string_view event = {}, std::size_t entry = TimestampList::kNone) const {
    AppendBody(out, group);
    AppendEnd(out, label, event, entry);
  }
  /// Appends the record's date, time and values. With max_q, a mark of
  /// its quality follows, and a refused record appends the mark alone.
  void AppendBody(std::string& out, const Group& group) const;
  /// Appends a record's stamp text and the chosen values of `values`, as
  /// the other AppendBody.
  void AppendBody(std::string& out, std::string_view stamp,
                  std::span<const std::string_view> values) const;
  /// Appends what ends a record: the label, when asked for and not empty,
  /// after one space, and the line end; a label that LeaveOutOf leaves out
  /// of the records (a table's quoted line break among them) takes back the
  /// whole record. A record that max_q refuses ends with nothing but its
  /// note in `refused`; a body whose height above the geoid the grid could
  /// not give ends with nothing, noted in the format's GeoidHeights as the
  /// first, and so does every body after it. With a format's writer, the
  /// body kept since the last AppendBody becomes the format's row for the
  /// event whose line is `event`, whose label is `label` and whose entry in
  /// the list is `entry`, or nothing when the format leaves it out; and the
  /// row of each file beside the output file is written to its sink.
  void AppendEnd(std::string& out, std::string_view label, std::string_view event = {},
                 std::size_t entry = TimestampList::kNone) const;

  /// The values of a group that the chosen positions can reach, in order,
  /// as the record gives them (see RecordValues); valid while the group's
  /// line is, until the next call.
  std::span<const std::string_view> ValuesOf(const Group& group) const;
  /// The group's own value tokens that those values come from, in order;
  /// valid while the group's line is.
  std::span<const std::string_view> TokensOf(const Group& group) const;

  /// The value tokens a record takes (more than any line holds for values
  /// to the last).
  std::size_t token_reach() const { return token_reach_; }
  /// What the values are.
  const LogValues& log() const { return format_.log; }
  /// The writers of the files beside the output file.
  const std::vector<std::shared_ptr<FormatRows>>& also() const { return format_.also; }
  /// Events that give an antenna-to-camera offset get the camera's position.
  bool is_lever_arm_on() const { return format_.is_lever_arm_on; }

 private:
  void AppendRow(std::string& out, std::string_view label, std::string_view event,
                 std::size_t entry) const;
  /// The rows of the body kept in body_: the output file's, in a format,
  /// appended to `out`, and those of the files beside it.
  void AppendRows(std::string* out, std::string_view label, std::string_view event,
                  std::size_t entry) const;
  /// After the records' own text, the body of the files beside the output
  /// file; TakeBesideBody moves it back into body_.
  void AppendBesideBody(std::string& out, std::string_view stamp,
                        std::span<const std::string_view> values) const;
  void TakeBesideBody(std::string& out) const;
  /// With max_q: true when the record whose values are `values` is
  /// refused, its mark then appended to `out` in place of its body.
  bool IsRefused(std::string& out, std::span<const std::string_view> values) const;
  /// With max_q: takes the mark of AppendBody off `out`; true when the
  /// record was refused, its event then noted.
  bool TakeRefusal(std::string& out, std::size_t entry) const;
  // With heights above the geoid, the values with that height in place of
  // value 3, or the body of a record without one.
  std::optional<std::span<const std::string_view>> AboveGeoid(
      std::string& out, std::string_view date, std::string_view time,
      std::span<const std::string_view> values) const;
  // True when the body at the end of `out` is to give no record, as it has
  // no height above the geoid or follows one that had none; it is taken back.
  bool IsHeightMissed(std::string& out) const;

  RecordFormat format_;
  std::size_t reach_;        // the highest position the list names
  std::size_t token_reach_;  // the value tokens those positions come from
  bool is_converting_;       // see IsConverting
  bool is_height_written_;   // the records give value 3, the height
  mutable std::vector<std::string_view> tokens_;
  mutable std::vector<std::string> converted_;
  mutable std::vector<std::string_view> values_;
  mutable std::string body_;
  mutable std::vector<std::string_view> row_values_;
  mutable std::vector<std::string_view> chosen_;
  mutable std::string beside_;
  mutable std::string row_;
  // The output file's format, when it is one, then each file's beside it.
  std::vector<FormatRows*> formats_;
  mutable std::string height_above_geoid_;
  mutable std::vector<std::string_view> above_geoid_;
};

/// Writes records to the output as they are handed over, flushing each
/// so that a reader at the other end of a pipe sees a record once it is
/// complete; remembers the first failure. With WriteAside, a thread of the
/// sink's own writes them, in order, while the caller goes on; nothing is
/// written after a record whose write failed.
class RecordSink {
 public:
  explicit RecordSink(std::ostream& out) : out_(out) {}
  RecordSink(const RecordSink&) = delete;
  RecordSink& operator=(const RecordSink&) = delete;
  /// Waits for the records handed over to be written (see Finish).
  ~RecordSink();

  /// From now on the records are written by the sink's thread, which alone
  /// touches the output until Finish; the caller waits while kQueued of
  /// them are still to be written. A system that refuses the thread leaves
  /// the writes to the caller.
  void WriteAside();
  /// Writes and flushes, or hands the records to the sink's thread; false
  /// once a write has failed.
  bool Write(std::string_view records);
  /// Runs `step` (a warning, say) on the thread that writes, after the
  /// records handed over before it and only if none of them failed.
  void Then(std::function<void()> step);
  /// What a caller counts at the records handed over from now on, told
  /// back by failed_at when their write fails; with `is_counting`, `records`
  /// grows by one with each Write.
  void Mark(std::uint64_t lines, std::uint64_t records, bool is_counting = false);
  /// Waits for the sink's thread to write what it was handed, and ends it;
  /// the output is the caller's again. Nothing without WriteAside.
  void Finish();

  /// While `leader` (not null) writes aside, this sink's writes are steps
  /// of its thread (see Then), in order with its records; null ends that.
  void Follow(RecordSink* leader) { leader_ = leader; }

  /// After Finish, whether every write succeeded.
  bool is_ok() const { return !is_failed_.load(std::memory_order_acquire); }
  /// After Finish, the errno of the failed write.
  int error() const { return error_; }
  /// Whether the records were written by the sink's thread.
  bool is_aside() const { return is_aside_; }
  /// After Finish, the Mark of the records whose write failed.
  struct Counts {
    std::uint64_t lines = 0;
    std::uint64_t records = 0;
  };
  const Counts& failed_at() const { return failed_at_; }

  /// The most records the sink's thread is yet to write.
  static constexpr std::size_t kQueued = 4096;

 private:
  struct Queued {
    std::string records;
    Counts counts;
    std::function<void()> step;
  };
  // Writes and flushes on the calling thread, noting a failure.
  bool WriteNow(std::string_view records);
  // Queues an item for the sink's thread; false once a write has failed.
  bool Queue(Queued item);
  // The loop of the sink's thread.
  void WriteQueued();

  std::ostream& out_;
  std::atomic<bool> is_failed_{false};
  int error_ = 0;
  bool is_aside_ = false;
  RecordSink* leader_ = nullptr;
  Counts mark_;
  bool is_counting_ = false;
  Counts failed_at_;
  // With WriteAside: the records handed over and not yet taken by the
  // sink's thread, and whether the caller is done handing them over.
  std::mutex mutex_;
  std::condition_variable was_queued_;
  std::condition_variable was_taken_;
  std::deque<Queued> queue_;
  bool is_closed_ = false;
  // Whether anything was queued, or the caller closed, since the sink's
  // thread last took the queue; read without the lock.
  std::atomic<bool> has_news_{false};
  // How long the sink's thread looks for more before it sleeps.
  static constexpr std::chrono::microseconds kLookingFor{500};
  std::thread thread_;
};

/// Writes each listed stamp that is still in the list, and each entry whose
/// record a format left out (`left_out`, by entry: not 0), as it stood in the
/// timestamp file, in list order, each followed by `line_end`; false when a
/// write failed. A line that holds a control character (IsControlCharacter)
/// other than the LFs of a table's row over several lines (with
/// `are_rows_over_lines`) is left out, and its entry added to `control` when
/// that is not null. Only the entries from `first` up to `end` are looked
/// at.
bool WriteUnmatched(std::ostream& out, const TimestampList& list, std::string_view line_end,
                    std::span<const std::uint8_t> left_out = {},
                    std::vector<std::size_t>* control = nullptr, std::size_t first = 0,
                    std::size_t end = TimestampList::kNone, bool are_rows_over_lines = true);

}  // namespace epochsieve
