// The closest groups of each slot.
//
// On one side of a slot b (after, say: the differences at or above zero),
// the closest group is the one with the least difference d, the first
// offered among equals. A run of slots that the index finds inside the
// window of a group g (a SlotRun) is offered to the O(log M) elements of
// the tree that cover it; each element keeps a list of groups, every one
// inside the window of every slot below it and on the same side.
//
// A group that is closer than another to every slot of an element, or as
// close and offered first, makes the other one useless there, and the list
// drops it. Two facts tell when one is, with K(g) = g.s + fl(g.f - f) the
// key of a group against the run's reference fraction f (see SlotRun):
//  - Order. Along an element's slots a lower key never gives a higher
//    difference. For slots and groups with fractions in [0, 1) (f = 0), the
//    index's argument for the slots' order holds for the groups' order too,
//    since d(g, b) = -d(b, g) under rounding to nearest. For a run of one odd
//    fraction f, d = fl((g.s - b.s) + fl(g.f - f)) with g.s - b.s exact, as
//    it is below 2^24 for every group of the run: one rounding of
//    K(g) - b.s, which keeps the order.
//  - Distance. d lies within 2^-24 (W + 1) of K(g) - b.s - (b.f - f), by the
//    rounding of the fraction difference (below 2^-24 for two fractions in
//    [0, 1), none for one odd fraction, where the key holds it) and that of
//    the sum (at most 2^-24 of |d| < W). So where two keys lie further apart
//    than 2^-23 (W + 1), the group with the lower key has the lower
//    difference at every slot. Keys are subtracted in double precision,
//    off by less than 2^-26 where the seconds differences are below 2^24:
//    the margin 2^-22 (W + 1) + 2^-24 covers both.
// So a list keeps only groups whose keys lie within the margin of each
// other: one or two in a log of 10 Hz, whatever the window.
//
// For a list of events the differences are exact: on the side after the
// slots a group at an earlier moment is closer to every one of them, and on
// the side before, one at a later moment; so a list keeps one group.
//
// The lists only narrow down: at the end each slot compares its own choice
// and the groups of the elements above it exactly, and the closest of those
// inside the window on its side is its choice. Whenever a list drops a
// group, a group it keeps is at least as close to every slot below it, so
// the closest group of every slot is among those compared.

#include "filter/closest_groups.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace epochsieve {

namespace {

// A group's key against a reference fraction: seconds + rest.
struct Key {
  std::int64_t seconds;
  float rest;
};

Key KeyOf(const StampValue& stamp, float reference) {
  return {stamp.seconds, stamp.fraction - reference};
}

// a minus b, in double precision.
double KeyGap(const Key& a, const Key& b) {
  return static_cast<double>(a.seconds - b.seconds) +
         (static_cast<double>(a.rest) - static_cast<double>(b.rest));
}

// Elements of at most this many slots, at the edges of the runs, where
// groups come and go most, keep no groups of their own: each slot of theirs
// compares the group exactly at once. The elements of an exact index, which
// keep one group each, all keep their own.
template <typename Index>
constexpr std::size_t FewSlots() {
  return Index::kIsExact ? 0 : 4;
}

// A computed gap beyond this is of the sign it shows.
constexpr double kGapSlack = 0x1p-24;

// True when a's key is surely no greater than b's.
bool IsKeyNotAbove(const Key& a, const Key& b) {
  if (a.seconds == b.seconds) return a.rest <= b.rest;
  if (a.rest == b.rest) return a.seconds < b.seconds;
  return KeyGap(b, a) > kGapSlack;
}

// True when the group of stamp `a`, offered as number `a_number`, is closer
// after (`is_after`) or before the slots than that of `b` to every slot of
// an element, or as close and offered first.
bool IsAlwaysCloser(bool is_after, const StampValue& a, std::uint64_t a_number, const StampValue& b,
                    std::uint64_t b_number, float reference, double key_margin) {
  const Key key_a = KeyOf(a, reference);
  const Key key_b = KeyOf(b, reference);
  const Key& lower = is_after ? key_a : key_b;
  const Key& higher = is_after ? key_b : key_a;
  if (KeyGap(higher, lower) > key_margin) return true;
  return a_number < b_number && IsKeyNotAbove(lower, higher);
}

// The same for the exact moments of a list of events.
inline bool IsAlwaysCloser(bool is_after, const FineMoment& a, std::uint64_t a_number,
                           const FineMoment& b, std::uint64_t b_number, float, double) {
  if (a != b) return is_after ? a < b : b < a;
  return a_number < b_number;
}

// The magnitude of a difference.
float Magnitude(float difference) {
  return std::fabs(difference);
}
std::int64_t Magnitude(std::int64_t difference) {
  return difference < 0 ? -difference : difference;
}

}  // namespace

template <typename Index>
ClosestGroups<Index>::ClosestGroups(Index& index, Aim aim, PayloadWriter write_payload)
    : index_(index),
      aim_(aim),
      write_payload_(std::move(write_payload)),
      key_margin_(0x1p-22 * (index.window() + 1.0) + 0x1p-24) {
  const std::size_t slots = index_.slot_count();
  own_[0].resize(slots);
  if (aim_ == Aim::kBeforeAndAfter) own_[1].resize(slots);
}

template <typename Index>
void ClosestGroups<Index>::Offer(const Group& group, const Moment& moment) {
  offered_ = &group;
  offered_moment_ = &moment;
  offered_group_ = kNone;
  index_.ForEachSlotOrRun(
      moment,
      [this](const auto& slot) {
        OfferToSlot<kEither>(slot.number, Index::Compare(*offered_moment_, *slot.value));
      },
      [this](const SlotRun& run) {
        OfferToRun<kAfter>(run.first, run.zero_end, run.reference);
        OfferToRun<kBefore>(run.zero_first, run.end, run.reference);
      });
  ++next_number_;
  offered_ = nullptr;
}

template <typename Index>
bool ClosestGroups<Index>::IsCloser(Side side, Difference difference, std::uint64_t number,
                                    const Choice& than) const {
  if (than.group == kNone) return true;
  const Difference a = side == kEither ? Magnitude(difference) : difference;
  const Difference b = side == kEither ? Magnitude(than.difference) : than.difference;
  if (a != b) return side == kBefore ? a > b : a < b;
  return number < kept_[than.group].number;
}

template <typename Index>
template <typename ClosestGroups<Index>::Side side>
void ClosestGroups<Index>::OfferToSlot(std::size_t slot, Difference difference) {
  if (!index_.IsInside(difference) || !IsOnSide(side, difference)) return;
  if (aim_ == Aim::kNearest) {
    Improve(kEither, own_[0][slot], difference);
    return;
  }
  // A group exactly on the slot's stamp lies on both sides.
  if (side != kAfter && difference <= Difference{})
    Improve(kBefore, own_[kBefore][slot], difference);
  if (side != kBefore && difference >= Difference{})
    Improve(kAfter, own_[kAfter][slot], difference);
}

template <typename Index>
void ClosestGroups<Index>::Improve(Side aim, Choice& choice, Difference difference) {
  // On a tie the group offered first stays.
  if (!IsCloser(aim, difference, next_number_, choice)) return;
  const std::uint32_t group = Offered();
  ++kept_[group].holders;
  if (choice.group != kNone) Release(choice.group);
  choice = Choice{group, difference};
}

template <typename Index>
template <typename ClosestGroups<Index>::Side side>
void ClosestGroups<Index>::OfferToRun(std::uint32_t first, std::uint32_t end, float reference) {
  if (first >= end) return;
  if (heads_[side].empty()) {
    leaves_ = std::bit_ceil(std::max<std::size_t>(own_[0].size(), 1));
    heads_[kBefore].assign(2 * leaves_, kNone);
    heads_[kAfter].assign(2 * leaves_, kNone);
  }
  // The run is covered by the few elements that lie wholly inside it.
  std::size_t low = leaves_ + first;
  std::size_t high = leaves_ + end;
  for (; low < high; low /= 2, high /= 2) {
    if (low % 2 == 1) OfferToElement<side>(low++, reference);
    if (high % 2 == 1) OfferToElement<side>(--high, reference);
  }
}

template <typename Index>
template <typename ClosestGroups<Index>::Side side>
void ClosestGroups<Index>::OfferToElement(std::size_t element, float reference) {
  const Moment& moment = *offered_moment_;
  const std::size_t span = leaves_ / std::bit_floor(element);
  if (span <= FewSlots<Index>()) {
    const std::size_t first = element * span - leaves_;
    for (std::size_t slot = first; slot < first + span && slot < own_[0].size(); ++slot)
      OfferToSlot<side>(
          slot, Index::Compare(moment, index_.slot_value(static_cast<std::uint32_t>(slot))));
    return;
  }
  if constexpr (Index::kIsExact) {
    // Of two groups one is closer to every slot: the element keeps one.
    const std::uint32_t held = heads_[side][element];
    if (held != kNone) {
      const Kept& kept = kept_[tags_[held].group];
      if (IsAlwaysCloser(side, kept.moment, kept.number, moment, next_number_, reference)) return;
      const std::uint32_t group = Offered();
      ++kept_[group].holders;
      Release(tags_[held].group);
      tags_[held].group = group;
      return;
    }
  }
  std::uint32_t previous = kNone;  // the last tag that stays
  std::uint32_t spare = kNone;     // a tag dropped, for the group offered
  for (std::uint32_t tag = heads_[side][element]; tag != kNone;) {
    const std::uint32_t next = tags_[tag].next;
    const Kept& kept = kept_[tags_[tag].group];
    if (IsAlwaysCloser(side, kept.moment, kept.number, moment, next_number_, reference)) {
      if (spare != kNone) FreeTag(spare);
      return;
    }
    if (IsAlwaysCloser(side, moment, next_number_, kept.moment, kept.number, reference)) {
      (previous == kNone ? heads_[side][element] : tags_[previous].next) = next;
      Release(tags_[tag].group);
      if (spare == kNone) {
        spare = tag;
      } else {
        FreeTag(tag);
      }
    } else {
      previous = tag;
    }
    tag = next;
  }
  const std::uint32_t group = Offered();
  ++kept_[group].holders;
  std::uint32_t tag = spare;
  if (tag == kNone) {
    tag = NewTag(group);
  } else {
    tags_[tag] = Tag{group, kNone};
  }
  (previous == kNone ? heads_[side][element] : tags_[previous].next) = tag;
}

template <typename Index>
bool ClosestGroups<Index>::IsAlwaysCloser(Side side, const Moment& a, std::uint64_t a_number,
                                          const Moment& b, std::uint64_t b_number,
                                          float reference) const {
  return epochsieve::IsAlwaysCloser(side == kAfter, a, a_number, b, b_number, reference,
                                    key_margin_);
}

template <typename Index>
std::uint32_t ClosestGroups<Index>::Offered() {
  if (offered_group_ != kNone) return offered_group_;
  std::uint32_t group;
  if (!free_kept_.empty()) {
    group = free_kept_.back();
    free_kept_.pop_back();
  } else {
    group = static_cast<std::uint32_t>(kept_.size());
    kept_.emplace_back();
  }
  Kept& kept = kept_[group];
  kept.moment = *offered_moment_;
  kept.number = next_number_;
  kept.holders = 0;
  kept.payload.clear();
  write_payload_(*offered_, kept.payload);
  offered_group_ = group;
  // The places come in order; those of groups let go are dropped now and
  // then, so that the list stays about as long as the groups kept.
  if (by_place_.size() > 2 * (kept_.size() - free_kept_.size()) + 64) {
    std::erase_if(by_place_, [this](const auto& place) {
      return kept_[place.second].number != place.first || kept_[place.second].holders == 0;
    });
  }
  by_place_.emplace_back(next_number_, group);
  return group;
}

template <typename Index>
std::uint64_t ClosestGroups<Index>::LowestKept() {
  while (!by_place_.empty()) {
    const auto [number, group] = by_place_.front();
    if (kept_[group].number == number && kept_[group].holders > 0) return number;
    by_place_.pop_front();
  }
  return next_number_;
}

template <typename Index>
void ClosestGroups<Index>::Settle(std::uint32_t slot) {
  for (std::vector<Choice>& own : own_) {
    if (slot < own.size() && own[slot].group != kNone) {
      Release(own[slot].group);
      own[slot] = Choice{};
    }
  }
}

template <typename Index>
inline std::uint32_t ClosestGroups<Index>::NewTag(std::uint32_t group) {
  if (free_tag_ != kNone) {
    const std::uint32_t tag = free_tag_;
    free_tag_ = tags_[tag].next;
    tags_[tag] = Tag{group, kNone};
    return tag;
  }
  tags_.push_back(Tag{group, kNone});
  return static_cast<std::uint32_t>(tags_.size() - 1);
}

template <typename Index>
void ClosestGroups<Index>::FreeTag(std::uint32_t tag) {
  tags_[tag].next = free_tag_;
  free_tag_ = tag;
}

template <typename Index>
void ClosestGroups<Index>::Release(std::uint32_t group) {
  if (--kept_[group].holders == 0) free_kept_.push_back(group);
}

template <typename Index>
void ClosestGroups<Index>::BestOf(std::uint32_t slot, Side before_aim, Choice& before,
                                  Side after_aim, Choice& after) const {
  if (heads_[kBefore].empty()) return;
  const auto& value = index_.slot_value(slot);
  const auto consider = [&](Side side, Side aim, std::uint32_t head, Choice& best) {
    for (std::uint32_t tag = head; tag != kNone; tag = tags_[tag].next) {
      const Kept& kept = kept_[tags_[tag].group];
      const Difference d = Index::Compare(kept.moment, value);
      if (!index_.IsInside(d) || !IsOnSide(side, d)) continue;
      if (IsCloser(aim, d, kept.number, best)) best = Choice{tags_[tag].group, d};
    }
  };
  for (std::size_t element = leaves_ + slot; element >= 1; element /= 2) {
    consider(kBefore, before_aim, heads_[kBefore][element], before);
    consider(kAfter, after_aim, heads_[kAfter][element], after);
  }
}

template <typename Index>
typename ClosestGroups<Index>::Choice ClosestGroups<Index>::Nearest(std::uint32_t slot) const {
  // Either side's group may be the nearest: one choice for both.
  Choice best = own_[0][slot];
  BestOf(slot, kEither, best, kEither, best);
  return best;
}

template <typename Index>
void ClosestGroups<Index>::Choose(std::uint32_t slot, Choice& before, Choice& after) const {
  before = own_[kBefore][slot];
  after = own_[kAfter][slot];
  BestOf(slot, kBefore, before, kAfter, after);
}

template class ClosestGroups<StampIndex>;
template class ClosestGroups<EventIndex>;

}  // namespace epochsieve
