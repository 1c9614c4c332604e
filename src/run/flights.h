#pragma once

// A tree of flights: a folder, such as a drone's card's DCIM, whose
// subfolders each hold one flight's photos and, for a drone, its timestamp
// file. Each flight is loaded as a run of that folder alone would load it,
// within that folder only, and the flights' events make one list for the
// day, in the order of their folders.

#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "filter/filter.h"
#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// A folder of the tree that holds a flight.
struct FlightFolder {
  /// Its path below the tree's root, its folders parted by '/':
  /// "100_0001", "DCIM/100_0001".
  std::string below_root;
  /// Its path as the run names it: the root's argument joined to below_root.
  std::string path;
  /// Its drone timestamp file's path as the run names it; empty for a flight
  /// of the photos' own times.
  std::string timestamp_file;
};

/// True for a drone's timestamp file: a name that ends in "_Timestamp.MRK",
/// in any case, and does not start with '.'.
bool IsDroneTimestampName(std::string_view name);

/// True for a folder of a tree that is left out, with all below it: a
/// hidden one (its name starts with '.') and the output folders of the
/// photogrammetry programs (OpenDroneMap's "opensfm", "odm_*" and
/// "entwine_pointcloud", Pix4D's "1_initial" to "4_index", Metashape's
/// "*.files").
bool IsLeftOutFolderName(std::string_view name);

/// True when the timestamp path `argument` names a tree of flights: a
/// folder that holds neither an image file nor a drone timestamp file of its
/// own, and in whose subfolders FindFlights finds a flight.
bool IsTreeOfFlights(const std::string& argument);

/// The flights of the tree `argument`, in the order of their folders
/// (SortPhotoNames order of the names, at each level, each folder before
/// those below it): each folder that holds photos (IsImageName, as
/// ListPhotos finds them) is a flight, with its drone timestamp file where
/// it holds one, and nothing below it is looked at. The folders that
/// IsLeftOutFolderName names are left out, and so is every link to a
/// folder, which exiftool's -r with -i SYMLINKS leaves out too: a link that
/// leads back up the tree is never followed. A folder that holds two drone
/// timestamp files, or cannot be read, is a failure naming it. The drone
/// timestamp files of folders below the root that hold no photo, which are
/// no flight, go to `lone_timestamp_files` where it is given.
std::variant<std::vector<FlightFolder>, Failure> FindFlights(
    const std::string& argument, std::vector<std::string>* lone_timestamp_files = nullptr);

/// Loads each flight of the tree that the timestamp path names into the
/// day's `events`: its events from its own timestamp file with its photos
/// paired, or its photos' own times as events, each warned of as a run of
/// that flight alone warns of them; then the flights' events as one list
/// and the flights' photos, named by their paths below the root, to the
/// formats that name them.
StepResult LoadFlights(const Options& options, const Console& console, const RunSettings& settings,
                       RunFiles& files, LoadedEvents& events, RunRecords& records);

/// After the filter: each flight whose events no epoch of the log comes
/// near, one warning naming it and the span of UTC it needs.
void WarnOfFlightsOutsideLog(std::ostream& err, const RunSettings& settings,
                             const LoadedEvents& events, const FilterResult& filtered);

/// With --summary, a line for each flight, before the day's: its folder,
/// photos, events, records, events unmatched and photos without an event.
void WriteFlightSummaries(const Options& options, std::ostream& err, const LoadedEvents& events,
                          const RunRecords& records);

/// The counts of a flight, as its summary line gives them.
struct FlightCounts {
  std::size_t photos = 0;
  std::size_t events = 0;
  std::size_t records = 0;
  std::size_t unmatched = 0;
  std::size_t photos_without_event = 0;
};
FlightCounts CountsOf(const Flight& flight, const LoadedEvents& events, const RunRecords& records);

/// "flight 'DCIM/100_0001': 6 photos, 6 events listed, 5 records written,
/// 1 events unmatched, 1 photo without an event"
std::string FlightLine(const Flight& flight, const FlightCounts& counts);

}  // namespace epochsieve
