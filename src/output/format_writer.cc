// The output formats by name, the records each leaves out, and the one
// place that chooses a format's writer.

#include "output/format_writer.h"

#include <array>

#include "output/text_escape.h"
#include "output/writer_factories.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

struct NamedFormat {
  std::string_view name;
  OutputFormat format;
};

// The order here is the order OutputFormatNames lists. The size is written out: one too small does
// not compile, and one too large adds an entry with an empty name and format kRecords, so that ""
// would read as a format.
constexpr std::array<NamedFormat, 8> kFormats = {{
    {"records", OutputFormat::kRecords},
    {"odm", OutputFormat::kOdm},
    {"exiftool", OutputFormat::kExiftool},
    {"metashape", OutputFormat::kMetashape},
    {"pix4d", OutputFormat::kPix4d},
    {"csv", OutputFormat::kCsv},
    {"geojson", OutputFormat::kGeojson},
    {"kml", OutputFormat::kKml},
}};

}  // namespace

// A format not listed here counts as false, so LeaveOutOf lets its records without a name through.
bool NamesEveryPhoto(OutputFormat format) {
  return format == OutputFormat::kOdm || format == OutputFormat::kExiftool ||
         format == OutputFormat::kMetashape || format == OutputFormat::kPix4d;
}

std::optional<OutputFormat> ReadOutputFormat(std::string_view name) {
  for (const NamedFormat& named : kFormats) {
    if (named.name == name) return named.format;
  }
  return std::nullopt;
}

std::string_view OutputFormatName(OutputFormat format) {
  for (const NamedFormat& named : kFormats) {
    if (named.format == format) return named.name;
  }
  return "records";
}

// The views point at the string literals of kFormats, so they stay valid after the vector is gone.
std::vector<std::string_view> OutputFormatNames() {
  std::vector<std::string_view> names;
  for (const NamedFormat& named : kFormats)
    names.push_back(named.name);
  return names;
}

LeaveOut LeaveOutOf(OutputFormat format, std::string_view name) {
  // Tested before the format's own rules, so a name with a line break gives kControl in every
  // format, odm included, and not kWhiteSpace.
  if (HoldsControlCharacter(name)) return LeaveOut::kControl;
  if (!NamesEveryPhoto(format)) return LeaveOut::kNo;
  if (name.empty()) return LeaveOut::kNoLabel;
  if (format != OutputFormat::kOdm) return LeaveOut::kNo;
  // OpenDroneMap reads its file as UTF-8 text, skips lines that start with
  // '#', and splits the others with Python's str.split().
  if (!IsValidUtf8(name)) return LeaveOut::kNotUtf8;
  if (HoldsPythonWhiteSpace(name)) return LeaveOut::kWhiteSpace;
  // front() needs a name that is not empty, which the kNoLabel return above ensures.
  if (name.front() == '#') return LeaveOut::kCommentMark;
  return LeaveOut::kNo;
}

std::string_view LeaveOutReason(LeaveOut reason) {
  switch (reason) {
  case LeaveOut::kNo:
    return "";
  case LeaveOut::kNoLabel:
    return "the event has no label";
  case LeaveOut::kWhiteSpace:
    return "the name holds white space";
  case LeaveOut::kCommentMark:
    return "the name starts with '#'";
  case LeaveOut::kNotUtf8:
    return "the name is not valid UTF-8";
  case LeaveOut::kControl:
    return "the name holds a control character";
  case LeaveOut::kNoPhoto:
    return "the event has no photo";
  }
  return "";
}

bool StartsLikeFormula(std::string_view name) {
  return !name.empty() && std::string_view("=+-@\t\r").find(name.front()) != std::string_view::npos;
}

LeaveOut FormatWriter::LeaveOutOfFile(const PhotoRecord& record) const {
  const LeaveOut reason = LeaveOutOf(format_, record.name);
  // An empty name gets kNo only where NamesEveryPhoto is false. The stamp is tested for those
  // records, since LeaveOutOf saw nothing but the empty name.
  if (reason == LeaveOut::kNo && record.name.empty() && HoldsControlCharacter(record.stamp))
    return LeaveOut::kControl;
  return reason;
}

bool FormatWriter::AppendRecord(std::string& out, const PhotoRecord& record) {
  // Decided before AppendRow, so a record left out changes neither `out` nor the counts.
  if (LeaveOutOfFile(record) != LeaveOut::kNo) return false;
  AppendRow(out, record);
  ++rows_;
  // A spreadsheet runs such a name; csv writes it so that none does, and
  // these formats must keep the photo's file name as it is.
  const bool is_name_kept = format_ == OutputFormat::kMetashape || format_ == OutputFormat::kPix4d;
  // The order of the tests matters: the count goes up only for a formula-like name in a format
  // that keeps it. The old count is compared, so only the first name is stored: after "=a.jpg" and
  // "-b.jpg" the count is 2 and the stored name "=a.jpg".
  if (is_name_kept && StartsLikeFormula(record.name) && formula_like_names_++ == 0)
    first_formula_like_name_ = record.name;
  return true;
}

std::unique_ptr<FormatWriter> MakeFormatWriter(OutputFormat format, FormatLayout layout) {
  switch (format) {
  case OutputFormat::kRecords:
    // Callers must expect a null pointer here and handle the records themselves.
    return nullptr;
  case OutputFormat::kOdm:
    return MakeOdmWriter(std::move(layout));
  case OutputFormat::kExiftool:
    return MakeExiftoolWriter(std::move(layout));
  case OutputFormat::kMetashape:
    return MakeMetashapeWriter(std::move(layout));
  case OutputFormat::kPix4d:
    return MakePix4dWriter(std::move(layout));
  case OutputFormat::kCsv:
    return MakeCsvWriter(std::move(layout));
  case OutputFormat::kGeojson:
    return MakeGeojsonWriter(std::move(layout));
  case OutputFormat::kKml:
    return MakeKmlWriter(std::move(layout));
  }
  return nullptr;
}

}  // namespace epochsieve
