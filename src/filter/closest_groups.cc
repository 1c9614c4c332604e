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
// compares the group exactly at once.
constexpr std::size_t kFewSlots = 4;

// A computed gap beyond this is of the sign it shows.
constexpr double kGapSlack = 0x1p-24;

// True when a's key is surely no greater than b's.
bool IsKeyNotAbove(const Key& a, const Key& b) {
  if (a.seconds == b.seconds) return a.rest <= b.rest;
  if (a.rest == b.rest) return a.seconds < b.seconds;
  return KeyGap(b, a) > kGapSlack;
}

}  // namespace

ClosestGroups::ClosestGroups(StampIndex& index, Aim aim, PayloadWriter write_payload)
    : index_(index),
      aim_(aim),
      write_payload_(std::move(write_payload)),
      window_(index.window()),
      key_margin_(0x1p-22 * (index.window() + 1.0) + 0x1p-24) {
  const std::size_t slots = index_.slot_count();
  own_[0].resize(slots);
  if (aim_ == Aim::kBeforeAndAfter) own_[1].resize(slots);
}

void ClosestGroups::Offer(const Group& group) {
  offered_ = &group;
  offered_group_ = kNone;
  index_.ForEachSlotOrRun(
      group.stamp,
      [this](const Slot& slot) {
        OfferToSlot(kEither, slot.number, StampDifference(offered_->stamp, *slot.value));
      },
      [this](const SlotRun& run) {
        OfferToRun(kAfter, run.first, run.zero_end, run.reference);
        OfferToRun(kBefore, run.zero_first, run.end, run.reference);
      });
  ++next_number_;
  offered_ = nullptr;
}

bool ClosestGroups::IsCloser(Side side, float difference, std::uint64_t number,
                             const Choice& than) const {
  if (than.group == kNone) return true;
  const float a = side == kEither ? std::fabs(difference) : difference;
  const float b = side == kEither ? std::fabs(than.difference) : than.difference;
  if (a != b) return side == kBefore ? a > b : a < b;
  return number < kept_[than.group].number;
}

void ClosestGroups::OfferToSlot(Side side, std::size_t slot, float difference) {
  if (!IsInsideWindow(difference, window_) || !IsOnSide(side, difference)) return;
  if (aim_ == Aim::kNearest) {
    Improve(kEither, own_[0][slot], difference);
    return;
  }
  // A group exactly on the slot's stamp lies on both sides.
  if (side != kAfter && difference <= 0.0f) Improve(kBefore, own_[kBefore][slot], difference);
  if (side != kBefore && difference >= 0.0f) Improve(kAfter, own_[kAfter][slot], difference);
}

void ClosestGroups::Improve(Side aim, Choice& choice, float difference) {
  // On a tie the group offered first stays.
  if (!IsCloser(aim, difference, next_number_, choice)) return;
  const std::uint32_t group = Offered();
  ++kept_[group].holders;
  if (choice.group != kNone) Release(choice.group);
  choice = Choice{group, difference};
}

void ClosestGroups::OfferToRun(Side side, std::uint32_t first, std::uint32_t end, float reference) {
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
    if (low % 2 == 1) OfferToElement(side, low++, reference);
    if (high % 2 == 1) OfferToElement(side, --high, reference);
  }
}

void ClosestGroups::OfferToElement(Side side, std::size_t element, float reference) {
  const StampValue& stamp = offered_->stamp;
  const std::size_t span = leaves_ / std::bit_floor(element);
  if (span <= kFewSlots) {
    const std::size_t first = element * span - leaves_;
    for (std::size_t slot = first; slot < first + span && slot < own_[0].size(); ++slot)
      OfferToSlot(side, slot,
                  StampDifference(stamp, index_.slot_value(static_cast<std::uint32_t>(slot))));
    return;
  }
  std::uint32_t previous = kNone;  // the last tag that stays
  for (std::uint32_t tag = heads_[side][element]; tag != kNone;) {
    const std::uint32_t next = tags_[tag].next;
    const Kept& kept = kept_[tags_[tag].group];
    if (IsAlwaysCloser(side, kept.stamp, kept.number, stamp, next_number_, reference)) return;
    if (IsAlwaysCloser(side, stamp, next_number_, kept.stamp, kept.number, reference)) {
      (previous == kNone ? heads_[side][element] : tags_[previous].next) = next;
      Release(tags_[tag].group);
      tags_[tag].next = free_tag_;
      free_tag_ = tag;
    } else {
      previous = tag;
    }
    tag = next;
  }
  const std::uint32_t group = Offered();
  ++kept_[group].holders;
  const std::uint32_t tag = NewTag(group);
  (previous == kNone ? heads_[side][element] : tags_[previous].next) = tag;
}

bool ClosestGroups::IsAlwaysCloser(Side side, const StampValue& a, std::uint64_t a_number,
                                   const StampValue& b, std::uint64_t b_number,
                                   float reference) const {
  const Key key_a = KeyOf(a, reference);
  const Key key_b = KeyOf(b, reference);
  const Key& lower = side == kAfter ? key_a : key_b;
  const Key& higher = side == kAfter ? key_b : key_a;
  if (KeyGap(higher, lower) > key_margin_) return true;
  return a_number < b_number && IsKeyNotAbove(lower, higher);
}

std::uint32_t ClosestGroups::Offered() {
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
  kept.stamp = offered_->stamp;
  kept.number = next_number_;
  kept.holders = 0;
  kept.payload.clear();
  write_payload_(*offered_, kept.payload);
  offered_group_ = group;
  return group;
}

std::uint32_t ClosestGroups::NewTag(std::uint32_t group) {
  if (free_tag_ != kNone) {
    const std::uint32_t tag = free_tag_;
    free_tag_ = tags_[tag].next;
    tags_[tag] = Tag{group, kNone};
    return tag;
  }
  tags_.push_back(Tag{group, kNone});
  return static_cast<std::uint32_t>(tags_.size() - 1);
}

void ClosestGroups::Release(std::uint32_t group) {
  if (--kept_[group].holders == 0) free_kept_.push_back(group);
}

ClosestGroups::Choice ClosestGroups::BestOf(Side aim, Side side, std::uint32_t slot,
                                            Choice best) const {
  if (heads_[side].empty()) return best;
  const StampValue& value = index_.slot_value(slot);
  for (std::size_t element = leaves_ + slot; element >= 1; element /= 2) {
    for (std::uint32_t tag = heads_[side][element]; tag != kNone; tag = tags_[tag].next) {
      const Kept& kept = kept_[tags_[tag].group];
      const float d = StampDifference(kept.stamp, value);
      if (!IsInsideWindow(d, window_) || !IsOnSide(side, d)) continue;
      if (IsCloser(aim, d, kept.number, best)) best = Choice{tags_[tag].group, d};
    }
  }
  return best;
}

ClosestGroups::Choice ClosestGroups::Nearest(std::uint32_t slot) const {
  const Choice before = BestOf(kEither, kBefore, slot, own_[0][slot]);
  return BestOf(kEither, kAfter, slot, before);
}

void ClosestGroups::Choose(std::uint32_t slot, Choice& before, Choice& after) const {
  before = BestOf(kBefore, kBefore, slot, own_[kBefore][slot]);
  after = BestOf(kAfter, kAfter, slot, own_[kAfter][slot]);
}

}  // namespace epochsieve
