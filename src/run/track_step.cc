#include "run/track_step.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>

#include "filter/log_values.h"
#include "platform/input_buffer.h"
#include "platform/read_at.h"
#include "run/lookaheads.h"

namespace epochsieve {

namespace {

// The pos file read again from its start, by offset through the handle
// that was opened: the stream's own reads are left where they stand.
class OffsetReads : public std::streambuf {
 public:
  explicit OffsetReads(const InputBuffer& buffer)
      : buffer_(buffer), data_(std::make_unique<char[]>(kSize)) {}

  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    const std::ptrdiff_t got = ReadAt(buffer_, offset_, data_.get(), kSize, error_);
    if (got <= 0) {
      if (got < 0 && error_ == 0) error_ = -1;
      return traits_type::eof();
    }
    offset_ += static_cast<std::uint64_t>(got);
    setg(data_.get(), data_.get(), data_.get() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  const InputBuffer& buffer_;
  std::unique_ptr<char[]> data_;
  std::uint64_t offset_ = 0;
  int error_ = 0;
};

}  // namespace

bool IsReadableAgain(const Source& pos) {
  const InputBuffer* buffer = pos.buffer();
  return !pos.target().is_standard() && buffer != nullptr && !buffer->is_live() &&
         SizeOfRegularFile(*buffer).has_value();
}

std::variant<Track, Failure> ReadTrackAgain(RunFiles& files, const RunSettings& settings) {
  OffsetReads reads(*files.pos.buffer());
  std::istream in(&reads);
  TrackRead read =
      ReadTrack(in, LogValuesOf(settings.header, settings.is_geodetic), InputOptionsOf(files.pos));
  if (reads.error() != 0 || !read.is_read_ok) {
    const int error = reads.error() != 0 ? reads.error() : read.error;
    return Failure{"cannot read pos file", files.pos.target().argument,
                   error > 0 ? Reason(error) : std::string("it could not be read again")};
  }
  return std::move(read.track);
}

const Track* TrackOfRun(RunFiles& files, const RunSettings& settings, std::optional<Track>& track) {
  if (!track) {
    if (!IsReadableAgain(files.pos)) return nullptr;
    auto read = ReadTrackAgain(files, settings);
    if (std::holds_alternative<Failure>(read)) return nullptr;
    track = std::move(std::get<Track>(read));
  }
  return &*track;
}

}  // namespace epochsieve
