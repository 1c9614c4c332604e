#include <iostream>
#include <istream>
#include <new>

#include "platform/closed_streams.h"
#include "platform/input_buffer.h"
#include "platform/process.h"
#include "run/files.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream gets the null device,
  // so that no file the run opens can take its place.
  const epochsieve::StandardStreamsState state = epochsieve::GuardStandardStreams();
  epochsieve::SetUpStandardStreams();
  epochsieve::ShareAllocatorMemory();
  epochsieve::FailWritesPastFileSizeLimit();
  try {
    const auto input_buffer = epochsieve::StandardInputBuffer();
    std::istream in(input_buffer.get());
    const epochsieve::Console console{in, std::cout, std::cerr, input_buffer.get(), state};
    return epochsieve::RunMain(epochsieve::CommandLineArguments(argc, argv), console);
  } catch (const std::bad_alloc&) {
    std::cerr << "Epochsieve: out of memory\n";
    return epochsieve::kExitFileError;
  }
}
