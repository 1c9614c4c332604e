// UTC instants of the photo records and their text in ISO 8601 and EXIF.

#include "output/utc_time.h"

#include <algorithm>
#include <string>

#include "stamps/calendar.h"

namespace epochsieve {

namespace {

// Pads with zeros up to `width` but never cuts: 7 in width 2 gives "07", and 12345 in width 4
// stays whole. A negative value would get its zeros before the sign, -5 in width 4 giving "00-5",
// so AppendYear takes the sign off first.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  const std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()); i < width; ++i)
    out += '0';
  out += digits;
}

void AppendYear(std::string& out, std::int64_t year) {
  if (year < 0) {
    out += '-';
    // The magnitude of any year CivilFromSeconds gives fits.
    year = -year;
  }
  AppendDigits(out, year, 4);
}

void AppendClock(std::string& out, const UtcTime& time, const CivilTime& civil) {
  AppendDigits(out, civil.hour, 2);
  out += ':';
  AppendDigits(out, civil.minute, 2);
  out += ':';
  AppendDigits(out, civil.second, 2);
  out += '.';
  if (time.decimals == 6) {
    AppendDigits(out, time.microseconds, 6);
  } else {
    // Integer division cuts rather than rounds, so 999999 gives "999" and nothing has to carry
    // into the seconds already written.
    AppendDigits(out, time.microseconds / 1000, 3);
  }
}

}  // namespace

UtcTime UtcTimeOf(std::int64_t seconds, std::int32_t microseconds, const TimeScale& scale,
                  int decimals) {
  UtcTime time;
  time.seconds = ConvertSeconds(seconds, scale, kUtcTime);
  // A value out of range is pinned, not carried into the seconds: 1000000 becomes 999999, which
  // keeps the fraction within six digits.
  time.microseconds = std::clamp(microseconds, 0, 999999);
  time.decimals = decimals > 4 ? 6 : 3;
  return time;
}

UtcTime UtcTimeOf(const Moment& moment, const TimeScale& scale) {
  return UtcTimeOf(moment.seconds, moment.milliseconds * 1000, scale, 3);
}

void AppendIsoUtc(std::string& out, const UtcTime& time) {
  const CivilTime civil = CivilFromSeconds(time.seconds);
  AppendYear(out, civil.year);
  out += '-';
  AppendDigits(out, civil.month, 2);
  out += '-';
  AppendDigits(out, civil.day, 2);
  out += 'T';
  AppendClock(out, time, civil);
  out += 'Z';
}

void AppendExifDate(std::string& out, const UtcTime& time) {
  const CivilTime civil = CivilFromSeconds(time.seconds);
  AppendYear(out, civil.year);
  out += ':';
  AppendDigits(out, civil.month, 2);
  out += ':';
  AppendDigits(out, civil.day, 2);
}

// Splits the same seconds as AppendExifDate, so for one UtcTime the two fields together name one
// instant.
void AppendExifTime(std::string& out, const UtcTime& time) {
  AppendClock(out, time, CivilFromSeconds(time.seconds));
}

}  // namespace epochsieve
