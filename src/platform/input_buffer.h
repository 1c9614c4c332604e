#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>
#include <utility>

#include "platform/file_identity.h"

namespace epochsieve {

/// A stream buffer over an open file descriptor of the C runtime, read in
/// binary. Each refill is one read call, which hands over what has arrived:
/// from a pipe or a terminal a line as soon as it is there, from a regular
/// file a whole block. After sgetc(), in_avail() counts the bytes that read
/// brought; sgetn() waits for all it is asked for, or the end. A read that
/// fails ends the input as the end does and keeps its reason in error().
class InputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kReadSize = std::size_t{1} << 20;
  /// Reads of at least this many bytes bypass the buffer.
  static constexpr std::size_t kDirectReadSize = std::size_t{4} << 10;

  /// Reads `descriptor`, and closes it at the end when `is_owned`.
  InputBuffer(int descriptor, bool is_owned);
  ~InputBuffer() override;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  /// The errno of the read that failed; 0 while none has.
  int error() const { return error_; }
  /// True for input that arrives while it is read (see IsLiveInput).
  bool is_live() const { return is_live_; }
  /// The descriptor read, for reads by offset (see ReadAt).
  int descriptor() const { return descriptor_; }
  /// The file that is read, whatever has become of the names that led to it
  /// since it was opened; empty when the system cannot tell.
  std::optional<FileId> Identity() const;

  /// Reading ahead, to look at the start of an input before it is read: one
  /// read call (what has arrived, for live input) whose bytes join those
  /// ahead, the bytes read from the descriptor that the stream has not
  /// handed out yet. The stream hands those out first, so nothing read ahead
  /// is lost to it. At most `limit` bytes are held ahead: memory stays
  /// bounded whatever the input holds. Returns the number of bytes the call
  /// brought: 0 at the end of the input, when a read failed (see error()),
  /// or when `limit` bytes are ahead already.
  std::size_t ReadAhead(std::size_t limit);
  /// The bytes ahead (see ReadAhead), valid until the next read.
  std::string_view ahead() const {
    return std::string_view(gptr(), static_cast<std::size_t>(egptr() - gptr()));
  }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* to, std::streamsize count) override;

 private:
  /// One read call of at most `size` bytes (and at most read_size_): the
  /// number read, 0 at the end of the input, -1 when it failed (see error_).
  std::ptrdiff_t ReadOnce(char* to, std::size_t size);
  /// Frees the buffer of the bytes read ahead once the stream has handed
  /// them all out.
  void DropAhead() {
    if (!ahead_) return;
    setg(nullptr, nullptr, nullptr);
    ahead_.reset();
    ahead_capacity_ = 0;
  }

  int descriptor_;
  bool is_owned_;
  bool is_live_;
  std::size_t read_size_;
  std::unique_ptr<char[]> buffer_;
  // The bytes read ahead, while the stream has not handed them all out.
  std::unique_ptr<char[]> ahead_;
  std::size_t ahead_capacity_ = 0;
  int error_ = 0;
};

/// Standard input, read in binary; it stays open.
std::unique_ptr<InputBuffer> StandardInputBuffer();

/// Opens the file at `path` for reading, letting other programs read, write
/// and (Windows) rename it meanwhile. Empty when it cannot be opened, with
/// the reason in `error`: EISDIR for a directory.
std::unique_ptr<InputBuffer> OpenInputFile(const std::filesystem::path& path, int& error);

/// True when the descriptor is a pipe, a FIFO, a socket or a terminal, whose
/// bytes are to be used as they arrive; false for a regular file, which is
/// best read in whole blocks.
bool IsLiveInput(int descriptor);

// The buffer's logic is the same on every platform; only reading, opening
// and closing the descriptor differ.

inline InputBuffer::int_type InputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  DropAhead();
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(read_size_);
  const std::ptrdiff_t got = ReadOnce(buffer_.get(), read_size_);
  setg(buffer_.get(), buffer_.get(), buffer_.get() + std::max<std::ptrdiff_t>(got, 0));
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

inline std::size_t InputBuffer::ReadAhead(std::size_t limit) {
  const auto held = static_cast<std::size_t>(egptr() - gptr());
  if (held >= limit || error_ != 0) return 0;
  // The bytes ahead go to the start of a buffer of their own, which grows by
  // doubling up to the limit, so that reading ahead in many small reads
  // copies each byte a few times at most.
  constexpr std::size_t kFirstAhead = std::size_t{64} << 10;
  if (gptr() != ahead_.get() || held == ahead_capacity_) {
    // More than `held`, as the limit is.
    const std::size_t capacity =
        std::min(limit, std::max(kFirstAhead, 2 * std::max(ahead_capacity_, held)));
    std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (held > 0) std::memcpy(larger.get(), gptr(), held);
    ahead_ = std::move(larger);
    ahead_capacity_ = capacity;
  }
  const std::ptrdiff_t got = ReadOnce(ahead_.get() + held, ahead_capacity_ - held);
  const std::size_t brought = got > 0 ? static_cast<std::size_t>(got) : 0;
  setg(ahead_.get(), ahead_.get(), ahead_.get() + held + brought);
  return brought;
}

inline std::streamsize InputBuffer::xsgetn(char_type* to, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    if (gptr() < egptr()) {
      const std::streamsize take = std::min<std::streamsize>(egptr() - gptr(), count - done);
      std::memcpy(to + done, gptr(), static_cast<std::size_t>(take));
      gbump(static_cast<int>(take));
      done += take;
    } else if (static_cast<std::size_t>(count - done) >= kDirectReadSize) {
      // A large read goes straight to the caller, which saves copying it.
      DropAhead();
      const std::ptrdiff_t got = ReadOnce(to + done, static_cast<std::size_t>(count - done));
      if (got <= 0) break;
      done += got;
    } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
      break;
    }
  }
  return done;
}

}  // namespace epochsieve
