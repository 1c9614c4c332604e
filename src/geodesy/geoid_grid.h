#pragma once

// A geoid model as a grid of its heights above the WGS84 ellipsoid, read from
// a file in the GTX format (PROJ's egm96_15.gtx, NOAA's grids), and its
// height at any position, interpolated as PROJ's vertical grid shift does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace epochsieve {

/// The bytes of a GTX file's header: the latitude and the longitude of the
/// south-western node and the spacing of the nodes in latitude and in
/// longitude, in degrees, as big-endian doubles, then the number of rows and
/// of columns, as big-endian 32-bit integers.
inline constexpr std::size_t kGtxHeaderBytes = 40;

/// Why a grid gives no height at a position.
enum class GeoidMiss : std::uint8_t {
  /// It gives one.
  kNone,
  /// The position lies outside the grid.
  kOutside,
  /// Every node that bears on the position lacks a value.
  kNoData,
};

/// The geoid's height above the ellipsoid at a position, in metres, or why
/// the grid gives none.
struct GeoidHeight {
  double height = 0.0;
  GeoidMiss miss = GeoidMiss::kNone;
};

/// The heights of a geoid above the WGS84 ellipsoid, in metres, at the nodes
/// of a grid of latitude and longitude.
class GeoidGrid {
 public:
  /// The size of the GTX file whose first kGtxHeaderBytes bytes (or fewer,
  /// for a shorter file) are `header`, in bytes; or why they are no header
  /// of a grid, as a reason such as "it is no GTX grid: its header gives 0
  /// rows of 1440 values".
  static std::variant<std::uint64_t, std::string> GtxFileSize(std::string_view header);

  /// The grid that a GTX file's bytes hold: the header, then rows × columns
  /// big-endian 32-bit floats, the rows from south to north, each from west
  /// to east; or why they hold none (GtxFileSize's reasons, and a file
  /// shorter or longer than its header makes it). A value of -88.8888, as
  /// NOAA's grids mark a node without one, or farther than 1000 m from the
  /// ellipsoid, or not a number, is no value.
  static std::variant<GeoidGrid, std::string> FromGtx(std::string_view bytes);

  /// The geoid's height at a latitude and longitude in degrees, interpolated
  /// bilinearly between the four nodes around it, as PROJ's vertical grid
  /// shift interpolates it: a longitude is taken any number of turns round
  /// (a grid that spans the globe wraps from its last column to its first,
  /// across the date line); a position on an edge of the grid, a pole
  /// included, takes the edge's nodes; a node without a value is left out
  /// and the weights of the others made up to one again. Outside the grid
  /// (within a billionth of a node's spacing of an edge counts as on it), or
  /// where all the nodes with a weight lack a value, it gives none.
  GeoidHeight HeightAt(double latitude, double longitude) const;

  /// The extent of the grid, in degrees: its south-western node and the
  /// spacing, and the number of rows and columns.
  double south() const { return south_; }
  double west() const { return west_; }
  double latitude_spacing() const { return latitude_spacing_; }
  double longitude_spacing() const { return longitude_spacing_; }
  std::int32_t rows() const { return rows_; }
  std::int32_t columns() const { return columns_; }
  /// The columns go round the globe: the one after the last is the first.
  bool is_global() const { return is_global_; }

 private:
  GeoidGrid() = default;

  double south_ = 0.0;
  double west_ = 0.0;
  double latitude_spacing_ = 1.0;
  double longitude_spacing_ = 1.0;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  bool is_global_ = false;
  // The values row by row from the south, each row from the west.
  std::vector<float> values_;
};

}  // namespace epochsieve
