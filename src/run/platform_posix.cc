#include <sys/stat.h>

#include "run/platform.h"

namespace epochsieve {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// POSIX streams carry bytes unchanged and a terminal shows UTF-8 as it is.
void SetUpStandardStreams() {}

void SetStandardOutputBinary() {}

bool IsStandardStreamFile(int stream, const std::filesystem::path& path) {
  struct stat standard {};
  struct stat file {};
  return fstat(stream, &standard) == 0 && stat(path.c_str(), &file) == 0 &&
         standard.st_dev == file.st_dev && standard.st_ino == file.st_ino;
}

std::filesystem::path PathOf(const std::string& argument) {
  return std::filesystem::path(argument);
}

InputOptions PlatformInputOptions() {
  return InputOptions{};
}

std::string_view PlatformLineEnd() {
  return "\n";
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  // std::filesystem::equivalent cannot tell for FIFOs and devices (libstdc++
  // reports them as unsupported), so a FIFO given as pos file and output
  // would feed the tool its own records forever; device and inode can tell.
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino && !S_ISCHR(first.st_mode);
}

}  // namespace epochsieve
