#include "stamps/label.h"

namespace epochsieve {

namespace {

// The stamp's fraction starts here; a separator before it lies inside the
// stamp's own layout.
constexpr std::size_t kFractionStart = 19;

bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// isspace in the C locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view LabelOf(std::string_view line) {
  if (line.size() <= kFractionStart) return {};
  const std::size_t separator = line.find_first_of(" \t,;", kFractionStart);
  if (separator == std::string_view::npos) return {};
  std::size_t first = separator + 1;
  while (first < line.size() && IsSpaceOrTab(line[first]))
    ++first;
  std::size_t end = line.size();
  while (end > first && IsCSpace(line[end - 1]))
    --end;
  return line.substr(first, end - first);
}

bool IsCommentLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsSpaceOrTab(line[i]))
    ++i;
  return i < line.size() && (line[i] == '%' || line[i] == '#');
}

}  // namespace epochsieve
