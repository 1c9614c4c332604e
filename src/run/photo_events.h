#pragma once

// The photos as their own events: each photo of a folder (or of a list of
// photos) an event at the moment its own tags give, labelled by its file
// name and paired with itself.

#include <optional>
#include <string>

#include "filter/track.h"
#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// True when the timestamp path is a folder whose photos are the events:
/// with '--events exif', or without --events when it holds photos (a folder
/// without them stays a timestamp file that cannot be opened).
bool IsFolderOfPhotoEvents(const Options& options, const Console& console);

/// Lists the photos of the timestamp path (a folder, or a file that lists
/// them) as events: each at OriginalMoment on the zone of its
/// OffsetTimeOriginal, else on --time-scale, else on UTC (warned of once),
/// moved onto the log's scale and by --offset as every event is. A photo
/// whose tags cannot be read or hold no DateTimeOriginal is warned of and
/// kept in the list as an unreadable event, which never matches. The photos,
/// their tags and the photo of each entry go to `events`, the photos'
/// paths to the formats that name them in `records`.
StepResult LoadPhotoEvents(const Options& options, const Console& console,
                           const RunSettings& settings, RunFiles& files, LoadedEvents& events,
                           RunRecords& records);

/// The warning that every photo's time has whole seconds only: each may be
/// up to a second off, as far as the camera moves in a second, which
/// `metres_per_second` gives (the log's median) when it is known.
std::string WholeSecondsWarning(std::optional<double> metres_per_second);

/// After the run, where every photo's time has whole seconds only: the
/// warning, with the log's median distance flown in a second from its
/// track (read once for the run, where the pos file can be read again).
void WarnOfWholeSeconds(RunFiles& files, const RunSettings& settings, const LoadedEvents& events,
                        std::optional<Track>& track);

}  // namespace epochsieve
