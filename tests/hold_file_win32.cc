// Holds a file open the way another program would while it runs a command,
// so the command-line tests can show that the tool still opens the file.
//
//   hold_file MODE FILE COMMAND [ARGUMENT...]
//
// MODE is how the file is held: "writing" (open for writing, others may read
// it, as a logger holds its log), "reading" (open for reading, others may read
// and write it, as a viewer does) or "alone" (others may not open it at all).
// The exit status is the command's, or 125 when the file cannot be held or
// the command cannot be started.

#include <cwchar>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <shellapi.h> needs the types of <windows.h>.
#include <shellapi.h>

namespace {

constexpr int kCannotRun = 125;

// One argument quoted so that the C runtime's and CommandLineToArgvW's
// splitting give it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 4) {
    std::fputws(L"usage: hold_file writing|reading|alone FILE COMMAND [ARGUMENT...]\n", stderr);
    return kCannotRun;
  }
  const std::wstring mode = arguments[1];
  DWORD access = 0;
  DWORD sharing = 0;
  if (mode == L"writing") {
    access = GENERIC_WRITE;
    sharing = FILE_SHARE_READ;
  } else if (mode == L"reading") {
    access = GENERIC_READ;
    sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (mode == L"alone") {
    access = GENERIC_READ;
  } else {
    std::fwprintf(stderr, L"hold_file: unknown mode '%ls'\n", arguments[1]);
    return kCannotRun;
  }
  const HANDLE file = CreateFileW(arguments[2], access, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"hold_file: cannot open '%ls': error %lu\n", arguments[2],
                  GetLastError());
    return kCannotRun;
  }

  std::wstring command_line;
  for (int i = 3; i < count; ++i) {
    if (i > 3) command_line += L' ';
    command_line += QuoteArgument(arguments[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fwprintf(stderr, L"hold_file: cannot run '%ls': error %lu\n", arguments[3],
                  GetLastError());
    CloseHandle(file);
    return kCannotRun;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kCannotRun;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(file);
  LocalFree(arguments);
  return static_cast<int>(status);
}
