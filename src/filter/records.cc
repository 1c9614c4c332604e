#include "filter/records.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <utility>

namespace epochsieve {

RecordWriter::RecordWriter(RecordFormat format) : format_(std::move(format)), reach_(0) {
  for (const ValueRange& range : format_.values)
    reach_ = std::max(reach_, static_cast<std::size_t>(range.last));
  token_reach_ = reach_;
  is_converting_ = IsConverting(format_.log);
  // The coordinates' tokens become three values: all of them are read for
  // any one.
  if (is_converting_) {
    token_reach_ = std::max<std::size_t>(reach_, 3) - 3 + CoordinateTokens(format_.log);
  }
}

std::span<const std::string_view> RecordWriter::TokensOf(const Group& group) const {
  tokens_.clear();
  ValueTokens tokens(group.rest);
  std::string_view value;
  while (tokens_.size() < token_reach_ && tokens.Next(value))
    tokens_.push_back(value);
  return tokens_;
}

std::span<const std::string_view> RecordWriter::ValuesOf(const Group& group) const {
  const std::span<const std::string_view> tokens = TokensOf(group);
  if (!is_converting_) return tokens;
  values_.clear();
  // A group is offered only once its coordinates have been read (see
  // FilterStream); one that cannot be read has no values.
  auto values = RecordValues(format_.log, tokens);
  if (!values) return values_;
  converted_ = std::move(*values);
  values_.assign(converted_.begin(), converted_.end());
  return values_;
}

void RecordWriter::AppendBody(std::string& out, const Group& group) const {
  out.append(group.date).append(" ").append(group.time);
  ForEachSelectedValue(ValuesOf(group), format_.values,
                       [&out](std::string_view value) { out.append(" ").append(value); });
}

void RecordWriter::AppendBody(std::string& out, std::string_view stamp,
                              std::span<const std::string_view> values) const {
  out.append(stamp);
  ForEachSelectedValue(values, format_.values,
                       [&out](std::string_view value) { out.append(" ").append(value); });
}

void RecordWriter::AppendEnd(std::string& out, std::string_view label) const {
  if (format_.is_labelled && !label.empty()) out.append(" ").append(label);
  out.append(format_.line_end);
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
    if (!list.is_untaken(entry)) continue;
    const std::string_view text = list.text(entry);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(line_end.data(), static_cast<std::streamsize>(line_end.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace epochsieve
