/*
 * Wraps another format's writer and, before passing a record on to it, looks up the record's stamp
 * and name in a map filled by AddPhoto to give the record its photo's path.
 */
#include "output/photo_paths.h"

namespace epochsieve {

namespace {

std::string KeyOf(std::string_view event, std::string_view name) {
  std::string key(event);
  key += '\0';
  key += name;
  return key;
}

}  // namespace

// The base reads the format and layout through `writer` before the member initializer moves it
// away.
PhotoPathWriter::PhotoPathWriter(std::unique_ptr<FormatWriter> writer)
    : FormatWriter(writer->format(), writer->layout()), writer_(std::move(writer)) {}

void PhotoPathWriter::AddPhoto(std::string_view event, std::string_view name, std::string path) {
  paths_.emplace(KeyOf(event, name), std::move(path));
}

LeaveOut PhotoPathWriter::LeaveOutOfFile(const PhotoRecord& record) const {
  const LeaveOut reason = FormatWriter::LeaveOutOfFile(record);
  if (reason != LeaveOut::kNo || !NamesEveryPhoto(format())) return reason;
  return paths_.count(KeyOf(record.stamp, record.name)) == 0 ? LeaveOut::kNoPhoto : LeaveOut::kNo;
}

void PhotoPathWriter::AppendRow(std::string& out, const PhotoRecord& record) {
  const auto found = paths_.find(KeyOf(record.stamp, record.name));
  if (found == paths_.end()) {
    writer_->AppendRecord(out, record);
    return;
  }
  PhotoRecord named = record;
  // A view into the map's string, which must stay in place until AppendRecord returns.
  named.path = found->second;
  writer_->AppendRecord(out, named);
}

}  // namespace epochsieve
