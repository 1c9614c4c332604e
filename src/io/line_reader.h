#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace epochsieve {

struct InputOptions {
  /// Windows text mode: a Ctrl-Z character ends the reading of a file.
  bool is_ctrl_z_end = false;
  /// A pipe, a FIFO or a terminal: each read takes what has arrived instead
  /// of waiting for a whole block, so a line is handed out as soon as it is
  /// complete.
  bool is_live = false;
  /// The stream starts at the start of its file, where a byte order mark may
  /// stand; false for a reader that starts inside a file.
  bool is_at_file_start = true;
};

/// Splits a stream into lines, reading it in large blocks and handing out
/// views into its buffer, so a line costs no allocation and memory stays
/// bounded by the block size and the longest line. A line ends at LF; a CR
/// directly before the LF belongs to the line end; a last line without a line
/// end is still a line. A UTF-8 byte order mark at the very start is dropped.
/// Nothing after a NUL in a line is kept (it ends the line's tokens), so a
/// long run of NULs costs no memory; a line too long to be held makes the
/// read fail with ENOMEM.
class LineReader {
 public:
  static constexpr std::size_t kReadSize = std::size_t{1} << 20;

  /// `read_size` is the size of the reads and of the buffer at first.
  explicit LineReader(std::istream& in, InputOptions options = {},
                      std::size_t read_size = kReadSize);

  /// The next line, valid until the next call; false at the end of the input
  /// or when a read failed (see is_read_ok).
  bool Next(std::string_view& line);

  /// The number of the line Next returned last, from 1.
  std::uint64_t line_number() const { return line_number_; }
  bool is_read_ok() const { return is_read_ok_; }
  /// True when the line Next returned last holds no NUL character, which
  /// saves each line a search of its own.
  bool is_nul_free() const { return is_nul_free_; }
  /// The errno of the failed read, when there was one.
  int read_error() const { return read_error_; }
  /// The size of the read buffer, which grows only for a line longer than it.
  std::size_t capacity() const { return capacity_; }
  /// Where the line Next returned last starts, in bytes from the start of the
  /// stream (0 for the first line, a byte order mark before its text or not).
  std::uint64_t line_offset() const { return line_offset_; }
  /// True once a Ctrl-Z has ended the input (see InputOptions::is_ctrl_z_end).
  bool is_at_ctrl_z() const { return is_at_ctrl_z_; }
  /// True when the line Next returned last ran to the end of the input with
  /// no line end (a Ctrl-Z that ends the input ends the line too).
  bool is_unended() const { return is_unended_; }
  /// True once the bytes read hold a CR followed by a byte other than LF:
  /// a line end of CR alone, which ends no line here. The reader may have
  /// read further than the lines it handed out.
  bool has_lone_cr() const { return has_lone_cr_; }

 private:
  bool Fill();
  /// Reads into the free part of the buffer; the number of bytes read.
  std::size_t Read();
  /// Drops what follows a NUL in the unfinished line, to make room.
  void DropAfterNul();
  /// Sets first_nul_ to the first NUL from `from` on, or to end_.
  void FindFirstNul(std::size_t from);
  void NoteNul(std::size_t line_begin, std::size_t length);
  /// Looks for a lone CR in the bytes read from `from` on, unless one was
  /// found already.
  void NoteLoneCr(std::size_t from);
  /// Notes where a line that starts at `line_begin` in the buffer lies. The
  /// first line starts where the stream does: a byte order mark is part of
  /// it, though not of its text.
  void NoteOffset(std::size_t line_begin) {
    line_offset_ = line_number_ == 0 ? 0 : base_ + line_begin + (line_begin > 0 ? skipped_ : 0);
  }

  std::istream& in_;
  InputOptions options_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t end_ = 0;      // end of the bytes read
  std::size_t scanned_ = 0;  // bytes from begin_ known to hold no LF
  // When at least begin_: no NUL from begin_ up to this offset, and a NUL at
  // it unless it is end_. Less than begin_: the NUL found last lies behind
  // the bytes not yet handed out.
  std::size_t first_nul_ = 0;
  bool is_nul_free_ = true;
  bool is_at_end_ = false;
  bool is_at_start_ = true;
  bool is_at_ctrl_z_ = false;
  bool is_unended_ = false;
  bool has_lone_cr_ = false;
  bool is_cr_last_ = false;    // the last byte read is a CR
  std::uint64_t base_ = 0;     // stream offset of the buffer's first byte
  std::uint64_t skipped_ = 0;  // bytes dropped after a NUL in the buffer's first line
  std::uint64_t line_offset_ = 0;
  bool is_read_ok_ = true;
  int read_error_ = 0;
  std::uint64_t line_number_ = 0;
};

/// The line up to its first NUL, which ends its tokens (see
/// LineReader::is_nul_free).
std::string_view WithoutNul(std::string_view line);

}  // namespace epochsieve
