// KML 2.2 for Google Earth: a Placemark per record on a line of its own,
// with the photo's name, the height and the other chosen values as its
// description, its UTC time as a TimeStamp, and a Point:
//   <Placemark><name>DSC00017.JPG</name><description>ellipsoidal height:
//   45.1234 m; Q: 1</description><TimeStamp><when>2021-03-14T08:14:54.197Z
//   </when></TimeStamp><Point><altitudeMode>clampToGround</altitudeMode>
//   <coordinates>139.1,35.1,45.1234</coordinates></Point></Placemark>
// KML's absolute heights are above sea level and the ellipsoidal ones tens
// of metres apart from them, so such a point is clamped to the ground; the
// height is still its third coordinate, which KML then ignores. A height
// above the geoid is sea level's, and its point stands at its height.

#include <algorithm>

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

class KmlWriter final : public FormatWriter {
 public:
  explicit KmlWriter(FormatLayout layout) : FormatWriter(OutputFormat::kKml, std::move(layout)) {}

  void AppendBegin(std::string& out) override {
    out.append(R"(<?xml version="1.0" encoding="UTF-8"?>)").append(line_end());
    out.append(R"(<kml xmlns="http://www.opengis.net/kml/2.2">)").append(line_end());
    out.append("<Document>").append(line_end());
  }
  void AppendEnd(std::string& out) override {
    out.append("</Document>").append(line_end());
    out.append("</kml>").append(line_end());
  }

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    // The order of KML's schema: name, description, the time, the geometry.
    out.append("<Placemark><name>");
    AppendXmlText(out, ShownName(record));
    const bool is_above_geoid = layout().is_height_above_geoid;
    out.append("</name><description>")
        .append(is_above_geoid ? "height above the geoid: " : "ellipsoidal height: ");
    AppendXmlText(out, record.height.text);
    out.append(" m");
    const auto& names = layout().value_names;
    const auto& heights = layout().height_values;
    for (std::size_t i = 0; i < names.size() && i < record.values.size(); ++i) {
      // The height is given first, with its unit.
      if (std::find(heights.begin(), heights.end(), i) != heights.end()) continue;
      out.append("; ");
      AppendXmlText(out, names[i]);
      out.append(": ");
      AppendXmlText(out, record.values[i]);
    }
    out.append("</description><TimeStamp><when>");
    AppendIsoUtc(out, record.utc);
    out.append("</when></TimeStamp><Point><altitudeMode>")
        .append(is_above_geoid ? "absolute" : "clampToGround")
        .append("</altitudeMode><coordinates>");
    AppendXmlText(out, record.longitude.text);
    out += ',';
    AppendXmlText(out, record.latitude.text);
    out += ',';
    AppendXmlText(out, record.height.text);
    out.append("</coordinates></Point></Placemark>").append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakeKmlWriter(FormatLayout layout) {
  return std::make_unique<KmlWriter>(std::move(layout));
}

}  // namespace epochsieve
