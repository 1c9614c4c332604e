// Pix4D's image geolocation file: no header row, a row per photo with
// latitude, longitude and height, the three rotation angles as 0 (Pix4D
// reads the accuracies only after them), and the horizontal and vertical
// accuracies (empty where not known).

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

class Pix4dWriter final : public FormatWriter {
 public:
  explicit Pix4dWriter(FormatLayout layout)
      : FormatWriter(OutputFormat::kPix4d, std::move(layout)) {}

  void AppendBegin(std::string&) override {}
  void AppendEnd(std::string&) override {}

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    AppendCsvField(out, record.name);
    out.append(",").append(record.latitude.text);
    out.append(",").append(record.longitude.text);
    out.append(",").append(record.height.text);
    out.append(",0,0,0");
    AppendNumberField(out, HorizontalAccuracy(record));
    AppendNumberField(out, VerticalAccuracy(record));
    out.append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakePix4dWriter(FormatLayout layout) {
  return std::make_unique<Pix4dWriter>(std::move(layout));
}

}  // namespace epochsieve
