#pragma once

// The steps that finish the outputs once the filter is done: the end of a
// format's file and the warnings of what it holds or leaves out, then the
// unmatched file.

#include <iosfwd>

#include "run/command_line.h"
#include "run/run_state.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// Warns of the events left out of the output file (each naming the
/// timestamp file it was read from, in a tree of flights its flight's), writes the end of a
/// format's file and closes the output file.
StepResult FinishOutput(const Options& options, std::ostream& err, RunFiles& files,
                        const LoadedEvents& events, const RunRecords& records);

/// Writes the events the output file lacks to the unmatched file, when
/// there is one: those that took no record, and those whose record the
/// format left out; then each photo paired with no event, as a comment
/// line that every reader of an event file passes over,
/// "# a photo without an event: PATH".
StepResult WriteUnmatchedFile(std::ostream& err, RunFiles& files, const LoadedEvents& events,
                              const RunRecords& records);

}  // namespace epochsieve
