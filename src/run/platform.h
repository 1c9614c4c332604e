#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_reader.h"

namespace epochsieve {

/// The command line as UTF-8 strings, program name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Readies the standard streams, once, before anything is read or written:
/// standard input hands over its bytes unchanged (line ends and Ctrl-Z are
/// read as in files), and UTF-8 text written to standard output or error
/// shows its characters on a console.
void SetUpStandardStreams();

/// Makes standard output pass bytes unchanged, for records that carry their
/// own line ends.
void SetStandardOutputBinary();

/// True when standard input (`stream` 0) or standard output (`stream` 1) is
/// the file at `path`, which redirections can make it.
bool IsStandardStreamFile(int stream, const std::filesystem::path& path);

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
