#pragma once

#include <string>

namespace epochsieve {

/// The most decimals AppendFixed writes.
inline constexpr int kMaxFixedDecimals = 20;

/// Decimals for computed angles in degrees (about 0.1 mm) and for lengths in
/// metres.
inline constexpr int kDegreeDecimals = 9;
inline constexpr int kMetreDecimals = 4;

/// Appends `value` with `decimals` digits after the point (none, and no
/// point, for 0), rounded once from its exact binary value to the nearest,
/// ties to even, as std::to_chars writes it on every platform: 40.0861799185
/// with 9 decimals is "40.086179918" or "40.086179919" as the double lies.
/// A value that rounds to zero is written without a sign ("0.000000000" for
/// -1e-12 and for -0.0), so that one position has one text and a sign always
/// means a nonzero written value. Not-a-number and the infinities are
/// written "nan", "inf" and "-inf". `decimals` lies in 0 to
/// kMaxFixedDecimals; others are taken as the nearest of those.
void AppendFixed(std::string& out, double value, int decimals);

/// AppendFixed to an empty string.
std::string FormatFixed(double value, int decimals);

}  // namespace epochsieve
