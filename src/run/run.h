#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "run/files.h"

namespace epochsieve {

/// The exit statuses are part of the tool's contract.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 1,
  kExitFileError = 2,
  /// Everything was read and written, but fewer events took a record than
  /// --min-matched asks for.
  kExitFewMatched = 3,
};

/// Runs the tool on a parsed command line; messages go to the console's
/// error stream. A pos or timestamp file named "-" is read from its input, an
/// output, unmatched or --also file named "-" is written to its output.
ExitStatus Run(const Options& options, const Console& console);

/// The whole program: parses `arguments` (program name first), runs, and
/// returns the exit status.
int RunMain(const std::vector<std::string>& arguments, const Console& console);

}  // namespace epochsieve
