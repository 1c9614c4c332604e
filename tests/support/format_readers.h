#pragma once

// What the tests that feed the output formats to their real readers
// (exiftool, GDAL's ogrinfo, Python) share: the cutting of a reader's text
// into lines and fields, the check that a reader is installed, and the
// features that ogrinfo prints.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace epochsieve {

// About 0.1 mm in degrees, and in metres.
inline constexpr double kDegreeTolerance = 1e-9;
inline constexpr double kMetreTolerance = 1e-4;

inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline double Number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(!text.empty() && *end == '\0') << "not a number: '" << text << "'";
  return value;
}

inline bool IsCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

inline bool HasCommand(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Skips the test when `command` is missing, and fails it in CI.
#define REQUIRE_READER(command)                                                 \
  do {                                                                          \
    if (!::epochsieve::HasCommand(command)) {                                   \
      if (::epochsieve::IsCi())                                                 \
        FAIL() << (command) << " is missing; bash .ci/install installs it";     \
      GTEST_SKIP() << (command) << " is missing; bash .ci/install installs it"; \
    }                                                                           \
  } while (false)

// ogrinfo's features: the fields by name, the point's coordinates.
struct OgrFeature {
  std::map<std::string, std::string> fields;
  std::vector<double> point;
};

inline std::vector<OgrFeature> OgrFeatures(const std::string& text) {
  std::vector<OgrFeature> features;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      features.emplace_back();
      continue;
    }
    if (features.empty()) continue;
    const std::size_t point = line.find("POINT Z (");
    if (point != std::string::npos) {
      const std::string inside = line.substr(point + 9, line.rfind(')') - point - 9);
      for (const std::string& part : Split(inside, ' '))
        features.back().point.push_back(Number(part));
      continue;
    }
    // "  name (String) = value"
    const std::size_t type = line.find(" (");
    const std::size_t equals = line.find(") = ");
    if (type == std::string::npos || equals == std::string::npos || equals < type) continue;
    std::string key = line.substr(0, type);
    key.erase(0, key.find_first_not_of(' '));
    features.back().fields[key] = line.substr(equals + 4);
  }
  return features;
}

// ogrinfo's DateTime "2021/03/14 08:15:12.214+00" (no fraction for a whole
// second) as "2021-03-14T08:15:12.214Z".
inline std::string OgrTimeAsIso(std::string text) {
  EXPECT_EQ(text.substr(text.size() >= 3 ? text.size() - 3 : 0), "+00") << text;
  text.resize(text.size() - 3);
  if (text.find('.') == std::string::npos) text += ".000";
  for (char& c : text) {
    if (c == '/') c = '-';
    if (c == ' ') c = 'T';
  }
  return text + "Z";
}

}  // namespace epochsieve
