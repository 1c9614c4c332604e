// The log as its header says, through the real executable, on generated
// logs: one flight in every form of the log, headers far longer than the
// look at the log's start, and epochs enough for workers. The runs on small
// logs written out (time scales, GPS week and seconds, --geodetic, angles,
// the quality of interpolated records) are rows of tests/cli/log.txt
// (tests/cli_rows_test.cc).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "test_calendar.h"

namespace epochsieve {
namespace {

// WGS84, written out here so that the logs are not made by the code they
// check.
constexpr double kA = 6378137.0;
// Flattening of the ellipsoid: the polar radius is shorter than kA by this fraction, some 21 km.
constexpr double kF = 1.0 / 298.257223563;
// First eccentricity squared, about 0.00669438. It follows from the flattening, so the two cannot
// drift apart.
constexpr double kE2 = kF * (2.0 - kF);
constexpr double kRadians = std::numbers::pi / 180.0;

// The tests fill this by position, as {latitude, longitude, height}, so the order of the members
// matters. Angles stay in degrees here and are turned into radians inside EcefOf and EnuOf.
struct Position {
  double latitude;  // degrees
  double longitude;
  double height;  // metres
};

// Three metres along three axes. EcefOf returns it in the earth-centred frame and EnuOf as east,
// north and up, so the frame depends on which function made the value.
struct Xyz {
  double x, y, z;
};

// Geodetic to earth-centred coordinates in closed form, without iteration. Latitude 0, longitude 0
// and height 0 give (6378137, 0, 0).
Xyz EcefOf(const Position& p) {
  const double phi = p.latitude * kRadians;
  const double lambda = p.longitude * kRadians;
  // Radius of curvature across the meridian: kA at the equator, growing to about 6399593.6 m at
  // the poles.
  const double n = kA / std::sqrt(1.0 - kE2 * std::sin(phi) * std::sin(phi));
  // Height is added along the ellipsoid's normal. In z the radius is first shrunk by 1 - kE2,
  // because the normal of a flattened ellipsoid does not pass through its centre except at the
  // equator and the poles.
  return {(n + p.height) * std::cos(phi) * std::cos(lambda),
          (n + p.height) * std::cos(phi) * std::sin(lambda),
          (n * (1.0 - kE2) + p.height) * std::sin(phi)};
}

// East, north and up of `p` from `base`, in the base's frame.
Xyz EnuOf(const Position& base, const Position& p) {
  // Both points go through EcefOf and their difference is then rotated by the base's latitude and
  // longitude. This is exact over any distance, unlike scaling differences of degrees, and a point
  // equal to the base gives 0, 0, 0.
  const Xyz o = EcefOf(base);
  const Xyz q = EcefOf(p);
  const double dx = q.x - o.x, dy = q.y - o.y, dz = q.z - o.z;
  const double phi = base.latitude * kRadians;
  const double lambda = base.longitude * kRadians;
  return {-std::sin(lambda) * dx + std::cos(lambda) * dy,
          -std::sin(phi) * std::cos(lambda) * dx - std::sin(phi) * std::sin(lambda) * dy +
              std::cos(phi) * dz,
          std::cos(phi) * std::cos(lambda) * dx + std::cos(phi) * std::sin(lambda) * dy +
              std::sin(phi) * dz};
}

// Rounds to a fixed number of decimals and never uses an exponent. The largest double has 309
// digits before the point, so 400 bytes hold any value with the few decimals asked for here.
std::string Fixed(double value, int decimals) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// An angle as degrees, minutes and seconds with five decimals, the sign on
// the degrees.
std::string Dms(double angle) {
  // The sign is taken before the split, since whole degrees of 0 cannot carry it: -0.5 has to come
  // out as "-0 30 00.00000".
  const bool is_negative = angle < 0;
  double rest = std::fabs(angle);
  int degrees = static_cast<int>(rest);
  rest = (rest - degrees) * 60.0;
  int minutes = static_cast<int>(rest);
  // Rounding comes before the test for 60. A rest of 59.999996 seconds would pass that test
  // unrounded and then print as 60.00000.
  double seconds = std::round((rest - minutes) * 60.0 * 1e5) / 1e5;
  // Carries the rounded seconds upwards: 40 05 59.999996 becomes 40 06 00.00000, and 40 59
  // 59.999996 becomes 41 00 00.00000.
  if (seconds >= 60.0) {
    seconds -= 60.0;
    if (++minutes == 60) {
      minutes = 0;
      ++degrees;
    }
  }
  char text[64];
  // Width 8 is two digits, the point and five decimals, so 5.1 seconds print as 05.10000.
  std::snprintf(text, sizeof text, "%s%d %02d %08.5f", is_negative ? "-" : "", degrees, minutes,
                seconds);
  return text;
}

// Pads with a zero to the fixed width that stamps use, so 7 gives "07".
std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// A moment in milliseconds since 1970 as a stamp.
std::string StampOf(std::int64_t ms) {
  // Whole seconds go through the calendar, and what they leave over becomes the three digits of
  // milliseconds: 40 ms past a second print as .040.
  const calendar::DateTime t = calendar::CivilFromSeconds(calendar::FloorDiv(ms, 1000));
  char text[96];
  std::snprintf(text, sizeof text, "%04lld/%s/%s %s:%s:%s.%03d", static_cast<long long>(t.year),
                TwoDigits(t.month).c_str(), TwoDigits(t.day).c_str(), TwoDigits(t.hour).c_str(),
                TwoDigits(t.minute).c_str(), TwoDigits(t.second).c_str(),
                static_cast<int>(ms - calendar::FloorDiv(ms, 1000) * 1000));
  return text;
}

// 315964800 s are 3657 days after 1970-01-01. Moments on GPS time are counted here as if their
// stamps were plain civil time, so no leap seconds enter this constant.
constexpr std::int64_t kGpsEpochMs = std::int64_t{315964800} * 1000;  // 1980-01-06
// Seven days of 86400 s.
constexpr std::int64_t kWeekMs = std::int64_t{604800} * 1000;
// GPS time ran 17 s ahead of UTC from 2015-07-01 to the end of 2016.
constexpr std::int64_t kLeapMs2015 = 17000;

// GPS week and seconds of the week, for a moment on GPS time that is not before the GPS epoch. The
// flight's start, 2015/07/10 18:04:00, is 12969 days after that epoch: week 1852, day 5, second
// 497040, written as "1852 497040.000".
std::string WeekOf(std::int64_t ms) {
  const std::int64_t since = ms - kGpsEpochMs;
  return std::to_string(since / kWeekMs) + " " +
         Fixed(static_cast<double>(since % kWeekMs) / 1000, 3);
}

// A flight at 1 Hz over 40 s on GPS time from 2015/07/10 18:04:00, a curve
// of some 10 m a second, and its epochs' quality: the log the solution
// software writes in each of its forms.
struct Flight {
  // On GPS time. WriteLog takes 17 s off for a log on UTC, and the test takes the same 17 s off
  // for its photos.
  std::int64_t start_ms =
      (calendar::DaysFromCivil(2015, 7, 10) * 86400 + 18 * 3600 + 4 * 60) * 1000;
  // The three vectors run in parallel: entry i of each belongs to the epoch i seconds after the
  // start.
  std::vector<Position> epochs;
  std::vector<int> q;
  std::vector<int> ns;
  // Reference of the baseline form, some 130 m south and 90 m east of the first epoch, so east,
  // north and up are neither zero nor all of one sign.
  Position base{40.085, -105.205, 1570.25};

  // The squared terms bend the track. Halfway between two epochs the curve is about 5.7e-8 degrees
  // of latitude off the chord, far more than the 2e-9 allowed below, so the test can tell
  // straight-line interpolation from any other.
  Flight() {
    for (int i = 0; i < 40; ++i) {
      const double t = i;
      epochs.push_back({40.0861799185 + 6.1e-5 * t + 2.3e-7 * t * t,
                        -105.2060444137 + 8.7e-5 * t - 3.1e-7 * t * t,
                        1575.6355 + 0.37 * t - 0.011 * t * t});
      // Q is 2 at epochs 3, 10, 17, 24, 31 and 38, and 1 elsewhere. Each 2 stands between two 1s,
      // so an interpolated record shows whether the larger one was taken.
      q.push_back(i % 7 == 3 ? 2 : 1);
      // ns runs 10, 9, 8 and starts again, so neighbouring epochs always differ.
      ns.push_back(10 - i % 3);
    }
  }

  std::int64_t EpochMs(int i) const { return start_ms + i * 1000; }
};

// Column names for positions in decimal degrees. WriteLog puts them after the time scale, and the
// header is where the program learns which form the coordinates have.
const char kDegreesColumns[] = "latitude(deg) longitude(deg)  height(m)";
const char kQuality[] =
    "   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio";

struct LogForm {
  const char* name;
  bool is_utc = false;
  bool is_week = false;
};

// Builds the whole log as text. `form` picks both the column names and the coordinates below them,
// and the two chains of tests must stay in step: a form that the epoch loop does not know is
// written as a baseline. `is_utc` and `is_week` change just the time columns and can be combined
// with any form.
std::string WriteLog(const Flight& flight, const std::string& form, bool is_utc, bool is_week) {
  std::ostringstream log;
  log << "% program   : RTKPOST ver.2.4.3 b34\n"
      << "% inp file  : rover.obs\n";
  // East, north and up mean nothing without the point they start from, so this form alone carries
  // a reference. Its latitude and longitude are written with no space between them, as
  // 40.085000000-105.205000000, which leaves the minus sign to part them.
  if (form == "baseline") {
    log << "% ref pos   : " << Fixed(flight.base.latitude, 9) << Fixed(flight.base.longitude, 9)
        << " " << Fixed(flight.base.height, 4) << "\n";
  }
  log << "%\n% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,"
         "ns=# of satellites)\n";
  // "UTC " is padded to the length of "GPST" so that the columns after it stay in place.
  log << "%  " << (is_utc ? "UTC " : "GPST") << "                  ";
  if (form == "degrees") log << kDegreesColumns;
  if (form == "dms") log << "latitude(d'\") longitude(d'\")  height(m)";
  if (form == "ecef") log << "x-ecef(m)      y-ecef(m)      z-ecef(m)";
  if (form == "baseline") log << "e-baseline(m)  n-baseline(m)  u-baseline(m)";
  log << kQuality << "\n";
  for (std::size_t i = 0; i < flight.epochs.size(); ++i) {
    // Epochs are kept on GPS time, and a log on UTC shows the same moments 17 s earlier: the first
    // epoch is written as 18:03:43.000.
    const std::int64_t ms = flight.EpochMs(static_cast<int>(i)) - (is_utc ? kLeapMs2015 : 0);
    log << (is_week ? WeekOf(ms) : StampOf(ms)) << "   ";
    const Position& p = flight.epochs[i];
    if (form == "degrees") {
      log << Fixed(p.latitude, 9) << " " << Fixed(p.longitude, 9) << "  " << Fixed(p.height, 4);
    } else if (form == "dms") {
      log << Dms(p.latitude) << " " << Dms(p.longitude) << "  " << Fixed(p.height, 4);
    } else if (form == "ecef") {
      const Xyz x = EcefOf(p);
      // Four decimals of a metre round by at most 0.05 mm, about 5e-10 degrees here, which the
      // test's tolerance for degrees has to take in.
      log << Fixed(x.x, 4) << " " << Fixed(x.y, 4) << " " << Fixed(x.z, 4);
    } else {
      const Xyz e = EnuOf(flight.base, p);
      log << Fixed(e.x, 4) << " " << Fixed(e.y, 4) << " " << Fixed(e.z, 4);
    }
    // The deviations, age and ratio are the same for every epoch, so Q and ns are the only quality
    // values that vary.
    log << "   " << flight.q[i] << "  " << flight.ns[i]
        << "   0.0032   0.0025   0.0071   0.0008   0.0017  -0.0023   0.00   58.2\n";
  }
  return log.str();
}

// A line of the photo list. Its moment is on UTC whatever the scale of the log, which is why the
// runs below pass --time-scale utc.
struct Photo {
  std::int64_t utc_ms;
  std::string name;
};

// A record: its moment in milliseconds on GPS time, its values and label.
struct Record {
  std::int64_t gps_ms = 0;
  double latitude = 0, longitude = 0, height = 0;
  std::string q, ns, label;
};

// The way back from StampOf. It needs exactly three decimals, since the last field is read as a
// whole number: ".040" is 40 ms, but ".5" would be 5 ms. With %d, "08" and "09" are read as
// decimal in spite of the leading zero.
std::int64_t MsOfStamp(const std::string& date, const std::string& time) {
  int year, month, day, hour, minute, second, ms;
  std::sscanf(date.c_str(), "%d/%d/%d", &year, &month, &day);
  std::sscanf(time.c_str(), "%d:%d:%d.%d", &hour, &minute, &second, &ms);
  return (calendar::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) *
             1000 +
         ms;
}

// Reads output made with --values 1-5 and --label: two time tokens, three coordinates, Q, ns and
// the label, parted by any white space. Moments are brought back to GPS time, so records from logs
// on different scales can be compared with the same numbers.
std::vector<Record> ReadRecords(const std::string& text, bool is_utc, bool is_week) {
  std::vector<Record> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream tokens(line);
    std::string first, second;
    Record record;
    tokens >> first >> second >> record.latitude >> record.longitude >> record.height >> record.q >>
        record.ns >> record.label;
    if (is_week) {
      // Seconds of the week are read as a double, and the product with 1000 can fall just below
      // the whole number. Rounding keeps 497043.217 at 497043217 ms where a cast alone might lose
      // one.
      record.gps_ms = kGpsEpochMs + std::stoll(first) * kWeekMs +
                      static_cast<std::int64_t>(std::llround(std::stod(second) * 1000));
    } else {
      // Undoes the shift that WriteLog made for a log on UTC.
      record.gps_ms = MsOfStamp(first, second) + (is_utc ? kLeapMs2015 : 0);
    }
    records.push_back(record);
  }
  return records;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LogCli : public Cli {};

// Writes one flight in seven forms, runs the same photos against each and compares every record
// with values worked out from the Flight itself. Nothing is compared between runs, so an error
// common to all forms would still show.
TEST_F(LogCli, EveryFormOfOneFlightGivesThePhotosTheSamePositionsAndMoments) {
  const Flight flight;
  // Photos on UTC between the epochs (and one on an epoch), with one before
  // the log and one after it, which no epoch brackets.
  const std::int64_t utc_start = flight.start_ms - kLeapMs2015;
  // The six photos inside the flight come first and in the order of the expected records, so
  // records[k] belongs to photos[k]. The two outside it must stay at the end, or that pairing
  // breaks.
  const std::vector<Photo> photos = {
      {utc_start + 3217, "IMG_0001.JPG"},  {utc_start + 10500, "IMG_0002.JPG"},
      {utc_start + 17999, "IMG_0003.JPG"}, {utc_start + 21000, "IMG_0004.JPG"},
      {utc_start + 30001, "IMG_0005.JPG"}, {utc_start + 38750, "IMG_0006.JPG"},
      {utc_start - 5000, "IMG_0000.JPG"},  {utc_start + 45000, "IMG_0007.JPG"},
  };
  std::string photo_list = "# camera 1, UTC\n";
  for (const Photo& photo : photos)
    photo_list += StampOf(photo.utc_ms) + " " + photo.name + "\n";
  WriteFile(Path("photos.txt"), photo_list);

  struct Form {
    const char* file;
    const char* form;
    bool is_utc;
    bool is_week;
  };
  // Each form of coordinates appears on GPS time; degrees and ECEF come on UTC as well, and
  // degrees also with week and seconds.
  const Form forms[] = {
      {"degrees-gpst.pos", "degrees", false, false}, {"degrees-utc.pos", "degrees", true, false},
      {"week.pos", "degrees", false, true},          {"ecef.pos", "ecef", false, false},
      {"baseline.pos", "baseline", false, false},    {"dms.pos", "dms", false, false},
      {"ecef-utc.pos", "ecef", true, false},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.file);
    WriteFile(Path(form.file), WriteLog(flight, form.form, form.is_utc, form.is_week));
    // With --geodetic, values 1 to 5 are latitude, longitude, height, Q and ns in every form, so
    // one reader and one set of expectations serve all seven logs.
    const Result run =
        Run({"--time-scale", "utc", "--geodetic", "--interpolate", "--tolerance", "1", "--label",
             "--values", "1-5", "--unmatched", "missed.txt", form.file, "photos.txt", "out.txt"});
    // Fatal, because the files read below would be absent or left over from the form before if the
    // run had failed.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Unmatched photos come back as they were listed, with their UTC stamps and labels, even where
    // the log is on another scale.
    EXPECT_EQ(ReadFile(Path("missed.txt")), Text(StampOf(utc_start - 5000) + " IMG_0000.JPG\n" +
                                                 StampOf(utc_start + 45000) + " IMG_0007.JPG\n"));
    const std::vector<Record> records =
        ReadRecords(Lf(ReadFile(Path("out.txt"))), form.is_utc, form.is_week);
    // Eight photos less the two outside the flight. This too is fatal, as the loop indexes photos
    // by record.
    ASSERT_EQ(records.size(), 6u);
    for (std::size_t k = 0; k < records.size(); ++k) {
      const Photo& photo = photos[k];
      const Record& record = records[k];
      SCOPED_TRACE(photo.name);
      const std::int64_t gps_ms = photo.utc_ms + kLeapMs2015;
      EXPECT_EQ(record.gps_ms, gps_ms);
      EXPECT_EQ(record.label, photo.name);
      // The straight line between the epochs around the photo.
      const std::int64_t since = gps_ms - flight.start_ms;
      // The photo at 3217 ms gives i = 3 and r = 0.217, so its neighbours are epochs 3 and 4: Q 2
      // and 1 make 2, ns 10 and 9 make 9.
      const std::size_t i = static_cast<std::size_t>(since / 1000);
      const double r = static_cast<double>(since % 1000) / 1000.0;
      const Position& a = flight.epochs[i];
      // Clamped so that a photo on the last epoch would not read past the end; r is 0 there, and b
      // then has no effect.
      const Position& b = flight.epochs[std::min(i + 1, flight.epochs.size() - 1)];
      // 2e-9 degrees are about 0.2 mm on the ground, room for the rounding of the coordinates in
      // the log and again of the nine decimals in the record.
      EXPECT_NEAR(record.latitude, a.latitude + (b.latitude - a.latitude) * r, 2e-9);
      EXPECT_NEAR(record.longitude, a.longitude + (b.longitude - a.longitude) * r, 2e-9);
      EXPECT_NEAR(record.height, a.height + (b.height - a.height) * r, 2e-4);
      // The worse of the two epochs: the larger Q, the smaller ns.
      const std::size_t j = r == 0 ? i : i + 1;
      // On an epoch j equals i, so the epoch's own quality is expected. The photo at 21000 ms
      // needs this: epoch 21 has ns 10, and taking in epoch 22 would give 9.
      EXPECT_EQ(record.q, std::to_string(std::max(flight.q[i], flight.q[j])));
      EXPECT_EQ(record.ns, std::to_string(std::min(flight.ns[i], flight.ns[j])));
    }
  }
}

// A short log on UTC in 2015, when GPS time ran 17 s ahead.
const std::string kUtcColumns =
    "%  UTC                   latitude(deg) longitude(deg)  height(m)   Q  ns\n";
// Kept apart from the column line so that a test can put comments before the header or leave it
// out altogether.
const std::string kUtcEpochs =
    "2015/07/10 18:04:03.000   40.086179918 -105.206044414  1575.6355   1  10\n"
    "2015/07/10 18:04:04.000   40.086180918 -105.206045414  1575.6455   2   9\n"
    "2015/07/10 18:04:05.000   40.086181918 -105.206046414  1575.6555   1  11\n";

TEST_F(LogCli, TheHeaderIsReadFromAFileAndAPipeAlikeAndNothingOfTheLogIsLost) {
  // Stamps on GPS time against the UTC log: 17 s earlier on its scale. A
  // short header and none are rows of tests/cli/log.txt.
  WriteFile(Path("t.txt"), "2015/07/10 18:04:20.000 A\n2015/07/10 18:04:22.050 B\n");
  const std::string records =
      "2015/07/10 18:04:03.000 40.086179918 -105.206044414 1575.6355 A\n"
      "2015/07/10 18:04:05.000 40.086181918 -105.206046414 1575.6555 B\n";
  // Comment lines far beyond the first reads, and beyond what is looked at
  // for the header at all, whose column line then comes too late to count.
  std::string comments;
  while (comments.size() < 300000)
    comments += "% " + std::string(97, 'c') + "\n";
  std::string beyond;
  while (beyond.size() < (std::size_t{1} << 20))
    beyond += "% " + std::string(97, 'c') + "\n";
  struct Case {
    const char* what;
    std::string log;
    std::string records;
    std::string err;
  };
  const Case cases[] = {
      {"a header of 300 kB", comments + kUtcColumns + kUtcEpochs, records, ""},
      // On GPS time, the stamps are 17 s after every epoch. The account of
      // the log's moments at the end names the scale of the column line that
      // it finds before the first epoch, however far into the file.
      {"a column line after the first MiB", beyond + kUtcColumns + kUtcEpochs, "",
       "Epochsieve: warning: a.pos: the header names no time scale; the log is taken as GPST\n"
       "Epochsieve: warning: 0 of 2 events matched: events 2015/07/10 18:04:20.000 to "
       "18:04:22.050, log 2015/07/10 18:04:03.000 to 18:04:05.000 (UTC)\n"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("a.pos"), c.log);
    for (const bool is_piped : {false, true}) {
      for (const bool is_standard_input : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (is_standard_input ? ", standard input" : ", a file") +
                     (is_piped ? " through a pipe" : ""));
        Invocation how;
        how.is_piped = is_piped;
        if (is_standard_input) how.input = "a.pos";
        const Result result = Run({"--time-scale", "gpst", "--nearest", "--label", "--summary",
                                   is_standard_input ? "-" : "a.pos", "t.txt", "-"},
                                  how);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, Text(c.records));
        // Every line counted: none lost to the look at the start.
        const std::size_t lines =
            static_cast<std::size_t>(std::count(c.log.begin(), c.log.end(), '\n'));
        std::string err = c.err;
        if (is_standard_input) {
          const std::string named = "a.pos: the header";
          if (const auto at = err.find(named); at != std::string::npos)
            err.replace(at, named.size(), "-: the header");
        }
        const std::size_t written = c.records.empty() ? 0 : 2;
        EXPECT_EQ(result.err, Text(err + "Epochsieve: " + std::to_string(lines) +
                                   " pos lines, 2 stamps listed, " + std::to_string(written) +
                                   " records written, " + std::to_string(2 - written) +
                                   " stamps unmatched, 0 unreadable stamps\n"));
      }
    }
  }
}

TEST_F(LogCli, AnEpochWhoseCoordinatesCannotBeReadIsPassedOverWithAWarningWhereItMatters) {
  // An ECEF log big enough for workers, with bad coordinates near a stamp
  // (a warning, and the next epoch takes the stamp) and far from every one
  // (not a word).
  const std::string columns = "%  GPST  x-ecef(m) y-ecef(m) z-ecef(m)   Q  ns\n";
  std::string log = columns;
  // Epochs follow every 100 ms from 08:00:00, so epoch i is at start + i * 100.
  const std::int64_t start = (calendar::DaysFromCivil(2021, 3, 14) * 86400 + 8 * 3600) * 1000;
  for (int i = 0; i < 40000; ++i) {
    const std::string stamp = StampOf(start + i * 100);
    // Three kinds of damage: a coordinate that is no number, a line that ends after the first
    // coordinate, and a third coordinate that is a bare "e". Epochs 1000 and 30000 lie by a stamp;
    // 5000, 20000 and 35000 lie by none and must cause no warning.
    if (i == 1000 || i == 20000) {
      log += stamp + " -1288160.374 x -4079727.320 1 10\n";
    } else if (i == 30000) {
      log += stamp + " -1288160.374\n";
    } else if (i == 5000 || i == 35000) {
      log += stamp + " 1 2 e 1 10\n";
    } else {
      log += stamp + "  -1288160.3740  -4720814.2530   4079727.3200   1  10\n";
    }
  }
  WriteFile(Path("a.pos"), log);
  // The first stamp is 40 ms after bad epoch 1000 and falls to epoch 1001, 60 ms away. The second
  // is on bad epoch 30000, whose neighbours are a full 0.1 s off and out of reach, so it stays
  // unmatched. The third is near a sound epoch.
  WriteFile(Path("t.txt"), StampOf(start + 1000 * 100 + 40) + "\n" + StampOf(start + 30000 * 100) +
                               "\n" + StampOf(start + 12345 * 100 + 40) + "\n");
  // All sound epochs share the same ECEF coordinates, so one position in degrees serves both
  // records.
  const std::string position = " 40.007958351 -105.262637199 1656.3689\n";
  const std::string records =
      StampOf(start + 1001 * 100) + position + StampOf(start + 12345 * 100) + position;
  const std::string err = "Epochsieve: warning: a.pos:1002: cannot read ECEF coordinates at '" +
                          StampOf(start + 1000 * 100) +
                          "'; the epoch is passed over\n"
                          "Epochsieve: warning: a.pos:30002: cannot read ECEF coordinates at '" +
                          StampOf(start + 30000 * 100) + "'; the epoch is passed over\n";
  // Records, warnings and their order must be the same with one thread and with four, however the
  // log is divided among the workers.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Result result = Run({"--geodetic", "--threads", threads, "--tolerance", "0.1",
                               "--unmatched", "missed.txt", "a.pos", "t.txt", "-"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Text(err));
    EXPECT_EQ(result.out, Text(records));
    EXPECT_EQ(ReadFile(Path("missed.txt")), Text(StampOf(start + 30000 * 100) + "\n"));
  }
}

}  // namespace
}  // namespace epochsieve
