#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "io/lookahead.h"

namespace epochsieve {

// A string looked at `step` bytes a read, as a pipe hands over what has
// arrived.
class StringLookahead final : public Lookahead {
 public:
  StringLookahead(std::string_view text, std::size_t step) : text_(text), step_(step) {}

  std::string_view bytes() const override { return text_.substr(0, seen_); }
  bool More(std::size_t limit) override {
    const std::size_t next = std::min({seen_ + step_, text_.size(), limit});
    if (next == seen_) return false;
    seen_ = next;
    return true;
  }
  // The bytes looked at so far.
  std::size_t seen() const { return seen_; }

 private:
  std::string_view text_;
  std::size_t step_;
  std::size_t seen_ = 0;
};

}  // namespace epochsieve
