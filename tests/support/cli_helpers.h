#pragma once

// Helpers for tests that run the real executable on files in a temporary
// folder and check its exit status and the bytes it writes.
//
// The executable is the one built beside these tests, or the one that
// EPOCHSIEVE_EXE names; EPOCHSIEVE_RUNNER is a command put before it (such as
// wine, for a Windows build). EPOCHSIEVE_TEXT_MODE=windows expects the text
// mode of Windows: the lines the tool writes end in CR LF.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "file_bytes.h"
#include "shell_quote.h"
#include "temp_folder.h"

namespace epochsieve {

// The files most runs use: a pos file with a header line and four epochs, the
// stamps of the first and the last, and the records that they give.
inline const std::string kPos =
    "% GPST latitude(deg) longitude(deg) height(m)\n"
    "2021/03/14 08:15:30.000 35.1 139.1 45.1 1 10\n"
    "2021/03/14 08:15:30.100 35.2 139.2 45.2 1 10\n"
    "2021/03/14 08:15:30.200 35.3 139.3 45.3 1 10\n"
    "2021/03/14 08:15:32.000 35.4 139.4 45.4 1 10\n";
inline const std::string kStamps =
    "2021/03/14 08:15:30.000\n"
    "2021/03/14 08:15:32.000\n";
inline const std::string kRecords =
    "2021/03/14 08:15:30.000 35.1 139.1 45.1\n"
    "2021/03/14 08:15:32.000 35.4 139.4 45.4\n";
// What an output file holds before a run that must leave it alone.
inline const std::string kPrecious = "precious\n";

inline std::string Executable() {
  if (const char* path = std::getenv("EPOCHSIEVE_EXE")) return path;
  return EPOCHSIEVE_EXE;
}

inline std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

inline bool IsWindowsTextMode() {
  const std::string mode = Environment("EPOCHSIEVE_TEXT_MODE");
  if (mode != "" && mode != "posix" && mode != "windows") {
    ADD_FAILURE() << "EPOCHSIEVE_TEXT_MODE is '" << mode << "', not posix or windows";
  }
  return mode == "windows";
}

// The same lines with CR LF line ends.
inline std::string CrLf(const std::string& lines) {
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// The same lines with LF line ends.
inline std::string Lf(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

// Lines as the tool writes them: each LF stands for the platform's line end.
inline std::string Text(const std::string& lines) {
  return IsWindowsTextMode() ? CrLf(lines) : lines;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// How the executable is started, beyond its arguments.
struct Invocation {
  std::string environment;           // assignments such as TZ=UTC
  std::vector<std::string> wrapper;  // a command that runs the executable
  std::string executable;            // the executable, when not Executable()
  std::string input;                 // a file for standard input, from the temporary folder
  std::string output = ".stdout";    // the file for standard output
  bool is_piped = false;             // input and output through pipes rather than files
  std::string redirections;          // more of them, after the others: "2>&-", ">>log"
};

// A fresh temporary folder for each test, in which the executable runs.
class Cli : public ::testing::Test {
 protected:
  // A run that takes longer than this is stopped and fails with status 124,
  // so that a hanging run fails its test instead of stopping the suite.
  static constexpr int kRunLimitSeconds = 120;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = MakeTempFolder("epochsieve-cli", info->name());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Writes the inputs under their usual names, a.pos and t.txt.
  void WriteInputs(const std::string& pos = kPos, const std::string& stamps = kStamps) {
    WriteFile(Path("a.pos"), pos);
    WriteFile(Path("t.txt"), stamps);
  }

  // Runs the executable with the given arguments, from the temporary folder.
  Result Run(const std::vector<std::string>& arguments, const Invocation& how = {}) {
    std::string tool = how.environment + " timeout " + std::to_string(kRunLimitSeconds) + " " +
                       Environment("EPOCHSIEVE_RUNNER");
    for (const auto& part : how.wrapper)
      tool.append(" ").append(Quote(part));
    tool.append(" ").append(Quote(how.executable.empty() ? Executable() : how.executable));
    for (const auto& argument : arguments)
      tool.append(" ").append(Quote(argument));
    tool += " 2>.stderr";
    const std::string input = how.input.empty() ? "/dev/null" : Quote(how.input);
    std::string command = "cd " + Quote(dir_.string()) + " && ";
    if (how.is_piped) {
      // The exit status of a pipeline is its last command's; the tool's own
      // is passed on through a file.
      command += "cat " + input + " | { " + tool + "; echo $? >.status; } | cat >" +
                 Quote(how.output) + "; exit \"$(cat .status)\"";
    } else {
      command += tool + " <" + input + " >" + Quote(how.output) + " " + how.redirections;
    }
    Result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (how.output == ".stdout") result.out = ReadFile(Path(".stdout"));
    result.err = ReadFile(Path(".stderr"));
    return result;
  }

  // Runs a shell command (a reader of the tool's files, say) in the
  // temporary folder: its status, standard output and standard error.
  Result RunShell(const std::string& command) {
    const std::string line =
        "cd " + Quote(dir_.string()) + " && { " + command + "; } >.sh-out 2>.sh-err </dev/null";
    const int raw = std::system(line.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(Path(".sh-out"));
    result.err = ReadFile(Path(".sh-err"));
    return result;
  }

  std::filesystem::path dir_;
};

}  // namespace epochsieve
