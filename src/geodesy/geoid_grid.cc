// The geoid's heights from a GTX grid. Every count and offset of the file is
// checked against the bytes there are before any is used, so that a file
// that is no grid, cut short or too long, is refused rather than read past.

#include "geodesy/geoid_grid.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace epochsieve {

namespace {

// A position within this share of a node's spacing beyond an edge of the
// grid lies on it: the north edge of a grid whose spacing has no exact
// double (a minute, say) lies that far from 90 degrees.
constexpr double kEdgeTolerance = 1e-9;

// NOAA's grids mark a node without a value so; PROJ takes values farther
// from the ellipsoid than any geoid lies as such marks too.
constexpr float kNoDataMark = -88.8888f;
constexpr double kMostHeight = 1000.0;

std::uint64_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

double DoubleAt(std::string_view bytes, std::size_t at) {
  return std::bit_cast<double>(BigEndian(bytes, at, 8));
}

std::int32_t Int32At(std::string_view bytes, std::size_t at) {
  return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(BigEndian(bytes, at, 4)));
}

float FloatAt(std::string_view bytes, std::size_t at) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(BigEndian(bytes, at, 4)));
}

// The shortest text that reads back as `value`.
std::string Shortest(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

struct GtxHeader {
  double south = 0.0;
  double west = 0.0;
  double latitude_spacing = 0.0;
  double longitude_spacing = 0.0;
  std::int32_t rows = 0;
  std::int32_t columns = 0;
};

// What a GTX header that is none is taken for.
constexpr char kNoGrid[] = "it is no GTX grid: ";

// TIFF's byte-order marks and versions, classic and BigTIFF: the form of
// PROJ's own grids, which GDAL converts.
bool IsTiff(std::string_view bytes) {
  return bytes.starts_with(std::string_view("II*\0", 4)) ||
         bytes.starts_with(std::string_view("MM\0*", 4)) ||
         bytes.starts_with(std::string_view("II+\0", 4)) ||
         bytes.starts_with(std::string_view("MM\0+", 4));
}

// The header of a GTX file, or why it is none.
std::variant<GtxHeader, std::string> ReadHeader(std::string_view bytes) {
  if (IsTiff(bytes)) {
    return "it is a TIFF file, not a GTX grid; GDAL's gdal_translate -of GTX converts a GeoTIFF "
           "grid";
  }
  if (bytes.size() < kGtxHeaderBytes) {
    return kNoGrid + std::string("it holds ") + std::to_string(bytes.size()) +
           " bytes, fewer than a header's " + std::to_string(kGtxHeaderBytes);
  }
  GtxHeader header{DoubleAt(bytes, 0),  DoubleAt(bytes, 8), DoubleAt(bytes, 16),
                   DoubleAt(bytes, 24), Int32At(bytes, 32), Int32At(bytes, 36)};
  if (header.rows < 1 || header.columns < 1) {
    return kNoGrid + std::string("its header gives ") + std::to_string(header.rows) + " rows of " +
           std::to_string(header.columns) + " values";
  }
  const auto is_spacing = [](double spacing) { return std::isfinite(spacing) && spacing > 0.0; };
  if (!is_spacing(header.latitude_spacing) || !is_spacing(header.longitude_spacing)) {
    return kNoGrid + std::string("its header gives a spacing of ") +
           Shortest(header.latitude_spacing) + " by " + Shortest(header.longitude_spacing) +
           " degrees";
  }
  const double last_row = static_cast<double>(header.rows - 1);
  const double north = header.south + last_row * header.latitude_spacing;
  const bool is_within_poles =
      std::isfinite(header.south) && header.south >= -90.0 &&
      (90.0 - header.south) / header.latitude_spacing >= last_row - kEdgeTolerance;
  if (!is_within_poles) {
    return kNoGrid + std::string("its header's rows run from latitude ") + Shortest(header.south) +
           " to " + Shortest(north) + ", beyond a pole";
  }
  if (!std::isfinite(header.west) || std::fabs(header.west) > 360.0) {
    return kNoGrid + std::string("its header's first column lies at longitude ") +
           Shortest(header.west);
  }
  // The last column may repeat the first, a turn east of it, and no more.
  const double last_column = static_cast<double>(header.columns - 1);
  if (360.0 / header.longitude_spacing < last_column - kEdgeTolerance) {
    return kNoGrid + std::string("its header's columns run from longitude ") +
           Shortest(header.west) + " to " +
           Shortest(header.west + last_column * header.longitude_spacing) + ", beyond a turn";
  }
  return header;
}

std::uint64_t FileSizeOf(const GtxHeader& header) {
  return kGtxHeaderBytes + static_cast<std::uint64_t>(header.rows) *
                               static_cast<std::uint64_t>(header.columns) * sizeof(float);
}

std::string ValuesOf(const GtxHeader& header) {
  return std::to_string(header.rows) + " rows of " + std::to_string(header.columns) + " values";
}

bool IsValue(float value) {
  return value != kNoDataMark && std::fabs(value) <= kMostHeight;
}

}  // namespace

std::variant<std::uint64_t, std::string> GeoidGrid::GtxFileSize(std::string_view header) {
  auto read = ReadHeader(header);
  if (auto* reason = std::get_if<std::string>(&read)) return std::move(*reason);
  return FileSizeOf(std::get<GtxHeader>(read));
}

std::variant<GeoidGrid, std::string> GeoidGrid::FromGtx(std::string_view bytes) {
  auto read = ReadHeader(bytes);
  if (auto* reason = std::get_if<std::string>(&read)) return std::move(*reason);
  const GtxHeader& header = std::get<GtxHeader>(read);
  const std::uint64_t size = FileSizeOf(header);
  if (bytes.size() < size) {
    return "it ends after " + std::to_string(bytes.size()) + " bytes, short of the " +
           std::to_string(size) + " that its GTX header's " + ValuesOf(header) + " take";
  }
  if (bytes.size() > size) {
    return "it holds more than the " + std::to_string(size) + " bytes that its GTX header's " +
           ValuesOf(header) + " take";
  }
  GeoidGrid grid;
  grid.south_ = header.south;
  grid.west_ = header.west;
  grid.latitude_spacing_ = header.latitude_spacing;
  grid.longitude_spacing_ = header.longitude_spacing;
  grid.rows_ = header.rows;
  grid.columns_ = header.columns;
  grid.is_global_ = static_cast<double>(header.columns) * header.longitude_spacing >=
                    360.0 - kEdgeTolerance * header.longitude_spacing;
  // The size is that of the bytes there are, so the count fits in memory.
  const auto count = static_cast<std::size_t>((size - kGtxHeaderBytes) / sizeof(float));
  grid.values_.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    grid.values_[i] = FloatAt(bytes, kGtxHeaderBytes + i * sizeof(float));
  return grid;
}

GeoidHeight GeoidGrid::HeightAt(double latitude, double longitude) const {
  constexpr GeoidHeight kOutside{0.0, GeoidMiss::kOutside};
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return kOutside;
  const double last_row = static_cast<double>(rows_ - 1);
  const double last_column = static_cast<double>(columns_ - 1);
  // The position in rows and columns from the south-western node.
  double y = (latitude - south_) / latitude_spacing_;
  if (!(y >= -kEdgeTolerance && y <= last_row + kEdgeTolerance)) return kOutside;
  y = std::fmin(std::fmax(y, 0.0), last_row);
  // East of the western edge by 0 to 360 degrees.
  double east = std::fmod(longitude - west_, 360.0);
  if (east < 0.0) east += 360.0;
  double x = east / longitude_spacing_;
  const double turn = 360.0 / longitude_spacing_;
  if (is_global_) {
    if (x >= turn) x = 0.0;
  } else if (x > last_column + kEdgeTolerance) {
    // Just west of the western edge is on it.
    if (x < turn - kEdgeTolerance) return kOutside;
    x = 0.0;
  } else {
    x = std::fmin(x, last_column);
  }
  const auto row = static_cast<std::int32_t>(std::floor(y));
  auto column = static_cast<std::int32_t>(std::floor(x));
  // A grid a billionth of a spacing short of the globe: its last column's
  // east is its first.
  if (column >= columns_) {
    column = 0;
    x = 0.0;
  }
  const std::int32_t next_row = row + 1 < rows_ ? row + 1 : row;
  std::int32_t next_column = column + 1;
  if (next_column >= columns_) next_column = is_global_ ? 0 : column;
  const double fx = x - column;
  const double fy = y - row;
  const auto value = [this](std::int32_t r, std::int32_t c) {
    return values_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(c)];
  };
  struct Node {
    float value;
    double weight;
  };
  const Node nodes[] = {
      {value(row, column), (1.0 - fx) * (1.0 - fy)},
      {value(row, next_column), fx * (1.0 - fy)},
      {value(next_row, column), (1.0 - fx) * fy},
      {value(next_row, next_column), fx * fy},
  };
  double sum = 0.0;
  double weights = 0.0;
  int with_value = 0;
  for (const Node& node : nodes) {
    if (!IsValue(node.value)) continue;
    // Two statements, so that no compiler fuses them into one multiply-add.
    const double part = static_cast<double>(node.value) * node.weight;
    sum += part;
    weights += node.weight;
    ++with_value;
  }
  if (with_value == 0 || !(weights > 0.0)) return GeoidHeight{0.0, GeoidMiss::kNoData};
  return GeoidHeight{with_value == 4 ? sum : sum / weights, GeoidMiss::kNone};
}

}  // namespace epochsieve
