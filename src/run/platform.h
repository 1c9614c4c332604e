#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stamps/line_reader.h"

namespace epochsieve {

/// The command line as UTF-8 strings, program name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// The file system path that a command-line argument names.
std::filesystem::path PathOf(const std::string& argument);

/// How this platform's text mode reads input files.
InputOptions PlatformInputOptions();

/// The line end this platform's text files use.
std::string_view PlatformLineEnd();

/// True when both paths name one existing file that writing would harm or
/// that would feed itself: a regular file, a FIFO or a block device, under
/// any name or link. Character devices (a terminal, /dev/null) may be both.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace epochsieve
