#pragma once

// The paths of the photos paired with the events, for the formats that name
// a photo's file (exiftool's SourceFile).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "output/format_writer.h"

namespace epochsieve {

/// A format's writer whose records name the paths of their photos: a
/// record whose event (its line as the timestamp file gives it) and name
/// are those of a photo added here gets that photo's path, which the
/// writer it wraps writes where its format names a photo's file. In a
/// format that names every photo (NamesEveryPhoto), any other record is
/// left out: its event has no photo, and its label (a drone's photo
/// index, say) is no photo's name.
class PhotoPathWriter final : public FormatWriter {
 public:
  explicit PhotoPathWriter(std::unique_ptr<FormatWriter> writer);

  /// The photo at `path` is that of the event whose line is `event` and
  /// whose name is `name`. Two events of the same line and name keep the
  /// first photo's path.
  void AddPhoto(std::string_view event, std::string_view name, std::string path);

  void AppendBegin(std::string& out) override { writer_->AppendBegin(out); }
  void AppendEnd(std::string& out) override { writer_->AppendEnd(out); }
  LeaveOut LeaveOutOfFile(const PhotoRecord& record) const override;

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override;

 private:
  std::unique_ptr<FormatWriter> writer_;
  // By the event's line and its name, parted by a NUL, which neither holds.
  std::map<std::string, std::string, std::less<>> paths_;
};

}  // namespace epochsieve
