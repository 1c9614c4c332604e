#pragma once

// The bytes of a geoid grid in the GTX format, made by hand for the tests:
// the 40-byte big-endian header, then the values row by row from the south,
// each row from the west, as big-endian floats.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace epochsieve {

struct GtxGrid {
  double south = 0.0;
  double west = 0.0;
  double latitude_spacing = 1.0;
  double longitude_spacing = 1.0;
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<float> values;
};

inline void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    out += static_cast<char>(value >> (8 * i) & 0xff);
}

inline std::string GtxBytes(const GtxGrid& grid) {
  std::string bytes;
  for (const double number : {grid.south, grid.west, grid.latitude_spacing, grid.longitude_spacing})
    AppendBigEndian(bytes, std::bit_cast<std::uint64_t>(number), 8);
  AppendBigEndian(bytes, std::bit_cast<std::uint32_t>(grid.rows), 4);
  AppendBigEndian(bytes, std::bit_cast<std::uint32_t>(grid.columns), 4);
  for (const float value : grid.values)
    AppendBigEndian(bytes, std::bit_cast<std::uint32_t>(value), 4);
  return bytes;
}

}  // namespace epochsieve
