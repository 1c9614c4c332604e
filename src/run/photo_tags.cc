/*
 * Reads photo tags from files, one photo or a whole list. ReadPhotoFileTags gives either the tags
 * or a reason, and ReadTagsOfPhotos turns each reason into an empty element and, unless quiet, a
 * warning.
 */
#include "run/photo_tags.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/input_buffer.h"
#include "platform/process.h"
#include "platform/read_at.h"
#include "run/files.h"
#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

std::variant<PhotoTags, UnreadablePhoto> ReadPhotoFileTags(const std::string& path) {
  // Opening a pipe would wait for its writer: only a regular file is opened.
  std::error_code status_error;
  // A missing file, or one whose status is unknown, does not count as existing here and goes on to
  // the opening, whose error then supplies the reason.
  const auto status = std::filesystem::status(PathOf(path), status_error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return UnreadablePhoto{"it is no regular file"};
  int error = 0;
  const std::unique_ptr<InputBuffer> file = OpenInputFile(PathOf(path), error);
  if (!file) return UnreadablePhoto{"it cannot be opened: " + Reason(error)};
  // Asks the opened file itself, as the path may have come to name something else since the check
  // above.
  if (!SizeOfRegularFile(*file)) return UnreadablePhoto{"it is no regular file"};
  int read_error = 0;
  auto tags = ReadPhotoTags([&](std::uint64_t offset, std::span<char> to) {
    return ReadAt(*file, offset, to.data(), to.size(), read_error);
  });
  // Checked before the tags are returned, since a failed read outranks whatever ReadPhotoTags made
  // of the bytes it did get.
  if (read_error != 0) return UnreadablePhoto{"it cannot be read: " + Reason(read_error)};
  return tags;
}

std::vector<std::optional<PhotoTags>> ReadTagsOfPhotos(std::span<const std::string> photos,
                                                       std::ostream& err, std::string_view cost,
                                                       bool is_quiet) {
  std::vector<std::optional<PhotoTags>> tags;
  tags.reserve(photos.size());
  CountedWarnings warnings(err);
  for (const std::string& photo : photos) {
    auto read = ReadPhotoFileTags(photo);
    if (auto* unreadable = std::get_if<UnreadablePhoto>(&read)) {
      // Added whether quiet or not: callers look up tags by the photo's position, so each photo
      // needs its element.
      tags.emplace_back();
      if (!is_quiet) {
        warnings.Warn(QuoteForMessage(photo) + ": its tags cannot be read (" + unreadable->reason +
                      "); " + std::string(cost));
      }
    } else {
      tags.emplace_back(std::move(std::get<PhotoTags>(read)));
    }
  }
  if (!is_quiet) warnings.WarnOfTheRest("photos", "photos whose tags cannot be read");
  return tags;
}

}  // namespace epochsieve
