#pragma once

// The index of a list of stamps: which listed stamps can lie inside the
// window of a pos stamp, found without visiting the others.
//
// The match is always decided by StampDifference and the window test; the
// index only narrows down which entries are worth comparing, and it may keep
// more than match, never fewer.
//
// Entries with the same stamp value share a slot, the one thing the walks
// hand over: its untaken entries in list order and their value.
//
// Slots of fractions in [0, 1), as nearly all are, come sorted by seconds,
// then fraction. Against a pos stamp whose fraction also lies in [0, 1), the
// whole seconds tell: for a window of at most a day, no pair whose seconds
// differ by K = floor(window) + 2 or more lies inside it. K is below 2^24, so
// the seconds difference converts to a float of at least K whichever
// neighbour the conversion picks; the difference of two such fractions lies
// within 1 - 2^-24, a float, and so rounds to a float in (-1, 1); the sum
// exceeds K - 1 and rounds to at least K - 1, which is floor(window) + 1 and
// above the window.
//
// Within those seconds the difference never rises from slot to slot. With a
// the pos stamp and b1 before b2 in the slots' order: for equal seconds,
// a.f - b1.f >= a.f - b2.f, and rounding keeps the order. For b1.s < b2.s,
// ds falls by at least 1, exactly, as the seconds difference is below 2^24;
// fl(a.f - b1.f) >= a.f - 1, since b1.f <= 1 - 2^-24 puts the difference at
// least 2^-24 above a.f - 1 and a difference in (-1, 0) rounds by at most
// 2^-25; and fl(a.f - b2.f) <= a.f, since b2.f >= 0. So the sums before the
// last rounding keep the order, and that rounding does too. The slots inside
// the window therefore form one run, found by binary search with the exact
// comparison at its edges, and so do those at or above zero and those at or
// below it.
//
// Every other case is narrowed down by the moment a stamp names, its seconds
// plus its fraction. With a the pos stamp and b a listed one, ds = a.s - b.s
// and df = a.f - b.f, the true difference is D = ds + df and the difference
// compared is d = fl(fl(ds) + fl(df)); u = 2^-24 is the unit roundoff of a
// float.
//  - The fraction difference and the sum are rounded to nearest, so each is
//    off by at most u times its magnitude: |fl(df) - df| <= u|df| and
//    |d - (fl(ds) + fl(df))| <= u|d| (a result in the subnormal range is
//    exact).
//  - The language leaves the conversion of an integer that a float cannot
//    hold to either neighbour, so |fl(ds) - ds| <= 2u|ds|.
// Where |d| < W, the window: |D| <= |d| + |d - D| < W + u(W + 2|ds| + |df|).
// With F = |a.f| plus the largest |b.f| there is, |df| <= F and
// |ds| <= |D| + F, so
//   |D| (1 - 2u) < W (1 + u) + 3uF,  that is  |D| < W + 3u(W + F) / (1 - 2u),
// which 4u = 2^-22 bounds: every listed stamp that can match lies within
// R = W + 2^-22 (W + F) of the pos stamp's moment. The margin is thus 2^-22
// of the magnitudes involved: 0.02 s for a window of a day, 2400 s against a
// fraction of 10^10, where single precision steps by 1024 s.
//
// Moments are compared as keys in double precision, the stamp's seconds less
// an origin plus its fraction; each key is off by at most 2^-53 of itself,
// and so is the bound computed from it. Widening R by 2^-50 of |key| + R
// covers both.
//
// The odd entries, with finite fractions outside [0, 1), fall into bands by
// the magnitude of their fractions, so that a few of very large magnitude do
// not widen the margin of the others; each band is searched by moment. A
// fraction that many slots share (a zone suffix, or 9e30 written for every
// stamp) gets a class of its own, sorted by seconds, as the margin of a large
// fraction would hold every one of them: against a pos stamp a, every slot
// of the class has the same c = fl(a.f - f), so where |ds| < 2^24, and ds is
// exact, d = fl(ds + c) never rises as the listed seconds do, and the slots
// inside the window form one run again. Further away |fl(ds)| >= 2^24, so
// |fl(ds) + c| >= 2^23 while |c| <= 2^23, above any window below 2^23; for a
// larger c those slots are searched by moment as a band's are.
//
// Entries with NaN or infinite fractions never match (NaN stays NaN and inf
// stays inf against every finite fraction) and are not indexed at all.
//
// The first match takes the first untaken entry in list order that lies
// inside the window. A tree over the slots holds the least first untaken
// entry below each of its elements, so the slots of any range come out in
// list order at O(log M) each: a window of a day that holds every listed
// stamp costs no more than one that holds a few.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "stamps/list_order_tree.h"
#include "stamps/stamp.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// A slot of the index as a walk hands it over: the untaken entries that
/// share one stamp value.
struct Slot {
  /// Below StampIndex::slot_count().
  std::uint32_t number;
  /// The slot's first untaken entry, in list order.
  std::uint32_t first_entry;
  std::uint32_t untaken_entries;
  const StampValue* value;
};

/// A run of slots that all lie inside the window of a stamp, found by the
/// exact comparison at its edges: along the run the difference (the stamp
/// minus the slot's) never rises, so the slots above zero come first, then
/// those at zero, then those below.
struct SlotRun {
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

/// The index of the untaken entries of a list of stamps, built once the list
/// is loaded; the list must not gain entries while it is in use. Taking an
/// entry goes through the index, which takes it out of the list.
class StampIndex {
 public:
  /// Builds the index of `list`'s untaken entries: O(M log M).
  explicit StampIndex(TimestampList& list, double window = kDefaultWindow);
  StampIndex(const StampIndex&) = delete;
  StampIndex& operator=(const StampIndex&) = delete;

  TimestampList& list() { return list_; }
  const TimestampList& list() const { return list_; }
  double window() const { return window_; }

  /// The comparison that decides a match: a group's stamp minus a slot's, in
  /// single precision (StampDifference), strictly inside the window.
  using Moment = StampValue;
  using Difference = float;
  static Difference Compare(const StampValue& group, const StampValue& slot) {
    return StampDifference(group, slot);
  }
  bool IsInside(Difference difference) const { return IsInsideWindow(difference, window_); }
  /// Whether the order of the slots' moments orders their differences from
  /// every group exactly: not under single-precision rounding, which the
  /// walks bound with margins instead.
  static constexpr bool kIsExact = false;

  /// Calls `visit(const Slot&)` for every slot with an untaken entry whose
  /// stamp can lie inside the window of `stamp`, in no particular order. The
  /// walk stops when `visit` returns false; `visit` must not take entries.
  /// Costs a few searches of O(log M): one for the slots of fractions in
  /// [0, 1), one for each band of odd fractions and each fraction shared by
  /// many slots (at most 33 and 32, and none in most files); and a step for
  /// each slot visited: those inside the window and, where rounding is
  /// coarse, those that it could bring inside (or, while the window holds few
  /// slots, those within its whole seconds).
  template <typename Visit>
  void ForEachSlot(const StampValue& stamp, Visit visit);

  /// ForEachSlot for a caller that takes a run of slots at once: calls
  /// `visit_run(const SlotRun&)` for each run of more than a few slots that
  /// the index finds inside the window by the exact comparison at its edges,
  /// and `visit(const Slot&)` for every other slot with an untaken entry that
  /// can lie inside it. Neither may take entries. Costs the searches of
  /// ForEachSlot, O(log M) for each run and a step for each slot visited,
  /// however many slots the window holds.
  template <typename Visit, typename VisitRun>
  void ForEachSlotOrRun(const StampValue& stamp, Visit visit, VisitRun visit_run);

  /// Calls `visit(const Slot&)` for slots whose stamps can lie inside the
  /// window of `stamp`, every one with an untaken entry inside it among
  /// them, in the order of their first untaken entries, until `visit`
  /// returns false; `visit` must not take entries. Costs the searches of
  /// ForEachSlot and O(log M) for each slot visited, however many slots the
  /// window holds.
  template <typename Visit>
  void ForEachSlotInListOrder(const StampValue& stamp, Visit visit);

  /// True when some entry, taken or not, lies inside the window of `stamp`,
  /// by the exact comparison. Changes nothing, so threads may ask at once.
  /// `hint`, 0 at first, is the caller's own: stamps asked for in time order
  /// are found from it quickly.
  bool MayMatch(const StampValue& stamp, std::size_t& hint) const;

  /// What MayMatch keeps for a caller that asks for the stamps of a log in
  /// turn, ten or more to a whole second: where in the index the whole
  /// seconds of the last stamp led.
  struct SecondsHint {
    std::size_t first = 0;
    std::size_t end = 0;
    std::int64_t seconds = 0;
    bool is_held = false;
  };
  /// MayMatch, the same answers, for a stamp whose whole seconds are most
  /// often those of the stamp asked for before: their slots are not looked
  /// for again.
  bool MayMatch(const StampValue& stamp, SecondsHint& hint) const;

  /// Takes the first untaken entry of a slot out of the list.
  void TakeFirst(std::uint32_t slot);
  /// Takes every untaken entry of a slot out of the list, calling
  /// `taken(std::size_t entry)` for each, in list order.
  template <typename Taken>
  void TakeAll(std::uint32_t slot, Taken taken);

  /// Every Slot::number and SlotRun lies below this.
  std::size_t slot_count() const { return slots_.size(); }
  /// The stamp value of a slot's entries.
  const StampValue& slot_value(std::uint32_t slot) const { return slots_[slot].value; }
  /// The slot's first untaken entry, in list order; TimestampList::kNone
  /// when all are taken.
  std::size_t first_untaken(std::uint32_t slot) const {
    const SlotMembers& members = slots_[slot];
    return members.first < members.end ? std::size_t{members_[members.first]}
                                       : TimestampList::kNone;
  }

 private:
  // The untaken entries of a slot are members_[first, end), entry numbers
  // in ascending order: the first is the one taken next, and taking it
  // moves `first` on.
  struct SlotMembers {
    StampValue value;
    std::uint32_t first;
    std::uint32_t end;
  };

  // Slots [first, end).
  struct SlotSpan {
    std::size_t first;
    std::size_t end;
  };

  // The slots of odd entries whose fractions lie in one band of magnitudes,
  // in the order of their moments.
  struct OddBand {
    SlotSpan slots;
    double magnitude;  // the largest fraction's magnitude in the band
    std::size_t first_hint;
    std::size_t end_hint;
  };

  // Where a search of a class ended the last time, for the next one.
  enum ClassHint { kNearFirst, kNearEnd, kInsideFirst, kInsideEnd, kFarFirst, kFarEnd, kHints };

  // The slots of odd entries that share one fraction, sorted by seconds: a
  // fraction of many entries (a zone suffix, say) gets a class of its own,
  // searched exactly, while the others go to the bands.
  struct OddClass {
    SlotSpan slots;
    float fraction;
    std::array<std::size_t, kHints> hints;
  };

  // Slots that can lie inside the window of a stamp; when `is_exact`, every
  // one does, and the difference never rises along them (see WindowOf).
  struct SpanInReach {
    SlotSpan slots;
    bool is_exact;
    float reference;  // see SlotRun
  };

  // The odd entries of one fraction, sorted by fraction: [first, end).
  struct FractionRun {
    std::size_t first;
    std::size_t end;
    std::size_t slots;
    bool is_class;
  };

  // Odd fractions fall into bands by their binary exponent, four exponents
  // to a band: up to 2^0, 2^4, ..., 2^128.
  static constexpr std::size_t kOddBands = 33;
  // Spans this short are walked and sorted in place of a tree search.
  static constexpr std::size_t kFewSlots = 16;
  // A fraction shared by this many slots gets a class of its own, if it is
  // among the fractions shared by the most slots, at most this many.
  static constexpr std::size_t kClassSlots = 16;
  static constexpr std::size_t kMaxClasses = 32;
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  Slot SlotOf(std::size_t number) const {
    const SlotMembers& slot = slots_[number];
    return Slot{static_cast<std::uint32_t>(number), members_[slot.first], slot.end - slot.first,
                &slot.value};
  }
  /// True when the normal slots of the last seconds span asked for are all
  /// that `stamp` needs, as they are for nearly every line: its fraction lies
  /// in [0, 1), no entry has an odd one, its seconds span is that span, and
  /// that holds few slots.
  bool IsLastSpanEnough(const StampValue& stamp) const {
    return odd_bands_.empty() && odd_classes_.empty() && stamp.fraction >= 0.0f &&
           stamp.fraction < 1.0f && stamp.seconds - seconds_reach_ == cached_low_ &&
           cached_end_ - cached_first_ <= kFewSlots;
  }
  /// Points `spans` at the spans to walk for `stamp` and returns how many:
  /// the last seconds span, put in `last`, when it is enough, else those
  /// SpansInReach finds.
  std::size_t SpansFor(const StampValue& stamp, SpanInReach& last, const SpanInReach*& spans);

  /// Sorts the odd entries into those of the bands, in the order of their
  /// slots, and those of the classes, sorted by fraction, then seconds.
  void SortOddEntries(std::vector<std::uint32_t>& odd, std::vector<std::uint32_t>& classed) const;
  std::vector<FractionRun> FractionRuns(const std::vector<std::uint32_t>& odd) const;
  /// Appends the slots of members_ [first, end), the first one a slot of
  /// its own whatever the member before it.
  void AddSlots(std::size_t first, std::size_t end);
  /// AddSlots for the members of the bands, or of the classes, recording
  /// each band's or class's slots.
  void AddBandSlots(std::size_t first, std::size_t end);
  void AddClassSlots(std::size_t first, std::size_t end);

  /// Fills spans_ with slot spans that hold every slot inside the window of
  /// `stamp` and returns how many there are. Costs a search of O(log M) for
  /// each band of odd fractions the list has (at most 33, and none in most
  /// files) and a few for each class.
  std::size_t SpansInReach(const StampValue& stamp);
  /// The slots of fractions in [0, 1) that can lie inside the window.
  SpanInReach NormalSpan(const StampValue& stamp);
  /// Appends to spans_ the slots of a class that can lie inside the window.
  void AddClassSpans(OddClass& odd_class, const StampValue& stamp);
  /// The slots in `within` (in time order, fractions of magnitude at most
  /// `magnitude`) whose moments lie close enough to that of `stamp` that the
  /// single-precision difference can fall inside the window, searched from
  /// the hints.
  SlotSpan MomentBand(SlotSpan within, const StampValue& stamp, double magnitude,
                      std::size_t first_hint, std::size_t end_hint) const;
  /// The slots in `within` (sorted by seconds) whose whole seconds lie in
  /// [low, high].
  SlotSpan SecondsBand(SlotSpan within, std::int64_t low, std::int64_t high, std::size_t first_hint,
                       std::size_t end_hint) const;
  /// The slots of a class whose seconds lie less than 2^24 from those of
  /// `stamp`, where the difference is exact but for one rounding.
  SlotSpan NearSeconds(const OddClass& odd_class, const StampValue& stamp, std::size_t first_hint,
                       std::size_t end_hint) const;
  /// The slots of a class further away that rounding can still bring inside
  /// the window, if any can be.
  SlotSpan FarSlots(const OddClass& odd_class, const StampValue& stamp, std::size_t first_hint,
                    std::size_t end_hint) const;
  /// The slots in `within`, along which the difference from `stamp` never
  /// rises, that lie inside the window: a run found by binary search.
  SlotSpan WindowOf(SlotSpan within, const StampValue& stamp, std::size_t first_hint,
                    std::size_t end_hint) const;
  /// The run inside the window split where the difference passes zero.
  SlotRun SplitAtZero(const SpanInReach& inside, const StampValue& stamp) const;

  /// True when a slot of the span lies inside the window, compared one by
  /// one from the slots nearest `stamp` outwards.
  bool IsAnyInside(SlotSpan span, const StampValue& stamp) const;
  /// The same for a span along which the difference never rises, by binary
  /// search.
  bool IsAnyInsideRun(SlotSpan run, const StampValue& stamp) const;
  /// MayMatch for a stamp with a fraction in [0, 1) whose whole seconds
  /// lead to the slots of `normal` among those of such fractions.
  bool MayMatchAround(SlotSpan normal, const StampValue& stamp) const;
  /// MayMatch among the slots of odd fractions.
  bool MayMatchOdd(const StampValue& stamp) const;
  /// The moment of a stamp less the origin, in double precision.
  double MomentKey(const StampValue& value) const;

  void BuildTree();
  void UpdateTree(std::uint32_t slot);
  /// Starts the walk in list order over the first `span_count` spans_.
  void StartListOrder(std::size_t span_count);
  bool NextInListOrder(Slot& slot);

  TimestampList& list_;
  double window_;
  // Whether the whole seconds narrow down the normal slots for a pos stamp
  // whose fraction lies in [0, 1), and how far: floor(window) + 1.
  bool is_seconds_narrowed_;
  std::int64_t seconds_reach_;
  // The list's size when the index was built.
  std::size_t indexed_entries_;

  // The slots of fractions in [0, 1) come first, sorted by seconds, then
  // fraction; the slots of each odd band follow, sorted by moment, then
  // those of each class, sorted by seconds.
  std::vector<SlotMembers> slots_;
  std::size_t normal_end_ = 0;
  std::vector<std::uint32_t> members_;
  std::vector<OddBand> odd_bands_;
  std::vector<OddClass> odd_classes_;
  // Moments are keyed relative to the seconds of a listed stamp, which
  // keeps the keys small, and so exact, for stamps near the listed ones.
  std::int64_t origin_ = 0;
  std::vector<SpanInReach> spans_;

  // The slot span of the last seconds span asked for: pos stamps come in
  // time order, so consecutive lines almost always ask for the same span.
  static constexpr std::int64_t kNoSeconds = std::numeric_limits<std::int64_t>::min();
  std::int64_t cached_low_ = kNoSeconds;
  std::int64_t cached_high_ = kNoSeconds;
  std::size_t cached_first_ = 0;
  std::size_t cached_end_ = 0;
  // Where the last moment band among the normal slots began and ended, and
  // the last run inside the window among them.
  std::size_t moment_first_ = 0;
  std::size_t moment_end_ = 0;
  std::size_t inside_first_ = 0;
  std::size_t inside_end_ = 0;

  // For the walk in list order, built when first needed.
  ListOrderTree tree_;
};

template <typename Taken>
void StampIndex::TakeAll(std::uint32_t slot, Taken taken) {
  SlotMembers& members = slots_[slot];
  for (; members.first < members.end; ++members.first) {
    list_.Take(members_[members.first]);
    taken(std::size_t{members_[members.first]});
  }
  if (tree_.is_built()) UpdateTree(slot);
}

inline std::size_t StampIndex::SpansFor(const StampValue& stamp, SpanInReach& last,
                                        const SpanInReach*& spans) {
  if (IsLastSpanEnough(stamp)) {
    last = SpanInReach{{cached_first_, cached_end_}, false, 0.0f};
    spans = &last;
    return 1;
  }
  const std::size_t count = SpansInReach(stamp);
  spans = spans_.data();
  return count;
}

template <typename Visit>
void StampIndex::ForEachSlot(const StampValue& stamp, Visit visit) {
  SpanInReach last;
  const SpanInReach* spans = nullptr;
  const std::size_t span_count = SpansFor(stamp, last, spans);
  for (std::size_t s = 0; s < span_count; ++s) {
    for (std::size_t n = spans[s].slots.first; n < spans[s].slots.end; ++n) {
      if (slots_[n].first == slots_[n].end) continue;
      if (!visit(SlotOf(n))) return;
    }
  }
}

template <typename Visit, typename VisitRun>
inline void StampIndex::ForEachSlotOrRun(const StampValue& stamp, Visit visit, VisitRun visit_run) {
  SpanInReach last;
  const SpanInReach* spans = nullptr;
  const std::size_t span_count = SpansFor(stamp, last, spans);
  for (std::size_t s = 0; s < span_count; ++s) {
    const SpanInReach& span = spans[s];
    if (span.is_exact && span.slots.end - span.slots.first > kFewSlots) {
      visit_run(SplitAtZero(span, stamp));
      continue;
    }
    for (std::size_t n = span.slots.first; n < span.slots.end; ++n) {
      if (slots_[n].first == slots_[n].end) continue;
      visit(SlotOf(n));
    }
  }
}

template <typename Visit>
void StampIndex::ForEachSlotInListOrder(const StampValue& stamp, Visit visit) {
  const SpanInReach last{{cached_first_, cached_end_}, false, 0.0f};
  const SpanInReach* spans = &last;
  std::size_t span_count = 1;
  if (!IsLastSpanEnough(stamp)) {
    span_count = SpansInReach(stamp);
    std::size_t slots = 0;
    for (std::size_t s = 0; s < span_count; ++s)
      slots += spans_[s].slots.end - spans_[s].slots.first;
    if (slots > kFewSlots) {
      StartListOrder(span_count);
      Slot slot;
      while (NextInListOrder(slot)) {
        if (!visit(slot)) return;
      }
      return;
    }
    spans = spans_.data();
  }
  // A few slots: their first entries (above) and slot numbers (below),
  // sorted by insertion.
  std::uint64_t order[kFewSlots];
  std::size_t count = 0;
  for (std::size_t s = 0; s < span_count; ++s) {
    for (std::size_t n = spans[s].slots.first; n < spans[s].slots.end; ++n) {
      const SlotMembers& members = slots_[n];
      if (members.first == members.end) continue;
      const std::uint64_t item = (std::uint64_t{members_[members.first]} << 32) | n;
      std::size_t at = count++;
      for (; at > 0 && order[at - 1] > item; --at)
        order[at] = order[at - 1];
      order[at] = item;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!visit(SlotOf(static_cast<std::uint32_t>(order[i])))) return;
  }
}

}  // namespace epochsieve
