#pragma once

// The photos of --photos paired with the events of an event file.

#include <string>
#include <vector>

#include "events/event_file.h"
#include "events/event_format.h"
#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// Pairs the photos of --photos with the events of `file`: their labels go
/// to `labels`, the photos' paths, their tags and the photo of each entry of
/// the list to `events`, and the photos to the
/// chosen format's writer in `records`; photos and events that go without
/// are warned of. Different counts paired in order are a failure, as is a
/// list of photos that cannot be read.
StepResult PairPhotosWith(const Options& options, const Console& console, const EventFile& file,
                          EventFormat format, const Target& timestamps,
                          std::vector<std::string>& labels, LoadedEvents& events,
                          RunRecords& records);

}  // namespace epochsieve
