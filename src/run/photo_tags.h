#pragma once

// The photos' own tags, read from their files: the evidence of when and
// where each was taken.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "photos/exif_reader.h"

namespace epochsieve {

/// Reads the tags of the photo at `path` (a photo's path as --photos lists
/// it): through the file's own handle, only as much as ReadPhotoTags asks
/// for. A file that cannot be opened or read is unreadable, with the
/// reason.
std::variant<PhotoTags, UnreadablePhoto> ReadPhotoFileTags(const std::string& path);

/// The tags of each photo, in their order; empty for a photo whose tags
/// cannot be read. Each such photo is warned of on `err`, naming it and why
/// (the first few in full, then a count), with `cost` said after the reason
/// ("the photo gets no event"); nothing is warned of with `is_quiet`.
std::vector<std::optional<PhotoTags>> ReadTagsOfPhotos(std::span<const std::string> photos,
                                                       std::ostream& err, std::string_view cost,
                                                       bool is_quiet = false);

}  // namespace epochsieve
