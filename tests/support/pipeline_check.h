#pragma once

#include <string>
#include <string_view>

namespace epochsieve {

/// The line that parts a fuzz input into its two files.
inline constexpr std::string_view kPosFileMark = "--pos--\n";

struct FuzzFiles {
  std::string_view timestamp_file;
  std::string_view pos_file;
};

/// The timestamp file is what comes before the first line "--pos--", the pos
/// file what comes after it; an input without that line is both files at once,
/// so that every stamp it holds can meet itself.
FuzzFiles SplitFuzzInput(std::string_view data);

/// Runs the in-memory pipeline in one pass on the files of one input (once more
/// in nearest mode, once more in nearest or interpolating mode in a window of a
/// day, once more with a mode and options that the input's bytes pick, and
/// again in Windows text mode when the input holds a Ctrl-Z) and
/// checks it against the plain scan and against the shape every output has.
/// Empty when all holds; otherwise an account of what did not.
std::string CheckPipeline(std::string_view data);

/// Runs the pipeline on the files of one input with the pos file read by a
/// pool of workers in small blocks, so that lines fall across the blocks'
/// edges: with the options that CheckPipeline picks from the input's bytes,
/// and in Windows text mode when the input holds a Ctrl-Z. Checks each run
/// against the plain scan; empty when all holds.
std::string CheckWorkers(std::string_view data);

}  // namespace epochsieve
