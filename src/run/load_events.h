#pragma once

// The step that loads the timestamp file, as the format it is given or
// shows at its start: a list of stamps, or an event file whose events are
// moved onto the log's scale and, with --photos, paired with the photos.

#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// Loads the timestamp file into `events`, its list made with `settings`;
/// the photos' paths, for the formats that name them, go to `records`.
StepResult LoadEvents(const Options& options, const Console& console, const RunSettings& settings,
                      RunFiles& files, LoadedEvents& events, RunRecords& records);

}  // namespace epochsieve
