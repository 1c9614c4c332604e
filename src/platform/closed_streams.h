#pragma once

namespace epochsieve {

/// Which standard streams the program was started with closed.
struct StandardStreamsState {
  bool was_input_closed;
  bool was_output_closed;
  bool was_error_closed;
};

/// Puts the null device on each closed standard stream, so that no file the
/// program opens later takes its place: messages for a closed standard error
/// are lost rather than written into an output file. Called first thing in
/// main, before anything is opened.
StandardStreamsState GuardStandardStreams();

}  // namespace epochsieve
