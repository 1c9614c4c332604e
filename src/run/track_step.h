#pragma once

// The log's track, read from the pos file in a pass of its own through the
// handle that was opened, for what needs positions at other moments than
// the records' (the camera's clock, the report's map). A pos file on
// standard input or a pipe, which can be read once, has none.

#include <optional>
#include <variant>

#include "filter/track.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// True for a pos file that can be read again: a regular file, opened by
/// name.
bool IsReadableAgain(const Source& pos);

/// The track of the pos file, read again from its start (see
/// IsReadableAgain); a failed read is a failure naming the pos file.
std::variant<Track, Failure> ReadTrackAgain(RunFiles& files, const RunSettings& settings);

/// The run's track: `track` when it has been read, else read once into it;
/// null for a pos file that cannot be read again or whose reading failed.
const Track* TrackOfRun(RunFiles& files, const RunSettings& settings, std::optional<Track>& track);

}  // namespace epochsieve
