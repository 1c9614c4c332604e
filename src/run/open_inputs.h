#pragma once

// The first steps of a run: the arguments it ignores, and the inputs opened
// and looked at before anything else is read.

#include <iosfwd>

#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// Warns of each argument after the output file.
void WarnOfIgnoredArguments(const Options& options, std::ostream& err);

/// Opens the pos file and the timestamp file. A photo list that is one of
/// them, and an input compressed by gzip, are failures.
StepResult OpenInputs(const Options& options, const Console& console, RunFiles& files);

}  // namespace epochsieve
