// Agisoft Metashape's reference import: a line that names the coordinate
// system and a header row, both comments for Metashape, then a row per
// photo with longitude, latitude and height and, as the accuracies of X, Y
// and Z, the east, north and up standard deviations (empty where not
// known). The header row names a height above the geoid so.

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

class MetashapeWriter final : public FormatWriter {
 public:
  explicit MetashapeWriter(FormatLayout layout)
      : FormatWriter(OutputFormat::kMetashape, std::move(layout)) {}

  void AppendBegin(std::string& out) override {
    out.append("#CoordinateSystem: WGS 84 (EPSG::4326)").append(line_end());
    out.append("#Label,Longitude,Latitude,")
        .append(layout().is_height_above_geoid ? "Altitude above geoid" : "Altitude")
        .append(",Accuracy_X,Accuracy_Y,Accuracy_Z")
        .append(line_end());
  }
  void AppendEnd(std::string&) override {}

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    AppendCsvField(out, record.name);
    out.append(",").append(record.longitude.text);
    out.append(",").append(record.latitude.text);
    out.append(",").append(record.height.text);
    AppendNumberField(out, record.sde);
    AppendNumberField(out, record.sdn);
    AppendNumberField(out, record.sdu);
    out.append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakeMetashapeWriter(FormatLayout layout) {
  return std::make_unique<MetashapeWriter>(std::move(layout));
}

}  // namespace epochsieve
