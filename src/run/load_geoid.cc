#include "run/load_geoid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "filter/records.h"
#include "geodesy/geoid_grid.h"

namespace epochsieve {

namespace {

// Reads up to `count` more bytes of `in` onto `bytes`, fewer at its end, in
// pieces: the bytes held are never more than the file has.
void ReadUpTo(std::istream& in, std::string& bytes, std::uint64_t count) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::streambuf* buffer = in.rdbuf();
  while (count > 0) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPiece));
    const std::size_t at = bytes.size();
    bytes.resize(at + take);
    const std::streamsize got =
        buffer->sgetn(bytes.data() + at, static_cast<std::streamsize>(take));
    bytes.resize(at + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
    if (got < static_cast<std::streamsize>(take)) return;
    count -= take;
  }
}

}  // namespace

StepResult LoadGeoid(const Console& console, RunFiles& files, RunSettings& settings,
                     RunRecords& records) {
  if (!files.geoid) return std::nullopt;
  Source& source = *files.geoid;
  if (StepResult failure = source.Open(console)) return failure;
  constexpr char kWhat[] = "cannot read geoid file";
  // The header tells how many bytes the grid takes; one more tells a file
  // that is longer.
  std::string bytes;
  ReadUpTo(source.stream(), bytes, kGtxHeaderBytes);
  if (StepResult failure = source.ReadFailure()) return failure;
  const auto size = GeoidGrid::GtxFileSize(bytes);
  if (const auto* reason = std::get_if<std::string>(&size)) {
    return Failure{kWhat, source.target().argument, *reason};
  }
  ReadUpTo(source.stream(), bytes, std::get<std::uint64_t>(size) - kGtxHeaderBytes + 1);
  if (StepResult failure = source.ReadFailure()) return failure;
  auto grid = GeoidGrid::FromGtx(bytes);
  if (auto* reason = std::get_if<std::string>(&grid)) {
    return Failure{kWhat, source.target().argument, std::move(*reason)};
  }
  settings.geoid = std::make_shared<const GeoidGrid>(std::move(std::get<GeoidGrid>(grid)));
  records.geoid = std::make_shared<GeoidHeights>();
  records.geoid->grid = settings.geoid;
  return std::nullopt;
}

}  // namespace epochsieve
