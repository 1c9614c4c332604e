#pragma once

// The outputs of a run: checked against the inputs and each other, opened
// only once the inputs are open and the list is loaded, and, after a
// failure, removed again where the run created them.

#include <string>
#include <vector>

#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// Opens the output file and the unmatched file, and truncates them; none
/// may be the pos file, what --photos gave (the list, or one of the photos
/// of `events`), a flight's timestamp file, the geoid grid or the other
/// output.
StepResult OpenOutputs(const Options& options, const Console& console, RunFiles& files,
                       const LoadedEvents& events);

/// After a failure once the outputs were opened: each file the run created
/// is removed again, and each output that stays (a file that existed,
/// standard output) without all it was to hold is named in the failure as
/// incomplete, unless the failure is the writing of it or it is a terminal
/// or the null device.
void AbandonOutputs(RunFiles& files, Failure& failure);

}  // namespace epochsieve
