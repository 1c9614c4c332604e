#pragma once

// What the steps of a run hand on to each other: the files, the settings
// worked out from the pos file's header, the events loaded, the form of the
// records and what the filter made of the log. Each step fills in what the
// later ones use; after a failure, what was filled in tells how far the run
// got.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_format.h"
#include "events/photos.h"
#include "filter/filter.h"
#include "filter/log_statistics.h"
#include "filter/records.h"
#include "filter/track.h"
#include "photos/exif_reader.h"
#include "run/command_line.h"
#include "run/day_logs.h"
#include "run/files.h"
#include "run/settings.h"
#include "run/warnings.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

/// What a step returns: its failure, or nothing when it went well.
using StepResult = std::optional<Failure>;

/// The inputs and outputs of a run, and the warnings of each input's lines.
struct RunFiles {
  RunFiles(const Options& options, const Console& console);

  /// The pos file; for a folder of logs (see DayLogs), the first of them.
  Source pos;
  /// The logs of a folder named as the pos file, in time order; empty for a
  /// pos file.
  DayLogs day;
  Source timestamps;
  /// The geoid grid, with --geoid.
  std::optional<Source> geoid;
  Destination output;
  std::optional<Destination> unmatched;
  /// The files of --also, in the order given.
  std::vector<Destination> also;
  /// The page of the flight, with --report.
  std::optional<Destination> report;
  StampWarnings timestamp_warnings;
  StampWarnings pos_warnings;
  /// The timestamp path is a folder whose photos are the events
  /// (IsFolderOfPhotoEvents): it is listed, never opened as a file.
  bool is_timestamp_folder = false;
  /// True when writing `file` could harm the pos file or one of the
  /// day's logs (see Source::IsSameFileAs).
  bool IsPosFile(const Target& file) const {
    return pos.IsSameFileAs(file) || IsOneOfTheLogs(day, file);
  }
  /// The timestamp path is a tree of flights (IsTreeOfFlights), a folder too.
  bool is_tree_of_flights = false;
  // Both inputs are open.
  bool are_inputs_open = false;
  // Every output is open, and truncated where it existed.
  bool are_outputs_open = false;
};

/// A flight of a tree of flights: its folder and its share of the day's
/// list and photos.
struct Flight {
  /// Its folder as the run names it, and below the tree's root.
  std::string folder;
  std::string below_root;
  /// What its events were read from, as the run names it: its drone
  /// timestamp file, or its folder for the photos' own times.
  std::string timestamp_file;
  /// Its entries of the list and its photos of photo_paths, each a range.
  std::size_t first_entry = 0;
  std::size_t entries = 0;
  std::size_t first_photo = 0;
  std::size_t photos = 0;
  /// Its events are its photos' own times.
  bool is_of_own_times = false;
  /// With --offset auto, the offset its events were moved by: "-1.300 s".
  std::string offset_found;
  /// The check of its camera's clock, as its summary line gives it:
  /// "median 2.345 m from the photos' own GPS positions over 3 photos".
  std::string clock_check;
};

/// The timestamp file as the run loaded it.
struct LoadedEvents {
  /// Made once the header has named the log's time scale.
  std::optional<TimestampList> list;
  LoadResult loaded;
  /// What the timestamp file is read as.
  EventFormat format = EventFormat::kStamps;
  /// The photos --photos gave, as their paths.
  std::vector<std::string> photo_paths;
  /// Each photo's own tags, by photo (as photo_paths); empty for a photo
  /// whose tags cannot be read.
  std::vector<std::optional<PhotoTags>> photo_tags;
  /// For each entry of the list, in the list's order, its photo: an index
  /// of photo_paths, or PhotoPairing::kNone for an entry without a photo.
  /// Empty when no photos were paired.
  std::vector<std::size_t> photo_of_entry;
  /// The events are the photos' own times, and each has whole seconds only.
  bool are_times_whole_seconds = false;
  /// The photos paired with no line of the timestamp file (a stray one, an
  /// extra one, a copy whose index another photo keeps), as indices of
  /// photo_paths: in no output, and counted as unmatched.
  std::vector<std::size_t> photos_without_event;
  /// The flights of a tree of flights, in list order; empty for any other
  /// timestamp file.
  std::vector<Flight> flights;
  /// Reading the timestamp file has begun.
  bool is_read = false;
  /// The shape of a list of stamps, once it is loaded whole.
  EpochShape shape;
  bool is_shape_known = false;

  /// The readable entries of the list.
  std::uint64_t Readable() const { return list->size() - loaded.unreadable; }
};

/// A file of --also: its format's writer, fed the records of the output
/// file.
struct AlsoRecords {
  std::shared_ptr<FormatRows> rows;
  /// A drone's events without photos, named by their indices alone.
  bool is_named_by_index = false;
};

/// The form of the records, and the events that it leaves out.
struct RunRecords {
  /// The chosen format's writer; null for the records.
  std::shared_ptr<FormatRows> rows;
  /// The records that --label leaves out of the records file.
  std::shared_ptr<std::vector<LeftOutRecord>> records_left_out =
      std::make_shared<std::vector<LeftOutRecord>>();
  /// A drone's events without photos, named by their indices alone.
  bool is_named_by_index = false;
  /// The writers of the files of --also, in the order given.
  std::vector<AlsoRecords> also;
  /// The events whose record --max-q refused: in no file, unmatched.
  std::shared_ptr<RefusedRecords> refused = std::make_shared<RefusedRecords>();
  /// With --geoid, the grid the heights above the geoid come from, and the
  /// first record it gave none for.
  std::shared_ptr<GeoidHeights> geoid;
  /// With --report, the writer that keeps each record's numbers for it.
  std::shared_ptr<FormatRows> report;

  /// The events left out of the output file, whichever its format.
  const std::vector<LeftOutRecord>& LeftOut() const {
    return rows ? rows->left_out : *records_left_out;
  }
};

/// Everything a run's steps hand on.
struct RunState {
  RunState(const Options& options, const Console& console) : files(options, console) {}

  RunFiles files;
  RunSettings settings;
  LoadedEvents events;
  RunRecords records;
  /// Built once the list is loaded.
  std::optional<TimestampIndex> index;
  /// What the filter made of the pos file, once it has read it.
  std::optional<FilterResult> filtered;
  /// The log's track, where the camera's clock was found or checked by it.
  std::optional<Track> track;
};

}  // namespace epochsieve
