#pragma once

// A timestamp file read as a list of stamps, as it always was.

#include "run/run_state.h"

namespace epochsieve {

/// Loads the list of stamps into `events.list`, made with the settings'
/// shift, and warns of its odd lines.
StepResult LoadStamps(const RunSettings& settings, RunFiles& files, LoadedEvents& events);

}  // namespace epochsieve
