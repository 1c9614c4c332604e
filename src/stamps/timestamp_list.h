#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/camera_position.h"
#include "io/line_reader.h"
#include "stamps/event_time.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

class EventIndex;
class StampIndex;

/// What an event of an event file (a drone's timestamp file, a receiver's
/// event marks, a camera's table) brings to its entry besides its line and
/// its label.
struct EventDetails {
  /// The moment it is compared at, to the microsecond: already moved onto
  /// the log's time scale and shifted by the offset.
  EventMoment moment;
  /// The antenna-to-camera offset, where the file gives it.
  std::optional<AntennaOffset> offset;
  /// The drone's own real-time camera position, where the file gives it.
  std::optional<RealTimePosition> real_time;
};

/// The reference stamps of the timestamp file, in file order: each entry's
/// text, the value it is compared with, and whether it is still untaken.
/// Entries are taken only through the list's index (see StampIndex and
/// EventIndex), which keeps its slots in step.
class TimestampList {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// Every stamp is shifted by `offset_ms` milliseconds before it is
  /// compared, exactly as a stamp written at the shifted moment would be.
  /// The window its entries are compared in is the index's (see
  /// TimestampIndex), which the run hands it.
  explicit TimestampList(std::int64_t offset_ms = 0);
  /// Every stamp is moved by `shift` (see ShiftStamp) before it is compared.
  explicit TimestampList(const StampShift& shift);
  /// A window is the index's, not the list's: a number of seconds given here
  /// by mistake would be taken for a shift of milliseconds.
  explicit TimestampList(double) = delete;

  /// Appends an untaken entry; returns false when its stamp cannot be read
  /// (such an entry is kept, but never matches).
  bool Add(std::string_view text);

  /// Appends an untaken entry for an event whose line was `text` and whose
  /// label is `label`; `details` is empty for an event that cannot be read
  /// (kept, but never matches). A list holds either stamps or events.
  void AddEvent(std::string_view text, std::string_view label,
                const std::optional<EventDetails>& details);
  /// True when the entries are events (AddEvent), compared to the
  /// microsecond by their exact decimal difference.
  bool is_of_events() const { return is_of_events_; }
  /// An event's details; only for a readable entry of a list of events.
  EventDetails event(std::size_t entry) const;
  /// Its moment, offset and real-time position, each alone: the offset and
  /// the position null where the file gives none.
  const EventMoment& event_moment(std::size_t entry) const { return event_moments_[entry]; }
  const AntennaOffset* event_offset(std::size_t entry) const;
  const RealTimePosition* event_real_time(std::size_t entry) const;

  std::size_t size() const { return values_.size(); }
  /// The entries no match has taken yet.
  std::size_t untaken_count() const { return untaken_count_; }
  bool is_untaken(std::size_t entry) const { return is_untaken_[entry] != 0; }
  bool is_readable(std::size_t entry) const { return is_readable_[entry] != 0; }
  /// The entry as it stood in the timestamp file.
  std::string_view text(std::size_t entry) const;
  /// The rest of the entry's line after its stamp; empty for none.
  std::string_view label(std::size_t entry) const;
  /// The stamp value the entry is compared with, after the shift.
  const StampValue& value(std::size_t entry) const { return values_[entry]; }
  /// How each stamp is moved before it is compared.
  const StampShift& shift() const { return shift_; }

 private:
  friend class EventIndex;
  friend class StampIndex;

  void Take(std::size_t entry) {
    is_untaken_[entry] = 0;
    --untaken_count_;
  }

  StampShift shift_;
  // Whether the shift moves anything.
  bool is_shifted_;
  std::string texts_;
  std::vector<std::size_t> text_ends_;
  std::vector<StampValue> values_;
  std::vector<std::uint8_t> is_readable_;
  std::vector<std::uint8_t> is_untaken_;
  std::size_t untaken_count_ = 0;
  // The offset and the real-time position of an event that has either.
  struct EventExtras {
    std::optional<AntennaOffset> offset;
    std::optional<RealTimePosition> real_time;
  };
  static constexpr std::uint32_t kNoExtras = static_cast<std::uint32_t>(-1);

  // Events only: their labels, as the texts are kept, and their details:
  // every entry's moment, and the extras of those that have any, by entry
  // (extras_of_ stays empty while no entry has any, as in a table).
  bool is_of_events_ = false;
  std::string labels_;
  std::vector<std::size_t> label_ends_;
  std::vector<EventMoment> event_moments_;
  std::vector<EventExtras> event_extras_;
  std::vector<std::uint32_t> extras_of_;
};

struct LoadResult {
  std::uint64_t lines = 0;
  std::uint64_t unreadable = 0;
  bool is_read_ok = true;
  int error = 0;  // errno of a failed read
  /// A CR that no LF follows, which ends no line (see LineReader::has_lone_cr).
  bool has_lone_cr = false;
};

/// Called for each comment line, as it stands.
using CommentHandler = std::function<void(std::string_view line)>;

/// Called for each line that is listed, with its number (from 1).
using ListedLineHandler = std::function<void(std::uint64_t line_number, std::string_view line)>;

/// Appends each line of `in` to `list`. Blank lines and comment lines (the
/// first character other than space or tab is '%' or '#') are skipped
/// silently, the comment lines passed to `on_comment`; lines whose stamp
/// cannot be read are kept. Both kinds of odd stamp are passed to
/// `on_warning`, and every line listed to `on_listed`.
LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning,
                             const CommentHandler& on_comment = {},
                             const ListedLineHandler& on_listed = {});

}  // namespace epochsieve
