#pragma once

// Which file a name, a standard stream or an opened file is, whatever names
// or links lead to it, and which file a name would create.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace epochsieve {

/// What tells one file from another, whatever names or links lead to it.
struct FileId {
  /// The file system (POSIX: st_dev; Windows: the volume serial number).
  std::uint64_t device;
  /// The file within it (POSIX: the inode; Windows: the file index).
  std::uint64_t file;
  bool is_character_device;
  bool is_regular;
  bool is_fifo;
};

/// The file that `path` names, following links; empty when it does not exist
/// or cannot be looked up.
std::optional<FileId> IdentityOfPath(const std::filesystem::path& path);

/// The file that standard input (0), output (1) or error (2) is; empty when
/// the stream is closed (after GuardStandardStreams, one that was closed is
/// the null device).
std::optional<FileId> IdentityOfStandardStream(int stream);

/// True when both identities are of one file, a character device included
/// (whether a device may be shared is the caller's to judge).
bool IsOneFile(const FileId& a, const FileId& b);

/// The absolute, lexically normal path of the file that opening `path` for
/// writing creates when it does not exist yet: every link on the way is
/// followed as the system follows it, a dangling link at the end (a link to a
/// file not created yet) and chains of links included, and `..` goes up from
/// where the links led. Compare two with IsSameNewFile.
std::filesystem::path TargetOfNewFile(const std::filesystem::path& path);

/// True when opening `a` and opening `b` for writing create one file, which
/// neither needs to exist for.
bool IsSameNewFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace epochsieve
