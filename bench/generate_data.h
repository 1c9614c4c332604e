#pragma once

#include <cstdint>
#include <string>

namespace epochsieve::bench {

struct DataSize {
  std::uint64_t pos_lines;
  std::uint64_t stamps;
};

/// How the stamps of the generated files are written; the moments are the
/// same whatever the style.
struct DataStyle {
  /// Events written "2021-03-28T08:15:35-05:00": the zone suffix reads as a
  /// fraction of -5 s, so each names the whole second five seconds before
  /// its written time, which is the event's second.
  bool is_zone_suffix = false;
  /// Epochs written with this text in place of their fraction, such as
  /// "1e10" for "2021/03/28 08:15:301e10", whose fraction reads as 10^10 s
  /// (a moment some 317 years after the log); none for ".mmm".
  const char* epoch_fraction = nullptr;
  /// Events written likewise, each with the whole second of its moment.
  const char* event_fraction = nullptr;
};

/// Writes a pos file like a receiver's position solution log (header lines,
/// 10 Hz epochs, 15 columns, the odd outage) and a timestamp file of events in
/// time order, about 95% of them within 60 ms of an epoch. The same size,
/// seed and style always give the same bytes, and the log of fewer lines is
/// the first lines of a longer one. With `is_pos_written` false the pos file
/// is left as it is (it would be written the same); with `stamps_path` empty
/// no timestamp file is written. Returns false when a file cannot be written.
bool GenerateData(const std::string& pos_path, const std::string& stamps_path, DataSize size,
                  std::uint64_t seed, bool is_pos_written = true, DataStyle style = {});

/// Writes a pos file whose first line holds a group and then one token that
/// makes the line `bytes` long, followed by an ordinary line, and a timestamp
/// file with the stamps of both groups.
bool GenerateLongLine(const std::string& pos_path, const std::string& stamps_path,
                      std::uint64_t bytes);

/// Copies a file with each LF written as CR: a file of CR-only line ends,
/// which is read as one line.
bool CopyWithCrLineEnds(const std::string& from, const std::string& to);

/// Writes a timestamp file whose first line holds a stamp followed by spaces
/// that make it `bytes` long, then the lines of the file `rest`.
bool GenerateLongStampLine(const std::string& stamps_path, std::uint64_t bytes,
                           const std::string& rest);

}  // namespace epochsieve::bench
