#pragma once

// Reads by offset, for reading parts of an opened file at once from several
// threads: each read goes through the handle that was opened, so a file
// renamed or replaced under its name meanwhile is still the one read.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace epochsieve {

class InputBuffer;

/// The size of the regular file that `buffer` reads, from its open handle;
/// empty for anything else (a pipe, a device, a folder).
std::optional<std::uint64_t> SizeOfRegularFile(const InputBuffer& buffer);

/// Reads up to `size` bytes at `offset` of the regular file that `buffer`
/// reads, through its open handle (POSIX: pread; Windows: ReadFile at an
/// offset). Safe from several threads at once; the buffer's own reads are
/// not to be mixed with these (on Windows they move the handle's position).
/// The number of bytes read, 0 at the end of the file, -1 when the read
/// failed, with the errno in `error`.
std::ptrdiff_t ReadAt(const InputBuffer& buffer, std::uint64_t offset, char* to, std::size_t size,
                      int& error);

}  // namespace epochsieve
