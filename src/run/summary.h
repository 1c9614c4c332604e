#pragma once

// The last steps of a run that went through: the warnings of a result that
// cannot be what was meant, the summary of --summary, and the check of
// --min-matched.

#include <iosfwd>
#include <optional>
#include <string>

#include "filter/filter.h"
#include "run/command_line.h"
#include "run/run_state.h"

namespace epochsieve {

/// What the files and the counts say of a run that cannot be what was
/// meant, though every file was read and written: the two files given the
/// other way round, few events matched, a real-time check far off, records
/// interpolated across outages.
void WarnOfDoubts(const Options& options, const RunSettings& settings, std::ostream& err,
                  const LoadedEvents& events, const FilterResult& filtered);

/// The counts of --summary: those of a list of stamps as they always were;
/// an event file's events named so, and its unreadable lines apart from the
/// pos file's.
void WriteSummary(const Options& options, const RunSettings& settings, std::ostream& err,
                  const LoadedEvents& events, const RunRecords& records,
                  const FilterResult& filtered,
                  const std::optional<std::string>& clock_check = std::nullopt);

/// After a run that succeeded: the message of a run in which fewer events
/// took a record than --min-matched asks for; empty when there is none.
std::optional<std::string> BelowMinimum(const Options& options, const LoadedEvents& events,
                                        const RunRecords& records);

}  // namespace epochsieve
