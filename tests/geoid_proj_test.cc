// The heights above the geoid against PROJ's on the same grid: the grid's
// heights, as PROJ's cct gives them with +proj=vgridshift, at random
// positions, on the grid's edges, across the date line and near the poles,
// on PROJ's egm96_15.gtx and on small grids made here (regional, across the
// date line, with nodes without values); the records of the executable; and
// the heights that exiftool writes into photos from the exiftool file, read
// back above sea level.
//
// Where cct or the grid is missing the tests skip, but not in CI (CI set in
// the environment), where .ci/install has installed them (Debian's proj-bin
// and proj-data). EPOCHSIEVE_GEOID_GRID names another egm96_15.gtx.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"
#include "geodesy/geoid_grid.h"
#include "gtx_bytes.h"
#include "tiny_jpeg.h"

namespace epochsieve {
namespace {

// What the heights must agree to: a millimetre.
constexpr double kMillimetre = 1e-3;

std::string GridPath() {
  const std::string path = Environment("EPOCHSIEVE_GEOID_GRID");
  return path.empty() ? "/usr/share/proj/egm96_15.gtx" : path;
}

#define REQUIRE_PROJ()                                                           \
  do {                                                                           \
    REQUIRE_READER("cct");                                                       \
    if (!std::filesystem::exists(GridPath())) {                                  \
      if (::epochsieve::IsCi())                                                  \
        FAIL() << GridPath() << " is missing; bash .ci/install installs it";     \
      GTEST_SKIP() << GridPath() << " is missing; bash .ci/install installs it"; \
    }                                                                            \
  } while (false)

struct Position {
  double latitude;
  double longitude;
};

// Positions as text, so that PROJ and the tool read the same doubles.
std::string Degrees(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

class GeoidProj : public Cli {
 protected:
  // PROJ's height of the geoid at each position on `grid`, in order: empty
  // where cct gives none (outside the grid, or not a number).
  std::vector<std::optional<double>> ProjHeights(const std::string& grid,
                                                 const std::vector<Position>& positions) {
    std::string input;
    for (const Position& at : positions)
      input += Degrees(at.longitude) + " " + Degrees(at.latitude) + " 0 0\n";
    WriteFile(Path("cct.in"), input);
    // With the multiplier 1, z becomes z plus the grid's value.
    const Result run =
        RunShell("cct -d 9 +proj=vgridshift +grids=" + Quote(grid) + " +multiplier=1 cct.in");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::optional<double>> heights;
    const std::vector<std::string> lines = Lines(run.out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // A position without a height is a comment line and its reason.
      if (line.starts_with("# Record")) {
        heights.emplace_back();
        if (i + 1 < lines.size() && lines[i + 1].starts_with(" (")) ++i;
        continue;
      }
      double x = 0, y = 0;
      char rest[64] = "";
      if (std::sscanf(line.c_str(), "%lf %lf %63s", &x, &y, rest) != 3) {
        ADD_FAILURE() << "cct wrote '" << line << "'";
        heights.emplace_back();
        continue;
      }
      const std::string text = rest;
      if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) {
        heights.emplace_back();
      } else {
        heights.emplace_back(Number(text));
      }
    }
    EXPECT_EQ(heights.size(), positions.size()) << run.out << run.err;
    heights.resize(positions.size());
    return heights;
  }

  // Our grid's heights at the same positions, read as PROJ read them.
  static std::vector<std::optional<double>> OurHeights(const GeoidGrid& grid,
                                                       const std::vector<Position>& positions) {
    std::vector<std::optional<double>> heights;
    for (const Position& at : positions) {
      const GeoidHeight height =
          grid.HeightAt(Number(Degrees(at.latitude)), Number(Degrees(at.longitude)));
      heights.push_back(height.miss == GeoidMiss::kNone ? std::optional(height.height)
                                                        : std::nullopt);
    }
    return heights;
  }

  // Both give a height at the same positions, within a millimetre; the
  // largest difference.
  static double ExpectAlike(const std::vector<Position>& positions,
                            const std::vector<std::optional<double>>& ours,
                            const std::vector<std::optional<double>>& projs) {
    double largest = 0.0;
    for (std::size_t i = 0; i < positions.size() && i < ours.size() && i < projs.size(); ++i) {
      SCOPED_TRACE(Degrees(positions[i].latitude) + " " + Degrees(positions[i].longitude));
      EXPECT_EQ(ours[i].has_value(), projs[i].has_value());
      if (!ours[i] || !projs[i]) continue;
      const double difference = std::fabs(*ours[i] - *projs[i]);
      EXPECT_LT(difference, kMillimetre) << *ours[i] << " against PROJ's " << *projs[i];
      largest = std::max(largest, difference);
    }
    return largest;
  }
};

GeoidGrid ReadGrid(const std::string& bytes) {
  auto grid = GeoidGrid::FromGtx(bytes);
  if (const auto* reason = std::get_if<std::string>(&grid)) ADD_FAILURE() << *reason;
  return std::get<GeoidGrid>(std::move(grid));
}

// Random positions over the globe, and the edges, the date line and the
// poles of a global grid of a quarter of a degree.
std::vector<Position> GlobePositions() {
  std::vector<Position> positions;
  std::mt19937_64 random(20270102);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 20000; ++i)
    positions.push_back({-90.0 + 180.0 * unit(random), -180.0 + 360.0 * unit(random)});
  for (const double latitude : {-90.0, -89.999999999, -89.9, -89.875, 0.0, 0.125, 45.25, 89.875,
                                89.9, 89.999999999, 90.0}) {
    for (const double longitude : {-180.0, -179.999999999, -179.9, -179.875, -0.000000001, 0.0,
                                   90.125, 179.75, 179.8, 179.875, 179.999999999, 180.0}) {
      positions.push_back({latitude, longitude});
    }
  }
  return positions;
}

TEST_F(GeoidProj, TheGridsHeightsAreProjsWithinAMillimetre) {
  REQUIRE_PROJ();
  const GeoidGrid grid = ReadGrid(ReadFile(GridPath()));
  const std::vector<Position> positions = GlobePositions();
  const auto ours = OurHeights(grid, positions);
  const auto projs = ProjHeights(GridPath(), positions);
  const double largest = ExpectAlike(positions, ours, projs);
  for (const auto& height : ours)
    EXPECT_TRUE(height.has_value());
  RecordProperty("positions", static_cast<int>(positions.size()));
  RecordProperty("largest_difference_m", Degrees(largest));
  std::printf("%zu positions on %s, largest difference from PROJ %.3g m\n", positions.size(),
              GridPath().c_str(), largest);
}

TEST_F(GeoidProj, SmallGridsAreProjsOnTheirEdgesAcrossTheDateLineAndAroundHoles) {
  REQUIRE_READER("cct");
  const float no_data = -88.8888f;
  const struct {
    const char* name;
    GtxGrid grid;
  } grids[] = {
      // Across the date line, from 170 E to 170 W.
      {"pacific.gtx",
       {-10.0, 170.0, 5.0, 5.0, 3, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
      // West of Greenwich as east of it: 350 to 10 E.
      {"greenwich.gtx", {50.0, 350.0, 1.0, 10.0, 2, 3, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 7.5f}}},
      // Nodes without values, one of them an edge's.
      {"holes.gtx", {0.0, 0.0, 1.0, 1.0, 3, 3, {1, no_data, 3, 4, 5, no_data, 7, 8, 9}}},
      // Round the globe from 0 to 360 degrees east, the last column
      // repeating the first. PROJ (9.1) takes a longitude west of the first
      // column round by the grid's span, a turn and a column, not by a turn
      // (at -120 degrees, 360 E's value rather than 240 E's): only those
      // east of it are compared.
      {"repeat.gtx", {-90.0, 0.0, 90.0, 120.0, 3, 4, {5, 5, 5, 5, 1, 4, 7, 1, -2, -2, -2, -2}}},
      // Values farther than 1000 m from the ellipsoid, which are none.
      {"extremes.gtx", {0.0, 0.0, 1.0, 1.0, 2, 2, {1500, -1000.5f, 1000, -1000}}},
      // Round the globe from the south pole to the north pole, 90 degrees
      // apart, the last column not repeating the first.
      {"globe.gtx",
       {-90.0, -180.0, 45.0, 90.0, 5, 4, {-30, -30, -30, -30, 10, 20, 30, 40, -5, 15,
                                          25,  35,  1,   2,   3,  4,  60, 60, 60, 60}}},
  };
  for (const auto& [name, made] : grids) {
    SCOPED_TRACE(name);
    const std::string bytes = GtxBytes(made);
    WriteFile(Path(name), bytes);
    const GeoidGrid grid = ReadGrid(bytes);
    // A lattice of an eighth of a spacing over the grid and a spacing and a
    // half beyond it, and each turn round.
    std::vector<Position> positions;
    for (int row = -12; row <= 8 * (made.rows - 1) + 12; ++row) {
      for (int column = -12; column <= 8 * (made.columns - 1) + 12; ++column) {
        const double latitude = made.south + row * made.latitude_spacing / 8;
        double longitude = made.west + column * made.longitude_spacing / 8;
        if (std::fabs(latitude) > 90.0) continue;
        for (const double turn : {0.0, 360.0, -360.0}) {
          const double at = longitude + turn;
          const bool is_compared = std::string_view(name) != "repeat.gtx" || at >= made.west;
          if (at >= -180.0 && at <= 180.0 && is_compared) positions.push_back({latitude, at});
        }
      }
    }
    const auto ours = OurHeights(grid, positions);
    const auto projs = ProjHeights(Path(name).string(), positions);
    const double largest = ExpectAlike(positions, ours, projs);
    std::printf("%s: %zu positions, largest difference from PROJ %.3g m\n", name, positions.size(),
                largest);
  }
}

// A log in degrees at random positions over the globe and at the edges of
// the grid, an epoch a second, each listed.
struct Flight {
  std::string pos = "% GPST latitude(deg) longitude(deg) height(m) Q\n";
  std::string stamps;
  std::vector<Position> positions;
  std::vector<double> heights;
};

Flight MakeFlight() {
  Flight flight;
  std::vector<Position> positions = GlobePositions();
  positions.resize(2000);
  for (const Position at : {Position{90.0, 0.0}, Position{-90.0, 45.0}, Position{0.0, 180.0},
                            Position{0.0, -180.0}, Position{-33.5, 179.99}}) {
    positions.push_back(at);
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> height(-150.0, 3000.0);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const int seconds = static_cast<int>(i);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2021/03/14 %02d:%02d:%02d.000", 8 + seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    char h[32];
    std::snprintf(h, sizeof h, "%.4f", height(random));
    flight.pos += std::string(stamp) + " " + Degrees(positions[i].latitude) + " " +
                  Degrees(positions[i].longitude) + " " + h + " 1\n";
    flight.stamps += std::string(stamp) + " p" + std::to_string(i) + ".jpg\n";
    flight.positions.push_back(positions[i]);
    flight.heights.push_back(Number(h));
  }
  return flight;
}

TEST_F(GeoidProj, TheRecordsHeightsAboveTheGeoidAreProjs) {
  REQUIRE_PROJ();
  const Flight flight = MakeFlight();
  WriteInputs(flight.pos, flight.stamps);
  const auto projs = ProjHeights(GridPath(), flight.positions);
  for (const std::vector<std::string>& how : {std::vector<std::string>{"--geodetic"},
                                              {"--geodetic", "--threads", "3"},
                                              {"--format", "csv"}}) {
    SCOPED_TRACE(how.front() + (how.size() > 1 ? " " + how[1] : ""));
    std::vector<std::string> arguments = how;
    arguments.insert(arguments.end(), {"--geoid", GridPath(), "a.pos", "t.txt", "out"});
    const Result run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> lines = Lines(Lf(ReadFile(Path("out"))));
    const bool is_csv = how.front() == "--format";
    if (is_csv) lines.erase(lines.begin());
    ASSERT_EQ(lines.size(), flight.positions.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const std::vector<std::string> fields = Split(lines[i], is_csv ? ',' : ' ');
      ASSERT_EQ(fields.size(), 5u);
      ASSERT_TRUE(projs[i].has_value());
      const double above = Number(fields[4]);
      const double difference = std::fabs(above - (flight.heights[i] - *projs[i]));
      EXPECT_LT(difference, kMillimetre);
      largest = std::max(largest, difference);
    }
    std::printf("%s: %zu records, largest difference from PROJ %.3g m\n", arguments[0].c_str(),
                lines.size(), largest);
  }
}

std::string PhotoName(std::size_t i) {
  std::string name = "p";
  name.append(std::to_string(i)).append(".jpg");
  return name;
}

TEST_F(GeoidProj, ExiftoolWritesHeightsAboveSeaLevelIntoThePhotos) {
  REQUIRE_PROJ();
  REQUIRE_READER("exiftool");
  // Above and below sea level, where the geoid lies far above and far below
  // the ellipsoid.
  const std::vector<Position> positions = {
      {35.681238520, 139.767128360}, {-8.5, 80.25}, {52.0, -30.5}, {-60.25, -60.0}};
  const std::vector<std::string> heights = {"40.5096", "-100.0000", "30.0000", "-30.0000"};
  std::string pos = "% GPST latitude(deg) longitude(deg) height(m)\n";
  std::string stamps;
  std::filesystem::create_directories(Path("photos"));
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::string stamp =
        std::string("2021/03/14 08:15:3") + static_cast<char>('0' + i) + ".000";
    pos += stamp + " " + Degrees(positions[i].latitude) + " " + Degrees(positions[i].longitude) +
           " " + heights[i] + "\n";
    const std::string photo = PhotoName(i);
    stamps += stamp + " " + photo + "\n";
    WriteFile(Path("photos") / photo, TinyJpeg());
  }
  WriteInputs(pos, stamps);
  const Result run =
      Run({"--format", "exiftool", "--geoid", GridPath(), "a.pos", "t.txt", "gps.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Result written = RunShell("cd photos && exiftool -n -overwrite_original -csv=../gps.csv .");
  ASSERT_EQ(written.status, 0) << written.out << written.err;
  const Result read = RunShell(
      "exiftool -n -f -q -p '$FileName|$Composite:GPSAltitude|$GPS:GPSAltitudeRef' -ext jpg "
      "photos");
  ASSERT_EQ(read.status, 0) << read.err;
  std::map<std::string, std::vector<std::string>> tags;
  for (const std::string& line : Lines(read.out)) {
    const std::vector<std::string> fields = Split(line, '|');
    ASSERT_EQ(fields.size(), 3u) << line;
    tags[fields[0]] = fields;
  }
  ASSERT_EQ(tags.size(), positions.size()) << read.out;
  const auto projs = ProjHeights(GridPath(), positions);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::string photo = PhotoName(i);
    SCOPED_TRACE(photo);
    ASSERT_TRUE(projs[i].has_value());
    const double above_sea_level = Number(heights[i]) - *projs[i];
    const std::vector<std::string>& f = tags[photo];
    EXPECT_NEAR(Number(f[1]), above_sea_level, kMillimetre);
    EXPECT_EQ(f[2], above_sea_level < 0 ? "1" : "0");
    std::printf("%s: exiftool reads %s m (reference %s), PROJ gives %.4f m above sea level\n",
                photo.c_str(), f[1].c_str(), f[2].c_str(), above_sea_level);
  }
}

}  // namespace
}  // namespace epochsieve
