// The start of a pos file, read ahead of the filter: the header and the
// first epochs.

#include "log/log_start.h"

#include <istream>
#include <optional>
#include <streambuf>
#include <string>

#include "filter/group.h"
#include "stamps/gps_week.h"

namespace epochsieve {

namespace {

// The line reader's first reads; a longer line grows its buffer.
constexpr std::size_t kReadSize = std::size_t{64} << 10;

// The bytes of a Lookahead as a stream, handed out as they are looked at,
// up to a limit.
class LookaheadBuffer : public std::streambuf {
 public:
  LookaheadBuffer(Lookahead& input, std::size_t limit) : input_(input), limit_(limit) {}

  /// The limit ended the stream before the input's end.
  bool is_cut() const { return is_cut_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (input_.bytes().size() <= handed_) {
      if (input_.bytes().size() >= limit_ || !input_.More(limit_)) {
        is_cut_ = input_.bytes().size() >= limit_;
        return traits_type::eof();
      }
    }
    const std::string_view bytes = input_.bytes().substr(0, limit_);
    // Only read through the get area, never written.
    char* const begin = const_cast<char*>(bytes.data()) + handed_;
    setg(begin, begin, begin + (bytes.size() - handed_));
    handed_ = bytes.size();
    return traits_type::to_int_type(*gptr());
  }

 private:
  Lookahead& input_;
  std::size_t limit_;
  std::size_t handed_ = 0;
  bool is_cut_ = false;
};

// A line reader takes what has arrived, as from any live input.
InputOptions LiveOptions(InputOptions options) {
  options.is_live = true;
  return options;
}

struct EpochLine {
  bool is_epoch = false;
  std::optional<Moment> moment;
};

// Whether the line is an epoch, and the moment of its first readable group.
EpochLine ReadEpochLine(std::string_view line) {
  EpochLine epoch;
  if (!line.empty() && line[0] == '%') return epoch;
  ForEachGroup(
      line,
      [&](const Group& group) {
        epoch.is_epoch = true;
        if (epoch.moment) return;
        if (group.is_week) {
          epoch.moment = ReadGpsWeekTime(group.date, group.time)->moment;
        } else {
          std::string stamp;
          stamp.append(group.date).append(" ").append(group.time);
          epoch.moment = MomentOf(stamp, group.stamp);
        }
      },
      [&](std::string_view) { epoch.is_epoch = true; });
  return epoch;
}

}  // namespace

LogStart ReadLogStart(Lookahead& input, const LogStartOptions& options) {
  LogStart start;
  LookaheadBuffer buffer(input, options.max_bytes);
  std::istream in(&buffer);
  LineReader reader(in, LiveOptions(options.input), kReadSize);
  LogHeaderReader header;
  bool is_in_header = true;
  std::string_view line;
  while (reader.Next(line)) {
    // A line that the limit cut short is not whole.
    if (reader.is_unended() && buffer.is_cut()) break;
    if (!reader.is_nul_free()) line = WithoutNul(line);
    const EpochLine epoch = ReadEpochLine(line);
    if (is_in_header && !epoch.is_epoch) {
      header.Add(line);
      ++start.header_lines;
      continue;
    }
    is_in_header = false;
    if (epoch.moment && start.epochs.size() < options.epochs) start.epochs.push_back(*epoch.moment);
    if (start.epochs.size() >= options.epochs) break;
  }
  start.header = header.header();
  start.is_cut = buffer.is_cut() && (is_in_header || start.epochs.size() < options.epochs);
  return start;
}

}  // namespace epochsieve
