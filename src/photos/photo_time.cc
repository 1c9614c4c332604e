/*
 * Turns the camera's civil time and fraction digits into a moment counted as if the clock ran on
 * UTC. The zone offset is not applied to it; OriginalScale hands that over separately.
 */
#include "photos/photo_time.h"

#include <cstdint>
#include <string>

#include "stamps/calendar.h"
#include "text/ascii.h"

namespace epochsieve {

namespace {

// The microseconds of a fraction's digits, rounded to the nearest (a tie
// upwards); 1'000'000 when they round up to a whole second.
int MicrosecondsOf(const std::string& digits) {
  std::int64_t micros = 0;
  // Absent digits count as zeros: "05" becomes 050000, or 50'000.
  for (std::size_t i = 0; i < 6; ++i) {
    micros = micros * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  }
  // The seventh digit alone decides the rounding; later ones cannot change it.
  if (digits.size() > 6 && digits[6] >= '5') ++micros;
  return static_cast<int>(micros);
}

}  // namespace

bool HasSubSeconds(const PhotoTags& tags) {
  // MicrosecondsOf subtracts '0' unchecked, so it relies on this test.
  return tags.sub_seconds && !tags.sub_seconds->empty() && IsDigits(*tags.sub_seconds);
}

std::optional<EventMoment> OriginalMoment(const PhotoTags& tags) {
  if (!tags.original_time) return std::nullopt;
  const CivilTime& time = *tags.original_time;
  EventMoment moment;
  moment.seconds = DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
                   time.minute * 60 + time.second;
  if (HasSubSeconds(tags)) {
    const int micros = MicrosecondsOf(*tags.sub_seconds);
    // Carries a round-up: "9999995" gives 1'000'000, so one more second and 0 microseconds.
    moment.seconds += micros / kMicrosecondsPerSecond;
    moment.microseconds = micros % kMicrosecondsPerSecond;
  }
  return moment;
}

std::optional<TimeScale> OriginalScale(const PhotoTags& tags) {
  if (!tags.offset_minutes) return std::nullopt;
  // Minutes become seconds: "+05:30" is 330, giving 19'800.
  return TimeScale{TimeScale::Base::kUtc, *tags.offset_minutes * 60};
}

}  // namespace epochsieve
