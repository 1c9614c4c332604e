#pragma once

// A temporary folder of a test's own. Its name is new: it is made by one
// create_directory, which fails where the name is taken, and another name is
// tried, so that no two runs share a folder, whether they are one user's or
// two users', and no run empties or fills a folder it did not make. Nothing
// of the name is a folder of its own (a parameterised test's "Name/Param"
// becomes "Name_Param"), so that nothing is left behind once the folder is
// removed.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace epochsieve {

/// Makes the folder PREFIX-NAME-NUMBER (PREFIX-NUMBER for an empty NAME)
/// under the system's temporary folder, NAME with every character but
/// letters, digits, '-' and '_' made '_', and returns its path; throws when
/// no such folder can be made.
inline std::filesystem::path MakeTempFolder(std::string_view prefix, std::string_view name) {
  std::string stem(prefix);
  stem += '-';
  for (char c : name) {
    const bool is_kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    stem += is_kept ? c : '_';
  }
  if (!name.empty()) stem += '-';
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t number = (std::uint64_t{random()} << 32) ^ random();
    const std::filesystem::path folder = base / (stem + std::to_string(number));
    if (std::filesystem::create_directory(folder, error)) return folder;
    // A name that is taken, by a folder or by anything else, is passed over.
    if (error && error != std::errc::file_exists) break;
  }
  if (!error) error = std::make_error_code(std::errc::file_exists);
  throw std::filesystem::filesystem_error("cannot make a temporary folder", base / stem, error);
}

}  // namespace epochsieve
