#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/wgs84.h"
#include "log/header.h"

namespace epochsieve {

/// What a record makes of a group's value tokens, by what the log's header
/// says of them: the coordinates as latitude, longitude and height
/// (`--geodetic`), and the columns of the solution's quality and its number
/// of satellites, which an interpolated record takes from the worse epoch.
/// The default takes every value as it stands, as a log without a header
/// gives it.
struct LogValues {
  /// Records give latitude and longitude in degrees and the ellipsoidal
  /// height in metres in place of the coordinate tokens.
  bool is_geodetic = false;
  CoordinateForm form = CoordinateForm::kNone;
  /// The base of a baseline.
  std::optional<Geodetic> reference;
  /// The value tokens of Q and ns, counted from 0 after the time, where the
  /// header names them.
  std::optional<std::size_t> q_token;
  std::optional<std::size_t> ns_token;
  /// Of two epochs, one whose Q is no digits has the worse Q: a record
  /// kept by its quality (`--max-q`) cannot show that it lies within it.
  bool is_unreadable_q_worse = false;
};

/// The largest Q of a solution: 1 fix, 2 float, 3 SBAS, 4 DGPS, 5 single,
/// 6 PPP.
inline constexpr unsigned kMaxQuality = 6;

/// How a record's Q stands to the most that is kept.
enum class RecordQuality : std::uint8_t { kWithin, kAbove, kUnreadable };

/// The Q of a record whose values are `values` (as RecordValues or
/// InterpolatedValues give them) against `max_q`: the value of the column
/// that the header names Q, read as a whole number when it is digits.
/// kUnreadable where the header names no Q, the values do not reach it or
/// it is no digits.
RecordQuality QualityOf(const LogValues& log, std::span<const std::string_view> values,
                        unsigned max_q);

/// The decimals of latitude and longitude in degrees, and of the height.
inline constexpr int kLatitudeDecimals = 9;
inline constexpr int kHeightDecimals = 4;

/// What the header says of the values, with or without `--geodetic`.
LogValues LogValuesOf(const LogHeader& header, bool is_geodetic);

/// True when the records give other values than the group's own tokens for
/// its coordinates: `--geodetic` with coordinates in any form but degrees,
/// which are given as they stand.
bool IsConverting(const LogValues& log);

/// The tokens the coordinates take: 7 for degrees, minutes and seconds
/// (three for each angle and one for the height), else 3.
std::size_t CoordinateTokens(const LogValues& log);

/// Three numbers of coordinates in a log's own form: latitude and longitude
/// in degrees and the height; or x, y and z; or east, north and up.
struct LogCoordinates {
  double first = 0.0;
  double second = 0.0;
  double third = 0.0;
};

/// The coordinates of a group in the log's own form, read from the first
/// CoordinateTokens of its value tokens: latitude and longitude in degrees
/// (a degrees-minutes-seconds angle as one angle, see ReadDmsAngle) and the
/// height; or x, y and z; or east, north and up. Each number is an optional
/// sign, digits, and optionally a point and digits. Empty when a token is
/// missing or is no such number, or an angle is out of range.
std::optional<LogCoordinates> ReadCoordinates(const LogValues& log,
                                              std::span<const std::string_view> tokens);

/// The geodetic position of coordinates in the log's form (see
/// ReadCoordinates): degrees as they are, ECEF on WGS84, or a baseline from
/// the reference.
Geodetic GeodeticOf(const LogValues& log, const LogCoordinates& coordinates);

/// The whole turns (-1, 0 or 1) that take the longitude of `after` the short
/// way round from that of `before` (two groups' value tokens), for a log in
/// degrees or in degrees, minutes and seconds: where the two are more than
/// 180 degrees apart, exactly as written (the one test of the date line
/// that InterpolatedLongitude and InterpolatedDmsAngle make too), or as
/// their doubles lie for numbers too long for that; 0 for any other form or
/// where they cannot be read.
int DateLineTurns(const LogValues& log, std::span<const std::string_view> before,
                  std::span<const std::string_view> after);

/// The coordinates at r from `a` to `b` (both in the log's own form), as
/// InterpolatedValues interpolates them: each in double precision, and a
/// longitude (in degrees, or in degrees, minutes and seconds) the short way
/// round, `b`'s taken `turns` turns round (see DateLineTurns) and a result
/// beyond 180 degrees brought back within it.
LogCoordinates InterpolatedCoordinates(const LogValues& log, const LogCoordinates& a,
                                       LogCoordinates b, double r, int turns);

/// How a log writes an angle in degrees, minutes and seconds: the least
/// digits of each field (zeros before the value where it has fewer) and a
/// '+' before the degrees of an angle that is not negative. The decimals of
/// the seconds are the writer's to choose.
struct DmsLayout {
  std::size_t degree_digits = 1;
  std::size_t minute_digits = 2;
  std::size_t second_digits = 2;
  bool is_plus_written = false;
};

/// The layout that the three tokens of one angle (degrees, minutes,
/// seconds), or of each of two, show. A field written with a leading zero
/// ("05", "00.01", "040") is padded to its width; one without ("5", "10")
/// is padded to at most its width, so a value with fewer digits takes the
/// fewer of that width and the usual one: 1 digit of degrees, 2 of minutes
/// and 2 before the point of the seconds. The widest padding either angle
/// shows wins. A '+' on either angle's degrees is written for an angle that
/// is not negative.
DmsLayout DmsLayoutOf(std::span<const std::string_view> angle,
                      std::span<const std::string_view> other = {});

/// Writes an angle into out[at], out[at + 1] and out[at + 2] in `layout`:
/// the sign ('-' when `is_negative`), `degrees` and `minutes` (below 60),
/// then `seconds`, a decimal below 60 written without sign or leading zeros
/// beyond one before its point, padded to the layout's digits.
void WriteDms(std::vector<std::string>& out, std::size_t at, bool is_negative,
              std::uint64_t degrees, std::uint64_t minutes, std::string seconds,
              const DmsLayout& layout);

/// The angle at r from the degrees, minutes and seconds `before` to `after`
/// (three tokens each) as interpolated values write it when their degrees or
/// minutes differ: the whole angle v0 + (v1 - v0) * r, a longitude the short
/// way round where the two are more than 180 degrees apart, exactly (kept
/// within 180 degrees), computed as InterpolateDecimal
/// computes it on the seconds from the lower whole minute of the two (from
/// 0 for two angles of opposite signs), so
/// rounded once to the more decimals of the two seconds, the carry into the
/// minutes and degrees exact, and written in DmsLayoutOf the two. Empty when
/// either is no angle ReadDmsAngle reads or either's seconds are no plain
/// decimal (see IsPlainDecimal).
std::optional<std::vector<std::string>> InterpolatedDmsAngle(
    std::span<const std::string_view> before, std::span<const std::string_view> after, double r,
    bool is_longitude);

/// The longitude in degrees at r from `before` to `after`, two plain
/// decimals (see IsPlainDecimal), where they are across the date line: more
/// than 180 degrees apart, exactly, as the decimals they are (the test that
/// InterpolatedDmsAngle makes on its seconds). Then it goes the short way
/// round: InterpolateDecimal from `before` to `after` plus or minus 360
/// (exactly, its decimals kept), and a result beyond 180 degrees once
/// rounded is brought back by 360 exactly, so it lies within -180 to 180,
/// exactly 180 keeping the sign it is reached with, as the angles in
/// degrees, minutes and seconds do. Empty where they are not across the
/// date line (180 degrees apart or less), either is no plain decimal, or
/// either's whole part has more than 15 digits: such values are
/// interpolated as any other.
std::optional<std::string> InterpolatedLongitude(std::string_view before, std::string_view after,
                                                 double r);

/// The record's values of one group whose value tokens are `tokens`: with
/// IsConverting, the coordinates become latitude, longitude (kLatitudeDecimals)
/// and height (kHeightDecimals), the other tokens follow as they stand; else
/// the tokens as they stand. Empty when the coordinates cannot be read.
std::optional<std::vector<std::string>> RecordValues(const LogValues& log,
                                                     std::span<const std::string_view> tokens);

/// The record's values between two groups whose value tokens are `before` and
/// `after`, at r = |d0| / (|d0| + d1) from `before` (see InterpolateDecimal),
/// for each token both have:
///  - with IsConverting, the coordinates in the log's own form are
///    interpolated in double precision (a degrees-minutes-seconds angle as
///    one angle) and the position converted at full precision, rounded once
///    as RecordValues writes it;
///  - Q and ns, where the header names them, give the worse of the two
///    epochs: the larger Q, the smaller ns, compared as whole numbers when
///    both are digits (the nearer's text on a tie); with
///    is_unreadable_q_worse, a Q that is no digits is the worse one (the
///    nearer's of two such);
///  - without IsConverting, a degrees-minutes-seconds angle whose degrees or
///    minutes tokens differ between the two is InterpolatedDmsAngle, so that
///    a minute or a degree that rolls over between the epochs carries into
///    the tokens before it; one whose degrees and minutes are the same text
///    in both is interpolated token by token as below;
///  - the longitude of a log in degrees, across the date line, is
///    InterpolatedLongitude, with or without `--geodetic`;
///  - any other value is InterpolateDecimal of the two, or, where that gives
///    nothing, the nearer group's (`before` when both are as near).
/// Empty when the coordinates of either cannot be read.
std::optional<std::vector<std::string>> InterpolatedValues(const LogValues& log,
                                                           std::span<const std::string_view> before,
                                                           std::span<const std::string_view> after,
                                                           double r, bool is_before_nearer);

}  // namespace epochsieve
