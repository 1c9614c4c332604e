#pragma once

// The walk over the slots of an index in list order, which the first-match
// mode takes: a tree over the slots whose leaves hold each slot's first
// untaken entry and whose inner elements hold the least of their two
// children, so that the slots of any ranges come out in the order of their
// first entries at O(log M) each, however many the ranges hold.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace epochsieve {

class ListOrderTree {
 public:
  /// A slot's first entry when it has no untaken entry left.
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  bool is_built() const { return !tree_.empty(); }

  /// Builds the tree over `slots` slots; `first_of(slot)` is a slot's first
  /// untaken entry, or kNoEntry.
  template <typename FirstOf>
  void Build(std::size_t slots, FirstOf first_of) {
    leaves_ = std::bit_ceil(std::max<std::size_t>(slots, 1));
    tree_.assign(2 * leaves_, kNoEntry);
    for (std::size_t n = 0; n < slots; ++n)
      tree_[leaves_ + n] = first_of(n);
    for (std::size_t i = leaves_ - 1; i >= 1; --i)
      tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }

  /// A slot's first untaken entry has changed.
  void Update(std::size_t slot, std::uint32_t first_entry) {
    std::size_t i = leaves_ + slot;
    tree_[i] = first_entry;
    for (i /= 2; i >= 1; i /= 2)
      tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }

  /// Starts a walk over the slots of the ranges added next.
  void Start() { heap_.clear(); }
  /// Adds the slots [first, end) to the walk.
  void AddRange(std::size_t first, std::size_t end) {
    // The range is covered by the few subtrees that lie wholly inside it.
    std::size_t low = leaves_ + first;
    std::size_t high = leaves_ + end;
    for (; low < high; low /= 2, high /= 2) {
      if (low % 2 == 1) Push(low++);
      if (high % 2 == 1) Push(--high);
    }
  }
  /// The next slot of the walk with an untaken entry, in the order of their
  /// first untaken entries; false when none is left.
  bool Next(std::size_t& slot) {
    // The subtree with the least entry goes first; opened, it gives way to
    // its children, so leaves come out in the order of their entries.
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(),
                    [this](std::size_t x, std::size_t y) { return tree_[x] > tree_[y]; });
      const std::size_t position = heap_.back();
      heap_.pop_back();
      if (position >= leaves_) {
        slot = position - leaves_;
        return true;
      }
      Push(2 * position);
      Push(2 * position + 1);
    }
    return false;
  }

 private:
  void Push(std::size_t position) {
    if (tree_[position] == kNoEntry) return;
    heap_.push_back(position);
    std::push_heap(heap_.begin(), heap_.end(),
                   [this](std::size_t x, std::size_t y) { return tree_[x] > tree_[y]; });
  }

  std::vector<std::uint32_t> tree_;
  std::size_t leaves_ = 0;
  std::vector<std::size_t> heap_;
};

}  // namespace epochsieve
