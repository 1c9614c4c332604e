// CSV (RFC 4180) for spreadsheets and scripts: a header row, then a row per
// record with the photo's name, the record's time as the records write it,
// on the log's scale, and the chosen values:
//   name,time(GPST),latitude,longitude,height
//   DSC00017.JPG,2021/03/14 08:15:30.123,35.123456789,139.123456789,45.1234
// A name that starts with '=', '+', '-', '@', a tab or a CR is written
// "'=1+1.jpg", so that a spreadsheet does not run it.

#include "output/text_escape.h"
#include "output/writer_factories.h"

namespace epochsieve {

namespace {

// A name that a spreadsheet would run as a formula (StartsLikeFormula) is
// written between double quotes after a ', which makes it text, as the
// usual advice against formula injection has it.
void AppendName(std::string& out, std::string_view name) {
  if (!StartsLikeFormula(name)) {
    AppendCsvField(out, name);
    return;
  }
  out += "\"'";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

class CsvWriter final : public FormatWriter {
 public:
  explicit CsvWriter(FormatLayout layout) : FormatWriter(OutputFormat::kCsv, std::move(layout)) {}

  void AppendBegin(std::string& out) override {
    out.append("name,");
    AppendCsvField(out, "time(" + layout().scale_name + ")");
    for (const std::string& name : layout().value_names) {
      out += ',';
      AppendCsvField(out, name);
    }
    out.append(line_end());
  }
  void AppendEnd(std::string&) override {}

 protected:
  void AppendRow(std::string& out, const PhotoRecord& record) override {
    AppendName(out, ShownName(record));
    out += ',';
    AppendCsvField(out, record.time);
    // As many fields as the header names: a value the record lacks is an
    // empty field.
    for (std::size_t i = 0; i < layout().value_names.size(); ++i) {
      out += ',';
      if (i < record.values.size()) AppendCsvField(out, record.values[i]);
    }
    out.append(line_end());
  }
};

}  // namespace

std::unique_ptr<FormatWriter> MakeCsvWriter(FormatLayout layout) {
  return std::make_unique<CsvWriter>(std::move(layout));
}

}  // namespace epochsieve
