#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_reader.h"

namespace epochsieve {

/// A stamp read into what a comparison needs: whole seconds on the proleptic
/// Gregorian calendar (fields normalised the way mktime normalises them) and
/// the fraction of a second exactly as strtof reads it.
struct StampValue {
  std::int64_t seconds = 0;
  float fraction = 0.0f;
};

/// The match window every comparison uses unless told otherwise, in seconds.
inline constexpr double kDefaultWindow = 0.1;
/// The widest window the command line accepts, in seconds: one day.
inline constexpr double kMaxWindow = 86400.0;

/// Reads a stamp in the fixed layout: year at 0 (4 characters), month at 5,
/// day at 8, hour at 11, minute at 14, second at 17 (2 each), the fraction
/// from 19 (at most 4 characters). The separators are never examined and
/// anything after position 22 is ignored. Empty when a field is missing or
/// is no number.
std::optional<StampValue> ReadStamp(std::string_view text);

/// a minus b, in seconds, with the single-precision roundings that decide the
/// cases at exactly 100 ms.
float StampDifference(const StampValue& a, const StampValue& b);

/// a minus b, in seconds; empty when either stamp cannot be read.
std::optional<float> StampDifference(std::string_view a, std::string_view b);

/// True when the difference lies strictly inside the window; compared in
/// double precision, so a NaN difference is outside.
inline bool IsInsideWindow(float difference, double window) {
  double magnitude = static_cast<double>(difference);
  if (magnitude < 0) magnitude = -magnitude;
  return magnitude < window;
}

/// True for a line the timestamp file may hold without a warning: empty or
/// white space only.
bool IsBlankLine(std::string_view line);

/// One slot of the index: the live entries that share one stamp value, or a
/// single entry whose fraction lies outside [0, 1).
struct Candidate {
  std::uint32_t slot;
  /// The slot's first live entry, in list order.
  std::uint32_t first_entry;
  std::uint32_t live_entries;
  const StampValue* value;
  /// True for the candidates visited last, which come in list order: once one
  /// lies at or after a given entry, every later one does too.
  bool is_in_list_order;
};

/// The reference stamps of the timestamp file, in file order, with an index
/// that walks the entries whose stamps can lie inside the window of a given
/// stamp without visiting the others. The index only narrows down; whether a
/// candidate matches is decided by the exact comparison of the caller.
class TimestampList {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// Every stamp is shifted by `offset_ms` milliseconds before it is
  /// compared, exactly as a stamp written at the shifted moment would be.
  explicit TimestampList(double window = kDefaultWindow, std::int64_t offset_ms = 0);

  /// Appends an entry; returns false when its stamp cannot be read (such an
  /// entry is kept, but never matches).
  bool Add(std::string_view text);

  /// Calls `visit(const Candidate&)` for every slot with a live entry whose
  /// stamp can lie inside the window of `stamp`: first the slots of equal
  /// stamps, in time order, then the odd entries, in list order. The walk
  /// stops when `visit` returns false.
  template <typename Visit>
  void ForEachCandidate(const StampValue& stamp, Visit visit);

  /// True when some entry, taken or not, lies inside the window of `stamp`,
  /// by the exact comparison. Changes nothing, so threads may ask at once
  /// once the index is built (see slot_count). `hint`, 0 at first, is the
  /// caller's own: stamps asked for in time order are found from it quickly.
  bool MayMatch(const StampValue& stamp, std::size_t& hint) const;

  /// Takes the first live entry of a slot out of the list.
  void TakeFirst(std::uint32_t slot);
  /// Takes every live entry of a slot out of the list, calling
  /// `taken(std::size_t entry)` for each, in list order.
  template <typename Taken>
  void TakeAll(std::uint32_t slot, Taken taken);

  /// The number of slots: every Candidate::slot lies below it. Builds the
  /// index when it is not built yet.
  std::size_t slot_count();
  std::size_t size() const { return kinds_.size(); }
  std::size_t live_count() const { return live_count_; }
  bool is_live(std::size_t entry) const { return is_live_[entry] != 0; }
  bool is_readable(std::size_t entry) const { return kinds_[entry] != kUnreadable; }
  /// The entry as it stood in the timestamp file.
  std::string_view text(std::size_t entry) const;
  /// The rest of the entry's line after its stamp; empty for none.
  std::string_view label(std::size_t entry) const;
  /// The stamp value the entry is compared with, after the offset.
  const StampValue& value(std::size_t entry) const { return values_[entry]; }
  double window() const { return window_; }
  std::int64_t offset_ms() const { return offset_ms_; }

 private:
  enum Kind : std::uint8_t { kUnreadable, kNormal, kOdd };

  // Entries with the same stamp value share a node; its members are entry
  // numbers in ascending order, and only the first live one can be taken.
  struct Node {
    StampValue value;
    std::uint32_t first;  // into members_
    std::uint32_t end;
  };

  struct NodeRange {
    std::size_t first;
    std::size_t end;
  };

  void BuildIndex();
  /// The nodes whose whole seconds can lie inside the window of `stamp`.
  NodeRange CandidateNodes(const StampValue& stamp);
  /// The whole seconds of the nodes that can lie inside the window of
  /// `stamp`; false when no range narrows them down.
  bool SecondsRange(const StampValue& stamp, std::int64_t& low, std::int64_t& high) const;
  /// The first node at or after `seconds`, searched from `hint`.
  std::size_t SeekNode(std::size_t hint, std::int64_t seconds) const;
  void Take(std::uint32_t entry);

  double window_;
  std::int64_t offset_ms_;
  std::string texts_;
  std::vector<std::size_t> text_ends_;
  std::vector<StampValue> values_;
  std::vector<Kind> kinds_;
  std::vector<std::uint8_t> is_live_;
  std::size_t live_count_ = 0;

  bool is_indexed_ = false;
  std::vector<Node> nodes_;  // sorted by seconds, then fraction
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t> odd_;  // entries with fractions outside [0, 1)

  // The node range of the last seconds range asked for: pos stamps come in
  // time order, so consecutive lines almost always ask for the same range.
  std::int64_t cached_low_ = 1;
  std::int64_t cached_high_ = 0;
  std::size_t cached_first_ = 0;
  std::size_t cached_end_ = 0;
};

template <typename Taken>
void TimestampList::TakeAll(std::uint32_t slot, Taken taken) {
  if (slot >= nodes_.size()) {
    const std::uint32_t entry = odd_[slot - nodes_.size()];
    Take(entry);
    taken(std::size_t{entry});
    return;
  }
  Node& node = nodes_[slot];
  for (; node.first < node.end; ++node.first) {
    Take(members_[node.first]);
    taken(std::size_t{members_[node.first]});
  }
}

template <typename Visit>
void TimestampList::ForEachCandidate(const StampValue& stamp, Visit visit) {
  const NodeRange range = CandidateNodes(stamp);
  for (std::size_t n = range.first; n < range.end; ++n) {
    const Node& node = nodes_[n];
    if (node.first == node.end) continue;
    if (!visit(Candidate{static_cast<std::uint32_t>(n), members_[node.first], node.end - node.first,
                         &node.value, false})) {
      return;
    }
  }
  const std::size_t odd_base = nodes_.size();
  for (std::size_t i = 0; i < odd_.size(); ++i) {
    const std::uint32_t entry = odd_[i];
    if (!is_live_[entry]) continue;
    if (!visit(
            Candidate{static_cast<std::uint32_t>(odd_base + i), entry, 1, &values_[entry], true})) {
      return;
    }
  }
}

struct LoadResult {
  std::uint64_t lines = 0;
  std::uint64_t unreadable = 0;
  bool is_read_ok = true;
  int error = 0;  // errno of a failed read
};

/// Why a stamp that is read gets a warning.
enum class StampProblem {
  /// It cannot be read, so it never matches.
  kUnreadable,
  /// It is read, but not laid out as 2021/03/14 08:15:30.123, so it may not
  /// be read as meant.
  kNotLaidOut,
};

/// Called for each stamp that gets a warning: its line number (from 1), the
/// problem and the stamp's text.
using StampWarningHandler =
    std::function<void(std::uint64_t line_number, StampProblem problem, std::string_view text)>;

/// Appends each line of `in` to `list`. Blank lines and comment lines (the
/// first character other than space or tab is '%' or '#') are skipped
/// silently; lines whose stamp cannot be read are kept. Both kinds of odd
/// stamp are passed to `on_warning`.
LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning);

}  // namespace epochsieve
