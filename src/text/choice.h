#pragma once

#include <span>
#include <string>
#include <string_view>

namespace epochsieve {

/// Names as a message offers a choice among them: "a", "a or b",
/// "a, b, c or d"; empty for none.
inline std::string ChoiceOf(std::span<const std::string_view> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace epochsieve
