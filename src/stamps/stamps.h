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

/// A run of slots that all lie inside the window of a stamp, found by the
/// exact comparison at its edges: along the run the difference (the stamp
/// minus the slot's) never rises, so the slots above zero come first, then
/// those at zero, then those below.
struct SlotRange {
  std::uint32_t first;
  /// The first slot whose difference is not above zero.
  std::uint32_t zero_first;
  /// The first slot whose difference is below zero.
  std::uint32_t zero_end;
  std::uint32_t end;
  /// The listed fraction f that orders the stamps offered for the run's
  /// slots: against every slot of a run, a stamp whose whole seconds plus
  /// fl(fraction - f) are less has a difference no greater, where both lie
  /// inside the window. 0 for slots with fractions in [0, 1), whose runs only
  /// stamps with such fractions get; the slots' own fraction for a run of
  /// one odd fraction.
  float reference;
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
  /// Costs a few searches of O(log M): one for the slots of fractions in
  /// [0, 1), one for each band of odd fractions and each fraction shared by
  /// many slots (at most 33 and 32, and none in most files); and a step for
  /// each slot visited: those inside the window and, where rounding is
  /// coarse, those that it could bring inside (or, while the window holds few
  /// slots, those within its whole seconds).
  template <typename Visit>
  void ForEachCandidate(const StampValue& stamp, Visit visit);

  /// ForEachCandidate for a caller that takes a run of slots at once: calls
  /// `visit_range(const SlotRange&)` for each run of more than a few slots
  /// that the index finds inside the window by the exact comparison at its
  /// edges, and `visit(const Candidate&)` for every other slot with a live
  /// entry that can lie inside it. Neither may change the list. Costs the
  /// searches of ForEachCandidate, O(log M) for each run and a step for each
  /// slot visited, however many slots the window holds.
  template <typename Visit, typename VisitRange>
  void ForEachCandidateOrRange(const StampValue& stamp, Visit visit, VisitRange visit_range);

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
  /// The stamp value of a slot's entries; the index must be built.
  const StampValue& slot_value(std::uint32_t slot) const { return nodes_[slot].value; }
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

  // Where a search of a class ended the last time, for the next one.
  enum ClassHint { kNearFirst, kNearEnd, kInsideFirst, kInsideEnd, kFarFirst, kFarEnd, kHints };

  // The nodes of odd entries that share one fraction, sorted by seconds: a
  // fraction of many entries (a zone suffix, say) gets a class of its own,
  // searched exactly, while the others go to the bands.
  struct OddClass {
    NodeRange nodes;
    float fraction;
    std::array<std::size_t, kHints> hints;
  };

  // Nodes that can lie inside the window of a stamp; when `is_exact`, every
  // one does, and the difference never rises along them (see WindowOf).
  struct CandidateRange {
    NodeRange nodes;
    bool is_exact;
    float reference;  // see SlotRange
  };

  // Odd fractions fall into bands by their binary exponent, four exponents
  // to a band: up to 2^0, 2^4, ..., 2^128.
  static constexpr std::size_t kOddBands = 33;
  // Ranges this short are walked and sorted in place of a tree search.
  static constexpr std::size_t kFewNodes = 16;
  // A fraction shared by this many nodes gets a class of its own, if it is
  // among the fractions shared by the most nodes, at most this many.
  static constexpr std::size_t kClassNodes = 16;
  static constexpr std::size_t kMaxClasses = 32;
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  /// True when the normal nodes of the last seconds range asked for are all
  /// that `stamp` needs, as they are for nearly every line: its fraction lies
  /// in [0, 1), no entry has an odd one, its seconds range is that range, and
  /// that holds few nodes.
  bool IsLastRangeEnough(const StampValue& stamp) const {
    return is_indexed_ && odd_bands_.empty() && odd_classes_.empty() && stamp.fraction >= 0.0f &&
           stamp.fraction < 1.0f && stamp.seconds - seconds_reach_ == cached_low_ &&
           cached_end_ - cached_first_ <= kFewNodes;
  }
  void BuildIndex();
  /// Sorts the odd entries into those of the bands, in the order of their
  /// nodes, and those of the classes, sorted by fraction, then seconds.
  void SortOddEntries(std::vector<std::uint32_t>& odd, std::vector<std::uint32_t>& classed) const;
  // The odd entries of one fraction, sorted by fraction: [first, end).
  struct FractionRun {
    std::size_t first;
    std::size_t end;
    std::size_t nodes;
    bool is_class;
  };
  std::vector<FractionRun> FractionRuns(const std::vector<std::uint32_t>& odd) const;
  /// Appends the nodes of members_ [first, end), the first one a node of
  /// its own whatever the member before it.
  void AddNodes(std::size_t first, std::size_t end);
  /// AddNodes for the members of the bands, or of the classes, recording
  /// each band's or class's nodes.
  void AddBandNodes(std::size_t first, std::size_t end);
  void AddClassNodes(std::size_t first, std::size_t end);
  /// Fills ranges_ with node ranges that hold every node inside the window
  /// of `stamp` and returns how many there are. Costs a search of O(log M)
  /// for each band of odd fractions the list has (at most 33, and none in
  /// most files) and a few for each class.
  std::size_t CandidateRanges(const StampValue& stamp);
  /// The nodes of fractions in [0, 1) that can lie inside the window.
  CandidateRange NormalCandidates(const StampValue& stamp);
  /// Appends to ranges_ the nodes of a class that can lie inside the window.
  void AddClassCandidates(OddClass& odd_class, const StampValue& stamp);
  /// The nodes in `within` (in time order, fractions of magnitude at most
  /// `magnitude`) whose moments lie close enough to that of `stamp` that the
  /// single-precision difference can fall inside the window, searched from
  /// the hints.
  NodeRange MomentBand(NodeRange within, const StampValue& stamp, double magnitude,
                       std::size_t first_hint, std::size_t end_hint) const;
  /// The nodes in `within` (sorted by seconds) whose whole seconds lie in
  /// [low, high].
  NodeRange SecondsBand(NodeRange within, std::int64_t low, std::int64_t high,
                        std::size_t first_hint, std::size_t end_hint) const;
  /// The nodes of a class whose seconds lie less than 2^24 from those of
  /// `stamp`, where the difference is exact but for one rounding.
  NodeRange NearSeconds(const OddClass& odd_class, const StampValue& stamp, std::size_t first_hint,
                        std::size_t end_hint) const;
  /// The nodes of a class further away that rounding can still bring inside
  /// the window, if any can be.
  NodeRange FarCandidates(const OddClass& odd_class, const StampValue& stamp,
                          std::size_t first_hint, std::size_t end_hint) const;
  /// The nodes in `within`, along which the difference from `stamp` never
  /// rises, that lie inside the window: a run found by binary search.
  NodeRange WindowOf(NodeRange within, const StampValue& stamp, std::size_t first_hint,
                     std::size_t end_hint) const;
  /// The run inside the window split where the difference passes zero.
  SlotRange SplitAtZero(const CandidateRange& inside, const StampValue& stamp) const;
  /// True when a node of the range lies inside the window, compared one by
  /// one from the nodes nearest `stamp` outwards.
  bool IsAnyInside(NodeRange range, const StampValue& stamp) const;
  /// The same for a range along which the difference never rises, by binary
  /// search.
  bool IsAnyInsideRun(NodeRange run, const StampValue& stamp) const;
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
  // fraction; the nodes of each odd band follow, sorted by moment, then
  // those of each class, sorted by seconds.
  std::vector<Node> nodes_;
  std::size_t normal_end_ = 0;
  std::vector<std::uint32_t> members_;
  std::vector<OddBand> odd_bands_;
  std::vector<OddClass> odd_classes_;
  // Moments are keyed relative to the seconds of a listed stamp, which
  // keeps the keys small, and so exact, for stamps near the listed ones.
  std::int64_t origin_ = 0;
  std::vector<CandidateRange> ranges_;

  // The node range of the last seconds range asked for: pos stamps come in
  // time order, so consecutive lines almost always ask for the same range.
  static constexpr std::int64_t kNoSeconds = std::numeric_limits<std::int64_t>::min();
  std::int64_t cached_low_ = kNoSeconds;
  std::int64_t cached_high_ = kNoSeconds;
  std::size_t cached_first_ = 0;
  std::size_t cached_end_ = 0;
  // Where the last moment band among the normal nodes began and ended, and
  // the last run inside the window among them.
  std::size_t moment_first_ = 0;
  std::size_t moment_end_ = 0;
  std::size_t inside_first_ = 0;
  std::size_t inside_end_ = 0;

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
  const CandidateRange last{{cached_first_, cached_end_}, false, 0.0f};
  const CandidateRange* ranges = &last;
  std::size_t range_count = 1;
  if (!IsLastRangeEnough(stamp)) {
    range_count = CandidateRanges(stamp);
    ranges = ranges_.data();
  }
  for (std::size_t r = 0; r < range_count; ++r) {
    for (std::size_t n = ranges[r].nodes.first; n < ranges[r].nodes.end; ++n) {
      const Node& node = nodes_[n];
      if (node.first == node.end) continue;
      if (!visit(Candidate{static_cast<std::uint32_t>(n), members_[node.first],
                           node.end - node.first, &node.value})) {
        return;
      }
    }
  }
}

template <typename Visit, typename VisitRange>
void TimestampList::ForEachCandidateOrRange(const StampValue& stamp, Visit visit,
                                            VisitRange visit_range) {
  const CandidateRange last{{cached_first_, cached_end_}, false, 0.0f};
  const CandidateRange* ranges = &last;
  std::size_t range_count = 1;
  if (!IsLastRangeEnough(stamp)) {
    range_count = CandidateRanges(stamp);
    ranges = ranges_.data();
  }
  for (std::size_t r = 0; r < range_count; ++r) {
    const CandidateRange& range = ranges[r];
    if (range.is_exact && range.nodes.end - range.nodes.first > kFewNodes) {
      visit_range(SplitAtZero(range, stamp));
      continue;
    }
    for (std::size_t n = range.nodes.first; n < range.nodes.end; ++n) {
      const Node& node = nodes_[n];
      if (node.first == node.end) continue;
      visit(Candidate{static_cast<std::uint32_t>(n), members_[node.first], node.end - node.first,
                      &node.value});
    }
  }
}

template <typename Visit>
void TimestampList::ForEachCandidateInListOrder(const StampValue& stamp, Visit visit) {
  const CandidateRange last{{cached_first_, cached_end_}, false, 0.0f};
  const CandidateRange* ranges = &last;
  std::size_t range_count = 1;
  if (!IsLastRangeEnough(stamp)) {
    range_count = CandidateRanges(stamp);
    std::size_t nodes = 0;
    for (std::size_t r = 0; r < range_count; ++r)
      nodes += ranges_[r].nodes.end - ranges_[r].nodes.first;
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
    for (std::size_t n = ranges[r].nodes.first; n < ranges[r].nodes.end; ++n) {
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

/// Called for each comment line, as it stands.
using CommentHandler = std::function<void(std::string_view line)>;

/// Appends each line of `in` to `list`. Blank lines and comment lines (the
/// first character other than space or tab is '%' or '#') are skipped
/// silently, the comment lines passed to `on_comment`; lines whose stamp
/// cannot be read are kept. Both kinds of odd stamp are passed to
/// `on_warning`.
LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning,
                             const CommentHandler& on_comment = {});

}  // namespace epochsieve
