#pragma once

#include <string>

namespace epochsieve {

// A JPEG of one grey pixel: start of image, a JFIF segment, a quantisation
// table, the frame, one DC and one AC Huffman table of a single code each,
// the scan (the DC difference 0 and the end of block, two 0 bits padded with
// 1 bits) and the end of image.
inline std::string TinyJpeg() {
  std::string hex = "ffd8ffe000104a46494600010100000100010000ffdb004300";
  for (int i = 0; i < 64; ++i)
    hex += "01";
  hex +=
      "ffc0000b080001000101011100"
      "ffc40014000100000000000000000000000000000000"
      "ffc40014100100000000000000000000000000000000"
      "ffda0008010100003f00"
      "3f"
      "ffd9";
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace epochsieve
