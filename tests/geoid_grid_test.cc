/*
 * Checks reading a geoid height grid from GTX bytes in memory and looking heights up in it. Each
 * test describes a small grid as a GtxGrid, turns it into file bytes with GtxBytes and has
 * GeoidGrid::FromGtx return either a grid or a refusal in words. GridOf and ReasonOf unwrap the
 * two outcomes, and ExpectHeights and ExpectMisses then compare lookups with values worked out by
 * hand. The lookups cover interpolation, edges, poles, longitude wrapping and nodes without
 * values. The last two tests cover refused headers and file sizes, where GtxFileSize must judge
 * from the 40 header bytes alone.
 */
#include "geodesy/geoid_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "gtx_bytes.h"

namespace epochsieve {
namespace {

// A float, as the grid's values are, so that it matches a stored node exactly; the nearby
// -88.8887f is tested below as an ordinary height.
constexpr float kNoData = -88.8888f;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// For bytes that must be accepted. If they are refused, the reason is recorded first, because the
// std::get after it throws std::bad_variant_access and would not say why.
GeoidGrid GridOf(const GtxGrid& grid) {
  auto read = GeoidGrid::FromGtx(GtxBytes(grid));
  if (const auto* reason = std::get_if<std::string>(&read)) ADD_FAILURE() << *reason;
  return std::get<GeoidGrid>(std::move(read));
}

// An accepted grid becomes the text "a grid", so one string comparison covers both outcomes and a
// failure shows which one came.
std::string ReasonOf(const std::string& bytes) {
  auto read = GeoidGrid::FromGtx(bytes);
  if (const auto* reason = std::get_if<std::string>(&read)) return *reason;
  return "a grid";
}

struct At {
  double latitude;
  double longitude;
  double height;
};

// The height is compared only once the lookup reports no miss. ASSERT_EQ leaves this helper alone,
// so a miss skips the remaining cases here while the calling test goes on.
void ExpectHeights(const GeoidGrid& grid, std::initializer_list<At> cases) {
  for (const At& at : cases) {
    SCOPED_TRACE(std::to_string(at.latitude) + ", " + std::to_string(at.longitude));
    const GeoidHeight height = grid.HeightAt(at.latitude, at.longitude);
    ASSERT_EQ(height.miss, GeoidMiss::kNone);
    EXPECT_NEAR(height.height, at.height, 1e-9);
  }
}

void ExpectMisses(const GeoidGrid& grid, GeoidMiss miss,
                  std::initializer_list<std::pair<double, double>> positions) {
  for (const auto& [latitude, longitude] : positions) {
    SCOPED_TRACE(std::to_string(latitude) + ", " + std::to_string(longitude));
    EXPECT_EQ(grid.HeightAt(latitude, longitude).miss, miss);
  }
}

// Two rows of three nodes from 10 N 20 E, a degree apart in latitude and two
// in longitude.
const GtxGrid kRegional{10.0, 20.0, 1.0, 2.0, 2, 3, {1, 2, 4, 3, 5, 9}};

// Values run row by row from the south and west to east within a row: 1, 2, 4 lie at latitude 10
// and 3, 5, 9 at latitude 11.
TEST(GeoidGrid, ReadsTheHeaderAndGivesEachNodeItsValue) {
  const GeoidGrid grid = GridOf(kRegional);
  EXPECT_EQ(grid.south(), 10.0);
  EXPECT_EQ(grid.west(), 20.0);
  EXPECT_EQ(grid.latitude_spacing(), 1.0);
  EXPECT_EQ(grid.longitude_spacing(), 2.0);
  EXPECT_EQ(grid.rows(), 2);
  EXPECT_EQ(grid.columns(), 3);
  EXPECT_FALSE(grid.is_global());
  ExpectHeights(grid,
                {{10, 20, 1}, {10, 22, 2}, {10, 24, 4}, {11, 20, 3}, {11, 22, 5}, {11, 24, 9}});
}

TEST(GeoidGrid, InterpolatesBilinearlyBetweenTheFourNodesAround) {
  // At 10.25, 23 the longitude is halfway between 22 and 24: the south row gives (2 + 4) / 2 = 3,
  // the north row (5 + 9) / 2 = 7, and a quarter of the way north gives 4. At 10.75, 20.5 the
  // weights are 0.75 north and 0.25 east, which makes 2.9375.
  ExpectHeights(
      GridOf(kRegional),
      {
          {10.5, 21, (1 + 2 + 3 + 5) / 4.0},
          {10.25, 23, 3 + 0.25 * (7 - 3)},
          {10.75, 20.5, 0.75 * 0.25 * 1 + 0.25 * 0.25 * 2 + 0.75 * 0.75 * 3 + 0.25 * 0.75 * 5},
      });
}

TEST(GeoidGrid, TakesTheEdgesNodesOnAnEdgeAndNothingBeyond) {
  const GeoidGrid grid = GridOf(kRegional);
  ExpectHeights(grid, {
                          // East and north edges, and the corner.
                          {10.5, 24, (4 + 9) / 2.0},
                          {11, 21, (3 + 5) / 2.0},
                          {11, 24, 9},
                          // A rounding beyond an edge is on it.
                          {11 + 1e-12, 21, 4},
                          {10 - 1e-12, 20 - 1e-12, 1},
                          {10.5, 24 + 1e-12, 6.5},
                          // Any number of turns round.
                          {10, 20 - 360, 1},
                          {11, 24 + 360, 9},
                          {10.5, 21 - 720, 2.75},
                      });
  // A thousandth of a degree beyond an edge is outside, unlike the 1e-12 above, so the tolerance
  // must stay between the two. Longitude 200 is off the grid whichever turn it is taken in.
  ExpectMisses(grid, GeoidMiss::kOutside,
               {{9.999, 21}, {11.001, 21}, {10.5, 19.999}, {10.5, 24.001}, {10.5, 200}});
}

TEST(GeoidGrid, AGlobalGridWrapsAcrossTheDateLine) {
  // Nodes at -180, -90, 0 and 90: the one after 90 is -180 again.
  const GeoidGrid grid =
      GridOf({-90.0, -180.0, 90.0, 90.0, 3, 4, {7, 7, 7, 7, 0, 10, 20, 30, -5, -5, -5, -5}});
  // The nodes span only 270 degrees from first to last; it is four columns times 90 degrees that
  // make the full turn.
  EXPECT_TRUE(grid.is_global());
  // Longitude 135 lies between the last node and the first again: (30 + 0) / 2 = 15. Longitude 179
  // is 359 / 90 = 3.989 columns from the west, so the node at 90 keeps a weight of 0.011 and gives
  // 0.333, the node at -180 adding 0.
  ExpectHeights(grid, {
                          {0, 135, 15},
                          {0, -135, 5},
                          {0, 180, 0},
                          {0, -180, 0},
                          {0, 179, 30 * (1 - 359.0 / 90 + 3)},
                          {0, -179, 10 / 90.0},
                          {0, 540, 0},
                          {0, -540, 0},
                          {0, 135 + 3600, 15},
                          {-45, 45, (7 + 7 + 20 + 30) / 4.0},
                          {45, 0, (20 - 5) / 2.0},
                      });
}

// Each pole's row holds one value throughout, so the longitude must not matter there.
TEST(GeoidGrid, AGlobalGridTakesThePolesRowsAndNothingPastThem) {
  const GeoidGrid grid =
      GridOf({-90.0, -180.0, 90.0, 90.0, 3, 4, {7, 7, 7, 7, 0, 10, 20, 30, -5, -5, -5, -5}});
  ExpectHeights(grid, {{90, 0, -5}, {90, 123.4, -5}, {-90, -77.7, 7}, {90 + 1e-12, 10, -5}});
  // Positions that are infinite or not a number count as outside, not as a node without a value.
  ExpectMisses(grid, GeoidMiss::kOutside,
               {{90.001, 0}, {-90.001, 0}, {kNan, 0}, {0, kNan}, {kInf, 0}, {0, -kInf}});
}

TEST(GeoidGrid, AGlobalGridWhoseLastColumnRepeatsTheFirstWrapsToo) {
  // Nodes at 0, 120, 240 and 360, on the equator alone.
  const GeoidGrid grid = GridOf({0.0, 0.0, 1.0, 120.0, 1, 4, {1, 4, 7, 1}});
  EXPECT_TRUE(grid.is_global());
  // Longitude -60 is 300, halfway between 240 and 360: (7 + 1) / 2 = 4. At 359 the fraction past
  // 240 is 119 / 120, which gives 7 - 6 * 0.99167 = 1.05. The repeated column must not be counted
  // as a further step of 120 degrees.
  ExpectHeights(
      grid,
      {{0, -60, 4}, {0, 360, 1}, {0, 300, 4}, {0, 60, 2.5}, {0, 359, 7 - 6 * 359.0 / 120 + 12}});
  // With a single row there is no second latitude to interpolate towards, so only the row's own
  // latitude has heights.
  ExpectMisses(grid, GeoidMiss::kOutside, {{0.5, 0}, {-0.5, 0}});
}

TEST(GeoidGrid, ARegionalGridAcrossTheDateLine) {
  // Nodes at 170, 180 and 190 (-170) degrees east.
  const GeoidGrid grid = GridOf({-10.0, 170.0, 10.0, 10.0, 2, 3, {1, 2, 3, 11, 12, 13}});
  EXPECT_FALSE(grid.is_global());
  // Longitudes are brought into the grid's own range before the lookup: -175 becomes 185, between
  // the nodes 2 and 3, and 530 becomes 170, the first column.
  ExpectHeights(grid,
                {{-10, -175, 2.5}, {-10, 185, 2.5}, {0, -170, 13}, {0, 530, 11}, {-5, 180, 7}});
  ExpectMisses(grid, GeoidMiss::kOutside, {{0, -169}, {0, 169}, {0, 0}});
}

TEST(GeoidGrid, LeavesOutNodesWithoutAValue) {
  const GeoidGrid grid = GridOf({0.0, 0.0, 1.0, 1.0, 2, 2, {1, kNoData, 3, 5}});
  // In the middle each node weighs 0.25; without the empty one the sum is 9 / 4 over a weight of
  // 0.75, which is 3. Where only one of two equal neighbours has a value, that value is the
  // result.
  ExpectHeights(grid, {
                          // The others' weights made up to one again.
                          {0.5, 0.5, (1 + 3 + 5) / 3.0},
                          {0.5, 1, 5},
                          {0, 0.5, 1},
                          {0, 0, 1},
                      });
  // On the node without a value, the others weigh nothing.
  ExpectMisses(grid, GeoidMiss::kNoData, {{0, 1}});
  ExpectMisses(GridOf({0.0, 0.0, 1.0, 1.0, 2, 2, {kNoData, kNoData, kNoData, kNoData}}),
               GeoidMiss::kNoData, {{0.5, 0.5}, {0, 0}, {1, 1}});
  // Values no geoid has, and not a number, are no values either.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The 2000 and the nan drop out, leaving (2 + 4) / 2 = 3 both in the middle and on the north
  // edge.
  ExpectHeights(GridOf({0.0, 0.0, 1.0, 1.0, 2, 2, {2000, nan, 2, 4}}),
                {{0.5, 0.5, 3}, {1, 0.5, 3}});
  // The limits themselves, -1000 and 1000, still count as heights.
  ExpectHeights(GridOf({0.0, 0.0, 1.0, 1.0, 2, 2, {-1000, 1000, -88.8887f, 0}}),
                {{0, 0, -1000}, {0, 1, 1000}, {1, 0, -88.8887f}});
}

// The values stay empty, so the bytes are a bare 40-byte header, enough for whatever is refused
// before the values are looked at.
GtxGrid WithHeader(double south, double west, double dlat, double dlon, std::int32_t rows,
                   std::int32_t columns) {
  return GtxGrid{south, west, dlat, dlon, rows, columns, {}};
}

TEST(GeoidGrid, RefusesAHeaderOfNoGrid) {
  const std::string kTiff =
      "it is a TIFF file, not a GTX grid; GDAL's gdal_translate -of GTX converts a GeoTIFF grid";
  struct Case {
    std::string bytes;
    std::string reason;
  };
  const std::string egm96 = GtxBytes(WithHeader(-90, -180, 0.25, 0.25, 721, 1440));
  // The same header written little-endian, each field's bytes reversed.
  std::string little = egm96;
  // Four 8-byte doubles come first, at offsets 0 to 24, then two 4-byte counts at 32 and 36.
  // Reversed, these doubles turn into tiny positive numbers that pass for a position and spacing,
  // so it is the counts that give the order away: 721, 0x000002D1, reads as 0xD1020000, which is
  // -788398080.
  for (std::size_t field = 0; field < 40; field += field < 32 ? 8 : 4) {
    const std::size_t size = field < 32 ? 8 : 4;
    std::reverse(little.begin() + static_cast<std::ptrdiff_t>(field),
                 little.begin() + static_cast<std::ptrdiff_t>(field + size));
  }
  // The TIFF signatures contain a zero byte, hence the explicit length of 4. One case is nothing
  // but its signature, so TIFF must be recognised before the length is checked. From -180, 1442
  // columns of 0.25 end at 180.25, one column more than the repeat of the first that is allowed.
  const Case cases[] = {
      {"", "it is no GTX grid: it holds 0 bytes, fewer than a header's 40"},
      {egm96.substr(0, 39), "it is no GTX grid: it holds 39 bytes, fewer than a header's 40"},
      {GtxBytes(WithHeader(0, 0, 1, 1, 0, 4)),
       "it is no GTX grid: its header gives 0 rows of 4 values"},
      {GtxBytes(WithHeader(0, 0, 1, 1, 2, -1)),
       "it is no GTX grid: its header gives 2 rows of -1 values"},
      {little, "it is no GTX grid: its header gives -788398080 rows of -1610285056 values"},
      {GtxBytes(WithHeader(0, 0, 0, 1, 2, 2)),
       "it is no GTX grid: its header gives a spacing of 0 by 1 degrees"},
      {GtxBytes(WithHeader(0, 0, -0.25, 0.25, 2, 2)),
       "it is no GTX grid: its header gives a spacing of -0.25 by 0.25 degrees"},
      {GtxBytes(WithHeader(0, 0, 1, kNan, 2, 2)),
       "it is no GTX grid: its header gives a spacing of 1 by nan degrees"},
      {GtxBytes(WithHeader(0, 0, 1, kInf, 2, 2)),
       "it is no GTX grid: its header gives a spacing of 1 by inf degrees"},
      {GtxBytes(WithHeader(-91, 0, 1, 1, 2, 2)),
       "it is no GTX grid: its header's rows run from latitude -91 to -90, beyond a pole"},
      {GtxBytes(WithHeader(89.5, 0, 1, 1, 2, 2)),
       "it is no GTX grid: its header's rows run from latitude 89.5 to 90.5, beyond a pole"},
      {GtxBytes(WithHeader(kNan, 0, 1, 1, 2, 2)),
       "it is no GTX grid: its header's rows run from latitude nan to nan, beyond a pole"},
      {GtxBytes(WithHeader(0, 361, 1, 1, 2, 2)),
       "it is no GTX grid: its header's first column lies at longitude 361"},
      {GtxBytes(WithHeader(0, -kInf, 1, 1, 2, 2)),
       "it is no GTX grid: its header's first column lies at longitude -inf"},
      {GtxBytes(WithHeader(0, -180, 1, 0.25, 2, 1442)),
       "it is no GTX grid: its header's columns run from longitude -180 to 180.25, beyond a "
       "turn"},
      // PROJ's own grids are GeoTIFF files, little- or big-endian, classic
      // or BigTIFF.
      {std::string("II*\0", 4) + egm96.substr(4), kTiff},
      {std::string("MM\0*", 4), kTiff},
      {std::string("II+\0", 4) + egm96.substr(4), kTiff},
      {std::string("MM\0+", 4) + egm96.substr(4), kTiff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(ReasonOf(c.bytes), c.reason);
    // Both entry points must refuse with the same words. For shorter inputs substr passes on what
    // there is, even nothing.
    const auto size = GeoidGrid::GtxFileSize(c.bytes.substr(0, 40));
    ASSERT_TRUE(std::holds_alternative<std::string>(size));
    EXPECT_EQ(std::get<std::string>(size), c.reason);
  }
}

TEST(GeoidGrid, TheFileHoldsExactlyTheValuesItsHeaderGives) {
  // 40 + 721 * 1440 * 4 = 4153000 bytes; one more column adds 721 * 4 = 2884.
  EXPECT_EQ(std::get<std::uint64_t>(
                GeoidGrid::GtxFileSize(GtxBytes(WithHeader(-90, -180, 0.25, 0.25, 721, 1440)))),
            4153000u);
  // The last column may repeat the first.
  EXPECT_EQ(std::get<std::uint64_t>(
                GeoidGrid::GtxFileSize(GtxBytes(WithHeader(-90, -180, 0.25, 0.25, 721, 1441)))),
            4155884u);
  // A minute's spacing ends a rounding off the pole.
  EXPECT_EQ(std::get<std::uint64_t>(GeoidGrid::GtxFileSize(
                GtxBytes(WithHeader(-90, -180, 1.0 / 60, 1.0 / 60, 10801, 21600)))),
            40u + 10801u * 21600u * 4u);
  // Three 4-byte values after the header make 52 bytes, where four are needed for 56.
  GtxGrid grid{0, 0, 1, 1, 2, 2, {1, 2, 3}};
  EXPECT_EQ(
      ReasonOf(GtxBytes(grid)),
      "it ends after 52 bytes, short of the 56 that its GTX header's 2 rows of 2 values take");
  grid.values = {1, 2, 3, 4, 5};
  EXPECT_EQ(ReasonOf(GtxBytes(grid)),
            "it holds more than the 56 bytes that its GTX header's 2 rows of 2 values take");
  grid.values = {1, 2, 3, 4};
  // A single byte too many is refused as well, not only a whole value.
  EXPECT_EQ(ReasonOf(GtxBytes(grid) + '\0'),
            "it holds more than the 56 bytes that its GTX header's 2 rows of 2 values take");
  // The same bytes without the extra one are accepted, so the refusals above come from the length
  // alone. The size of the largest counts, 2147483647 squared times 4 plus 40, still fits in 64
  // unsigned bits but in no narrower or signed type.
  EXPECT_EQ(ReasonOf(GtxBytes(grid)), "a grid");
  // The largest counts a header can give, without the bytes to back them.
  EXPECT_EQ(ReasonOf(GtxBytes(WithHeader(-90, -180, 1e-8, 1e-7, 2147483647, 2147483647))),
            "it ends after 40 bytes, short of the 18446744056529682476 that its GTX header's "
            "2147483647 rows of 2147483647 values take");
}

}  // namespace
}  // namespace epochsieve
