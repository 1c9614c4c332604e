/*
 * Runs the filter loop over a plain stream and tells that loop which groups have usable
 * coordinates. FilterStream wraps the stream in a line source that cuts a line at a NUL, and hands
 * it to FilterLines. Where records convert coordinates, the loop asks CoordinateCheck before it
 * offers a group to the matcher, and reads the warning only after a refusal.
 */
#include "filter/filter.h"

#include <istream>
#include <span>
#include <string_view>

#include "filter/event_moment.h"
#include "filter/filter_lines.h"
#include "filter/log_values.h"
#include "io/line_reader.h"
#include "log/group.h"

namespace epochsieve {

CoordinateCheck::CoordinateCheck(const LogValues& log, const TimestampIndex& index,
                                 std::size_t needed_tokens)
    : log_(log), index_(index), needed_tokens_(needed_tokens), is_on_(IsConverting(log)) {}

bool CoordinateCheck::HasNeededValues(const Group& group) const {
  ValueTokens values(group.rest);
  std::string_view token;
  std::size_t count = 0;
  // Stops at the needed number: with 3 needed, a group of 10 values is read no further than its
  // third.
  while (count < needed_tokens_ && values.Next(token))
    ++count;
  return count == needed_tokens_;
}

bool CoordinateCheck::HasCoordinates(const Group& group) {
  // Room for the longest form, two angles of three tokens and a height: 3 + 3 + 1 = 7.
  // CoordinateTokens must not exceed it.
  std::string_view tokens[7];
  const std::size_t wanted = CoordinateTokens(log_);
  std::size_t count = 0;
  ValueTokens values(group.rest);
  while (count < wanted && values.Next(tokens[count]))
    ++count;
  if (ReadCoordinates(log_, std::span<const std::string_view>(tokens, count))) return true;
  // Reached only on a refusal, so after a success warning() still holds the earlier text.
  warning_.clear();
  if (MayMatchGroup(index_, group, hint_))
    warning_.append(group.date).append(" ").append(group.time);
  return false;
}

namespace {

// The lines of a stream, one by one.
class StreamLines {
 public:
  // The filter sees every line, and so counts the statistics itself.
  static constexpr bool kIsEveryLineOffered = true;

  StreamLines(std::istream& in, const InputOptions& options) : reader_(in, options) {}

  bool Next(std::string_view& line) {
    if (!reader_.Next(line)) return false;
    if (!reader_.is_nul_free()) line = BeforeNul(line);
    return true;
  }
  std::uint64_t line_number() const { return reader_.line_number(); }
  std::uint64_t lines_read() const { return reader_.line_number(); }
  std::uint64_t dropped_groups() const { return 0; }
  bool is_read_ok() const { return reader_.is_read_ok(); }
  int read_error() const { return reader_.read_error(); }
  bool is_unended() const { return reader_.is_unended(); }
  bool has_lone_cr() const { return reader_.has_lone_cr(); }
  bool is_cut() const { return !reader_.is_nul_free(); }

 private:
  LineReader reader_;
};

}  // namespace

FilterResult FilterStream(std::istream& pos, std::ostream& out, TimestampIndex& index,
                          const FilterOptions& options, const StampWarningHandler& on_warning) {
  // A source that lends no threads keeps FilterWith from starting the sink's own thread.
  static_assert(PosLines<StreamLines> && !LendingLines<StreamLines>);
  StreamLines lines(pos, options.input);
  return FilterLines(lines, out, index, options, on_warning);
}

}  // namespace epochsieve
