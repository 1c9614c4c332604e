/*
 * Turns one argument into a list of photo paths, either by reading a folder or by reading a text
 * file or standard input line by line. ListPhotos picks the way, and both ways give the same
 * result type, a PhotoList or a Failure. Lines that cannot name a photo are collected rather than
 * reported, so the caller decides when to pass them to WarnOfUnnamedPhotos.
 */
#include "run/photo_files.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "events/photos.h"
#include "io/line_reader.h"
#include "platform/process.h"
#include "platform/text_mode.h"
#include "run/quote.h"
#include "run/warnings.h"

namespace epochsieve {

namespace {

// The folder's image files, as ListPhotos names them.
std::variant<PhotoList, Failure> ListFolder(const std::string& argument,
                                            const std::filesystem::path& folder) {
  auto listed = NamesOfFiles(folder, IsImageName);
  if (const auto* error = std::get_if<std::error_code>(&listed))
    return Failure{"cannot read photo folder", argument, error->message()};
  std::vector<std::string>& names = std::get<std::vector<std::string>>(listed);
  // Sorted while they are still bare names, so the folder's path has no part in the order.
  SortPhotoNames(names);
  for (std::string& name : names)
    name = JoinedPath(argument, name);
  return PhotoList{std::move(names), {}};
}

// The photos a list names, one a line.
std::variant<PhotoList, Failure> ListFile(const std::string& argument, const Console& console) {
  Source list("photo list", InputTarget(argument));
  if (auto failure = list.Open(console)) return *failure;
  InputOptions options = PlatformInputOptions();
  options.is_live = list.is_live();
  LineReader reader(list.stream(), options);
  PhotoList list_of_photos;
  std::string_view line;
  while (reader.Next(line)) {
    const auto name = PhotoListName(line);
    // A line that yields no name is dropped without a warning, unlike one whose name holds a
    // control character, which is kept with its number.
    if (!name) continue;
    if (HoldsTabOrControlCharacter(*name)) {
      list_of_photos.unnamed.push_back(UnnamedPhotoLine{reader.line_number(), std::string(line)});
    } else {
      list_of_photos.photos.emplace_back(*name);
    }
  }
  // Reading can end early on an error, so both the source and the reader are asked before the list
  // counts as complete.
  if (auto failure = list.ReadFailure()) return *failure;
  if (!reader.is_read_ok()) {
    return Failure{"cannot read photo list", argument, Reason(reader.read_error())};
  }
  return list_of_photos;
}

}  // namespace

std::variant<PhotoList, Failure> ListPhotos(const std::string& argument, const Console& console) {
  // A "-" goes straight to ListFile, even where a folder of that name exists. A path whose status
  // cannot be read counts as no folder and goes there too, where opening it is tried.
  if (argument != "-") {
    const std::filesystem::path path = PathOf(argument);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return ListFolder(argument, path);
  }
  return ListFile(argument, console);
}

void WarnOfUnnamedPhotos(std::ostream& err, const std::string& argument,
                         const std::vector<UnnamedPhotoLine>& unnamed) {
  const std::string path = QuoteForMessage(argument);
  CountedWarnings warnings(err);
  for (const UnnamedPhotoLine& line : unnamed) {
    warnings.Warn(path + ':' + std::to_string(line.line) + ": the line '" +
                  QuoteForMessage(line.text) +
                  "' holds a tab or a control character and names no photo");
  }
  warnings.WarnOfTheRest(path, "lines that name no photo");
}

}  // namespace epochsieve
