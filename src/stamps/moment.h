#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stamps/stamp.h"
#include "stamps/time_scale.h"

namespace epochsieve {

/// A stamp's moment to the millisecond: whole seconds as StampValue counts
/// them and the milliseconds after them.
struct Moment {
  std::int64_t seconds = 0;
  int milliseconds = 0;  // 0 to 999

  friend bool operator==(const Moment&, const Moment&) = default;
};

/// The largest offset magnitude ReadOffset accepts, in seconds.
inline constexpr std::int64_t kMaxOffsetSeconds = 1'000'000'000;

/// The fraction strtof reads for ".sss", the three digits of `milliseconds`
/// (0 to 999): the float nearest to milliseconds / 1000, ties to even.
float FractionOfMilliseconds(int milliseconds);

/// The value that a stamp written at `moment` with three decimals reads as.
StampValue StampValueOf(const Moment& moment);

/// The exact moment of a stamp whose fraction is written as '.' and one to
/// three digits (".5" is 500 ms, ".05" is 50 ms); what follows the digits is
/// free as long as it does not change how strtof reads the fraction (".5 DSC"
/// is decimal, ".5e1" is not). `value` is ReadStamp(stamp). Empty for any
/// other fraction ("-5", " 3", "1e3", "nan").
std::optional<Moment> DecimalMoment(std::string_view stamp, const StampValue& value);

/// The stamp's moment: DecimalMoment when there is one; otherwise the whole
/// seconds plus the fraction rounded to the nearest millisecond, ties away
/// from zero, carried into the seconds (a fraction of 2.0 adds two seconds,
/// -5 takes five away). A fraction that is not finite gives the whole seconds
/// and 0 ms; a carry beyond the int64 range of seconds stops at its end.
Moment MomentOf(std::string_view stamp, const StampValue& value);

/// The moment `offset_ms` milliseconds after `moment` (before it, for a
/// negative offset).
Moment ShiftMoment(const Moment& moment, std::int64_t offset_ms);

/// The moment written "YYYY/MM/DD HH:MM:SS.sss" with every field in its range.
/// The year has at least four digits, with a '-' before years below 0.
std::string FormatMoment(const Moment& moment);

/// How a stamp (whose value is `value`) reads, for a message: its moment,
/// FormatMoment(MomentOf(stamp, value)), when that is the reading to the
/// millisecond. For a fraction that is not finite, or so large that the moment
/// would leave the range of seconds, the fields' whole seconds and the
/// fraction as read, shortest: "2021/03/14 08:15:30, fraction 9e+30 s",
/// "2021/03/14 08:15:30, fraction inf s".
std::string FormatReading(std::string_view stamp, const StampValue& value);

/// Reads an offset in seconds: an optional sign, digits, and optionally a '.'
/// with one to three digits ("18", "-0.017", "+3600.5"), of magnitude at most
/// kMaxOffsetSeconds. Returns milliseconds; empty for any other text.
std::optional<std::int64_t> ReadOffset(std::string_view text);

/// The value of `stamp` (whose value is `value`) shifted by `offset_ms`.
///
/// A stamp with a decimal moment is compared exactly as a stamp written at the
/// shifted moment would be: the moment is shifted in whole milliseconds, with
/// the carry into seconds (and so across minutes, days, months and years), and
/// the fraction is what strtof reads for the shifted milliseconds.
///
/// Any other stamp keeps its fraction's reading: the whole seconds move by
/// the offset's seconds rounded toward minus infinity, and the rest of the
/// offset (0 to 999 ms) is added to the fraction in double precision, then
/// rounded to float. An offset of -0.017 s is thus -1 s and +0.983 s; an
/// offset in whole seconds leaves the fraction untouched.
///
/// An offset of 0 returns `value` as it is.
StampValue ShiftStamp(std::string_view stamp, const StampValue& value, std::int64_t offset_ms);

/// The value of `stamp` (whose value is `value`) moved by `shift`: onto the
/// log's scale, then by the offset, the one way every listed stamp is moved.
///
/// A stamp with a decimal moment is compared exactly as a stamp written at
/// the moved moment would be: ConvertMoment of its moment (whole seconds, the
/// leap seconds in force at that moment), then the offset as ShiftStamp
/// applies it. Any other stamp keeps its fraction's reading: its whole
/// seconds move by what the change of scale moves the whole seconds of its
/// moment (MomentOf), then the offset as ShiftStamp applies it.
///
/// A shift that moves nothing returns `value` as it is.
StampValue ShiftStamp(std::string_view stamp, const StampValue& value, const StampShift& shift);

/// The moment a listed stamp stands for once moved by `shift`: its moment
/// (MomentOf) on the log's scale, plus the offset. What an interpolated
/// record writes.
Moment ShiftedMoment(std::string_view stamp, const StampValue& value, const StampShift& shift);

/// True when the stamp has the usual layout: digits alone in the fields of
/// the year, month, day, hour, minute and second, no digit at positions 4, 7,
/// 10, 13 and 16 (the separators, whatever they are) and a '.' at position
/// 19. A stamp too short to have position 19 is not laid out.
bool IsLaidOut(std::string_view stamp);

}  // namespace epochsieve
