// OpenDroneMap's image geolocation file, geo.txt: the coordinate system on
// the first line, then a line per photo, its fields separated by spaces:
//   EPSG:4326
//   DSC00017.JPG 139.123456789 35.123456789 45.1234
// or, with the accuracies, three rotation angles before them (0 where not
// known, as OpenDroneMap allows):
//   DSC00017.JPG 139.123456789 35.123456789 45.1234 0 0 0 0.0150 0.0240

#include "output/writer_factories.h"

namespace epochsieve {

namespace {

class OdmWriter final : public FormatWriter {
 public:
  explicit OdmWriter(FormatLayout layout) : FormatWriter(OutputFormat::kOdm, std::move(layout)) {}

  void AppendBegin(std::string& out) override { out.append("EPSG:4326").append(line_end()); }
  void AppendEnd(std::string&) override {}

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    // LeaveOutOf keeps every name that could break the line out of here.
    out.append(record.name);
    out.append(" ").append(record.longitude.text);
    out.append(" ").append(record.latitude.text);
    out.append(" ").append(record.height.text);
    const auto horizontal = HorizontalAccuracy(record);
    const auto vertical = VerticalAccuracy(record);
    if (horizontal && vertical) {
      out.append(" 0 0 0 ").append(horizontal->text).append(" ").append(vertical->text);
    }
    out.append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakeOdmWriter(FormatLayout layout) {
  return std::make_unique<OdmWriter>(std::move(layout));
}

}  // namespace epochsieve
