#pragma once

#include <cstdint>
#include <string>

namespace epochsieve::bench {

struct DataSize {
  std::uint64_t pos_lines;
  std::uint64_t stamps;
};

/// Writes a pos file like a receiver's position solution log (header lines,
/// 10 Hz epochs, 15 columns, the odd outage) and a timestamp file of events in
/// time order, about 95% of them within 60 ms of an epoch. The same size and
/// seed always give the same bytes. With `is_pos_written` false the pos file
/// is left as it is (it would be written the same). Returns false when a file
/// cannot be written.
bool GenerateData(const std::string& pos_path, const std::string& stamps_path, DataSize size,
                  std::uint64_t seed, bool is_pos_written = true);

}  // namespace epochsieve::bench
