#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace epochsieve {

/// The exit statuses are part of the tool's contract.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 1,
  kExitFileError = 2,
};

/// Runs the tool on a parsed command line; messages go to `err`. A pos or
/// timestamp file named "-" is read from `in`, an output or unmatched file
/// named "-" is written to `out`.
ExitStatus Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

/// The whole program: parses `arguments` (program name first), runs, and
/// returns the exit status. `in`, `out` and `err` are the standard streams.
int RunMain(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace epochsieve
