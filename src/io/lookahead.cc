/*
 * Streams the bytes a Lookahead has looked at: underflow asks for more until some lie past
 * handed_, then makes just those the get area, and reports the end when the limit is reached or
 * nothing more comes.
 */
#include "io/lookahead.h"

namespace epochsieve {

LookaheadBuffer::int_type LookaheadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (input_.bytes().size() <= handed_) {
    if (input_.bytes().size() >= limit_ || !input_.More(limit_)) {
      is_cut_ = input_.bytes().size() >= limit_;
      return traits_type::eof();
    }
  }
  const std::string_view bytes = input_.bytes().substr(0, limit_);
  // Only read through the get area, never written.
  char* const begin = const_cast<char*>(bytes.data()) + handed_;
  // More ends the validity of the earlier view, so the area is set from the current one.
  setg(begin, begin, begin + (bytes.size() - handed_));
  handed_ = bytes.size();
  return traits_type::to_int_type(*gptr());
}

}  // namespace epochsieve
