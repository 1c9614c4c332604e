// The header of a solution log: the comment lines ('%' first) before its
// first epoch, of which one names the time scale and the columns, and, for a
// baseline, one gives the base's position.

#include "log/header.h"

#include <charconv>
#include <cmath>

#include "log/dms_angle.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

constexpr std::string_view kReferenceLabel = "ref pos";
constexpr std::string_view kDmsUnit = "d'\"";
constexpr std::string_view kDegreesUnit = "deg";

// A fixed set that, unlike std::isspace, does not depend on the locale and takes a negative char
// without undefined behaviour.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view SkipSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i]))
    ++i;
  return text.substr(i);
}

// The white-space separated tokens of `text`.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsSpace(text[i]))
      ++i;
    // Tested after the spaces are skipped, so trailing white space yields no empty token.
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i]))
      ++i;
    tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// "latitude(deg)" is the name "latitude" with the unit "deg".
LogColumn ColumnOf(std::string_view token) {
  LogColumn column;
  const std::size_t open = token.find('(');
  // A token that starts with "(" or does not end in ")" is a name as a whole, and its unit is left
  // at its default.
  if (open != std::string_view::npos && open > 0 && token.back() == ')') {
    column.name = token.substr(0, open);
    // The 2 stands for both parentheses: "latitude(deg)" has 13 characters with "(" at 8, so the
    // unit is the 13 - 8 - 2 = 3 characters from 9.
    column.unit = token.substr(open + 1, token.size() - open - 2);
  } else {
    column.name = token;
  }
  return column;
}

bool IsNamed(const std::vector<LogColumn>& columns, std::string_view first, std::string_view second,
             std::string_view third) {
  return columns.size() >= 3 && columns[0].name == first && columns[1].name == second &&
         columns[2].name == third;
}

// Only the first three columns decide the form, by exact name and order. Latitude and longitude
// must share a unit, since one form covers both; the units of the height, ECEF and baseline
// columns are not looked at.
CoordinateForm FormOf(const std::vector<LogColumn>& columns) {
  if (IsNamed(columns, "latitude", "longitude", "height")) {
    if (columns[0].unit != columns[1].unit) return CoordinateForm::kNone;
    if (columns[0].unit == kDegreesUnit) return CoordinateForm::kDegrees;
    if (columns[0].unit == kDmsUnit) return CoordinateForm::kDms;
    return CoordinateForm::kNone;
  }
  if (IsNamed(columns, "x-ecef", "y-ecef", "z-ecef")) return CoordinateForm::kEcef;
  if (IsNamed(columns, "e-baseline", "n-baseline", "u-baseline")) return CoordinateForm::kBaseline;
  return CoordinateForm::kNone;
}

// Cuts the numbers of a reference line out of `text`: white space separates
// them, and so does a sign after a digit. Empty when anything else is there.
std::optional<std::vector<std::string_view>> ReferenceNumbers(std::string_view text) {
  std::vector<std::string_view> numbers;
  for (std::string_view token : Tokens(text)) {
    std::size_t i = 0;
    // Each round takes one number, so a token may hold several: "40.5-105.2" gives "40.5", then
    // stops at the "-" and gives "-105.2" in the next round.
    while (i < token.size()) {
      const std::size_t start = i;
      if (token[i] == '+' || token[i] == '-') ++i;
      const std::size_t digits_start = i;
      while (i < token.size() && IsDigit(token[i]))
        ++i;
      // Refuses a lone sign and ".5", and makes sure that each round that goes on has moved past
      // at least one digit, so the loop ends.
      if (i == digits_start) return std::nullopt;
      if (i < token.size() && token[i] == '.') {
        const std::size_t decimals_start = ++i;
        while (i < token.size() && IsDigit(token[i]))
          ++i;
        if (i == decimals_start) return std::nullopt;
      }
      if (i < token.size() && token[i] != '+' && token[i] != '-') return std::nullopt;
      numbers.push_back(token.substr(start, i - start));
    }
  }
  return numbers;
}

std::optional<double> ReadNumber(std::string_view text) {
  // from_chars takes no '+'.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by other text is refused: from_chars would stop there without an error, so
  // the end it reached is compared too.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The count of numbers tells the notation: 3 are latitude, longitude and height, with the angles
// in decimal degrees; 7 are three each for the two angles in degrees, minutes and seconds, then
// the height.
std::optional<Geodetic> ReadReference(std::string_view text) {
  const auto numbers = ReferenceNumbers(text);
  if (!numbers) return std::nullopt;
  Geodetic position;
  if (numbers->size() == 3) {
    const auto latitude = ReadNumber((*numbers)[0]);
    const auto longitude = ReadNumber((*numbers)[1]);
    if (!latitude || !longitude) return std::nullopt;
    position.latitude = *latitude;
    position.longitude = *longitude;
  } else if (numbers->size() == 7) {
    const auto latitude = ReadDmsAngle((*numbers)[0], (*numbers)[1], (*numbers)[2]);
    const auto longitude = ReadDmsAngle((*numbers)[3], (*numbers)[4], (*numbers)[5]);
    if (!latitude || !longitude) return std::nullopt;
    position.latitude = *latitude;
    position.longitude = *longitude;
  } else {
    return std::nullopt;
  }
  const auto height = ReadNumber(numbers->back());
  // ReadDmsAngle lets an angle up to 180 through, so the tighter limit for a latitude has to be
  // applied here, for both notations.
  if (!height || std::fabs(position.latitude) > 90.0 || std::fabs(position.longitude) > 180.0)
    return std::nullopt;
  position.height = *height;
  return position;
}

}  // namespace

std::string_view CoordinateFormName(CoordinateForm form) {
  switch (form) {
  case CoordinateForm::kNone:
    return "none";
  case CoordinateForm::kDegrees:
    return "degrees";
  case CoordinateForm::kDms:
    return "degrees-minutes-seconds";
  case CoordinateForm::kEcef:
    return "ECEF";
  case CoordinateForm::kBaseline:
    return "baseline";
  }
  // Reached only by a value that is none of the enumerators.
  return "none";
}

// Takes the lines in any order and passes over those that are neither a reference nor a column
// line. When a kind comes twice, the later line replaces what the earlier one gave.
void LogHeaderReader::Add(std::string_view line) {
  if (line.empty() || line[0] != '%') return;
  const std::string_view text = SkipSpace(line.substr(1));

  if (text.substr(0, kReferenceLabel.size()) == kReferenceLabel) {
    const std::string_view rest = SkipSpace(text.substr(kReferenceLabel.size()));
    // Without the colon the line is not a reference and goes on to the test for a column line.
    if (!rest.empty() && rest[0] == ':') {
      // A reference that cannot be read also clears one read before.
      reference_ = ReadReference(rest.substr(1));
      return;
    }
  }

  const std::vector<std::string_view> tokens = Tokens(text);
  // A column line needs a time scale and at least one column after it; other comments leave the
  // scale and columns already found untouched.
  if (tokens.size() < 2) return;
  const auto scale = ReadLogScale(tokens[0]);
  if (!scale) return;
  scale_ = scale;
  columns_.clear();
  for (std::size_t i = 1; i < tokens.size(); ++i)
    columns_.push_back(ColumnOf(tokens[i]));
}

LogHeader LogHeaderReader::header() const {
  LogHeader header;
  // Without a column line the header stays at its defaults, and a reference position that was read
  // is not passed on.
  if (!scale_) return header;
  header.scale = scale_;
  header.columns = columns_;
  header.form = FormOf(columns_);
  if (header.form == CoordinateForm::kDms) {
    // FormOf gives kDms only for three columns or more, so both of these exist. Each angle fills
    // three value tokens in an epoch line, which FirstToken counts to find the columns behind
    // them.
    header.columns[0].tokens = 3;
    header.columns[1].tokens = 3;
  }
  // These search header.columns, which must be filled by now; a column the log does not have stays
  // empty.
  header.q_column = FindColumn(header, "Q");
  header.ns_column = FindColumn(header, "ns");
  header.sdn_column = FindColumn(header, "sdn");
  header.sde_column = FindColumn(header, "sde");
  header.sdu_column = FindColumn(header, "sdu");
  header.reference = reference_;
  return header;
}

LogHeader ReadLogHeader(std::span<const std::string_view> lines) {
  LogHeaderReader reader;
  for (std::string_view line : lines)
    reader.Add(line);
  return reader.header();
}

// The name must match exactly, case included; of columns with the same name the first is found.
std::optional<std::size_t> FindColumn(const LogHeader& header, std::string_view name) {
  for (std::size_t i = 0; i < header.columns.size(); ++i) {
    if (header.columns[i].name == name) return i;
  }
  return std::nullopt;
}

// Sums the tokens of the columns before this one: with latitude and longitude at three tokens
// each, the height in column 2 starts at token 6. A column past the last gives the count of all
// tokens.
std::size_t FirstToken(const LogHeader& header, std::size_t column) {
  std::size_t token = 0;
  for (std::size_t i = 0; i < column && i < header.columns.size(); ++i)
    token += header.columns[i].tokens;
  return token;
}

}  // namespace epochsieve
