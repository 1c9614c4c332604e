#pragma once

// The page of the flight (--report): its writer of the records beside the
// others, the warnings of the run as they are written, and the page itself,
// made once the run has written everything else.

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "filter/records.h"
#include "log/header.h"
#include "run/command_line.h"
#include "run/files.h"
#include "run/run_state.h"

namespace epochsieve {

/// A stream that writes through to another, byte for byte and flush for
/// flush, and keeps a copy of all it wrote: the run's standard error, whose
/// warnings the page lists.
class TeeStream : public std::ostream {
 public:
  explicit TeeStream(std::ostream& to);

  /// All written so far.
  const std::string& text() const { return buffer_.text; }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::ostream& out) : to(out) {}
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

    std::ostream& to;
    std::string text;
  };
  Buffer buffer_;
};

/// The writer that takes each record's numbers for the page.
std::shared_ptr<FormatRows> MakeReportRows(const Options& options, const LogHeader& header);

/// Writes the page to the report file and closes it: the track read again
/// from the pos file (when it is a regular file), a row for each event of
/// the list, the summary, and the warnings in `warnings` (standard error's
/// text so far).
StepResult WriteReport(const Options& options, RunState& run, const std::string& warnings);

}  // namespace epochsieve
