// Event marks in a receiver's RINEX observation file: the header for the
// version, the time system and (RINEX 2) the number of observation types,
// then the epoch records, of which those with flag 5 are the events and
// every other is passed over by the count of lines it announces.

#include "events/rinex_reader.h"

#include <utility>

#include "stamps/calendar.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

constexpr std::size_t kLabelColumn = 60;
constexpr std::size_t kLabelWidth = 20;
constexpr std::uint64_t kSatellitesPerListLine = 12;
constexpr std::uint64_t kObservationsPerLine = 5;
constexpr int kEventFlag = 5;
constexpr int kHighestFlag = 6;

// The columns from `start` (counted from 0), fewer where the line is short.
std::string_view Field(std::string_view line, std::size_t start, std::size_t width) {
  if (start >= line.size()) return {};
  return line.substr(start, width);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// The header label of columns 61 to 80, without the spaces after it.
std::string_view HeaderLabel(std::string_view line) {
  std::string_view label = Field(line, kLabelColumn, kLabelWidth);
  while (!label.empty() && label.back() == ' ')
    label.remove_suffix(1);
  return label;
}

// A right-aligned integer field: digits after spaces; empty for a blank or
// another field.
std::optional<std::int64_t> IntegerField(std::string_view field) {
  const std::string_view digits = Trim(field);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsBlank(std::string_view text) {
  return Trim(text).empty();
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Where the fields of an epoch record stand, by version.
struct EpochColumns {
  std::size_t year;
  std::size_t year_width;
  std::size_t month;  // then day, hour and minute, three columns apart
  std::size_t seconds;
  std::size_t flag;
  std::size_t count;
};

constexpr EpochColumns kRinex2Columns{1, 2, 4, 15, 28, 29};
constexpr EpochColumns kRinex3Columns{2, 4, 7, 18, 31, 32};

// The record's time: every field a number in its range, the seconds F11.7.
std::optional<EventMoment> EpochTime(std::string_view line, const EpochColumns& at) {
  const auto year_field = IntegerField(Field(line, at.year, at.year_width));
  const auto month = IntegerField(Field(line, at.month, 2));
  const auto day = IntegerField(Field(line, at.month + 3, 2));
  const auto hour = IntegerField(Field(line, at.month + 6, 2));
  const auto minute = IntegerField(Field(line, at.month + 9, 2));
  const auto seconds = ReadDecimalSeconds(Trim(Field(line, at.seconds, 11)), 2);
  if (!year_field || !month || !day || !hour || !minute || !seconds) return std::nullopt;
  std::int64_t year = *year_field;
  if (at.year_width == 2) year += year >= 80 ? 1900 : 2000;
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(year, static_cast<int>(*month)) ||
      *hour > 23 || *minute > 59 || seconds->seconds > 60)
    return std::nullopt;
  const std::int64_t midnight =
      DaysFromCivil(year, static_cast<int>(*month), static_cast<int>(*day)) * 86400;
  return EventMoment{midnight + *hour * 3600 + *minute * 60 + seconds->seconds,
                     seconds->microseconds};
}

// True when the columns between the fields of the time are blank, as the
// record's layout has them.
bool HasEpochSeparators(std::string_view line, const EpochColumns& at) {
  if (!IsBlank(Field(line, at.year - 1, 1))) return false;
  for (std::size_t column = at.month - 1; column < at.seconds; column += 3) {
    if (!IsBlank(Field(line, column, 1))) return false;
  }
  return true;
}

// True when the line reads in full as a RINEX 2 epoch record: the blanks
// between the fields of its time, the time, the flag and the count.
bool IsWholeRinex2Epoch(std::string_view line) {
  const EpochColumns& at = kRinex2Columns;
  if (!HasEpochSeparators(line, at) || !EpochTime(line, at)) return false;
  const std::string_view flag = Field(line, at.flag, 1);
  if (flag.size() != 1 || !IsDigit(flag[0]) || flag[0] - '0' > kHighestFlag) return false;
  const std::string_view count = Field(line, at.count, 3);
  return IsBlank(count) || IntegerField(count).has_value();
}

// Lines of a satellite's observations: ceil(types / 5).
std::uint64_t LinesPerSatellite(int types) {
  return (static_cast<std::uint64_t>(types) + kObservationsPerLine - 1) / kObservationsPerLine;
}

}  // namespace

bool IsRinexHeaderLine(std::string_view line) {
  return HeaderLabel(line) == "RINEX VERSION / TYPE";
}

std::optional<TimeScale> RinexTimeScale(std::string_view system, const TimeScale& blank) {
  const std::string_view name = Trim(system);
  if (name.empty()) return blank;
  if (name == "GPS" || name == "GAL" || name == "QZS" || name == "IRN") return kGpsTime;
  if (name == "BDT") return kBeidouTime;
  if (name == "GLO") return kUtcTime;
  return std::nullopt;
}

void RinexEventReader::Fail(std::string reason) {
  error_ = std::move(reason);
  state_ = State::kFailed;
}

EventLine RinexEventReader::AddHeaderLine(std::string_view line) {
  const std::string_view label = HeaderLabel(line);
  if (label == "# / TYPES OF OBSERV") {
    // Continuation lines leave the count blank.
    if (const auto count = IntegerField(Field(line, 0, 6)))
      observation_types_ = static_cast<int>(*count);
  } else if (label == "TIME OF FIRST OBS") {
    const std::string_view system = Trim(Field(line, 48, 3));
    if (!RinexTimeScale(system, kGpsTime)) {
      Fail("the time system '" + std::string(system) +
           "' of TIME OF FIRST OBS is none of GPS, GLO, GAL, QZS, BDT and IRN");
      return NoEvent{};
    }
    time_system_ = std::string(system);
  } else if (label == "END OF HEADER") {
    if (version_ == 2 && observation_types_ < 0) {
      Fail("the header has no # / TYPES OF OBSERV");
      return NoEvent{};
    }
    // Without a time system, a file of one system is on that system's time.
    const TimeScale blank = file_system_ == 'R'   ? kUtcTime
                            : file_system_ == 'C' ? kBeidouTime
                                                  : kGpsTime;
    scale_ = RinexTimeScale(time_system_.value_or(""), blank);
    state_ = State::kEpoch;
  }
  return NoEvent{};
}

EventLine RinexEventReader::AddEpoch(std::string_view line, std::uint64_t line_number,
                                     bool is_resync) {
  const bool is_rinex2 = version_ == 2;
  const EpochColumns& at = is_rinex2 ? kRinex2Columns : kRinex3Columns;
  const auto unreadable = [&](std::string reason) -> EventLine {
    state_ = State::kLost;
    if (is_resync) return NoEvent{};
    return UnreadableEvent{line_number, std::move(reason), {}};
  };
  if (!is_rinex2 && (line.empty() || line[0] != '>'))
    return unreadable("an epoch record should start here with '>'");
  if (!HasEpochSeparators(line, at))
    return unreadable("cannot read the epoch record: its date and time are not laid out");
  const std::string_view flag_field = Field(line, at.flag, 1);
  if (flag_field.size() != 1 || !IsDigit(flag_field[0]) || flag_field[0] - '0' > kHighestFlag)
    return unreadable("cannot read the epoch record: the epoch flag '" + std::string(flag_field) +
                      "' is none of 0 to 6");
  const int flag = flag_field[0] - '0';
  const std::string_view count_field = Field(line, at.count, 3);
  const auto count =
      IsBlank(count_field) ? std::optional<std::int64_t>{0} : IntegerField(count_field);
  if (!count)
    return unreadable("cannot read the epoch record: the count '" + std::string(count_field) +
                      "' is no number");
  const auto time = EpochTime(line, at);
  // Looking for the next record, only one that reads in full is taken.
  if (is_resync && !time) return NoEvent{};

  state_ = State::kEpoch;
  lines_left_ = 0;
  record_line_ = line_number;
  const auto n = static_cast<std::uint64_t>(*count);
  if (flag >= 2 && flag <= 5) {
    lines_left_ = n;
    if (n > 0) state_ = State::kSpecial;
  } else {
    lines_left_ = is_rinex2 ? (n == 0 ? 0 : (n - 1) / kSatellitesPerListLine) +
                                  n * LinesPerSatellite(observation_types_)
                            : n;
    if (lines_left_ > 0) state_ = State::kSkip;
  }
  record_lines_ = lines_left_;
  if (flag != kEventFlag) return NoEvent{};

  const std::string label = std::to_string(++events_);
  if (!time) return UnreadableEvent{line_number, "cannot read the time of event " + label, label};
  EventEntry entry;
  entry.moment = *time;
  entry.scale = scale_;
  entry.label = label;
  entry.line = line_number;
  return entry;
}

void RinexEventReader::ReadFirstLine(std::string_view line) {
  if (!IsRinexHeaderLine(line)) {
    Fail("the first line is no RINEX VERSION / TYPE");
    return;
  }
  const std::string_view version = Trim(Field(line, 0, 9));
  const std::size_t point = version.find('.');
  const auto major = IntegerField(version.substr(0, point));
  const bool is_decimal = point == std::string_view::npos ||
                          (point + 1 < version.size() && IntegerField(version.substr(point + 1)));
  if (!major || !is_decimal || *major < 2 || *major > 4) {
    Fail("the RINEX version '" + std::string(version) + "' is none of 2, 3 and 4");
    return;
  }
  const std::string_view type = Field(line, 20, 1);
  if (type != "O") {
    Fail("the file is RINEX of type '" + std::string(type) + "', not observation data");
    return;
  }
  version_ = static_cast<int>(*major);
  const std::string_view system = Field(line, 40, 1);
  file_system_ = system.empty() ? ' ' : system[0];
  state_ = State::kHeader;
}

EventLine RinexEventReader::Add(std::string_view line, std::uint64_t line_number) {
  switch (state_) {
  case State::kFailed:
    return NoEvent{};
  case State::kFirstLine:
    if (!IsBlank(line)) ReadFirstLine(line);
    return NoEvent{};
  case State::kHeader:
    return AddHeaderLine(line);
  case State::kEpoch:
    if (IsBlank(line)) return NoEvent{};
    return AddEpoch(line, line_number, false);
  case State::kSkip:
  case State::kSpecial:
    // A record that holds fewer lines than it announced ends at the next
    // epoch record, which in RINEX 3 and 4 is known by its '>'.
    if (version_ != 2 && !line.empty() && line[0] == '>') return AddEpoch(line, line_number, false);
    // In RINEX 2, by a line that only an epoch record can be.
    if (version_ == 2 && state_ == State::kSkip && IsWholeRinex2Epoch(line)) {
      short_records_.push_back(
          {record_line_, line_number, record_lines_ - lines_left_, record_lines_});
      return AddEpoch(line, line_number, false);
    }
    if (state_ == State::kSpecial && HeaderLabel(line) == "# / TYPES OF OBSERV") {
      if (const auto count = IntegerField(Field(line, 0, 6)))
        observation_types_ = static_cast<int>(*count);
    }
    if (--lines_left_ == 0) state_ = State::kEpoch;
    return NoEvent{};
  case State::kLost:
    if (version_ != 2) {
      if (line.empty() || line[0] != '>') return NoEvent{};
      return AddEpoch(line, line_number, false);
    }
    return AddEpoch(line, line_number, true);
  }
  return NoEvent{};
}

std::optional<std::string> RinexEventReader::Finish() const {
  if (error_) return error_;
  if (state_ == State::kFirstLine) return "the file holds no RINEX VERSION / TYPE";
  if (state_ == State::kHeader) return "the header has no END OF HEADER";
  return std::nullopt;
}

}  // namespace epochsieve
