#pragma once

#include <cstddef>
#include <streambuf>
#include <string_view>

#include "io/line_reader.h"

namespace epochsieve {

/// The start of an input, looked at before the input is read, and still to
/// be read afterwards: nothing looked at is lost to the reading. Over a file
/// or a pipe the run reads ahead of the stream (see InputBuffer::ReadAhead);
/// tests look at strings.
class Lookahead {
 public:
  virtual ~Lookahead() = default;

  /// The bytes looked at so far, from the start of the input; valid until
  /// the next call of More.
  virtual std::string_view bytes() const = 0;

  /// Looks at more of the input: one read, of what has arrived for live
  /// input, so that a pipe is never waited on for more than it holds. At most
  /// `limit` bytes are looked at in all. False when nothing more came: at the
  /// end of the input, after a failed read, or at the limit.
  virtual bool More(std::size_t limit) = 0;
};

/// The bytes of a Lookahead as a stream, handed out as they are looked at,
/// up to a limit, for a LineReader to cut into lines (with LookaheadOptions).
class LookaheadBuffer : public std::streambuf {
 public:
  LookaheadBuffer(Lookahead& input, std::size_t limit) : input_(input), limit_(limit) {}

  /// The limit ended the stream before the input's end.
  bool is_cut() const { return is_cut_; }

 protected:
  int_type underflow() override;

 private:
  Lookahead& input_;
  std::size_t limit_;
  std::size_t handed_ = 0;
  bool is_cut_ = false;
};

/// The line reader's options for a LookaheadBuffer: those of the input's own
/// reading, but taking what has arrived, as from any live input.
inline InputOptions LookaheadOptions(InputOptions options) {
  options.is_live = true;
  return options;
}

/// The line reader's first reads over a LookaheadBuffer; a longer line grows
/// its buffer.
inline constexpr std::size_t kLookaheadReadSize = std::size_t{64} << 10;

}  // namespace epochsieve
