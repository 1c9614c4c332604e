// A CSV file for `exiftool -n -csv=FILE`, which writes each photo's GPS tags
// from its row. With -n every value is taken as the number or letter EXIF
// stores: latitude, longitude and altitude unsigned, with N/S, E/W and 0
// (above) / 1 (below) in the reference tags, and the UTC date and time of
// the fix. EXIF's altitude is above sea level: the height above the geoid,
// where the records give it.

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

// True when the written number is below zero: a '-' and a digit other than
// 0 after it, so that "-0.000000000" is no negative number.
bool IsNegative(std::string_view text) {
  if (text.empty() || text.front() != '-') return false;
  return text.find_first_of("123456789") != std::string_view::npos;
}

std::string_view Unsigned(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return text;
}

class ExiftoolWriter final : public FormatWriter {
 public:
  explicit ExiftoolWriter(FormatLayout layout)
      : FormatWriter(OutputFormat::kExiftool, std::move(layout)) {}

  void AppendBegin(std::string& out) override {
    out.append(
           "SourceFile,GPSLatitude,GPSLatitudeRef,GPSLongitude,GPSLongitudeRef,GPSAltitude,"
           "GPSAltitudeRef,GPSDateStamp,GPSTimeStamp")
        .append(line_end());
  }
  void AppendEnd(std::string&) override {}

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    AppendCsvField(out, record.path.empty() ? record.name : record.path);
    out.append(",").append(Unsigned(record.latitude.text));
    out.append(IsNegative(record.latitude.text) ? ",S" : ",N");
    out.append(",").append(Unsigned(record.longitude.text));
    out.append(IsNegative(record.longitude.text) ? ",W" : ",E");
    out.append(",").append(Unsigned(record.height.text));
    out.append(IsNegative(record.height.text) ? ",1" : ",0");
    out.append(",");
    AppendExifDate(out, record.utc);
    out.append(",");
    AppendExifTime(out, record.utc);
    out.append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakeExiftoolWriter(FormatLayout layout) {
  return std::make_unique<ExiftoolWriter>(std::move(layout));
}

}  // namespace epochsieve
