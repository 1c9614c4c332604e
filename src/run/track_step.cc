/*
 * Reads the log's track in a pass of its own, by offset through handles already open. OffsetReads
 * presents those bytes as a stream buffer to ReadTrack; ReadTrackAgain runs it over the one pos
 * file or, through ReadDayTrack, over the pieces of a day's logs. TrackOfRun keeps the result in
 * its caller's optional. ReadTrackAgain uses the source's buffer unchecked, so IsReadableAgain has
 * to be asked first, as TrackOfRun does.
 */
#include "run/track_step.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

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
  /// The bytes from `begin` to `end` alone.
  OffsetReads(const InputBuffer& buffer, std::uint64_t begin, std::uint64_t end)
      : buffer_(buffer), data_(std::make_unique<char[]>(kSize)), offset_(begin), end_(end) {}

  // 0 while no read has failed, else the error ReadAt set, or -1 where it set none. A stream shows
  // a failed read as a mere end of input, so this must be asked after reading.
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // A failure is final: later calls give the end of input without another read.
    if (error_ != 0) return traits_type::eof();
    if (offset_ >= end_) return traits_type::eof();
    // The last read is cut to the range, so a piece does not run into the next. 1.5 MiB are read
    // as 1 MiB and then 0.5 MiB.
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSize, end_ - offset_));
    const std::ptrdiff_t got = ReadAt(buffer_, offset_, data_.get(), size, error_);
    // 0 is the end of the file and leaves the error at 0.
    if (got <= 0) {
      if (got < 0 && error_ == 0) error_ = -1;
      return traits_type::eof();
    }
    // Moves on by what was got, which may be less than was asked for.
    offset_ += static_cast<std::uint64_t>(got);
    setg(data_.get(), data_.get(), data_.get() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  // Held by reference: the InputBuffer must outlive this object.
  const InputBuffer& buffer_;
  std::unique_ptr<char[]> data_;
  std::uint64_t offset_ = 0;
  // With no end given, the reading goes on until ReadAt finds the end of the file.
  std::uint64_t end_ = UINT64_MAX;
  int error_ = 0;
};

// The track of the day's logs: each piece read, in time order, its epochs
// counted from the first piece's origin.
std::variant<Track, Failure> ReadDayTrack(RunFiles& files, const RunSettings& settings) {
  std::optional<std::int64_t> origin;
  std::vector<TrackEpoch> epochs;
  for (const DaySegment& segment : files.day.segments) {
    const DayLog& log = *files.day.logs[segment.log];
    const LogPiece& piece = log.pieces[segment.piece];
    OffsetReads reads(*log.source.buffer(), piece.begin, piece.end);
    std::istream in(&reads);
    TrackRead read =
        ReadTrack(in, LogValuesOf(log.header, settings.is_geodetic), InputOptionsOf(log.source));
    if (reads.error() != 0 || !read.is_read_ok) {
      // The buffer's own error goes before the one ReadTrack reports. A value that is not positive
      // has no reason to look up and gets the general text.
      const int error = reads.error() != 0 ? reads.error() : read.error;
      // One unreadable piece fails the whole day; the epochs gathered so far are dropped.
      return Failure{"cannot read pos file", log.argument,
                     error > 0 ? Reason(error) : std::string("it could not be read again")};
    }
    // A piece without epochs must not set the origin the others are counted from.
    if (read.track.empty()) continue;
    if (!origin) origin = read.track.origin_seconds();
    // Ticks count from the origin of their own piece. With a first origin at 1000 s and this one
    // at 4600 s, 3600 s worth of ticks are added.
    const std::int64_t shift = (read.track.origin_seconds() - *origin) * kTicksPerSecond;
    for (std::size_t i = 0; i < read.track.size(); ++i) {
      TrackEpoch epoch = read.track[i];
      epoch.ticks += shift;
      epochs.push_back(epoch);
    }
  }
  return Track(origin.value_or(0), std::move(epochs));
}

}  // namespace

bool IsReadableAgain(const Source& pos) {
  const InputBuffer* buffer = pos.buffer();
  // The size is asked only to tell a regular file: a pipe opened by name passes the first test but
  // has no such size.
  return !pos.target().is_standard() && buffer != nullptr && !buffer->is_live() &&
         SizeOfRegularFile(*buffer).has_value();
}

std::variant<Track, Failure> ReadTrackAgain(RunFiles& files, const RunSettings& settings) {
  if (!files.day.empty()) return ReadDayTrack(files, settings);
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
  // A failure leaves `track` empty and its reason is dropped, so a later call tries again. The
  // pointer returned points into `track` and holds only as long as that is neither reset nor
  // replaced.
  if (!track) {
    if (!IsReadableAgain(files.pos)) return nullptr;
    auto read = ReadTrackAgain(files, settings);
    if (std::holds_alternative<Failure>(read)) return nullptr;
    track = std::move(std::get<Track>(read));
  }
  return &*track;
}

}  // namespace epochsieve
