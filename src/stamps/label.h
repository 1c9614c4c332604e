#pragma once

#include <string_view>

namespace epochsieve {

/// The label of a timestamp file line: the rest of the line after the stamp.
/// It starts after the first space, tab, comma or semicolon at or after
/// position 19 (where the stamp's fraction starts) and the spaces and tabs
/// that follow that separator; white space at its end is not part of it.
/// Empty when the line has no such separator or nothing after it.
std::string_view LabelOf(std::string_view line);

/// True for a comment line: its first character other than space or tab is
/// '%' or '#'.
bool IsCommentLine(std::string_view line);

}  // namespace epochsieve
