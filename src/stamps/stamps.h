#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_reader.h"
#include "stamps/time_scale.h"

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

/// One slot of the index: the live entries that share one stamp value.
struct Candidate {
  std::uint32_t slot;
  /// The slot's first live entry, in list order.
  std::uint32_t first_entry;
  std::uint32_t live_entries;
  const StampValue* value;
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
  /// Every stamp is moved by `shift` (see ShiftStamp) before it is compared.
  TimestampList(double window, const StampShift& shift);

  /// Appends an entry; returns false when its stamp cannot be read (such an
  /// entry is kept, but never matches).
  bool Add(std::string_view text);

  /// Calls `visit(const Candidate&)` for every slot with a live entry whose
  /// stamp can lie inside the window of `stamp`, in no particular order. The
  /// walk stops when `visit` returns false; `visit` must not change the list.
  /// Costs a search of O(log M) for each band of odd fractions the list has
  /// (at most 33, and none in most files) and a step for each slot visited:
  /// those inside the window and, at its edges, those that single-precision
  /// rounding could bring inside (or, while the window holds few slots, those
  /// within its whole seconds).
  template <typename Visit>
  void ForEachCandidate(const StampValue& stamp, Visit visit);

  /// Calls `visit(const Candidate&)` for slots whose stamps can lie inside
  /// the window of `stamp`, every one with a live entry inside it among them,
  /// in the order of their first live entries, until `visit` returns false;
  /// `visit` must not change the list. Costs the searches of
  /// ForEachCandidate and O(log M) for each slot visited, however many slots
  /// the window holds.
  template <typename Visit>
  void ForEachCandidateInListOrder(const StampValue& stamp, Visit visit);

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
  /// The stamp value the entry is compared with, after the shift.
  const StampValue& value(std::size_t entry) const { return values_[entry]; }
  double window() const { return window_; }
  /// How each stamp is moved before it is compared.
  const StampShift& shift() const { return shift_; }

 private:
  // kOdd: a finite fraction outside [0, 1); kNever: a NaN or infinite one,
  // which no comparison finds inside a window.
  enum Kind : std::uint8_t { kUnreadable, kNormal, kOdd, kNever };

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

  // The nodes of odd entries whose fractions lie in one band of magnitudes,
  // in the order of their moments.
  struct OddBand {
    NodeRange nodes;
    double magnitude;  // the largest fraction's magnitude in the band
    std::size_t first_hint;
    std::size_t end_hint;
  };

  // Odd fractions fall into bands by their binary exponent, four exponents
  // to a band: up to 2^0, 2^4, ..., 2^128.
  static constexpr std::size_t kOddBands = 33;
  // Ranges this short are walked and sorted in place of a tree search.
  static constexpr std::size_t kFewNodes = 16;
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  /// True when the normal nodes of the last seconds range asked for are all
  /// that `stamp` needs, as they are for nearly every line: its fraction lies
  /// in [0, 1), no entry has an odd one, its seconds range is that range, and
  /// that holds few nodes.
  bool IsLastRangeEnough(const StampValue& stamp) const {
    return is_indexed_ && odd_bands_.empty() && stamp.fraction >= 0.0f && stamp.fraction < 1.0f &&
           stamp.seconds - seconds_reach_ == cached_low_ &&
           cached_end_ - cached_first_ <= kFewNodes;
  }
  void BuildIndex();
  /// Fills ranges_ with the node ranges that hold every node inside the
  /// window of `stamp` and returns how many there are.
  std::size_t CandidateRanges(const StampValue& stamp);
  /// The nodes of fractions in [0, 1) that can lie inside the window.
  NodeRange NormalCandidates(const StampValue& stamp);
  /// The nodes in `within` (in time order, fractions of magnitude at most
  /// `magnitude`) whose moments lie close enough to that of `stamp` that the
  /// single-precision difference can fall inside the window, searched from
  /// the hints.
  NodeRange MomentBand(NodeRange within, const StampValue& stamp, double magnitude,
                       std::size_t first_hint, std::size_t end_hint) const;
  /// The normal nodes whose whole seconds lie in [low, high].
  NodeRange SecondsBand(std::int64_t low, std::int64_t high, std::size_t first_hint,
                        std::size_t end_hint) const;
  /// The moment of a stamp less the origin, in double precision.
  double MomentKey(const StampValue& value) const;
  void BuildTree();
  void UpdateTree(std::uint32_t slot);
  void PushTree(std::size_t position);
  /// Starts the walk in list order over the first `range_count` ranges_.
  void StartListOrder(std::size_t range_count);
  bool NextInListOrder(Candidate& candidate);
  void Take(std::uint32_t entry);

  double window_;
  StampShift shift_;
  // Whether the shift moves anything.
  bool is_shifted_;
  // Whether the whole seconds narrow down the normal nodes for a pos stamp
  // whose fraction lies in [0, 1), and how far: floor(window) + 1.
  bool is_seconds_narrowed_;
  std::int64_t seconds_reach_;
  std::string texts_;
  std::vector<std::size_t> text_ends_;
  std::vector<StampValue> values_;
  std::vector<Kind> kinds_;
  std::vector<std::uint8_t> is_live_;
  std::size_t live_count_ = 0;

  bool is_indexed_ = false;
  // The nodes of fractions in [0, 1) come first, sorted by seconds, then
  // fraction; the nodes of each odd band follow, sorted by moment.
  std::vector<Node> nodes_;
  std::size_t normal_end_ = 0;
  std::vector<std::uint32_t> members_;
  std::vector<OddBand> odd_bands_;
  // Moments are keyed relative to the seconds of a listed stamp, which
  // keeps the keys small, and so exact, for stamps near the listed ones.
  std::int64_t origin_ = 0;
  std::array<NodeRange, 1 + kOddBands> ranges_{};

  // The node range of the last seconds range asked for: pos stamps come in
  // time order, so consecutive lines almost always ask for the same range.
  static constexpr std::int64_t kNoSeconds = std::numeric_limits<std::int64_t>::min();
  std::int64_t cached_low_ = kNoSeconds;
  std::int64_t cached_high_ = kNoSeconds;
  std::size_t cached_first_ = 0;
  std::size_t cached_end_ = 0;
  // Where the last moment band among the normal nodes began and ended.
  std::size_t moment_first_ = 0;
  std::size_t moment_end_ = 0;

  // For the walk in list order: a tree over the nodes, built when first
  // needed, whose leaves hold each node's first live entry (kNoEntry for
  // none) and whose inner elements hold the least of their two children;
  // and a heap of tree positions by that entry.
  std::vector<std::uint32_t> tree_;
  std::size_t tree_leaves_ = 0;
  std::vector<std::size_t> heap_;
};

template <typename Taken>
void TimestampList::TakeAll(std::uint32_t slot, Taken taken) {
  Node& node = nodes_[slot];
  for (; node.first < node.end; ++node.first) {
    Take(members_[node.first]);
    taken(std::size_t{members_[node.first]});
  }
  if (!tree_.empty()) UpdateTree(slot);
}

template <typename Visit>
void TimestampList::ForEachCandidate(const StampValue& stamp, Visit visit) {
  const NodeRange last{cached_first_, cached_end_};
  const NodeRange* ranges = &last;
  std::size_t range_count = 1;
  if (!IsLastRangeEnough(stamp)) {
    range_count = CandidateRanges(stamp);
    ranges = ranges_.data();
  }
  for (std::size_t r = 0; r < range_count; ++r) {
    for (std::size_t n = ranges[r].first; n < ranges[r].end; ++n) {
      const Node& node = nodes_[n];
      if (node.first == node.end) continue;
      if (!visit(Candidate{static_cast<std::uint32_t>(n), members_[node.first],
                           node.end - node.first, &node.value})) {
        return;
      }
    }
  }
}

template <typename Visit>
void TimestampList::ForEachCandidateInListOrder(const StampValue& stamp, Visit visit) {
  const NodeRange last{cached_first_, cached_end_};
  const NodeRange* ranges = &last;
  std::size_t range_count = 1;
  if (!IsLastRangeEnough(stamp)) {
    range_count = CandidateRanges(stamp);
    std::size_t nodes = 0;
    for (std::size_t r = 0; r < range_count; ++r)
      nodes += ranges_[r].end - ranges_[r].first;
    if (nodes > kFewNodes) {
      StartListOrder(range_count);
      Candidate candidate;
      while (NextInListOrder(candidate)) {
        if (!visit(candidate)) return;
      }
      return;
    }
    ranges = ranges_.data();
  }
  // A few nodes: their first entries (above) and node numbers (below),
  // sorted by insertion.
  std::uint64_t order[kFewNodes];
  std::size_t count = 0;
  for (std::size_t r = 0; r < range_count; ++r) {
    for (std::size_t n = ranges[r].first; n < ranges[r].end; ++n) {
      const Node& node = nodes_[n];
      if (node.first == node.end) continue;
      const std::uint64_t item = (std::uint64_t{members_[node.first]} << 32) | n;
      std::size_t at = count++;
      for (; at > 0 && order[at - 1] > item; --at)
        order[at] = order[at - 1];
      order[at] = item;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = static_cast<std::uint32_t>(order[i]);
    const Node& node = nodes_[n];
    if (!visit(Candidate{n, members_[node.first], node.end - node.first, &node.value})) return;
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
  /// The coordinates after it cannot be read as the log's header names them,
  /// so its epoch gives no position and is passed over.
  kNoCoordinates,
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
