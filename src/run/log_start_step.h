#pragma once

// The step that reads the start of the pos file, ahead of the filter, and
// works out the run's settings from its header.

#include "run/command_line.h"
#include "run/run_state.h"

namespace epochsieve {

/// Reads the pos file's header, and its first epochs when the window is
/// their usual interval, into `settings`; makes the writer of the chosen
/// format into `records`. A header that cannot give what the options ask
/// for is a failure.
StepResult ReadLogHeader(const Options& options, RunFiles& files, RunSettings& settings,
                         RunRecords& records);

}  // namespace epochsieve
