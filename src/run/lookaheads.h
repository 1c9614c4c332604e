#pragma once

// How the steps of a run look at the start of an input ahead of its reading,
// and read it as the platform reads text.

#include <cstddef>
#include <string_view>

#include "io/lookahead.h"
#include "platform/input_buffer.h"
#include "platform/text_mode.h"
#include "run/files.h"

namespace epochsieve {

/// The start of an input, read ahead of the stream that reads it: what is
/// looked at stays to be read.
class BufferLookahead final : public Lookahead {
 public:
  explicit BufferLookahead(InputBuffer& buffer) : buffer_(buffer) {}

  std::string_view bytes() const override { return buffer_.ahead(); }
  bool More(std::size_t limit) override { return buffer_.ReadAhead(limit) > 0; }

 private:
  InputBuffer& buffer_;
};

/// The start of an input as far as it has been read ahead, looked at further
/// only where that cannot wait on a writer: a live input is not read on.
class HeldLookahead final : public Lookahead {
 public:
  HeldLookahead(InputBuffer& buffer, bool is_live) : buffer_(buffer), is_live_(is_live) {}

  std::string_view bytes() const override { return buffer_.ahead(); }
  bool More(std::size_t limit) override { return !is_live_ && buffer_.ReadAhead(limit) > 0; }

 private:
  InputBuffer& buffer_;
  bool is_live_;
};

/// How the line reader reads `source`: as the platform reads text, and as
/// its data arrives when it is live.
inline InputOptions InputOptionsOf(const Source& source) {
  InputOptions options = PlatformInputOptions();
  options.is_live = source.is_live();
  return options;
}

}  // namespace epochsieve
