#pragma once

// Angles as a log writes them in degrees, minutes and seconds: its epochs'
// latitude and longitude and its header's reference position.

#include <optional>
#include <string_view>

namespace epochsieve {

/// An angle written as degrees, minutes and seconds in three tokens
/// ("40" "05" "10.24770", "-105" "12" "21.75989"), in degrees. The degrees
/// are an optional sign and one to three digits, and their sign is the
/// angle's ("-0" "30" "00.0" is -0.5); the minutes one or two digits below
/// 60; the seconds digits, optionally a point and digits, at most 60 (a
/// writer that rounds 59.999996 s to five decimals writes 60.00000). Empty
/// for any other tokens, or a magnitude beyond 180 degrees.
std::optional<double> ReadDmsAngle(std::string_view degrees, std::string_view minutes,
                                   std::string_view seconds);

}  // namespace epochsieve
