#pragma once

#include <span>
#include <string>
#include <string_view>

namespace epochsieve {

/// Names as a sentence lists them, the last two joined by `conjunction`:
/// "a", "a and b", "a, b and c"; empty for none.
inline std::string ListOf(std::span<const std::string_view> names, std::string_view conjunction) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (i + 1 == names.size()) {
        text.append(" ").append(conjunction).append(" ");
      } else {
        text += ", ";
      }
    }
    text += names[i];
  }
  return text;
}

/// Names as a message offers a choice among them: "a", "a or b",
/// "a, b, c or d"; empty for none.
inline std::string ChoiceOf(std::span<const std::string_view> names) {
  return ListOf(names, "or");
}

}  // namespace epochsieve
