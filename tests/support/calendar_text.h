#pragma once

// Calendar seconds from and to "YYYY-MM-DD HH:MM:SS", for tables of moments
// that read as dates; the arithmetic is the tests' own (test_calendar.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_calendar.h"

namespace epochsieve::calendar {

/// The seconds since 1970-01-01 00:00:00 of "YYYY-MM-DD HH:MM:SS"; the test
/// fails on text of another shape.
inline std::int64_t SecondsAt(const char* text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second,
                  &end) != 6) {
    std::fprintf(stderr, "not a date and time: %s\n", text);
    std::abort();
  }
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

/// "YYYY-MM-DD HH:MM:SS" of seconds since 1970-01-01 00:00:00.
inline std::string TextAt(std::int64_t seconds) {
  const DateTime t = CivilFromSeconds(seconds);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

}  // namespace epochsieve::calendar
