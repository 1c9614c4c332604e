// The index of a list of stamps; why it never misses a match is told at the
// top of stamp_index.h.

#include "stamps/stamp_index.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>

#include "stamps/galloping_search.h"

namespace epochsieve {

namespace {

// A NaN fails both comparisons and counts as odd here, so callers test std::isfinite separately.
// Negative zero passes, as it compares equal to 0.
bool IsNormalFraction(float fraction) {
  return fraction >= 0.0f && fraction < 1.0f;
}

// The widest window for which the whole seconds bound two fractions in
// [0, 1).
constexpr double kMaxSecondsWindow = kMaxWindow;

// The band of an odd fraction: 0 below 1 in magnitude, then k for a
// magnitude below 2^(4k).
std::size_t OddBandOf(float fraction) {
  const double magnitude = std::fabs(static_cast<double>(fraction));
  // Of the odd fractions only the negative ones above -1, such as -0.5, end up here.
  if (magnitude < 1.0) return 0;
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude < 2^exponent
  // With frexp's mantissa in [0.5, 1), 1.0 has exponent 1 and 15.9 has 4, both giving band 1,
  // while 16.0 has exponent 5 and gives band 2. The largest finite float has exponent 128 and
  // gives band 32, so the bands run from 0 to 32. A NaN or infinity must not get here, as frexp
  // leaves its exponent unspecified.
  return static_cast<std::size_t>((exponent + 3) / 4);
}

// How far from `key`, the moment key of a pos stamp with `fraction`, the key
// of a listed stamp whose fraction is at most `magnitude` in size can lie
// when the two may match in `window` (see timestamp_index.h).
double MomentReach(double window, float fraction, double magnitude, double key) {
  // The margin grows with the fractions, not with the distance in time: with a window of 0.1,
  // fractions of about 1 add less than a microsecond, while two of 10^10 add about 4768 s. That is
  // why `magnitude` should be as small as the slots searched allow.
  const double reach =
      window + 0x1p-22 * (window + std::fabs(static_cast<double>(fraction)) + magnitude);
  return reach + 0x1p-50 * (std::fabs(key) + reach);
}

// The whole seconds a float holds exactly: below 2^24 in magnitude.
constexpr std::int64_t kExactSeconds = std::int64_t{1} << 24;

}  // namespace

// The origin is subtracted while both are integers, so the conversion to double sees a small
// number. Keys compare only with keys made from the same origin_, so it must be set before the
// first key is computed and stay as it is afterwards.
double StampIndex::MomentKey(const StampValue& value) const {
  return static_cast<double>(value.seconds - origin_) + static_cast<double>(value.fraction);
}

// The steps depend on each other: origin_ must be known before SortOddEntries, which sorts by
// moment key, and members_ must be complete before slots are made from it. Slots are then appended
// in the order normal, bands, classes, which is what lets [0, normal_end_) stand for the normal
// ones. A window of 0.1 gives a seconds_reach_ of 1, one of 86400 gives 86401; a NaN, zero or
// negative window gives 0 and no narrowing.
StampIndex::StampIndex(TimestampList& list, double window)
    : list_(list),
      window_(window),
      is_seconds_narrowed_(window_ > 0 && window_ <= kMaxSecondsWindow),
      seconds_reach_(is_seconds_narrowed_ ? static_cast<std::int64_t>(std::floor(window_)) + 1 : 0),
      indexed_entries_(list.size()) {
  std::vector<std::uint32_t> normal;
  std::vector<std::uint32_t> odd;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Entries already taken at this point get no slot. Those taken later keep theirs, with its
    // value, which is why MayMatch still counts them.
    if (!list_.is_readable(i) || !list_.is_untaken(i)) continue;
    const float fraction = list_.value(i).fraction;
    if (IsNormalFraction(fraction)) {
      normal.push_back(static_cast<std::uint32_t>(i));
    } else if (std::isfinite(fraction)) {
      odd.push_back(static_cast<std::uint32_t>(i));
    }
  }
  // The entry number as last key puts the entries of one value in ascending order, so the first
  // member of a slot is also its first in list order. TakeFirst and the list-order walk rely on
  // this.
  const auto is_before = [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = list_.value(x);
    const StampValue& b = list_.value(y);
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return x < y;
  };
  // A list in time order, as most are, is in this order already; the order
  // is total, so it is the same either way.
  if (!std::is_sorted(normal.begin(), normal.end(), is_before)) {
    std::sort(normal.begin(), normal.end(), is_before);
  }
  // The middle normal entry keeps the keys small on both sides of it; odd entries decide only when
  // there are no normal ones.
  origin_ = !normal.empty() ? list_.value(normal[normal.size() / 2]).seconds
            : !odd.empty()  ? list_.value(odd.front()).seconds
                            : 0;
  std::vector<std::uint32_t> classed;
  SortOddEntries(odd, classed);

  members_ = std::move(normal);
  const std::size_t band_start = members_.size();
  members_.insert(members_.end(), odd.begin(), odd.end());
  const std::size_t class_start = members_.size();
  members_.insert(members_.end(), classed.begin(), classed.end());
  AddSlots(0, band_start);
  // This is a count of slots, whereas band_start and class_start count members: 5 entries with 2
  // distinct values make 5 members but 2 slots.
  normal_end_ = slots_.size();
  AddBandSlots(band_start, class_start);
  AddClassSlots(class_start, members_.size());
}

// Works in two sorts. The first, by fraction, puts equal fractions side by side so that
// FractionRuns can count them; the second puts what is left for the bands into band and moment
// order. On return `odd` holds only the banded entries, and `classed` keeps the order of the first
// sort, which AddClassSlots needs.
void StampIndex::SortOddEntries(std::vector<std::uint32_t>& odd,
                                std::vector<std::uint32_t>& classed) const {
  std::sort(odd.begin(), odd.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = list_.value(x);
    const StampValue& b = list_.value(y);
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return x < y;
  });
  std::vector<std::uint32_t> banded;
  // The runs are positions in `odd`, so it must keep its order until the copying is done.
  for (const FractionRun& run : FractionRuns(odd)) {
    auto& to = run.is_class ? classed : banded;
    to.insert(to.end(), odd.begin() + static_cast<std::ptrdiff_t>(run.first),
              odd.begin() + static_cast<std::ptrdiff_t>(run.end));
  }
  // Equal values are next to each other: they have the same band and key.
  std::sort(banded.begin(), banded.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = list_.value(x);
    const StampValue& b = list_.value(y);
    const std::size_t band_a = OddBandOf(a.fraction);
    const std::size_t band_b = OddBandOf(b.fraction);
    if (band_a != band_b) return band_a < band_b;
    const double key_a = MomentKey(a);
    const double key_b = MomentKey(b);
    if (key_a != key_b) return key_a < key_b;
    // Different values can share a key: 1 s + 2.5 and 2 s + 1.5 both name 3.5 s. Without these two
    // comparisons their entries could alternate, and AddSlots, which looks only at the slot
    // before, would split one value over several slots.
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return x < y;
  });
  odd = std::move(banded);
}

// Expects `odd` sorted by fraction, then seconds. Choosing a class is a matter of cost only: a
// fraction that stays in the bands is still found, by moment.
std::vector<StampIndex::FractionRun> StampIndex::FractionRuns(
    const std::vector<std::uint32_t>& odd) const {
  std::vector<FractionRun> runs;
  for (std::size_t first = 0, end = 0; first < odd.size(); first = end) {
    const float fraction = list_.value(odd[first]).fraction;
    // Counts distinct whole seconds, not entries, because entries of equal value share a slot:
    // seconds 5, 5, 6 with one fraction count as 2.
    std::size_t slots = 1;
    for (end = first + 1; end < odd.size() && list_.value(odd[end]).fraction == fraction; ++end)
      slots += list_.value(odd[end]).seconds != list_.value(odd[end - 1]).seconds ? 1 : 0;
    runs.push_back({first, end, slots, false});
  }
  // The runs with the most slots, if they have enough, are the classes.
  std::vector<std::size_t> slots;
  for (const FractionRun& run : runs)
    slots.push_back(run.slots);
  std::sort(slots.begin(), slots.end(), std::greater<>());
  // With at most kMaxClasses runs the threshold is just kClassSlots. With 40 runs whose 32nd
  // largest has 20 slots it rises to 20, so that smaller runs do not use up the classes.
  const std::size_t least =
      std::max(kClassSlots, slots.size() > kMaxClasses ? slots[kMaxClasses - 1] : 0);
  std::size_t classes = 0;
  for (FractionRun& run : runs) {
    // Several runs can tie at the threshold, so the count is capped too; places are then given in
    // ascending order of fraction, and the runs left over go to the bands.
    run.is_class = run.slots >= least && classes < kMaxClasses;
    classes += run.is_class ? 1 : 0;
  }
  return runs;
}

// Merges only neighbours, so the members must come with equal values next to each other. A new
// slot starts empty at `i` and is then extended by one member at a time.
void StampIndex::AddSlots(std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const StampValue& value = list_.value(members_[i]);
    // Testing `i == first` before the rest also keeps slots_.back() from being read while slots_
    // is still empty.
    if (i == first || slots_.back().value.seconds != value.seconds ||
        slots_.back().value.fraction != value.fraction) {
      slots_.push_back(
          SlotMembers{value, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    }
    slots_.back().end = static_cast<std::uint32_t>(i + 1);
  }
}

// Expects the members grouped by band. Only bands that have entries get an OddBand, so a list
// without odd fractions pays nothing for them in a search.
void StampIndex::AddBandSlots(std::size_t first, std::size_t end) {
  for (std::size_t run = first, run_end = first; run < end; run = run_end) {
    const std::size_t band = OddBandOf(list_.value(members_[run]).fraction);
    double magnitude = 0.0;
    for (run_end = run; run_end < end && OddBandOf(list_.value(members_[run_end]).fraction) == band;
         ++run_end) {
      // The largest magnitude really present, rather than the band's upper bound, keeps the margin
      // of MomentReach as narrow as it can be.
      magnitude = std::max(magnitude,
                           std::fabs(static_cast<double>(list_.value(members_[run_end]).fraction)));
    }
    const std::size_t first_slot = slots_.size();
    AddSlots(run, run_end);
    // The hints are positions in slots_ as a whole, not offsets into the band, so they start at
    // the band's first slot.
    odd_bands_.push_back(OddBand{{first_slot, slots_.size()}, magnitude, first_slot, first_slot});
  }
}

// Expects the members grouped by fraction and finite, as the constructor sees to: a NaN equals
// nothing, not even itself, so the inner loop would not move on and the outer one would never end.
void StampIndex::AddClassSlots(std::size_t first, std::size_t end) {
  for (std::size_t run = first, run_end = first; run < end; run = run_end) {
    const float fraction = list_.value(members_[run]).fraction;
    for (run_end = run; run_end < end && list_.value(members_[run_end]).fraction == fraction;)
      ++run_end;
    const std::size_t first_slot = slots_.size();
    AddSlots(run, run_end);
    OddClass odd_class{{first_slot, slots_.size()}, fraction, {}};
    odd_class.hints.fill(first_slot);
    odd_classes_.push_back(odd_class);
  }
}

// Hints change only where the search starts, not its result. With no slot in the range both ends
// meet at the place where such slots would be, which the callers that cut spans around it make use
// of.
StampIndex::SlotSpan StampIndex::SecondsBand(SlotSpan within, std::int64_t low, std::int64_t high,
                                             std::size_t first_hint, std::size_t end_hint) const {
  const std::size_t first =
      Seek(slots_, within.first, within.end, first_hint,
           [low](const SlotMembers& slot) { return slot.value.seconds < low; });
  // The end is searched from `first` on, so a hint from an earlier stamp, or a plain 0, is raised
  // to it to stay within the searched part.
  const std::size_t end =
      Seek(slots_, first, within.end, std::max(end_hint, first),
           [high](const SlotMembers& slot) { return slot.value.seconds <= high; });
  return {first, end};
}

// The slots must be in ascending order of MomentKey. Normal slots are, though sorted by seconds
// and then fraction: a fraction below 1 cannot carry a moment past the next whole second, and
// rounding to double keeps the order.
StampIndex::SlotSpan StampIndex::MomentBand(SlotSpan within, const StampValue& stamp,
                                            double magnitude, std::size_t first_hint,
                                            std::size_t end_hint) const {
  const double key = MomentKey(stamp);
  const double reach = MomentReach(window_, stamp.fraction, magnitude, key);
  const double low = key - reach;
  const double high = key + reach;
  const std::size_t first =
      Seek(slots_, within.first, within.end, first_hint,
           [this, low](const SlotMembers& slot) { return MomentKey(slot.value) < low; });
  const std::size_t end =
      Seek(slots_, first, within.end, std::max(end_hint, first),
           [this, high](const SlotMembers& slot) { return MomentKey(slot.value) <= high; });
  return {first, end};
}

// The bounds are inclusive, so the seconds differ by at most 2^24 - 1 and convert to float
// exactly. WindowOf needs that for a class.
StampIndex::SlotSpan StampIndex::NearSeconds(const OddClass& odd_class, const StampValue& stamp,
                                             std::size_t first_hint, std::size_t end_hint) const {
  return SecondsBand(odd_class.slots, stamp.seconds - (kExactSeconds - 1),
                     stamp.seconds + (kExactSeconds - 1), first_hint, end_hint);
}

// The band found by moment can overlap the slots of NearSeconds, so callers cut those out. An
// empty span is {0, 0}, whatever the class's own slot numbers are.
StampIndex::SlotSpan StampIndex::FarSlots(const OddClass& odd_class, const StampValue& stamp,
                                          std::size_t first_hint, std::size_t end_hint) const {
  const float c = stamp.fraction - odd_class.fraction;
  if (std::fabs(c) <= 0x1p23f && window_ < 0x1p23) return {0, 0};
  return MomentBand(odd_class.slots, stamp, std::fabs(static_cast<double>(odd_class.fraction)),
                    first_hint, end_hint);
}

// Skips the slots that lie too far before the stamp, then keeps those not too far after it. For
// differences 0.3, 0.05, 0, -0.05, -0.2 and a window of 0.1 the result is [1, 4). It holds only
// where the difference never rises; elsewhere a binary search could pass over a match.
StampIndex::SlotSpan StampIndex::WindowOf(SlotSpan within, const StampValue& stamp,
                                          std::size_t first_hint, std::size_t end_hint) const {
  const double window = window_;
  const std::size_t first =
      Seek(slots_, within.first, within.end, first_hint, [&stamp, window](const SlotMembers& slot) {
        // Compared in double as IsInsideWindow does, so both agree at the edge: the float nearest
        // 0.1 is slightly above the double 0.1, and a difference of exactly that float is outside.
        return static_cast<double>(StampDifference(stamp, slot.value)) >= window;
      });
  const std::size_t end =
      Seek(slots_, first, within.end, std::max(end_hint, first),
           [&stamp, window](const SlotMembers& slot) {
             return static_cast<double>(StampDifference(stamp, slot.value)) > -window;
           });
  return {first, end};
}

// Two searches inside the run. Differences 0.05, 0, -0.05 in slots 1 to 3 give zero_first 2 and
// zero_end 3; with no slot at zero the two are equal. Slots whose entries are all taken are still
// part of the run.
SlotRun StampIndex::SplitAtZero(const SpanInReach& inside, const StampValue& stamp) const {
  const SlotSpan run = inside.slots;
  const std::size_t zero_first =
      Seek(slots_, run.first, run.end, kNoHint,
           [&stamp](const SlotMembers& slot) { return StampDifference(stamp, slot.value) > 0.0f; });
  const std::size_t zero_end = Seek(
      slots_, zero_first, run.end, kNoHint,
      [&stamp](const SlotMembers& slot) { return StampDifference(stamp, slot.value) >= 0.0f; });
  return SlotRun{static_cast<std::uint32_t>(run.first), static_cast<std::uint32_t>(zero_first),
                 static_cast<std::uint32_t>(zero_end), static_cast<std::uint32_t>(run.end),
                 inside.reference};
}

StampIndex::SpanInReach StampIndex::NormalSpan(const StampValue& stamp) {
  if (is_seconds_narrowed_ && IsNormalFraction(stamp.fraction)) {
    const std::int64_t low = stamp.seconds - seconds_reach_;
    const std::int64_t high = stamp.seconds + seconds_reach_;
    // Stamps within one whole second ask for the same range, so only the first of them searches.
    // All four cached values must change together, as IsLastSpanEnough reads the range by its low
    // end alone.
    if (low != cached_low_ || high != cached_high_) {
      const SlotSpan range = SecondsBand({0, normal_end_}, low, high, cached_first_, cached_end_);
      cached_first_ = range.first;
      cached_end_ = range.end;
      cached_low_ = low;
      cached_high_ = high;
    }
    const SlotSpan range{cached_first_, cached_end_};
    // Not marked exact: these slots only lie within the whole seconds, and the caller still has to
    // compare each one.
    if (range.end - range.first <= kFewSlots) return {range, false, 0.0f};
    // A wide window: the difference never rises along the slots of its
    // whole seconds, so those inside it are one run.
    const SlotSpan inside = WindowOf(range, stamp, inside_first_, inside_end_);
    // Kept apart from the cached range, which must go on holding all slots of its whole seconds
    // for the next stamp in the same second.
    inside_first_ = inside.first;
    inside_end_ = inside.end;
    return {inside, true, 0.0f};
  }
  const SlotSpan range = MomentBand({0, normal_end_}, stamp, 1.0, moment_first_, moment_end_);
  moment_first_ = range.first;
  moment_end_ = range.end;
  return {range, false, 0.0f};
}

// Adds up to three spans: the run inside the window among the near slots, and the far slots before
// and after the near ones. Finite fractions can still differ by more than a float holds, as 3e38
// and -3e38 do, and such a class adds nothing.
void StampIndex::AddClassSpans(OddClass& odd_class, const StampValue& stamp) {
  // An infinite fraction difference puts every slot outside.
  if (!std::isfinite(stamp.fraction - odd_class.fraction)) return;
  auto& hints = odd_class.hints;
  const SlotSpan near = NearSeconds(odd_class, stamp, hints[kNearFirst], hints[kNearEnd]);
  hints[kNearFirst] = near.first;
  hints[kNearEnd] = near.end;
  const SlotSpan inside = WindowOf(near, stamp, hints[kInsideFirst], hints[kInsideEnd]);
  hints[kInsideFirst] = inside.first;
  hints[kInsideEnd] = inside.end;
  spans_.push_back({inside, true, odd_class.fraction});
  const SlotSpan far = FarSlots(odd_class, stamp, hints[kFarFirst], hints[kFarEnd]);
  // Returning before the hints are stored keeps the last useful ones, which {0, 0} would
  // overwrite.
  if (far.first == far.end) return;
  hints[kFarFirst] = far.first;
  hints[kFarEnd] = far.end;
  // The far slots lie on either side of the near ones.
  if (far.first < near.first)
    spans_.push_back({{far.first, std::min(far.end, near.first)}, false, 0.0f});
  // Far slots [10, 50) around near slots [20, 30) become [10, 20) and [30, 50). Without the cut a
  // slot could be in two spans and be visited twice.
  if (far.end > near.end) spans_.push_back({{std::max(far.first, near.end), far.end}, false, 0.0f});
}

// Rebuilds spans_ and moves the stored hints, so the spans of one stamp are gone once the next is
// asked for, and threads cannot share this search as they can MayMatch.
std::size_t StampIndex::SpansInReach(const StampValue& stamp) {
  assert(list_.size() == indexed_entries_);
  spans_.clear();
  // No difference with a NaN or infinite fraction lies inside a window, nor
  // any difference inside a window that is not above zero.
  if (!std::isfinite(stamp.fraction) || !(window_ > 0)) return 0;
  spans_.push_back(NormalSpan(stamp));
  for (OddBand& band : odd_bands_) {
    const SlotSpan range =
        MomentBand(band.slots, stamp, band.magnitude, band.first_hint, band.end_hint);
    band.first_hint = range.first;
    band.end_hint = range.end;
    spans_.push_back({range, false, 0.0f});
  }
  for (OddClass& odd_class : odd_classes_)
    AddClassSpans(odd_class, stamp);
  return spans_.size();
}

bool StampIndex::IsAnyInside(SlotSpan range, const StampValue& stamp) const {
  // From the slot nearest the stamp outwards: when a window holds many
  // slots, the nearest are the likeliest inside it.
  std::size_t centre = range.first;
  // In a short range the centre stays at the first slot, which makes the loop below a plain
  // forward walk.
  if (range.end - range.first > kFewSlots) {
    const double key = MomentKey(stamp);
    centre = Seek(slots_, range.first, range.end, kNoHint,
                  [this, key](const SlotMembers& slot) { return MomentKey(slot.value) < key; });
  }
  // Takes one slot on each side per step: from centre 25 it goes 25, 24, 26, 23 and so on, until
  // both sides are used up. The order affects only how soon a match is found.
  for (std::size_t step = 0;; ++step) {
    const bool has_after = centre + step < range.end;
    // Written as a sum because the positions are unsigned: centre - step - 1 would wrap around
    // near slot 0.
    const bool has_before = centre >= range.first + step + 1;
    if (!has_after && !has_before) return false;
    if (has_after && IsInsideWindow(StampDifference(stamp, slots_[centre + step].value), window_)) {
      return true;
    }
    if (has_before &&
        IsInsideWindow(StampDifference(stamp, slots_[centre - step - 1].value), window_)) {
      return true;
    }
  }
}

// One slot is enough to answer, as every slot of the run found is inside; an empty run means no
// match.
bool StampIndex::IsAnyInsideRun(SlotSpan run, const StampValue& stamp) const {
  const SlotSpan inside = WindowOf(run, stamp, kNoHint, kNoHint);
  return inside.first < inside.end &&
         IsInsideWindow(StampDifference(stamp, slots_[inside.first].value), window_);
}

bool StampIndex::MayMatch(const StampValue& stamp, SecondsHint& hint) const {
  if (!is_seconds_narrowed_ || !IsNormalFraction(stamp.fraction) || !(window_ > 0)) {
    // The hint then leads elsewhere, for seconds no longer held.
    hint.is_held = false;
    return MayMatch(stamp, hint.first);
  }
  // seconds_reach_ is fixed for an index, so equal whole seconds mean an equal slot range. The
  // range belongs to this index alone, so a caller needs a separate hint for each index.
  if (!hint.is_held || hint.seconds != stamp.seconds) {
    const SlotSpan normal = SecondsBand({0, normal_end_}, stamp.seconds - seconds_reach_,
                                        stamp.seconds + seconds_reach_, hint.first, 0);
    hint = SecondsHint{normal.first, normal.end, stamp.seconds, true};
  }
  return MayMatchAround({hint.first, hint.end}, stamp);
}

bool StampIndex::MayMatchAround(SlotSpan normal, const StampValue& stamp) const {
  // A long span is worth a binary search, which is allowed because the difference never rises
  // along normal slots for a stamp with a fraction in [0, 1). The odd slots are asked only when
  // this finds nothing.
  if (normal.end - normal.first > kFewSlots ? IsAnyInsideRun(normal, stamp)
                                            : IsAnyInside(normal, stamp)) {
    return true;
  }
  return MayMatchOdd(stamp);
}

bool StampIndex::MayMatch(const StampValue& stamp, std::size_t& hint) const {
  assert(list_.size() == indexed_entries_);
  if (!std::isfinite(stamp.fraction) || !(window_ > 0)) return false;
  if (is_seconds_narrowed_ && IsNormalFraction(stamp.fraction)) {
    const SlotSpan normal = SecondsBand({0, normal_end_}, stamp.seconds - seconds_reach_,
                                        stamp.seconds + seconds_reach_, hint, 0);
    hint = normal.first;
    return MayMatchAround(normal, stamp);
  }
  const SlotSpan normal = MomentBand({0, normal_end_}, stamp, 1.0, hint, 0);
  hint = normal.first;
  // Compared slot by slot, since the rule that the matches form one run is not established for a
  // stamp that comes this way.
  if (IsAnyInside(normal, stamp)) return true;
  return MayMatchOdd(stamp);
}

// Follows the same steps as SpansInReach but leaves the hints stored in the bands and classes
// alone, as const calls from several threads must not write them. It stops at the first match.
bool StampIndex::MayMatchOdd(const StampValue& stamp) const {
  for (const OddBand& band : odd_bands_) {
    if (IsAnyInside(MomentBand(band.slots, stamp, band.magnitude, kNoHint, 0), stamp)) return true;
  }
  for (const OddClass& odd_class : odd_classes_) {
    if (!std::isfinite(stamp.fraction - odd_class.fraction)) continue;
    const SlotSpan near = NearSeconds(odd_class, stamp, kNoHint, 0);
    if (IsAnyInsideRun(near, stamp)) return true;
    const SlotSpan far = FarSlots(odd_class, stamp, kNoHint, 0);
    if (far.first < near.first && IsAnyInside({far.first, std::min(far.end, near.first)}, stamp))
      return true;
    if (far.end > near.end && IsAnyInside({std::max(far.first, near.end), far.end}, stamp))
      return true;
  }
  return false;
}

// Each slot enters the tree with its first untaken entry, read as it stands now, so entries taken
// before the tree was built need no catching up.
void StampIndex::BuildTree() {
  tree_.Build(slots_.size(), [this](std::size_t n) {
    const SlotMembers& members = slots_[n];
    return members.first != members.end ? members_[members.first] : ListOrderTree::kNoEntry;
  });
}

// To be called after `first` of the slot has moved; until then the tree would still offer the
// entry just taken.
void StampIndex::UpdateTree(std::uint32_t slot) {
  const SlotMembers& members = slots_[slot];
  tree_.Update(slot, members.first != members.end ? members_[members.first] : kNoEntry);
}

// The tree is built on the first walk that needs it, so lists whose windows hold only a few slots
// never pay for it.
void StampIndex::StartListOrder(std::size_t span_count) {
  if (!tree_.is_built()) BuildTree();
  tree_.Start();
  for (std::size_t s = 0; s < span_count; ++s)
    tree_.AddRange(spans_[s].slots.first, spans_[s].slots.end);
}

bool StampIndex::NextInListOrder(Slot& slot) {
  std::size_t number = 0;
  if (!tree_.Next(number)) return false;
  slot = SlotOf(number);
  return true;
}

// The slot must still have an untaken entry: beyond its end, members_ goes on with the entries of
// the next slot. With entries 4 and 9 this takes 4 and leaves 9 as the first untaken one.
void StampIndex::TakeFirst(std::uint32_t slot) {
  SlotMembers& members = slots_[slot];
  list_.Take(members_[members.first]);
  ++members.first;
  if (tree_.is_built()) UpdateTree(slot);
}

}  // namespace epochsieve
