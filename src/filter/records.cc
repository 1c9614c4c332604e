#include "filter/records.h"

#include <cerrno>
#include <ostream>

namespace epochsieve {

void RecordWriter::AppendBody(std::string& out, const Group& group) const {
  out.append(group.date).append(" ").append(group.time);
  ValueTokens values(group.rest);
  std::string_view value;
  for (int i = 0; i < kValues && values.Next(value); ++i)
    out.append(" ").append(value);
}

bool RecordSink::Write(std::string_view records) {
  if (!is_ok_) return false;
  errno = 0;
  out_.write(records.data(), static_cast<std::streamsize>(records.size()));
  out_.flush();
  if (!out_) {
    is_ok_ = false;
    error_ = errno;
  }
  return is_ok_;
}

bool WriteUnmatched(std::ostream& out, const TimestampList& list, std::string_view line_end) {
  for (std::size_t entry = 0; entry < list.size() && out; ++entry) {
    if (!list.is_live(entry)) continue;
    const std::string_view text = list.text(entry);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(line_end.data(), static_cast<std::streamsize>(line_end.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace epochsieve
