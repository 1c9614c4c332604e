/*
 * Builds the whole page in one string: ReportPage appends the head, the map, the lists, the table
 * and the sorting script in the order the browser meets them, and each Append helper adds its part
 * to the string it is given. For the map, positions in degrees become metres on a LocalPlane,
 * their bounds give a MapFrame, and the frame turns positions into pixels. Texts that come from
 * the inputs pass through HtmlText on their way in. The style sheet and the script find their
 * elements by the class names, the id and the column order that the helpers write, so these must
 * change together.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/wgs84.h"
#include "text/utf8.h"

namespace epochsieve {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The map's size in the page's pixels, and its margin.
constexpr double kMapWidth = 960.0;
constexpr double kMapHeight = 640.0;
constexpr double kMapMargin = 24.0;
// The least extent of the map in metres, so that a drone that stayed put
// still gets a scale.
constexpr double kLeastExtentM = 20.0;

// A number with `decimals` decimals, as the C library writes it.
std::string Fixed(double value, int decimals) {
  // snprintf cuts a longer number to the 63 characters that fit and still ends it with a NUL.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A number of the table's text, when it is one.
std::optional<double> NumberOf(const std::string& text) {
  // strtod reads nothing from an empty text and leaves the end at its start, which is also the
  // text's end, so without this line an empty text would count as 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The number must fill the whole text: "12.5 m" is refused because reading stops at the space.
  // The words for infinity and NaN, which strtod does read, are refused as not finite.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The fill of a dot by its Q: fixed, float, SBAS, DGPS, single, PPP; grey
// where the log gives none.
std::string_view QColour(unsigned q) {
  static constexpr std::string_view kColours[] = {"#888888", "#1a9850", "#fdae61", "#a6611a",
                                                  "#7b3294", "#d7191c", "#2c7bb6"};
  // The Q is the index, and a Q past the table, such as 7, takes the grey of index 0.
  return q < std::size(kColours) ? kColours[q] : kColours[0];
}

// Indexed by Q in the same order as the colours of QColour; the legend of the map walks both
// tables together, so an entry added to one is needed in the other.
std::string_view QName(unsigned q) {
  static constexpr std::string_view kNames[] = {"no Q",   "1 fix",    "2 float", "3 SBAS",
                                                "4 DGPS", "5 single", "6 PPP"};
  return q < std::size(kNames) ? kNames[q] : kNames[0];
}

// Takes exactly one digit from 1 to 6. An empty text, "0", "7" or "12" gives 0, which draws the
// dot grey.
unsigned QOfText(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '6') return 0;
  return static_cast<unsigned>(text[0] - '0');
}

// East and north metres from a centre, on a plane tangent there: exact
// enough for a flight's few kilometres, and north up.
class LocalPlane {
 public:
  // A degree of latitude or longitude is an arc of the ellipsoid's radius in that direction times
  // pi / 180. The cosine narrows the one of longitude towards the poles: at latitude 60 it is 0.5,
  // so a degree east is about half as long as at the equator.
  LocalPlane(double latitude, double longitude)
      : latitude_(latitude),
        longitude_(longitude),
        north_per_degree_(MeridianRadius(latitude) * kPi / 180.0),
        east_per_degree_(PrimeVerticalRadius(latitude) * std::cos(latitude * kPi / 180.0) * kPi /
                         180.0) {}

  double East(double longitude) const {
    // Takes the short way round the globe: from a centre at 179.9, the longitude -179.9 differs by
    // -359.8 degrees, which becomes 0.2 degrees east.
    double degrees = std::fmod(longitude - longitude_, 360.0);
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees < -180.0) degrees += 360.0;
    return degrees * east_per_degree_;
  }
  double North(double latitude) const { return (latitude - latitude_) * north_per_degree_; }

 private:
  double latitude_;
  double longitude_;
  double north_per_degree_;
  double east_per_degree_;
};

// A place on the page in pixels, with x growing to the right and y downwards, as SVG counts them.
struct MapPoint {
  double x = 0.0;
  double y = 0.0;
};

// The map's frame: where a position falls in the page's pixels.
class MapFrame {
 public:
  // The bounds are metres on the plane, not degrees. The middle of the bounds falls on the middle
  // of the map.
  MapFrame(const LocalPlane& plane, double west, double east, double south, double north)
      : plane_(plane) {
    const double width = std::max(east - west, kLeastExtentM);
    const double height = std::max(north - south, kLeastExtentM);
    // The smaller of the two scales lets both directions fit inside the margins, and one scale for
    // both keeps the shape true. The usable area is 912 by 592 pixels, so a flight of 20 by 20
    // metres gets min(45.6, 29.6) = 29.6 pixels per metre.
    scale_ = std::min((kMapWidth - 2 * kMapMargin) / width, (kMapHeight - 2 * kMapMargin) / height);
    centre_east_ = (west + east) / 2;
    centre_north_ = (south + north) / 2;
  }

  MapPoint At(double latitude, double longitude) const {
    // North is subtracted because y grows downwards, which puts a more northern position higher on
    // the page.
    return MapPoint{kMapWidth / 2 + (plane_.East(longitude) - centre_east_) * scale_,
                    kMapHeight / 2 - (plane_.North(latitude) - centre_north_) * scale_};
  }
  /// Pixels per metre.
  double scale() const { return scale_; }

 private:
  // Held by reference, so the plane has to outlive the frame; AppendMap declares the plane first
  // for this.
  const LocalPlane& plane_;
  double scale_ = 1.0;
  double centre_east_ = 0.0;
  double centre_north_ = 0.0;
};

struct Position {
  double latitude = 0.0;
  double longitude = 0.0;
};

// Where a row's dot stands: its record's position, or for an event without
// one the drone's or the photo's own.
std::optional<Position> DotOf(const ReportRow& row) {
  const auto latitude = NumberOf(row.numbers.latitude);
  const auto longitude = NumberOf(row.numbers.longitude);
  // A matched row whose numbers do not read as a latitude and longitude in range is not dropped
  // here: it falls through to its own position like an unmatched one.
  if (row.is_matched && latitude && longitude && std::fabs(*latitude) <= 90.0 &&
      std::fabs(*longitude) <= 180.0)
    return Position{*latitude, *longitude};
  if (row.own_latitude && row.own_longitude) return Position{*row.own_latitude, *row.own_longitude};
  return std::nullopt;
}

// The epochs the map draws: all of them for a short track, else every
// step-th and both ends of each outage.
std::vector<std::size_t> DrawnEpochs(const ReportData& data) {
  const std::size_t count = data.track.size();
  // Rounded up, so that the thinned track stays within the limit before the extra ends are added:
  // 12000 epochs give (12000 + 4999) / 5000 = 3, and so 4000 epochs.
  const std::size_t step =
      count <= kReportTrackPoints ? 1 : (count + kReportTrackPoints - 1) / kReportTrackPoints;
  std::vector<std::size_t> drawn;
  for (std::size_t i = 0; i < count; ++i) {
    // True for the epoch just after an outage and for the one just before it. The tests of i keep
    // both neighbours inside the track, and a gap equal to the limit is no outage.
    const bool is_outage_end =
        data.outage_seconds &&
        ((i > 0 && data.track[i].seconds - data.track[i - 1].seconds > *data.outage_seconds) ||
         (i + 1 < count &&
          data.track[i + 1].seconds - data.track[i].seconds > *data.outage_seconds));
    // The first epoch is a multiple of any step; the last one often is not, so it is named here to
    // draw the track to its end.
    if (i % step == 0 || i + 1 == count || is_outage_end) drawn.push_back(i);
  }
  return drawn;
}

// A round length for the scale bar, about a fifth of the map's width.
double ScaleBarMetres(double metres_across) {
  // The unit is the power of ten at or below the target, and the largest of 5, 2 and 1 times it
  // that still fits is taken. For 1500 metres across the target is 300, the unit 100, 500 is too
  // long and 200 is returned.
  const double target = metres_across / 5;
  double unit = std::pow(10.0, std::floor(std::log10(target)));
  for (const double factor : {5.0, 2.0, 1.0}) {
    if (unit * factor <= target) return unit * factor;
  }
  // Reached when rounding in the logarithm or the power leaves the unit itself just above the
  // target.
  return unit;
}

// Keeps one decimal for short lengths in either unit: 200 gives "200 m", 2000 gives "2.0 km" and
// 20000 gives "20 km".
std::string MetresText(double metres) {
  if (metres >= 1000.0) return Fixed(metres / 1000.0, metres >= 10000.0 ? 0 : 1) + " km";
  return Fixed(metres, metres >= 1.0 ? 0 : 1) + " m";
}

void AppendMap(std::string& out, const ReportData& data) {
  std::vector<Position> all;
  for (const ReportEpoch& epoch : data.track)
    all.push_back(Position{epoch.latitude, epoch.longitude});
  // One entry per row, empty where the row has no position, so that the same index serves the dots
  // and the rows further down.
  std::vector<std::optional<Position>> dots;
  for (const ReportRow& row : data.rows) {
    dots.push_back(DotOf(row));
    if (dots.back()) all.push_back(*dots.back());
  }
  // Without a position there are no bounds to frame, and taking the first position below would be
  // undefined.
  if (all.empty()) {
    out += "<p class=\"note\">No position to draw.</p>\n";
    return;
  }
  // The bounds start inside out, so the first position sets both of them.
  double south = 90.0;
  double north = -90.0;
  for (const Position& position : all) {
    south = std::min(south, position.latitude);
    north = std::max(north, position.latitude);
  }
  // The centre's longitude is the first position's, so that a flight
  // across the date line stays in one piece.
  const LocalPlane plane((south + north) / 2, all.front().longitude);
  // West and east are sought in metres on the plane rather than in degrees: across the date line
  // the least longitude is not the western end of the flight.
  double west = std::numeric_limits<double>::max();
  double east = std::numeric_limits<double>::lowest();
  for (const Position& position : all) {
    west = std::min(west, plane.East(position.longitude));
    east = std::max(east, plane.East(position.longitude));
  }
  const MapFrame frame(plane, west, east, plane.North(south), plane.North(north));
  out += "<svg class=\"map\" viewBox=\"0 0 " + Fixed(kMapWidth, 0) + " " + Fixed(kMapHeight, 0) +
         "\" width=\"" + Fixed(kMapWidth, 0) + "\" height=\"" + Fixed(kMapHeight, 0) +
         "\" role=\"img\" aria-label=\"map of the track, north up\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbf8\"/>\n";
  // The track, in pieces between its outages; each outage a dashed line.
  const std::vector<std::size_t> drawn = DrawnEpochs(data);
  // Collected apart, because a track's polyline may still be open while an outage is found;
  // appended after the last one is closed, the dashed lines also paint over the track.
  std::string outages;
  bool is_open = false;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const ReportEpoch& epoch = data.track[drawn[k]];
    const MapPoint point = frame.At(epoch.latitude, epoch.longitude);
    // Both ends of an outage are drawn, so the epoch before this one in the
    // track is the one drawn before it.
    const bool is_after_outage =
        k > 0 && data.outage_seconds &&
        epoch.seconds - data.track[drawn[k] - 1].seconds > *data.outage_seconds;
    // The pass before this one left a polyline open, as k is above 0 here, so there is one to
    // close before the next piece starts.
    if (is_after_outage) {
      const ReportEpoch& before = data.track[drawn[k - 1]];
      const MapPoint from = frame.At(before.latitude, before.longitude);
      outages += "<line class=\"outage\" x1=\"" + Fixed(from.x, 1) + "\" y1=\"" + Fixed(from.y, 1) +
                 "\" x2=\"" + Fixed(point.x, 1) + "\" y2=\"" + Fixed(point.y, 1) +
                 "\"><title>outage of " + Fixed(epoch.seconds - before.seconds, 1) +
                 " s</title></line>\n";
      out += "\"/>\n";
      is_open = false;
    }
    if (!is_open) {
      out += "<polyline class=\"track\" points=\"";
      is_open = true;
    } else {
      out += ' ';
    }
    out += Fixed(point.x, 1) + "," + Fixed(point.y, 1);
  }
  // Nothing is open when the track is empty and the map shows the dots of the events alone.
  if (is_open) out += "\"/>\n";
  out += outages;
  // Each event: a dot coloured by its Q; ringed when a file left it out; a
  // cross at its own position when it took no record.
  for (std::size_t i = 0; i < data.rows.size(); ++i) {
    // An event without any position appears in the table alone.
    if (!dots[i]) continue;
    const ReportRow& row = data.rows[i];
    const MapPoint point = frame.At(dots[i]->latitude, dots[i]->longitude);
    const std::string x = Fixed(point.x, 1);
    const std::string y = Fixed(point.y, 1);
    const std::string title = "<title>" + HtmlText(row.name) + "</title>";
    if (!row.is_matched) {
      // The strokes run from 4 pixels up and left of the point to 4 down and right, then jump 8 up
      // and run back down to the left, which crosses them on the point.
      out += "<path class=\"unmatched\" d=\"M" + Fixed(point.x - 4, 1) + " " +
             Fixed(point.y - 4, 1) + "l8 8m0 -8l-8 8\">" + title + "</path>\n";
      continue;
    }
    // Any flag on the row rings its dot, whatever the flag says.
    out += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"4\" fill=\"" +
           std::string(QColour(QOfText(row.numbers.q))) + "\"" +
           (row.flags.empty() ? "" : " class=\"flagged\"") + ">" + title + "</circle>\n";
  }
  // North up, and the scale bar.
  const double metres_across = kMapWidth / frame.scale();
  const double bar_metres = ScaleBarMetres(metres_across);
  const double bar = bar_metres * frame.scale();
  const double bar_y = kMapHeight - 14;
  // The bracket starts at x 16 with a tick down, runs the bar's length and ends with a tick up;
  // the text stands 4 pixels past its end.
  out += "<g class=\"scale\"><path d=\"M16 " + Fixed(bar_y - 5, 1) + "v5h" + Fixed(bar, 1) +
         "v-5\"/><text x=\"" + Fixed(20 + bar, 1) + "\" y=\"" + Fixed(bar_y, 1) + "\">" +
         MetresText(bar_metres) + "</text></g>\n";
  out += "<g class=\"north\"><path d=\"M" + Fixed(kMapWidth - 24, 0) +
         " 14l7 20h-14z\"/><text x=\"" + Fixed(kMapWidth - 24, 0) +
         "\" y=\"48\" text-anchor=\"middle\">N</text></g>\n";
  out += "</svg>\n";
  out += "<p class=\"legend\">";
  // Lists every Q, whether or not the log has it. The name for 0 already says "no Q", so it gets
  // no prefix.
  for (unsigned q = 0; q <= 6; ++q)
    out += "<span><b style=\"color:" + std::string(QColour(q)) + "\">&#x25CF;</b>" +
           std::string(q == 0 ? "" : "Q ") + std::string(QName(q)) + "</span> ";
  out +=
      "<span><b class=\"ring\">&#x25CB;</b>left out of a file</span> "
      "<span><b class=\"cross\">&#x2715;</b>unmatched, at its own position</span> "
      "<span><b class=\"dash\">- - -</b>outage</span></p>\n";
}

void AppendCell(std::string& out, std::string_view text) {
  out += "<td>";
  out += HtmlText(text);
  out += "</td>";
}

// The heads and the cells of a row must agree in number and order, 14 of each: the row's number,
// ten texts, the gap, the distance and the flags. The style sheet aligns columns by their place,
// and the script sorts by the index of the head that was clicked.
void AppendTable(std::string& out, const ReportData& data) {
  out += "<table id=\"events\">\n<thead><tr>";
  // A named string, because the list of heads holds a view of it that is read throughout the loop.
  const std::string height =
      data.is_height_above_geoid ? "height above geoid (m)" : "ellipsoidal height (m)";
  for (const std::string_view head :
       {std::string_view("#"), std::string_view("name"), std::string_view("UTC time"),
        std::string_view("latitude (\u00b0)"), std::string_view("longitude (\u00b0)"),
        std::string_view(height), std::string_view("Q"), std::string_view("ns"),
        std::string_view("sdn (m)"), std::string_view("sde (m)"), std::string_view("sdu (m)"),
        std::string_view("gap (s)"), std::string_view("from own position (m)"),
        std::string_view("flags")}) {
    out += "<th>";
    out += HtmlText(head);
    out += "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < data.rows.size(); ++i) {
    const ReportRow& row = data.rows[i];
    const RecordNumbers& n = row.numbers;
    // An unmatched row gets its own class even when it has flags too.
    out += row.is_matched ? (row.flags.empty() ? "<tr>" : "<tr class=\"flagged\">")
                          : "<tr class=\"unmatched\">";
    // The number is the event's place in the list and moves with its row, so sorting by this
    // column brings back the list's order.
    out += "<td>" + std::to_string(i + 1) + "</td>";
    for (const std::string* text : {&row.name, &n.utc, &n.latitude, &n.longitude, &n.height, &n.q,
                                    &n.ns, &n.sdn, &n.sde, &n.sdu})
      AppendCell(out, *text);
    // A missing value becomes an empty cell, not a 0, and the script sorts empty cells last.
    AppendCell(out, row.gap_seconds ? Fixed(*row.gap_seconds, 3) : std::string());
    AppendCell(out, row.own_distance_m ? Fixed(*row.own_distance_m, 3) : std::string());
    std::string flags;
    for (const std::string& flag : row.flags)
      flags += (flags.empty() ? "" : "; ") + flag;
    AppendCell(out, flags);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// The lines are escaped here, but the text for an empty list and the id go in as they are, so
// callers must pass plain constants for these two.
void AppendList(std::string& out, const std::vector<std::string>& lines, std::string_view none,
                std::string_view id) {
  if (lines.empty()) {
    out += "<p id=\"" + std::string(id) + "\">" + std::string(none) + "</p>\n";
    return;
  }
  out += "<ul id=\"" + std::string(id) + "\">\n";
  for (const std::string& line : lines)
    out += "<li>" + HtmlText(line) + "</li>\n";
  out += "</ul>\n";
}

// The selectors repeat the class names that AppendMap and AppendTable write, and the second, third
// and last cells they align left are the name, the time and the flags.
constexpr char kStyle[] = R"(<style>
body{font:14px/1.4 system-ui,sans-serif;margin:1em 2em;color:#222;background:#fff}
h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.5em}
.map{max-width:100%;height:auto;border:1px solid #ccc}
.track{fill:none;stroke:#5577aa;stroke-width:1.5}
.outage{stroke:#d7191c;stroke-width:2;stroke-dasharray:6 4}
circle{stroke:#fff;stroke-width:1}circle.flagged{stroke:#000;stroke-width:2}
path.unmatched{stroke:#d7191c;stroke-width:2;fill:none}
.scale path{fill:none;stroke:#222;stroke-width:2}.scale text,.north text{font-size:13px}
.north path{fill:#222}
.legend span{margin-right:1em;white-space:nowrap}
.legend b{margin-right:4px}.legend b.cross,.legend b.dash{color:#d7191c}
table{border-collapse:collapse;font-size:12px}
th,td{border:1px solid #ddd;padding:2px 6px;text-align:right;white-space:nowrap}
td:nth-child(2),td:nth-child(3),td:last-child{text-align:left}
th{background:#eee;cursor:pointer;position:sticky;top:0}
tr.unmatched{background:#fde0dd}tr.flagged{background:#fff3cd}
</style>
)";

// Sorts the table by a column at a click on its head: numbers as numbers,
// empty cells last, a second click the other way.
constexpr char kScript[] = R"(<script>
(function(){var t=document.getElementById('events');if(!t)return;var b=t.tBodies[0],d={};
Array.prototype.forEach.call(t.tHead.rows[0].cells,function(h,c){h.addEventListener('click',function(){
d[c]=!d[c];var s=d[c]?1:-1,r=Array.prototype.slice.call(b.rows);r.sort(function(x,y){
var p=x.cells[c].textContent,q=y.cells[c].textContent;if(p===q)return 0;if(p==='')return 1;if(q==='')return -1;
var m=Number(p),n=Number(q);if(!isNaN(m)&&!isNaN(n))return s*(m-n);return s*(p<q?-1:1);});
r.forEach(function(x){b.appendChild(x);});});});})();
</script>
)";

}  // namespace

// Each pass takes one ASCII byte or one UTF-8 sequence off the front, and at least one byte in any
// case, so the loop ends on malformed text too.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Tabs and line breaks are control characters as well and are replaced like the rest.
        if (byte < 0x20 || byte == 0x7f) {
          AppendUtf8(out, kReplacementCharacter);
        } else {
          out += static_cast<char>(byte);
        }
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    // A length of 0 means that no valid sequence starts here. The mask finds the last two codes of
    // every plane: 0x1ffff and 0xfffe both give 0xfffe.
    const std::size_t length = Utf8Sequence(text, code);
    // The C1 controls and the noncharacters are no text of a page.
    const bool is_text = length != 0 && code >= 0xa0 && !(code >= 0xfdd0 && code <= 0xfdef) &&
                         (code & 0xfffe) != 0xfffe;
    if (is_text) {
      out.append(text.substr(0, length));
    } else {
      AppendUtf8(out, kReplacementCharacter);
    }
    // After an invalid byte reading resumes at the very next one, so good text behind it survives;
    // a valid but unwanted character is skipped whole and leaves a single replacement.
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string ReportPage(const ReportData& data) {
  std::string out;
  // An estimate that saves most regrowth of a long page; the string still grows when it falls
  // short.
  out.reserve(4096 + data.rows.size() * 400 + std::min(data.track.size(), kReportTrackPoints) * 14);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + HtmlText(data.title) + "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n<h1>" + HtmlText(data.title) + "</h1>\n";
  out += "<h2>The track</h2>\n";
  AppendMap(out, data);
  out += "<h2>The run</h2>\n";
  AppendList(out, data.summary, "No summary.", "summary");
  out += "<p id=\"clock\">Offset given to the events' times: " +
         HtmlText(data.offset_given.empty() ? "none" : data.offset_given) +
         ". Offset of the camera's clock found: " +
         HtmlText(data.clock_offset_found ? *data.clock_offset_found : "none looked for") +
         ".</p>\n";
  out += "<h2>Warnings</h2>\n";
  AppendList(out, data.warnings, "None.", "warnings");
  out += "<h2>The events</h2>\n";
  out += data.rows.size() <= kReportOpenRows ? "<details open>" : "<details>";
  out += "<summary>" + std::to_string(data.rows.size()) +
         (data.rows.size() == 1 ? " event" : " events") +
         ", a row each: a click on a column's head sorts them</summary>\n";
  AppendTable(out, data);
  out += "</details>\n";
  // Must come after the table: the script looks the table up by its id as soon as it runs, and
  // gives up when it is not there yet.
  out += kScript;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace epochsieve
