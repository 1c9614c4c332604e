// An RFC 7946 GeoJSON FeatureCollection, a Point feature per record on a
// line of its own:
//   {"type": "FeatureCollection", "features": [
//   {"type": "Feature", "geometry": {"type": "Point", "coordinates": [139.1, 35.1, 45.1]},
//    "properties": {"name": "DSC00017.JPG", "time": "2021-03-14T08:14:54.197Z", "Q": 1}},
//   ...
//   ]}
// The coordinates are longitude, latitude and the height above the WGS84
// ellipsoid, as RFC 7946 has them, with the record's digits; or the height
// above the geoid, where the records give that, which the height's property
// then names. The properties
// are the name, the UTC time and the chosen values: JSON numbers where
// their text is one, strings otherwise, null where the record lacks one.

#include <algorithm>

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

void AppendCoordinate(std::string& out, const WrittenNumber& number) {
  // A WrittenNumber's text is a JSON number; anything else has no place in
  // a position.
  out += IsJsonNumber(number.text) ? std::string_view(number.text) : std::string_view("null");
}

// The property keys of the values: their names, each that is already a key
// (a value named "name", two values of one column) with the first free
// suffix "_2", "_3", ..., so that no key comes twice.
std::vector<std::string> PropertyKeys(const std::vector<std::string>& names) {
  std::vector<std::string> keys = {"name", "time"};
  const auto is_taken = [&keys](const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  for (const std::string& name : names) {
    std::string key = name;
    for (int suffix = 2; is_taken(key); ++suffix)
      key = name + "_" + std::to_string(suffix);
    keys.push_back(key);
  }
  keys.erase(keys.begin(), keys.begin() + 2);
  return keys;
}

class GeojsonWriter final : public FormatWriter {
 public:
  explicit GeojsonWriter(FormatLayout layout)
      : FormatWriter(OutputFormat::kGeojson, std::move(layout)),
        keys_(PropertyKeys(this->layout().value_names)) {}

  void AppendBegin(std::string& out) override {
    out.append(R"({"type": "FeatureCollection", "features": [)");
  }
  void AppendEnd(std::string& out) override {
    out.append(line_end()).append("]}").append(line_end());
  }

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    // The comma after the feature before, then the line end that was left
    // open for it.
    if (rows() > 0) out += ',';
    out.append(line_end());
    out.append(R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [)");
    AppendCoordinate(out, record.longitude);
    out.append(", ");
    AppendCoordinate(out, record.latitude);
    out.append(", ");
    AppendCoordinate(out, record.height);
    out.append(R"(]}, "properties": {"name": )");
    AppendJsonString(out, ShownName(record));
    out.append(R"(, "time": ")");
    AppendIsoUtc(out, record.utc);
    out += '"';
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      out.append(", ");
      AppendJsonString(out, keys_[i]);
      out.append(": ");
      if (i >= record.values.size()) {
        out.append("null");
      } else if (IsJsonNumber(record.values[i])) {
        out.append(record.values[i]);
      } else {
        AppendJsonString(out, record.values[i]);
      }
    }
    out.append("}}");
  }

 private:
  std::vector<std::string> keys_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeGeojsonWriter(FormatLayout layout) {
  return std::make_unique<GeojsonWriter>(std::move(layout));
}

}  // namespace epochsieve
