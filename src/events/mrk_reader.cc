// A drone's timestamp file: one tab-separated line per photo, each value
// but the first three tagged with what it is.

#include "events/mrk_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "stamps/gps_week.h"
#include "stamps/label.h"
#include "stamps/stamp.h"
#include "text/ascii.h"
#include "text/plain_decimal.h"

namespace epochsieve {

namespace {

// Turns one line of a timestamp file into an entry, or into an unreadable event that says why. The
// line is split at white space; its first three tokens are taken by place, and the later ones are
// sorted by ReadFields into tagged and untagged text. IsMrkLine uses these steps to check shape
// alone, while ReadMrkLine goes on to the moment, the tagged values and the real-time position,
// and the first check that fails gives the reason. Tokens and fields are views into the caller's
// line, so text that leaves in a label or a reason is copied. Nothing is kept from one line to the
// next.
constexpr std::size_t kMaxStatusDigits = 3;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// isspace in the C locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A run of separators yields no empty token, so a token's number is its place on the line however
// the fields are spaced.
std::vector<std::string_view> SplitWhiteSpace(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsCSpace(line[i]))
      ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsCSpace(line[i]))
      ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// The tags whose values the entry takes.
enum Tag : std::size_t { kNorth, kEast, kDown, kLatitude, kLongitude, kHeight, kStatus, kTagCount };

// Indexed by Tag, so the names must stand in the order of the enumerators; a swapped pair would
// put one value under the other's tag.
constexpr std::array<std::string_view, kTagCount> kTagNames = {"N",   "E",    "V", "Lat",
                                                               "Lon", "Ellh", "Q"};

// The fields after the week: the tagged values by tag, and the untagged
// numbers in line order.
struct Fields {
  // The text before the tag's comma, not yet checked as a number; empty for a tag the line lacks.
  std::array<std::optional<std::string_view>, kTagCount> tagged;
  std::vector<std::string_view> untagged;
  // Empty unless a tag appears twice; the fields after the second one are then not read.
  std::string problem;
};

// The whole name must match, letter case included: "Lat" is found, "lat" is not.
std::optional<std::size_t> TagIndex(std::string_view name) {
  for (std::size_t t = 0; t < kTagCount; ++t) {
    if (kTagNames[t] == name) return t;
  }
  return std::nullopt;
}

// A field is "value,TAG" when what follows its last comma starts with a
// letter; the others are untagged numbers, "0.012," as well as "0.012".
Fields ReadFields(const std::vector<std::string_view>& tokens) {
  Fields fields;
  // Index, seconds and week are the first three tokens; a shorter line simply gives no fields.
  for (std::size_t k = 3; k < tokens.size(); ++k) {
    const std::string_view token = tokens[k];
    const std::size_t comma = token.rfind(',');
    if (comma != std::string_view::npos && comma + 1 < token.size() && IsLetter(token[comma + 1])) {
      const auto tag = TagIndex(token.substr(comma + 1));
      // An unknown tag is dropped with its value rather than added to the untagged numbers, whose
      // count decides whether they are read as deviations.
      if (!tag) continue;
      if (fields.tagged[*tag]) {
        fields.problem = "the field tagged " + std::string(kTagNames[*tag]) + " appears twice";
        return fields;
      }
      fields.tagged[*tag] = token.substr(0, comma);
      continue;
    }
    // One token may hold several numbers: "0.012,0.011" gives two. For "0.012," the first pass
    // takes "0.012" and sets start to 6, the token's size; the second finds nothing after the
    // comma and ends the loop.
    std::size_t start = 0;
    while (start <= token.size()) {
      std::size_t end = token.find(',', start);
      if (end == std::string_view::npos) end = token.size();
      if (end > start) fields.untagged.push_back(token.substr(start, end - start));
      start = end + 1;
    }
  }
  return fields;
}

UnreadableEvent Unreadable(std::uint64_t line_number, std::string reason, std::string label = {}) {
  return UnreadableEvent{line_number, std::move(reason), std::move(label)};
}

bool IsWeekToken(std::string_view token) {
  // Three characters are the least that hold a digit between brackets, so "[]" is refused before
  // the subtraction of 2.
  return token.size() >= 3 && token.front() == '[' && token.back() == ']' &&
         IsDigits(token.substr(1, token.size() - 2));
}

// "388123" and "388123.45" pass; ".5", "12." and "-1" do not.
bool IsSecondsToken(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsDigit(token[i]))
    ++i;
  if (i == 0) return false;
  if (i == token.size()) return true;
  if (token[i] != '.') return false;
  return IsDigits(token.substr(i + 1));
}

}  // namespace

bool IsMrkLine(std::string_view line) {
  const std::vector<std::string_view> tokens = SplitWhiteSpace(line);
  // Six tokens are the three leading ones plus N, E and V. The count is tested first because the
  // checks after it index into the tokens.
  if (tokens.size() < 6 || !IsDigits(tokens[0]) || !IsSecondsToken(tokens[1]) ||
      !IsWeekToken(tokens[2]))
    return false;
  const Fields fields = ReadFields(tokens);
  return fields.problem.empty() && fields.tagged[kNorth] && fields.tagged[kEast] &&
         fields.tagged[kDown];
}

namespace {

// The values of the tagged fields by tag; each one the entry needs is there.
using TaggedValues = std::array<std::optional<double>, kTagCount>;

// The moment of a line's GPS week and seconds of the week, or why it has
// none.
std::variant<EventMoment, std::string> ReadMrkMoment(const std::vector<std::string_view>& tokens) {
  // Guards the reads of tokens[1] and tokens[2] below.
  if (tokens.size() < 3) return std::string("the line ends before the GPS week");
  if (!IsWeekToken(tokens[2]))
    return "the GPS week '" + std::string(tokens[2]) + "' is no number in brackets";
  const std::string_view week = tokens[2].substr(1, tokens[2].size() - 2);
  const auto moment = ReadGpsWeekSeconds(week, tokens[1]);
  if (!moment) {
    // The week's shape is already known to be good, so a failed reading is put down to the seconds
    // if they are misshapen, and to length otherwise.
    if (!IsSecondsToken(tokens[1]))
      return "the seconds of the week '" + std::string(tokens[1]) + "' are no number";
    return "the GPS week '" + std::string(week) + "' or the seconds of the week '" +
           std::string(tokens[1]) + "' are too long";
  }
  // Any run of zeros counts as week 0, "[0]" as well as "[0000]". The line is refused whatever its
  // seconds are; they only choose the wording of the reason.
  if (IsDigits(week) && week.find_first_not_of('0') == std::string_view::npos) {
    const bool is_zero_time = moment->seconds == GpsWeekSeconds(0, 0) && moment->microseconds == 0;
    return std::string(is_zero_time ? "a line of zeros: the drone had no time for this photo"
                                    : "GPS week 0: the drone had no time for this photo");
  }
  return *moment;
}

// The values of the tagged fields, or why they do not make an entry: one is
// no number, an offset is missing, or a coordinate lies out of range.
std::variant<TaggedValues, std::string> ReadTaggedValues(const Fields& fields) {
  TaggedValues values;
  for (std::size_t t = 0; t < kTagCount; ++t) {
    if (!fields.tagged[t]) continue;
    const std::string_view text = *fields.tagged[t];
    if (t == kStatus) {
      // With at most three digits the status is 999 or less, so RealTimeOf can cast it to int
      // without loss. A sign or a point is refused here, though the other tags may have them.
      if (!IsDigits(text) || text.size() > kMaxStatusDigits)
        return "the status '" + std::string(text) + ",Q' is no number";
      values[t] = ReadPlainDecimal(text);
      continue;
    }
    values[t] = ReadPlainDecimal(text);
    if (!values[t])
      return "the value '" + std::string(text) + "' tagged " + std::string(kTagNames[t]) +
             " is no number";
  }
  // Latitude, longitude, height and status may be missing, but these three may not: ReadMrkLine
  // dereferences them unchecked. The test follows the loop, so a malformed value is reported
  // before a missing offset.
  for (const Tag t : {kNorth, kEast, kDown}) {
    if (!values[t]) return "no antenna-to-camera offset tagged " + std::string(kTagNames[t]);
  }
  // Exactly 90 and -90 are accepted. The quoted text is there whenever the value is, as a value is
  // only read from a tagged field.
  if (values[kLatitude] && std::fabs(*values[kLatitude]) > 90.0)
    return "the latitude '" + std::string(*fields.tagged[kLatitude]) + "' lies beyond 90 degrees";
  if (values[kLongitude] && std::fabs(*values[kLongitude]) > 180.0)
    return "the longitude '" + std::string(*fields.tagged[kLongitude]) +
           "' lies beyond 180 degrees";
  return values;
}

// The real-time position of a line that has all three coordinates, with the
// deviations when three untagged numbers give them.
std::optional<RealTimePosition> RealTimeOf(const TaggedValues& values, const Fields& fields) {
  // One missing coordinate drops the whole position, and the status and deviations with it, but
  // the line still makes an entry.
  if (!values[kLatitude] || !values[kLongitude] || !values[kHeight]) return std::nullopt;
  RealTimePosition real_time;
  real_time.position = Geodetic{*values[kLatitude], *values[kLongitude], *values[kHeight]};
  // The numbers are told apart only by place (north, east, up), so any other count leaves the
  // deviations unset. One that cannot be read does the same to all three, without making the line
  // unreadable.
  if (fields.untagged.size() == 3) {
    const auto north = ReadPlainDecimal(fields.untagged[0]);
    const auto east = ReadPlainDecimal(fields.untagged[1]);
    const auto up = ReadPlainDecimal(fields.untagged[2]);
    if (north && east && up) real_time.deviations = PositionDeviations{*north, *east, *up};
  }
  if (values[kStatus]) real_time.status = static_cast<int>(*values[kStatus]);
  return real_time;
}

}  // namespace

EventLine ReadMrkLine(std::string_view line, std::uint64_t line_number) {
  if (IsBlankLine(line) || IsCommentLine(line)) return NoEvent{};
  const std::vector<std::string_view> tokens = SplitWhiteSpace(line);
  // Before this point there is no index to serve as a label, so this unreadable event has none;
  // the later ones carry it.
  if (!IsDigits(tokens[0]))
    return Unreadable(line_number,
                      "the line starts with '" + std::string(tokens[0]) + "', not a photo index");
  std::string label(tokens[0]);
  const auto moment = ReadMrkMoment(tokens);
  if (const auto* problem = std::get_if<std::string>(&moment))
    return Unreadable(line_number, *problem, std::move(label));
  const Fields fields = ReadFields(tokens);
  if (!fields.problem.empty()) return Unreadable(line_number, fields.problem, std::move(label));
  const auto read = ReadTaggedValues(fields);
  if (const auto* problem = std::get_if<std::string>(&read))
    return Unreadable(line_number, *problem, std::move(label));
  // Refers into `read`, which has to stay alive until the entry is filled.
  const TaggedValues& values = std::get<TaggedValues>(read);

  EventEntry entry;
  entry.moment = std::get<EventMoment>(moment);
  entry.scale = kGpsTime;
  entry.label = std::move(label);
  entry.offset = AntennaOffset{*values[kNorth], *values[kEast], *values[kDown]};
  entry.real_time = RealTimeOf(values, fields);
  entry.line = line_number;
  return entry;
}

}  // namespace epochsieve
