#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "log/group.h"
#include "stamps/event_index.h"
#include "stamps/stamp_index.h"

namespace epochsieve {

/// For each slot of an index (a StampIndex or an EventIndex), the closest
/// groups to its moment inside the window among the groups offered in
/// pos-file order: the nearest one on either side, or the closest at or
/// before it and the closest at or after it. On a tie the group offered
/// first is the closer. Every choice is decided by the index's exact
/// comparison (Index::Compare and Index::IsInside): the single-precision
/// difference of two stamps, or the exact one of two moments.
///
/// A slot that the index offers one by one keeps its choice itself. A run
/// of slots that the index finds inside the window at once (a wide window)
/// is taken in O(log M) by a tree over the slots: each element keeps the
/// groups offered to all of its slots that no other group there beats on
/// every one of them (see closest_groups.cc), and only at the end is each
/// slot compared exactly with the groups of the elements above it. Memory is
/// bounded by the slots: a group is held only while some slot or element
/// keeps it.
template <typename Index>
class ClosestGroups {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  /// What a slot chooses: the nearest group, or one on each side.
  enum class Aim { kNearest, kBeforeAndAfter };

  /// Writes what a matcher keeps of a group; called at most once for each
  /// group offered, and only when some slot may take it.
  using PayloadWriter = std::function<void(const Group& group, std::string& payload)>;

  using Moment = typename Index::Moment;
  using Difference = typename Index::Difference;

  ClosestGroups(Index& index, Aim aim, PayloadWriter write_payload);

  /// Offers the next group of the pos file, at `moment`.
  void Offer(const Group& group, const Moment& moment);

  /// A choice for a slot: the group kept (kNone for none) and its
  /// difference, the group's moment minus the slot's.
  struct Choice {
    std::uint32_t group = kNone;
    Difference difference{};
  };

  /// After the last group, decided by the exact comparison: the nearest
  /// group of a slot (Aim::kNearest) ...
  Choice Nearest(std::uint32_t slot) const;
  /// ... or the closest at or before its stamp and the closest at or after
  /// it (Aim::kBeforeAndAfter).
  void Choose(std::uint32_t slot, Choice& before, Choice& after) const;

  /// Lets go of the slot's own choice, once it has been read for good: no
  /// group to come lies inside the slot's window, and it is not asked
  /// again.
  void Settle(std::uint32_t slot);
  /// The lowest place among the groups offered of a group that some slot
  /// or element still keeps, or the place of the next group offered when
  /// none is kept: no choice still to be read for good is of a group
  /// offered earlier.
  std::uint64_t LowestKept();

  /// A kept group's place among the groups offered, from 0.
  std::uint64_t number(std::uint32_t group) const { return kept_[group].number; }
  const std::string& payload(std::uint32_t group) const { return kept_[group].payload; }
  /// A kept group's moment.
  const Moment& moment(std::uint32_t group) const { return kept_[group].moment; }

 private:
  // The sides of a slot, and for a slot's own choice, either side.
  enum Side { kBefore, kAfter, kEither };

  struct Kept {
    Moment moment;
    std::uint64_t number = 0;
    std::uint32_t holders = 0;
    std::string payload;
  };
  // A group kept by an element of the tree, in a list of the element's.
  struct Tag {
    std::uint32_t group;
    std::uint32_t next;
  };

  static bool IsOnSide(Side side, Difference difference) {
    return side == kBefore  ? difference <= Difference{}
           : side == kAfter ? difference >= Difference{}
                            : true;
  }
  /// True when a group with `difference`, offered as number `number`, is
  /// closer on `side` than the group of `than`.
  bool IsCloser(Side side, Difference difference, std::uint64_t number, const Choice& than) const;
  /// Offers the group to a slot on `side` (kEither for both).
  /// (A template on the side, as each is called for one side at a time
  /// in the loops of a run.)
  template <Side kSide>
  void OfferToSlot(std::size_t slot, Difference difference);
  /// Makes the group the slot's own choice for `aim` if it is closer.
  void Improve(Side aim, Choice& choice, Difference difference);
  template <Side kSide>
  void OfferToRun(std::uint32_t first, std::uint32_t end, float reference);
  template <Side kSide>
  void OfferToElement(std::size_t element, float reference);
  /// True when the group at `a`, offered as number `a_number`, is closer on
  /// `side` than that at `b` to every slot of an element of a run ordered by
  /// `reference`, or as close and offered first.
  bool IsAlwaysCloser(Side side, const Moment& a, std::uint64_t a_number, const Moment& b,
                      std::uint64_t b_number, float reference) const;
  /// Makes `before` the closest on `before_aim` of itself and the groups that
  /// the tree keeps before the slot, above it, and `after` the same after it.
  void BestOf(std::uint32_t slot, Side before_aim, Choice& before, Side after_aim,
              Choice& after) const;
  /// The group being offered, kept from now on.
  std::uint32_t Offered();
  std::uint32_t NewTag(std::uint32_t group);
  void FreeTag(std::uint32_t tag);
  void Release(std::uint32_t group);

  Index& index_;
  Aim aim_;
  PayloadWriter write_payload_;
  // No rounding brings two groups' keys further apart than this (see
  // closest_groups.cc); for a list of stamps.
  double key_margin_;
  std::uint64_t next_number_ = 0;
  const Group* offered_ = nullptr;
  const Moment* offered_moment_ = nullptr;
  std::uint32_t offered_group_ = kNone;

  std::vector<Kept> kept_;
  std::vector<std::uint32_t> free_kept_;
  // The groups kept, by place among the groups offered, with some let go
  // since: (place, group).
  std::deque<std::pair<std::uint64_t, std::uint32_t>> by_place_;
  // By slot: the closest of the groups offered to it one by one; one choice
  // for the nearest, one for each side otherwise.
  std::array<std::vector<Choice>, 2> own_;
  // By side, then element of the tree (the root at 1, the slots' leaves from
  // leaves_): the first tag of its list, kNone for none. Built with the
  // first run.
  std::size_t leaves_ = 0;
  std::array<std::vector<std::uint32_t>, 2> heads_;
  std::vector<Tag> tags_;
  std::uint32_t free_tag_ = kNone;
};

extern template class ClosestGroups<StampIndex>;
extern template class ClosestGroups<EventIndex>;

}  // namespace epochsieve
