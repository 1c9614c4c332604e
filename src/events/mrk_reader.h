#pragma once

#include <cstdint>
#include <string_view>

#include "events/event_entry.h"

namespace epochsieve {

/// True for a line shaped as a line of a drone's timestamp file (DJI's
/// `..._Timestamp.MRK`): a photo index (digits), seconds of the week
/// (digits, optionally a point and digits), the GPS week in brackets
/// ("[2310]"), and fields tagged ",N", ",E" and ",V", the values not looked
/// at, so that a line of zeros is one too.
bool IsMrkLine(std::string_view line);

/// Reads a line of a drone's timestamp file, tab-separated with each value
/// tagged:
///   12  388123.456789  [2310]  -15,N  8,E  148,V  46.23456123,Lat
///   6.56114450,Lon  539.931,Ellh  0.012, 0.011, 0.024  50,Q
/// The fields may be separated by any white space; a field "value,TAG" may
/// stand anywhere after the week, and tags it does not know are passed over.
///
/// The entry: the index as its label, as written; the moment on GPS time,
/// ReadGpsWeekSeconds of the week and the seconds, to the microsecond; the
/// offset from N, E and V (millimetres, each an optional sign, digits and
/// optionally a point and digits); with Lat, Lon and Ellh all three, the
/// real-time position, with the three untagged numbers (each but the last
/// ending in a comma) as its standard deviations and Q as its status.
///
/// Blank and comment lines hold no event. A line is unreadable without the
/// index, the seconds or the week, without N, E or V, with a tagged value
/// that is no number (or a latitude beyond 90, a longitude beyond 180
/// degrees, a status that is not digits), with a tag given twice, and when
/// its week is 0: the line of zeros a drone writes for a photo it had no
/// time for; such a line keeps its index as the label of the unreadable
/// event.
EventLine ReadMrkLine(std::string_view line, std::uint64_t line_number);

}  // namespace epochsieve
