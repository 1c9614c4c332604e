#pragma once

// Whether the pos file and the timestamp file look given the other way
// round, as the run tells when it stops with an error.

#include "run/command_line.h"
#include "run/run_state.h"

namespace epochsieve {

/// Whether a list of stamps looks like a solution log: three numbers after
/// most of its first readable stamps, or a column line among its comments.
EpochShape ShapeOfList(const TimestampList& list, bool has_column_line);

/// The check of a run that stops with an error, on what has been read of
/// the two files: the whole list and the pos file as far as the filter read
/// it, or else the start of each.
bool IsSwappedAtFailure(const Options& options, RunState& run);

}  // namespace epochsieve
