#pragma once

// The search of the indexes, for questions asked mostly in time order.

#include <algorithm>
#include <cstddef>

namespace epochsieve {

/// For Seek: no hint, so a plain binary search.
inline constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);

/// The first position in [first, end) whose element is not before, for a
/// predicate that holds for a prefix of the range; searched by galloping from
/// `hint`, since the pos stamps come in time order and the answer is almost
/// always at the hint or a step or two from it.
template <typename Slots, typename IsBefore>
std::size_t Seek(const Slots& slots, std::size_t first, std::size_t end, std::size_t hint,
                 IsBefore is_before) {
  std::size_t low = first;  // the answer lies in [low, high]
  std::size_t high = end;
  if (hint != kNoHint) {
    hint = std::clamp(hint, first, end);
    if (hint < end && is_before(slots[hint])) {
      low = hint + 1;
      for (std::size_t step = 1;; step *= 2) {
        const std::size_t probe = hint + step;
        if (probe >= end) break;
        if (!is_before(slots[probe])) {
          high = probe;
          break;
        }
        low = probe + 1;
      }
    } else {
      high = hint;
      for (std::size_t step = 1; step <= high - first; step *= 2) {
        const std::size_t probe = high - step;
        if (is_before(slots[probe])) {
          low = probe + 1;
          break;
        }
        high = probe;
      }
    }
  }
  return static_cast<std::size_t>(
      std::partition_point(slots.begin() + static_cast<std::ptrdiff_t>(low),
                           slots.begin() + static_cast<std::ptrdiff_t>(high), is_before) -
      slots.begin());
}

}  // namespace epochsieve
