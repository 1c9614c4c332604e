#pragma once

// The process and its standard streams: the command line it was given, how
// the streams pass bytes, and what it asks of the system at start-up.

#include <filesystem>
#include <string>
#include <vector>

namespace epochsieve {

/// The command line as UTF-8 strings, program name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Readies the standard streams, once, before anything is read or written:
/// standard input hands over its bytes unchanged (line ends and Ctrl-Z are
/// read as in files), and UTF-8 text written to standard output or error
/// shows its characters on a console.
void SetUpStandardStreams();

/// Lets the threads of a run share the allocator's memory: the pre-pass's
/// workers allocate little, but an allocator that gives each thread memory of
/// its own keeps what each has freed, and the run's peak would grow with the
/// number of threads.
void ShareAllocatorMemory();

/// Makes a write past the limit that the system may set on the size of a
/// process's files fail with EFBIG ("File too large"), which the run reports
/// as it reports a full disk, instead of ending the program without a word.
/// Called once at start-up, before anything is written.
void FailWritesPastFileSizeLimit();

/// Makes standard output pass bytes unchanged, for records that carry their
/// own line ends.
void SetStandardOutputBinary();

/// The file system path that a command-line argument names.
std::filesystem::path PathOf(const std::string& argument);

}  // namespace epochsieve
