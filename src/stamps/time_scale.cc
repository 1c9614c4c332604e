// Time scales: GPS time, UTC and clocks a fixed offset from either, and the
// leap seconds between GPS time and UTC.
//
// GPS time has run without leap seconds since 1980-01-06 00:00:00 UTC; UTC
// has taken one at the end of the day before each date in the table, so
// GPS time has run ahead of it by one more second from that date on.

#include "stamps/time_scale.h"

#include <array>
#include <limits>

#include "stamps/calendar.h"
#include "stamps/moment.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

struct LeapDate {
  int year;
  int month;  // the change takes effect at 00:00:00 UTC on the 1st
};

// No leap second has been announced after the one at the end of 2016.
constexpr LeapDate kLeapDates[] = {
    {1981, 7}, {1982, 7}, {1983, 7}, {1985, 7}, {1988, 1}, {1990, 1},
    {1991, 1}, {1992, 7}, {1993, 7}, {1994, 7}, {1996, 1}, {1997, 7},
    {1999, 1}, {2006, 1}, {2009, 1}, {2012, 7}, {2015, 7}, {2017, 1},
};
constexpr std::size_t kLeapCount = std::size(kLeapDates);

// The UTC instants of the changes; from the i-th on GPS time is i + 1
// seconds ahead.
const std::array<std::int64_t, kLeapCount>& LeapInstants() {
  static const std::array<std::int64_t, kLeapCount> instants = [] {
    std::array<std::int64_t, kLeapCount> result{};
    for (std::size_t i = 0; i < kLeapCount; ++i)
      result[i] = DaysFromCivil(kLeapDates[i].year, kLeapDates[i].month, 1) * 86400;
    return result;
  }();
  return instants;
}

// Two decimal digits at `at`; -1 when they are not.
int TwoDigits(std::string_view text, std::size_t at) {
  const char high = text[at];
  const char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

void AppendTwoDigits(std::string& out, std::int64_t value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// UTC seconds of a GPS instant (see ConvertSeconds).
std::int64_t UtcOfGps(std::int64_t gps_seconds) {
  const auto& instants = LeapInstants();
  for (std::size_t i = kLeapCount; i-- > 0;) {
    const std::int64_t utc = SaturatingAdd(gps_seconds, -static_cast<std::int64_t>(i + 1));
    if (utc >= instants[i]) return utc;
  }
  return gps_seconds;
}

}  // namespace

std::optional<TimeScale> ReadTimeScale(std::string_view text) {
  if (EqualsIgnoringAsciiCase(text, "gpst")) return kGpsTime;
  if (EqualsIgnoringAsciiCase(text, "utc")) return kUtcTime;
  // utc+HH:MM
  if (text.size() != 9 || !EqualsIgnoringAsciiCase(text.substr(0, 3), "utc") || text[6] != ':')
    return std::nullopt;
  if (text[3] != '+' && text[3] != '-') return std::nullopt;
  const int hours = TwoDigits(text, 4);
  const int minutes = TwoDigits(text, 7);
  if (hours < 0 || minutes < 0 || minutes >= 60) return std::nullopt;
  const std::int32_t magnitude = hours * 3600 + minutes * 60;
  if (magnitude > kMaxClockOffsetSeconds) return std::nullopt;
  return TimeScale{TimeScale::Base::kUtc, text[3] == '-' ? -magnitude : magnitude};
}

std::string FormatTimeScale(const TimeScale& scale) {
  std::string out = scale.base == TimeScale::Base::kGpst ? "GPST" : "UTC";
  if (scale.offset_seconds == 0) return out;
  out += scale.offset_seconds < 0 ? '-' : '+';
  std::int64_t magnitude = scale.offset_seconds;
  if (magnitude < 0) magnitude = -magnitude;
  const std::int64_t hours = magnitude / 3600;
  if (hours < 10) out += '0';
  out += std::to_string(hours);
  out += ':';
  AppendTwoDigits(out, magnitude / 60 % 60);
  if (magnitude % 60 != 0) {
    out += ':';
    AppendTwoDigits(out, magnitude % 60);
  }
  return out;
}

std::optional<LogScale> ReadLogScale(std::string_view name) {
  if (name == "GPST") return LogScale::kGpst;
  if (name == "UTC") return LogScale::kUtc;
  if (name == "JST") return LogScale::kJst;
  return std::nullopt;
}

std::string_view LogScaleName(LogScale scale) {
  switch (scale) {
  case LogScale::kGpst:
    return "GPST";
  case LogScale::kUtc:
    return "UTC";
  case LogScale::kJst:
    return "JST";
  }
  return "GPST";
}

TimeScale TimeScaleOf(LogScale scale) {
  switch (scale) {
  case LogScale::kGpst:
    return kGpsTime;
  case LogScale::kUtc:
    return kUtcTime;
  case LogScale::kJst:
    return kJapanTime;
  }
  return kGpsTime;
}

int GpsUtcLeapSeconds(std::int64_t utc_seconds) {
  const auto& instants = LeapInstants();
  int count = 0;
  while (count < static_cast<int>(kLeapCount) &&
         utc_seconds >= instants[static_cast<std::size_t>(count)])
    ++count;
  return count;
}

std::int64_t ConvertSeconds(std::int64_t seconds, const TimeScale& from, const TimeScale& to) {
  std::int64_t base = SaturatingAdd(seconds, -std::int64_t{from.offset_seconds});
  if (from.base != to.base) {
    if (from.base == TimeScale::Base::kUtc)
      base = SaturatingAdd(base, GpsUtcLeapSeconds(base));
    else
      base = UtcOfGps(base);
  }
  return SaturatingAdd(base, to.offset_seconds);
}

std::int64_t ConvertSixtiethSecond(std::int64_t seconds, const TimeScale& from,
                                   const TimeScale& to) {
  if (from.base != TimeScale::Base::kUtc) return ConvertSeconds(seconds, from, to);
  return SaturatingAdd(ConvertSeconds(SaturatingAdd(seconds, -1), from, to), 1);
}

Moment ConvertMoment(const Moment& moment, const TimeScale& from, const TimeScale& to) {
  return Moment{ConvertSeconds(moment.seconds, from, to), moment.milliseconds};
}

}  // namespace epochsieve
