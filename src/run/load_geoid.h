#pragma once

// The step that reads the geoid grid of --geoid, whole, before any output is
// opened.

#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// Reads the grid that --geoid names into `settings`, and readies `records`
/// to give the heights above it; nothing without --geoid. A file that is no
/// GTX grid is a failure.
StepResult LoadGeoid(const Console& console, RunFiles& files, RunSettings& settings,
                     RunRecords& records);

}  // namespace epochsieve
