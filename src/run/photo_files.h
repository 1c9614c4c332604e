#pragma once

// The photos that --photos names: a folder's image files, or the lines of a
// file that lists them.

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "run/files.h"

namespace epochsieve {

/// A line of a list of photos that names no photo, as it stands (see
/// HoldsTabOrControlCharacter).
struct UnnamedPhotoLine {
  std::uint64_t line = 0;
  std::string text;
};

/// The photos that --photos names, and the lines of a list that name none.
struct PhotoList {
  std::vector<std::string> photos;
  std::vector<UnnamedPhotoLine> unnamed;
};

/// The photos of `argument`, in their order, each as the formats name its
/// file (exiftool's SourceFile), so that a program run from where the tool
/// was run finds it:
/// - a folder: its image files (IsImageName; hidden ones, whose name starts
///   with '.', such as the "._DJI_0001.JPG" that a Mac leaves on a card,
///   left out), in SortPhotoNames order of their names, each the argument
///   joined to its name by '/' (none when the argument ends in '/' or '\');
/// - any other file, or standard input for "-": its lines (PhotoListName),
///   in their order, as they stand; lines end and the file ends as for
///   every input; a line whose name holds a tab or another control
///   character names no photo and is listed in `unnamed`.
/// A folder or file that cannot be read is a failure naming it.
std::variant<PhotoList, Failure> ListPhotos(const std::string& argument, const Console& console);

/// Warns of the lines of the list of photos `argument` that name none
/// (the first few in full, then a count).
void WarnOfUnnamedPhotos(std::ostream& err, const std::string& argument,
                         const std::vector<UnnamedPhotoLine>& unnamed);

}  // namespace epochsieve
