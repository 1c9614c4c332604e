#pragma once

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "filter/matchers.h"
#include "stamps/stamps.h"

namespace epochsieve {

/// The exit statuses are part of the tool's contract.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 1,
  kExitFileError = 2,
};

inline constexpr char kUsageLine[] = "Epochsieve [pos file] [timestamp file] [output file]";

struct Options {
  std::string pos_path;
  std::string timestamp_path;
  std::string output_path;
  /// Stamps match when their difference is strictly below this, in seconds
  /// (`--tolerance`).
  double window = kDefaultWindow;
  MatchMode mode = MatchMode::kFirst;
  /// Where the listed stamps that took no line go; empty for nowhere.
  std::string unmatched_path;
  /// One line of counts on standard error when the run ends.
  bool is_summary = false;
};

/// What the command line asks for when it does not ask for a run.
enum class Request { kUsage, kHelp, kVersion };

/// A bad option or option value: the message names it.
struct UsageError {
  std::string message;
};

/// The options of a run, or what to do instead. Options stand before the
/// three positional arguments and `--` ends them; `--help` and `--version`
/// count only as the first argument. Arguments after the third positional one
/// are ignored.
std::variant<Options, Request, UsageError> ParseCommandLine(
    const std::vector<std::string>& arguments);

/// Runs the tool on a parsed command line; messages go to `err`. A pos file
/// named "-" is read from `in`, an output file named "-" is written to `out`.
ExitStatus Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

/// The whole program: parses `arguments` (program name first), runs, and
/// returns the exit status. `in`, `out` and `err` are the standard streams.
int RunMain(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace epochsieve
