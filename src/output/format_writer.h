#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/photo_record.h"

namespace epochsieve {

/// The forms of the output file: the records, or a file that a program for
/// photos and maps takes in.
enum class OutputFormat : std::uint8_t {
  /// The records (written by RecordWriter, not by a FormatWriter).
  kRecords,
  /// OpenDroneMap's image geolocation file (geo.txt).
  kOdm,
  /// A CSV file for `exiftool -n -csv=FILE`, which writes the photos' GPS tags.
  kExiftool,
  /// Agisoft Metashape's reference import.
  kMetashape,
  /// Pix4D's image geolocation file.
  kPix4d,
  /// CSV (RFC 4180) for spreadsheets and scripts.
  kCsv,
  /// A GeoJSON FeatureCollection (RFC 7946).
  kGeojson,
  /// KML 2.2 for Google Earth.
  kKml,
};

/// The format of a name as the command line gives it: "records", "odm",
/// "exiftool", "metashape", "pix4d", "csv", "geojson" or "kml", in lower
/// case. Empty for any other text.
std::optional<OutputFormat> ReadOutputFormat(std::string_view name);

/// The format's name as ReadOutputFormat reads it.
std::string_view OutputFormatName(OutputFormat format);

/// Every name that ReadOutputFormat reads, in the order above.
std::vector<std::string_view> OutputFormatNames();

/// Why a record is left out of a format's file.
enum class LeaveOut : std::uint8_t {
  /// It is not left out.
  kNo,
  /// Its event has no label, and the format names every photo.
  kNoLabel,
  /// Its name holds white space, which separates the fields of odm's lines.
  kWhiteSpace,
  /// Its name starts with '#', which starts a comment line for odm.
  kCommentMark,
  /// Its name is not valid UTF-8, which odm reads its file as.
  kNotUtf8,
  /// Its name holds a control character (IsControlCharacter): a line break
  /// in it would forge a line of its own.
  kControl,
  /// Photos were paired with the events, and its event has none: its label
  /// names no photo.
  kNoPhoto,
};

/// True for the formats whose rows name a photo that exists (odm, exiftool,
/// metashape, pix4d): a record without a photo's name has none to name.
bool NamesEveryPhoto(OutputFormat format);

/// Whether a record whose name (its event's label) is `name` is left out of
/// a file of `format`, and why: in every format (the records with --label
/// too) a name with a control character; in odm, exiftool, metashape and
/// pix4d a record without a name; in odm besides a name with white space
/// (as IsPythonWhiteSpace takes it), a '#' first, or bytes that are not
/// UTF-8.
LeaveOut LeaveOutOf(OutputFormat format, std::string_view name);

/// The reason for a warning, to follow "left out: ": "the event has no
/// label", "the name holds white space", "the name starts with '#'", "the
/// name is not valid UTF-8", "the name holds a control character", "the
/// event has no photo"; empty for kNo.
std::string_view LeaveOutReason(LeaveOut reason);

/// True for a name that a spreadsheet would run as a formula: one that
/// starts with '=', '+', '-', '@', a tab or a CR.
bool StartsLikeFormula(std::string_view name);

/// What a format's file holds besides its records.
struct FormatLayout {
  /// What ends each line: "\n", or "\r\n" as Windows' text mode writes it.
  std::string line_end = "\n";
  /// The name of the log's time scale ("GPST", "UTC", "JST"), for the time
  /// column of csv, "time(GPST)".
  std::string scale_name = "GPST";
  /// The names of the chosen values, in the records' order, as csv's header
  /// row and GeoJSON's properties name them: the log's column names without
  /// their units ("latitude", "Q", "sdn"), or "value1", ... when it names none.
  std::vector<std::string> value_names;
  /// The chosen values that are the position's height (value 3), which the
  /// formats that name the height give once.
  std::vector<std::size_t> height_values = {};
  /// The heights are above the geoid (`--geoid`), not above the ellipsoid.
  bool is_height_above_geoid = false;
};

/// Writes one file of a format: what begins it, a row for each record, in
/// the order they are given, and what ends it. Each part is appended to a
/// string for the caller to write.
class FormatWriter {
 public:
  explicit FormatWriter(OutputFormat format, FormatLayout layout)
      : format_(format), layout_(std::move(layout)) {}
  virtual ~FormatWriter() = default;
  FormatWriter(const FormatWriter&) = delete;
  FormatWriter& operator=(const FormatWriter&) = delete;

  /// Appends what comes before the first record: a header line, the opening
  /// of a collection, or nothing.
  virtual void AppendBegin(std::string& out) = 0;

  /// Appends the record's row, unless LeaveOutOfFile leaves it out: then
  /// appends nothing and returns false.
  bool AppendRecord(std::string& out, const PhotoRecord& record);

  /// Whether the record is left out of this file, and why: LeaveOutOf its
  /// name, or, for a record without one in a format that names it by its
  /// event's line (ShownName), a control character in that line.
  virtual LeaveOut LeaveOutOfFile(const PhotoRecord& record) const;

  /// Appends what comes after the last record: the closing of a collection,
  /// or nothing.
  virtual void AppendEnd(std::string& out) = 0;

  OutputFormat format() const { return format_; }
  const FormatLayout& layout() const { return layout_; }
  /// The records written so far.
  std::size_t rows() const { return rows_; }
  /// Of those, the ones whose name, written as it stands to match its
  /// photo's file, StartsLikeFormula (metashape and pix4d, which a
  /// spreadsheet may open), and the first such name.
  std::size_t formula_like_names() const { return formula_like_names_; }
  const std::string& first_formula_like_name() const { return first_formula_like_name_; }

 protected:
  /// Appends the row of a record that is not left out.
  virtual void AppendRow(std::string& out, const PhotoRecord& record) = 0;

  std::string_view line_end() const { return layout_.line_end; }

 private:
  OutputFormat format_;
  FormatLayout layout_;
  std::size_t rows_ = 0;
  std::size_t formula_like_names_ = 0;
  std::string first_formula_like_name_;
};

/// The writer of a format's file; empty for kRecords, which RecordWriter
/// writes.
std::unique_ptr<FormatWriter> MakeFormatWriter(OutputFormat format, FormatLayout layout);

}  // namespace epochsieve
