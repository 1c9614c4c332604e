#pragma once

// What this platform's text files are: how they read, how their lines end.

#include <string_view>

#include "io/line_reader.h"

namespace epochsieve {

/// How this platform's text mode reads input files.
InputOptions PlatformInputOptions();

/// The line end this platform's text files use.
std::string_view PlatformLineEnd();

}  // namespace epochsieve
