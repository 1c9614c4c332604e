#pragma once

// A file's bytes, read and written as they are: no line end is translated on
// any platform.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace epochsieve {

/// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file with these bytes.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace epochsieve
