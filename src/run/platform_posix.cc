#include "run/platform.h"

namespace epochsieve {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// POSIX streams carry bytes unchanged and a terminal shows UTF-8 as it is.
void SetUpStandardStreams() {}

void SetStandardOutputBinary() {}

std::filesystem::path PathOf(const std::string& argument) { return std::filesystem::path(argument); }

InputOptions PlatformInputOptions() { return InputOptions{}; }

std::string_view PlatformLineEnd() { return "\n"; }

}  // namespace epochsieve
