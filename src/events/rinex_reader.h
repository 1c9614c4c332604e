#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_entry.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// BeiDou time: GPS time less the 14 s GPS time was ahead of UTC when BDT
/// began (2006-01-01).
inline constexpr TimeScale kBeidouTime{TimeScale::Base::kGpst, -14};

/// True for the first line of a RINEX file: "RINEX VERSION / TYPE" in
/// columns 61 to 80.
bool IsRinexHeaderLine(std::string_view line);

/// The scale of a RINEX time system as the header's TIME OF FIRST OBS names
/// it (columns 49 to 51, white space around it free): "GPS", "GAL", "QZS"
/// and "IRN" run on GPS time; "BDT" is kBeidouTime; "GLO" is UTC, in which
/// the format writes GLONASS times (not GLONASS's own UTC + 3 h). `blank`
/// is the scale of an empty name: the file's own system's. Empty for any
/// other name.
std::optional<TimeScale> RinexTimeScale(std::string_view system, const TimeScale& blank);

/// A RINEX 2 epoch record that ends before the lines it announced: the next
/// epoch record followed it sooner.
struct ShortRinexRecord {
  /// The line of the record's epoch line, and of the next epoch line.
  std::uint64_t line = 0;
  std::uint64_t next_line = 0;
  /// The lines that followed the epoch line, and those it announced.
  std::uint64_t lines = 0;
  std::uint64_t announced = 0;

  friend bool operator==(const ShortRinexRecord&, const ShortRinexRecord&) = default;
};

/// Reads the event marks of a receiver's observation file in RINEX 2.1x,
/// 3.0x or 4.0x, one line at a time: its header, then the epoch records.
///
/// The header: RINEX VERSION / TYPE first (a version 2, 3 or 4 in columns 1
/// to 9, 'O' in column 21, the file's system in column 41), the number of
/// observation types of `# / TYPES OF OBSERV` (RINEX 2, which needs it to
/// count the lines of a satellite), the system of TIME OF FIRST OBS (blank:
/// GLONASS's for a GLONASS file, BeiDou's for a BeiDou file, else GPS
/// time), then END OF HEADER.
///
/// An epoch record (RINEX 3 and 4: "> 2020 10 14 09 48 21.4412288  5  0",
/// RINEX 2: " 20 10 14  9 48 21.4412288  5  0", two-digit years 80 to 99
/// being 19xx, the others 20xx) gives the epoch flag and a count. Flag 5 is
/// an event: an entry at the record's time (seven decimals rounded to the
/// microsecond, a tie upwards) on the header's scale, labelled with its
/// number among the file's events (1, 2, ...; an unreadable one takes its
/// number too). For flags 2 to 5 the count is that of the special records
/// that follow, which are passed over, but a `# / TYPES OF OBSERV` among
/// them changes the number of types from there on; for flags 0, 1 and 6
/// it is that of the satellites, whose lines follow: one per satellite in
/// RINEX 3 and 4; in RINEX 2 the satellite list continued on one more line
/// for each 12 satellites past the first 12, then ceil(types / 5) lines per
/// satellite. In RINEX 3 and 4 a line that starts with '>' is an epoch
/// record wherever it stands; in RINEX 2 so is a line among a record's
/// satellite lines that reads in full as an epoch record (no observation
/// line can: its first 14 columns hold one number), and the record cut short
/// by it is noted (short_records()).
///
/// An epoch record that cannot be read, or an event whose time cannot, is
/// an unreadable event; after a record that cannot be read the lines are
/// passed over up to the next that reads as an epoch record.
class RinexEventReader {
 public:
  /// Takes the next line, without its line end, and its number (from 1).
  /// Once error() is set, every line holds no event.
  EventLine Add(std::string_view line, std::uint64_t line_number);

  /// Why the file cannot be read as an observation file, once a line has
  /// shown it ("the file is RINEX 'N', not observations"); empty while it
  /// can.
  const std::optional<std::string>& error() const { return error_; }

  /// Why the file cannot be read, at its end: error(), or that its header
  /// never ended. Empty for a file read to its end.
  std::optional<std::string> Finish() const;

  /// The major version (2, 3 or 4), 0 before the first line is read.
  int version() const { return version_; }
  /// The scale of the epochs, once the header has ended.
  const std::optional<TimeScale>& scale() const { return scale_; }
  /// The number of observation types (RINEX 2), as it stands.
  int observation_types() const { return observation_types_; }
  /// The RINEX 2 records that ended before the lines they announced, in file
  /// order.
  const std::vector<ShortRinexRecord>& short_records() const { return short_records_; }

 private:
  enum class State : std::uint8_t { kFirstLine, kHeader, kEpoch, kSkip, kSpecial, kLost, kFailed };

  /// Reads the RINEX VERSION / TYPE line that opens the file.
  void ReadFirstLine(std::string_view line);
  EventLine AddHeaderLine(std::string_view line);
  /// Reads `line` as an epoch record; `is_resync` when looking for one after
  /// a line that could not be read, which wants every field of it.
  EventLine AddEpoch(std::string_view line, std::uint64_t line_number, bool is_resync);
  void Fail(std::string reason);

  State state_ = State::kFirstLine;
  int version_ = 0;
  char file_system_ = ' ';
  std::optional<std::string> time_system_;
  std::optional<TimeScale> scale_;
  int observation_types_ = -1;
  /// Lines of the current record still to pass over.
  std::uint64_t lines_left_ = 0;
  /// The line of the current record's epoch line, and the lines it announced.
  std::uint64_t record_line_ = 0;
  std::uint64_t record_lines_ = 0;
  std::vector<ShortRinexRecord> short_records_;
  std::uint64_t events_ = 0;
  std::optional<std::string> error_;
};

}  // namespace epochsieve
