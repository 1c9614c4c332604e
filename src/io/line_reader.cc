#include "io/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <streambuf>
#include <utility>

namespace epochsieve {

namespace {
constexpr char kCtrlZ = '\x1a';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

LineReader::LineReader(std::istream& in, InputOptions options, std::size_t read_size)
    : in_(in),
      options_(options),
      // Not zeroed: only the bytes read are ever looked at, and a short input
      // should not pay for clearing the whole buffer.
      buffer_(std::make_unique_for_overwrite<char[]>(read_size)),
      capacity_(read_size),
      is_at_start_(options.is_at_file_start) {}

bool LineReader::Next(std::string_view& line) {
  for (;;) {
    if (is_at_start_ && (end_ - begin_ >= kByteOrderMark.size() || is_at_end_)) {
      is_at_start_ = false;
      if (std::string_view(buffer_.get() + begin_, end_ - begin_).starts_with(kByteOrderMark)) {
        begin_ += kByteOrderMark.size();
      }
    }
    if (!is_at_start_) {
      const char* first = buffer_.get() + begin_;
      const std::size_t available = end_ - begin_;
      const void* lf = std::memchr(first + scanned_, '\n', available - scanned_);
      if (lf != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - first);
        const std::size_t line_begin = begin_;
        begin_ += length + 1;
        scanned_ = 0;
        if (length > 0 && first[length - 1] == '\r') --length;
        line = std::string_view(first, length);
        is_unended_ = false;
        NoteNul(line_begin, length);
        NoteOffset(line_begin);
        ++line_number_;
        return true;
      }
      scanned_ = available;
      if (is_at_end_) {
        if (available == 0) return false;
        const std::size_t line_begin = begin_;
        begin_ = end_;
        scanned_ = 0;
        line = std::string_view(first, available);
        is_unended_ = !is_at_ctrl_z_;
        NoteNul(line_begin, available);
        NoteOffset(line_begin);
        ++line_number_;
        return true;
      }
    }
    if (!Fill()) is_at_end_ = true;
  }
}

void LineReader::FindFirstNul(std::size_t from) {
  const void* nul = std::memchr(buffer_.get() + from, '\0', end_ - from);
  first_nul_ = nul == nullptr
                   ? end_
                   : static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.get());
}

void LineReader::NoteNul(std::size_t line_begin, std::size_t length) {
  // The NUL found last lies behind this line: look for the next one.
  if (line_begin > first_nul_) FindFirstNul(line_begin);
  is_nul_free_ = line_begin + length <= first_nul_;
}

void LineReader::NoteLoneCr(std::size_t from) {
  if (has_lone_cr_ || from == end_) return;
  const char* bytes = buffer_.get();
  if (is_cr_last_ && bytes[from] != '\n') has_lone_cr_ = true;
  for (std::size_t at = from; !has_lone_cr_;) {
    const void* cr = std::memchr(bytes + at, '\r', end_ - at);
    if (cr == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) + 1;
    if (at == end_) break;
    if (bytes[at] != '\n') has_lone_cr_ = true;
  }
  is_cr_last_ = bytes[end_ - 1] == '\r';
}

void LineReader::DropAfterNul() {
  // The buffer holds the unfinished line from its start, with no LF in it,
  // and first_nul_ is its first NUL when it has one.
  if (first_nul_ >= end_) return;
  const std::size_t kept = first_nul_ + 1;
  skipped_ += end_ - kept;
  end_ = kept;
  scanned_ = end_;
}

std::size_t LineReader::Read() {
  char* free = buffer_.get() + end_;
  const std::size_t room = capacity_ - end_;
  errno = 0;
  if (!options_.is_live) {
    in_.read(free, static_cast<std::streamsize>(room));
    if (in_.bad()) {
      is_read_ok_ = false;
      read_error_ = errno;
    }
    return static_cast<std::size_t>(in_.gcount());
  }
  // Wait for the first byte only, then take what has arrived with it.
  std::streambuf& source = *in_.rdbuf();
  if (source.sgetc() == std::char_traits<char>::eof()) {
    in_.setstate(std::ios::eofbit);
    return 0;
  }
  const std::streamsize available = std::max<std::streamsize>(source.in_avail(), 1);
  return static_cast<std::size_t>(
      source.sgetn(free, std::min(available, static_cast<std::streamsize>(room))));
}

bool LineReader::Fill() {
  if (is_at_end_) return false;
  if (begin_ > 0) {
    // The search for a NUL goes on where it stopped, in the bytes that stay.
    if (first_nul_ < begin_) FindFirstNul(begin_);
    first_nul_ -= begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    base_ += begin_ + skipped_;
    skipped_ = 0;
    begin_ = 0;
  }
  if (end_ == capacity_) DropAfterNul();
  // A line longer than the buffer: make room for it.
  if (end_ == capacity_) {
    std::unique_ptr<char[]> larger;
    try {
      larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
    } catch (const std::bad_alloc&) {
      is_read_ok_ = false;
      read_error_ = ENOMEM;
      return false;
    }
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  // Only the bytes that this read brings are searched, so that a long line
  // that arrives in many small reads is searched once, not once per read.
  const std::size_t searched = end_;
  const std::size_t got = Read();
  if (options_.is_ctrl_z_end) {
    if (const void* z = std::memchr(buffer_.get() + end_, kCtrlZ, got)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.get());
      is_at_ctrl_z_ = true;
      if (first_nul_ == searched) FindFirstNul(searched);
      NoteLoneCr(searched);
      return false;
    }
  }
  end_ += got;
  if (first_nul_ == searched) FindFirstNul(searched);
  NoteLoneCr(searched);
  return got > 0 && (options_.is_live || in_.good());
}

std::string_view WithoutNul(std::string_view line) {
  if (const void* nul = std::memchr(line.data(), '\0', line.size())) {
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
  }
  return line;
}

}  // namespace epochsieve
