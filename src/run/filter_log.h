#pragma once

// The step that filters the pos file into the output file: in one pass, or
// in parts at once by the pre-pass's workers.

#include <optional>

#include "filter/filter.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "stamps/timestamp_index.h"

namespace epochsieve {

/// Writes the records of the pos file's epochs that the events of `index`
/// take, in the form `records` gives; what the filter made of the file goes
/// to `filtered`. A write or a read that failed, and a position that is no
/// latitude and longitude, are failures.
StepResult FilterLog(const Options& options, const RunSettings& settings, RunFiles& files,
                     TimestampIndex& index, const RunRecords& records,
                     std::optional<FilterResult>& filtered);

}  // namespace epochsieve
