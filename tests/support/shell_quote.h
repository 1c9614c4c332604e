#pragma once

#include <string>
#include <string_view>

namespace epochsieve {

/// `text` as one word of a POSIX shell command: in single quotes, each single
/// quote in it written as '\''.
inline std::string Quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace epochsieve
