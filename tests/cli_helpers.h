#pragma once

// Helpers for tests that run the real executable on files in a temporary
// folder and check its exit status and the bytes it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace epochsieve {

inline std::string Executable() {
  if (const char* path = std::getenv("EPOCHSIEVE_EXE")) return path;
  return EPOCHSIEVE_EXE;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh temporary folder for each test, in which the executable runs.
class Cli : public ::testing::Test {
 protected:
  // A run that takes longer than this is stopped and fails with status 124,
  // so that a hanging run fails its test instead of stopping the suite.
  static constexpr int kRunLimitSeconds = 120;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("epochsieve-cli-" + std::string(info->name()) + "-" +
            std::to_string(std::random_device{}()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Runs the executable with the given arguments, from the temporary folder.
  Result Run(const std::vector<std::string>& arguments, const std::string& environment = "") {
    std::string command = "cd " + Quote(dir_.string()) + " && " + environment + " timeout " +
                          std::to_string(kRunLimitSeconds) + " " + Quote(Executable());
    for (const auto& argument : arguments) command += " " + Quote(argument);
    command += " >" + Quote(Path(".stdout").string()) + " 2>" + Quote(Path(".stderr").string()) +
               " </dev/null";
    Result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(Path(".stdout"));
    result.err = ReadFile(Path(".stderr"));
    return result;
  }

  std::filesystem::path dir_;
};

}  // namespace epochsieve
