#!/usr/bin/env python3
"""Writes a simulated drone flight and the photo positions it should give.

A 10 Hz solution log on GPS time with an outage of 0.8 s, in each of its
forms: flight.pos (degrees), flight_week.pos (degrees, times as GPS week and
seconds), flight_dms.pos (degrees, minutes and seconds), flight_ecef.pos and
flight_baseline.pos; and 200 photos taken at irregular moments to the
microsecond (one in the outage, one on an epoch), each with its own
antenna-to-camera offset as the aircraft tilts, written three ways:

  flight_Timestamp.MRK  a drone's timestamp file, with real-time positions
  flight.obs            a RINEX 3 observation file, each photo an event
                        epoch (flag 5) among the receiver's ordinary epochs
  flight_v2.obs         the same in RINEX 2.11, with 14 satellites
  camera.csv            a camera's log with a header row, times in UTC

and what each photo's record must hold, computed here from the numbers as the
log writes them, with nothing of the tool's code: the antenna's position
interpolated linearly to the photo's moment, and the camera's, the antenna's
moved by the offset through the WGS84 radii of curvature (or, for ECEF,
rotated from north/east/up at the antenna's geodetic position; for a
baseline, added in the base's east/north/up):

  expected.txt          one line per photo:
      index name moment(date time) moment(week seconds)
      nearest_epoch(date time) nearest_epoch(week seconds) matched
      ant_lat ant_lon ant_h cam_lat cam_lon cam_h
      ant_x ant_y ant_z cam_x cam_y cam_z cam_ecef_lat cam_ecef_lon cam_ecef_h
      ant_e ant_n ant_u cam_e cam_n cam_u cam_baseline_lat cam_baseline_lon
      cam_baseline_h
      near_cam_lat near_cam_lon near_cam_h near_cam_x near_cam_y near_cam_z
      ant_dms_lat ant_dms_lon ant_dms_h cam_dms_lat cam_dms_lon cam_dms_h
    the camera's at the nearest epoch (for --nearest), then the antenna and
    the camera from the log in degrees, minutes and seconds, in degrees
  unmatched_mrk.txt, unmatched_obs.txt, unmatched_obs_v2.txt,
  unmatched_csv.txt     the lines that --unmatched writes for each file
  realtime.txt          the check against the drone's fixed real-time
                        positions, at the photos' moments and 1 s off:
                        shift(ms) photos median(m)

Usage: make_flight.py DIR [START]

START, the first epoch on GPS time as YYYY-MM-DDTHH:MM:SS, is 2024-04-18T11:40:00
by default; a start such as 2024-04-20T23:55:00 flies across the end of a GPS
week, where the drone writes its first photos of the new week as seconds past
the end of the old one.
"""

import math
import os
import random
import statistics
import sys
from bisect import bisect_left

# WGS84.
A = 6378137.0
F = 1.0 / 298.257223563
E2 = F * (2.0 - F)

# GPS time was 18 s ahead of UTC in 2024.
LEAP_SECONDS = 18
# 1980-01-06, the start of GPS week 0, in days since 1970-01-01.
GPS_EPOCH_DAYS = 3657

START_US = None  # set in main: the first epoch, in microseconds since 1970
EPOCH_US = 100000  # 10 Hz
PHOTOS = 200
# The photo that falls in the log's outage, and the one taken on an epoch.
OUTAGE_PHOTO = 123
ON_EPOCH_PHOTO = 57
# The photo moved to where the angles turn a minute.
ROLL_PHOTO = 12

LAT0 = 46.2345
LON0 = 6.5611
H0 = 540.0


def days_from_civil(y, m, d):
    y -= m <= 2
    era = (y if y >= 0 else y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_days(z):
    z += 719468
    era = (z if z >= 0 else z - 146096) // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + (3 if mp < 10 else -9)
    return y + (m <= 2), m, d


def calendar(us):
    """(year, month, day, hour, minute, second, microsecond) of a moment."""
    seconds, micro = divmod(us, 1000000)
    days, rest = divmod(seconds, 86400)
    y, m, d = civil_from_days(days)
    return y, m, d, rest // 3600, rest // 60 % 60, rest % 60, micro


def dms(angle):
    """A positive angle as degrees, minutes and seconds to six decimals."""
    micro = int(round(angle * 3600 * 1000000))
    degrees, rest = divmod(micro, 3600 * 1000000)
    minutes, rest = divmod(rest, 60 * 1000000)
    return "%d %02d %02d.%06d" % (degrees, minutes, rest // 1000000, rest % 1000000)


def dms_degrees(text):
    degrees, minutes, seconds = text.split()
    return int(degrees) + int(minutes) / 60.0 + float(seconds) / 3600.0


def log_time(us):
    y, m, d, hh, mm, ss, micro = calendar(us)
    assert micro % 1000 == 0
    return "%04d/%02d/%02d %02d:%02d:%02d.%03d" % (y, m, d, hh, mm, ss, micro // 1000)


def week_text(us, decimals):
    week, sow = divmod(us - GPS_EPOCH_DAYS * 86400 * 1000000, 604800 * 1000000)
    seconds, micro = divmod(sow, 1000000)
    assert decimals == 6 or micro % 1000 == 0
    fraction = "%06d" % micro
    return "%d %d.%s" % (week, seconds, fraction[:decimals])


def moment_text(us):
    y, m, d, hh, mm, ss, micro = calendar(us)
    return "%04d/%02d/%02d %02d:%02d:%02d.%06d" % (y, m, d, hh, mm, ss, micro)


def radii(lat_rad):
    """The meridian radius M and the prime vertical radius N."""
    w = math.sqrt(1.0 - E2 * math.sin(lat_rad) ** 2)
    return A * (1.0 - E2) / w ** 3, A / w


def camera_geodetic(lat, lon, h, north_mm, east_mm, down_mm):
    phi = math.radians(lat)
    m, n = radii(phi)
    north, east, up = north_mm / 1000.0, east_mm / 1000.0, -down_mm / 1000.0
    return (lat + math.degrees(north / (m + h)),
            lon + math.degrees(east / ((n + h) * math.cos(phi))),
            h + up)


def horizontal_distance(a, b):
    """The metres from a to b, north and east through the radii at a."""
    phi = math.radians(a[0])
    m, n = radii(phi)
    north = math.radians(b[0] - a[0]) * (m + a[2])
    east = math.radians(b[1] - a[1]) * (n + a[2]) * math.cos(phi)
    return math.hypot(north, east)


def to_ecef(lat, lon, h):
    phi, lam = math.radians(lat), math.radians(lon)
    _, n = radii(phi)
    return ((n + h) * math.cos(phi) * math.cos(lam),
            (n + h) * math.cos(phi) * math.sin(lam),
            (n * (1.0 - E2) + h) * math.sin(phi))


def to_geodetic(x, y, z):
    """Latitude and longitude (degrees) and height by fixed-point iteration."""
    p = math.hypot(x, y)
    lam = math.atan2(y, x)
    phi = math.atan2(z, p * (1.0 - E2))
    h = 0.0
    for _ in range(20):
        _, n = radii(phi)
        h = p / math.cos(phi) - n
        phi = math.atan2(z, p * (1.0 - E2 * n / (n + h)))
    _, n = radii(phi)
    h = p / math.cos(phi) - n
    return math.degrees(phi), math.degrees(lam), h


def enu_to_ecef(x, y, z, lat, lon, e, n, u):
    """ECEF coordinates moved by east, north and up metres at the geodetic
    position (lat, lon)."""
    phi, lam = math.radians(lat), math.radians(lon)
    sp, cp, sl, cl = math.sin(phi), math.cos(phi), math.sin(lam), math.cos(lam)
    return (x - sl * e - sp * cl * n + cp * cl * u,
            y + cl * e - sp * sl * n + cp * sl * u,
            z + cp * n + sp * u)


def camera_ecef(x, y, z, north_mm, east_mm, down_mm):
    lat, lon, _ = to_geodetic(x, y, z)
    return enu_to_ecef(x, y, z, lat, lon, east_mm / 1000.0, north_mm / 1000.0, -down_mm / 1000.0)


def baseline_geodetic(e, n, u):
    """The geodetic position of a baseline from the base (LAT0, LON0, H0)."""
    return to_geodetic(*enu_to_ecef(*to_ecef(LAT0, LON0, H0), LAT0, LON0, e, n, u))


def trajectory(t):
    """The antenna's true position t seconds into the flight: a wandering
    path at up to about 20 m/s, climbing and sinking a few metres."""
    east = 1500.0 * math.sin(t / 100.0) + 30.0 * math.sin(t / 7.0)
    north = 800.0 * math.sin(t / 57.0 + 0.3)
    up = 60.0 + 5.0 * math.sin(t / 13.0)
    m, n = radii(math.radians(LAT0))
    lat = LAT0 + math.degrees(north / (m + H0))
    lon = LON0 + math.degrees(east / ((n + H0) * math.cos(math.radians(LAT0))))
    return lat, lon, H0 + up


def baseline(t):
    """East, north and up metres from the base to the antenna, near enough
    to those of trajectory(t): a baseline log is read as it stands."""
    return (1500.0 * math.sin(t / 100.0) + 30.0 * math.sin(t / 7.0),
            800.0 * math.sin(t / 57.0 + 0.3),
            58.0 + 5.0 * math.sin(t / 13.0))


def nearest(epochs, us):
    """The index of the epoch closest to `us` less than an interval away,
    the earlier on a tie; None for none."""
    best = None
    after = bisect_left(epochs, us)
    for k in range(max(0, after - 1), min(len(epochs), after + 1)):
        d = abs(epochs[k] - us)
        if d < EPOCH_US and (best is None or d < abs(epochs[best] - us)):
            best = k
    return best


def interpolate(epochs, values, us):
    """Linear interpolation of the written values to the moment `us`
    between the epochs on either side (the epoch's own values on one);
    None when no epoch lies less than an interval before and after."""
    lo, hi = 0, len(epochs) - 1
    if us < epochs[0] or us > epochs[-1]:
        return None
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if epochs[mid] <= us:
            lo = mid
        else:
            hi = mid
    if epochs[lo] == us:
        return values[lo]
    if epochs[hi] == us:
        return values[hi]
    if us - epochs[lo] >= EPOCH_US or epochs[hi] - us >= EPOCH_US:
        return None
    r = (us - epochs[lo]) / (epochs[hi] - epochs[lo])
    return tuple(a + (b - a) * r for a, b in zip(values[lo], values[hi]))


def rinex_header_line(content, label):
    return content.ljust(60) + label


def rinex_epoch(us_tenths, flag, count, version=3):
    """An epoch record's first line at a moment in tenths of a microsecond."""
    seconds, tenths = divmod(us_tenths, 10000000)
    y, m, d, hh, mm, ss, _ = calendar(seconds * 1000000)
    if version == 2:
        return " %02d %2d %2d %2d %2d %2d.%07d  %d%3d" % (y % 100, m, d, hh, mm, ss, tenths, flag,
                                                         count)
    return "> %04d %02d %02d %02d %02d %2d.%07d  %d%3d" % (y, m, d, hh, mm, ss, tenths, flag, count)


def rinex_file(version, photos, outage_photo):
    """A receiver's observation file: an ordinary epoch each second with its
    satellites, each photo an event epoch among them (now and then with a
    comment as its special record), and a record of a new site. RINEX 3
    gives seven satellites at most, a line each; RINEX 2 up to 14, so that
    the list goes on on a second line, and seven observation types, two
    lines a satellite. The lines, and the event line of `outage_photo`."""
    first = photos[0]["us"] - 3000000
    first -= first % 1000000
    last = photos[-1]["us"] + 3000000
    y, m, d, hh, mi, ss, _ = calendar(first)
    if version == 3:
        header = [
            rinex_header_line("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE"),
            rinex_header_line("G    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
            rinex_header_line("E    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
        ]
        satellites = ["G05", "G13", "G15", "G24", "E04", "E11", "E19"]
    else:
        header = [
            rinex_header_line("     2.11           OBSERVATION DATA    M (MIXED)",
                              "RINEX VERSION / TYPE"),
            rinex_header_line("     7    C1    L1    L2    P2    D1    S1    S2",
                              "# / TYPES OF OBSERV"),
        ]
        satellites = ["G02", "G05", "G07", "G13", "G15", "G18", "G20", "G24", "G29", "R03",
                      "R04", "R14", "E11", "E19"]
    header[1:1] = [
        rinex_header_line("flightsim           survey              20240418 114000 UTC",
                          "PGM / RUN BY / DATE"),
        rinex_header_line("ROVER", "MARKER NAME"),
    ]
    header += [
        rinex_header_line("     1.000", "INTERVAL"),
        rinex_header_line("  %4d    %2d    %2d    %2d    %2d   %10.7f     GPS" %
                          (y, m, d, hh, mi, ss), "TIME OF FIRST OBS"),
        rinex_header_line("", "END OF HEADER"),
    ]
    records = []
    t = first
    while t <= last:
        count = len(satellites) - (t // 1000000) % 3
        sats = satellites[:count]
        lines = [rinex_epoch(t * 10, 0, count, version)]
        if version == 2:
            lines[0] += "".join(sats[:12])
            if count > 12:
                lines.append(" " * 32 + "".join(sats[12:]))
        for k, sat in enumerate(sats):
            values = [20000000.0 + 1000.0 * k + t % 997, 105000000.0 + 3.0 * k, -100.0 * k,
                      45.0 - k]
            if version == 3:
                lines.append(sat + "".join("%14.3f 7" % v for v in values))
            else:
                values += [20000001.0 + k, 81000000.0 + k, 44.0 - k]
                fields = ["%14.3f 7" % v for v in values]
                lines.append("".join(fields[:5]))
                lines.append("".join(fields[5:]))
        records.append((t * 10, 0, lines))
        t += 1000000
    missed = None
    for p in photos:
        comment = p["index"] % 17 == 0
        lines = [rinex_epoch(p["tenths"], 5, 1 if comment else 0, version)]
        if comment:
            lines.append(rinex_header_line("photo %d" % p["index"], "COMMENT"))
        records.append((p["tenths"], 1, lines))
        if p is outage_photo:
            missed = lines[0]
    site = photos[len(photos) // 2]["us"] * 10 + 3000000
    records.append((site, 1, [rinex_epoch(site, 4, 2, version),
                              rinex_header_line("tilted", "COMMENT"),
                              rinex_header_line("ROVER", "MARKER NAME")]))
    records.sort(key=lambda r: (r[0], r[1]))
    return header + [line for _, _, lines in records for line in lines], missed


def main():
    global START_US
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240418)
    start = sys.argv[2] if len(sys.argv) > 2 else "2024-04-18T11:40:00"
    date, time = start.split("T")
    y, m, d = (int(v) for v in date.split("-"))
    hh, mi, ss = (int(v) for v in time.split(":"))
    START_US = (days_from_civil(y, m, d) * 86400 + hh * 3600 + mi * 60 + ss) * 1000000

    # The photos: irregular moments 1.6 to 2.4 s apart, to the microsecond,
    # from 5 s into the log; one of them on an epoch exactly.
    photos = []
    us = START_US + 5000000
    for i in range(1, PHOTOS + 1):
        us += 1600000 + int(rng.random() * 800000)
        if i == ON_EPOCH_PHOTO:
            us = us - us % EPOCH_US
        elif us % EPOCH_US == 0:
            us += 1
        # The offset as the aircraft tilts: up to 6 cm either way
        # horizontally, the camera 14 to 16 cm below the antenna, and now
        # and then above it (a gimbal pointed up); whole millimetres.
        north = int(round((rng.random() - 0.5) * 120))
        east = int(round((rng.random() - 0.5) * 120))
        down = int(round(140 + rng.random() * 20))
        if i % 41 == 0:
            down = -down
        photos.append({"index": i, "us": us, "offset": (north, east, down),
                       "name": "DJI_%04d.JPG" % i})
    end_us = photos[-1]["us"] + 5000000
    end_us -= end_us % EPOCH_US

    # A photo between two epochs whose angles in degrees, minutes and
    # seconds turn a minute: the first such interval after photo ROLL_PHOTO.
    t = photos[ROLL_PHOTO - 1]["us"] - photos[ROLL_PHOTO - 1]["us"] % EPOCH_US
    while t + EPOCH_US < photos[ROLL_PHOTO]["us"]:
        a = [dms(v).split()[:2] for v in trajectory((t - START_US) / 1e6)[:2]]
        b = [dms(v).split()[:2] for v in trajectory((t + EPOCH_US - START_US) / 1e6)[:2]]
        if a != b:
            photos[ROLL_PHOTO - 1]["us"] = t + 61234
            break
        t += EPOCH_US
    assert photos[ROLL_PHOTO - 1]["us"] % EPOCH_US == 61234, "no minute turns after the photo"

    # The log: every 100 ms, but for an outage of 0.8 s around one photo.
    outage = photos[OUTAGE_PHOTO - 1]["us"]
    outage = (outage - 400000, outage + 400000)
    epochs = []
    t = START_US
    while t <= end_us:
        if not outage[0] <= t <= outage[1]:
            epochs.append(t)
        t += EPOCH_US

    degrees_lines = []
    week_lines = []
    ecef_lines = []
    baseline_lines = []
    degrees_values = []
    ecef_values = []
    baseline_values = []
    dms_lines = []
    dms_values = []
    for t in epochs:
        lat, lon, h = trajectory((t - START_US) / 1e6)
        x, y, z = to_ecef(lat, lon, h)
        texts = ("%.9f" % lat, "%.9f" % lon, "%.4f" % h)
        ecef_texts = ("%.4f" % x, "%.4f" % y, "%.4f" % z)
        baseline_texts = tuple("%.4f" % v for v in baseline((t - START_US) / 1e6))
        # What the tool reads back is what the log writes.
        degrees_values.append(tuple(float(s) for s in texts))
        ecef_values.append(tuple(float(s) for s in ecef_texts))
        baseline_values.append(tuple(float(s) for s in baseline_texts))
        rest = "   1  14   0.0080   0.0070   0.0150   0.0010  -0.0020   0.0030   0.00  999.9"
        degrees_lines.append("%s %14s %14s %10s%s" % ((log_time(t),) + texts + (rest,)))
        week_lines.append("%s %14s %14s %10s%s" % ((week_text(t, 3),) + texts + (rest,)))
        ecef_lines.append("%s %15s %15s %15s%s" % ((log_time(t),) + ecef_texts + (rest,)))
        baseline_lines.append("%s %14s %14s %10s%s" % ((log_time(t),) + baseline_texts + (rest,)))
        dms_texts = (dms(lat), dms(lon), texts[2])
        dms_values.append((dms_degrees(dms_texts[0]), dms_degrees(dms_texts[1]), float(texts[2])))
        dms_lines.append("%s %16s %16s %10s%s" % ((log_time(t),) + dms_texts + (rest,)))

    header = [
        "% program   : flight simulator",
        "% inp file  : rover.obs",
        "%% obs start : %s GPST" % log_time(epochs[0]),
        "%% obs end   : %s GPST" % log_time(epochs[-1]),
        "% pos mode  : kinematic",
        "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)",
    ]
    columns = "   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio"
    with open(os.path.join(out, "flight.pos"), "w", newline="\n") as f:
        f.write("\n".join(header) + "\n")
        f.write("%  GPST                  latitude(deg) longitude(deg)  height(m)" + columns + "\n")
        f.write("\n".join(degrees_lines) + "\n")
    with open(os.path.join(out, "flight_week.pos"), "w", newline="\n") as f:
        f.write("\n".join(header) + "\n")
        f.write("%  GPST                  latitude(deg) longitude(deg)  height(m)" + columns + "\n")
        f.write("\n".join(week_lines) + "\n")
    with open(os.path.join(out, "flight_dms.pos"), "w", newline="\n") as f:
        f.write("\n".join(header) + "\n")
        f.write("%  GPST                   latitude(d'\") longitude(d'\")  height(m)" + columns +
                "\n")
        f.write("\n".join(dms_lines) + "\n")
    with open(os.path.join(out, "flight_ecef.pos"), "w", newline="\n") as f:
        f.write("\n".join(header) + "\n")
        f.write("%  GPST                    x-ecef(m)       y-ecef(m)       z-ecef(m)" + columns +
                "\n")
        f.write("\n".join(ecef_lines) + "\n")
    with open(os.path.join(out, "flight_baseline.pos"), "w", newline="\n") as f:
        f.write("\n".join(header[:2]) + "\n")
        f.write("%% ref pos   : %.9f %.9f %.4f\n" % (LAT0, LON0, H0))
        f.write("\n".join(header[2:]) + "\n")
        f.write("%  GPST                  e-baseline(m)  n-baseline(m)  u-baseline(m)" + columns +
                "\n")
        f.write("\n".join(baseline_lines) + "\n")

    # The expected records.
    expected = []
    unmatched = {"mrk": [], "csv": []}
    mrk_lines = []
    fixed = []
    csv_lines = ["index,photo,time (UTC),gimbal pitch,note"]
    for p in photos:
        us = p["us"]
        n_mm, e_mm, v_mm = p["offset"]
        antenna = interpolate(epochs, degrees_values, us)
        antenna_ecef = interpolate(epochs, ecef_values, us)
        antenna_b = interpolate(epochs, baseline_values, us)
        antenna_d = interpolate(epochs, dms_values, us)
        matched = antenna is not None
        assert matched == (antenna_ecef is not None) == (antenna_b is not None)
        k = nearest(epochs, us)
        assert matched == (k is not None)
        if not matched:
            antenna = antenna_ecef = antenna_b = antenna_d = camera_d = (0.0, 0.0, 0.0)
            camera = camera_e = camera_eg = camera_b = camera_bg = (0.0, 0.0, 0.0)
            near = near_e = (0.0, 0.0, 0.0)
            near_time, near_week = "- -", "- -"
        else:
            camera = camera_geodetic(*antenna, n_mm, e_mm, v_mm)
            camera_e = camera_ecef(*antenna_ecef, n_mm, e_mm, v_mm)
            camera_eg = to_geodetic(*camera_e)
            camera_b = (antenna_b[0] + e_mm / 1000.0, antenna_b[1] + n_mm / 1000.0,
                        antenna_b[2] - v_mm / 1000.0)
            camera_bg = baseline_geodetic(*camera_b)
            camera_d = camera_geodetic(*antenna_d, n_mm, e_mm, v_mm)
            near = camera_geodetic(*degrees_values[k], n_mm, e_mm, v_mm)
            near_e = camera_ecef(*ecef_values[k], n_mm, e_mm, v_mm)
            near_time, near_week = log_time(epochs[k]), week_text(epochs[k], 3)
        numbers = (antenna + camera + antenna_ecef + camera_e + camera_eg + antenna_b + camera_b +
                   camera_bg + near + near_e + antenna_d + camera_d)
        expected.append("%d %s %s %s %s %s %d %s" % (
            p["index"], p["name"], moment_text(us), week_text(us, 6), near_time, near_week,
            matched, " ".join(repr(v) for v in numbers)))

        # The drone's line: GPS week and seconds, its real-time camera
        # position a centimetre or two from the true one, fixed for most.
        gps_us = us - GPS_EPOCH_DAYS * 86400 * 1000000
        week, sow_us = divmod(gps_us, 604800 * 1000000)
        if sow_us < 10000000 and week > 0 and p["index"] % 2:
            week, sow_us = week - 1, sow_us + 604800 * 1000000
        truth = camera_geodetic(*trajectory((us - START_US) / 1e6), n_mm, e_mm, v_mm)
        m, nv = radii(math.radians(truth[0]))
        rt_lat = truth[0] + math.degrees((rng.random() - 0.5) * 0.03 / (m + truth[2]))
        rt_lon = truth[1] + math.degrees(
            (rng.random() - 0.5) * 0.03 / ((nv + truth[2]) * math.cos(math.radians(truth[0]))))
        rt_h = truth[2] + (rng.random() - 0.5) * 0.05
        status = 50 if p["index"] % 13 else (16 if p["index"] % 2 else 34)
        line = "%d\t%d.%06d\t[%d]\t%6d,N\t%6d,E\t%6d,V\t%.8f,Lat\t%.8f,Lon\t%.3f,Ellh\t" \
               "%.6f, %.6f, %.6f\t%d,Q" % (
                   p["index"], sow_us // 1000000, sow_us % 1000000, week, n_mm, e_mm, v_mm,
                   rt_lat, rt_lon, rt_h, 0.008 + rng.random() * 0.01,
                   0.008 + rng.random() * 0.01, 0.015 + rng.random() * 0.02, status)
        mrk_lines.append(line)
        if status == 50:
            fixed.append((us, p["offset"], (float("%.8f" % rt_lat), float("%.8f" % rt_lon))))

        # The camera's row, in UTC with a 'Z'; some names quoted, a note with
        # the delimiter inside its quotes.
        y, mo, d, hh, mi, ss, micro = calendar(us - LEAP_SECONDS * 1000000)
        utc = "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ" % (y, mo, d, hh, mi, ss, micro)
        name = '"%s"' % p["name"] if p["index"] % 3 == 0 else p["name"]
        note = '"tilt, %d deg"' % (p["index"] % 7) if p["index"] % 5 == 0 else ""
        row = "%d,%s,%s,-90.0,%s" % (p["index"], name, utc, note)
        csv_lines.append(row)
        if not matched:
            unmatched["mrk"].append(line)
            unmatched["csv"].append(row)

    with open(os.path.join(out, "flight_Timestamp.MRK"), "w", newline="\n") as f:
        f.write("\n".join(mrk_lines) + "\n")
    with open(os.path.join(out, "camera.csv"), "w", newline="\n") as f:
        f.write("\r\n".join(csv_lines) + "\r\n")

    # Seven decimals, as a receiver writes them, that round to each photo's
    # microsecond: from 0.5 us before it (a tie, which rounds up) to 0.4 us
    # after it.
    for p in photos:
        p["tenths"] = p["us"] * 10 + int(rng.random() * 10) - 5
        if p["index"] % 10 == 0:
            p["tenths"] = p["us"] * 10 - 5
    outage_photo = photos[OUTAGE_PHOTO - 1]
    for version, name in ((3, "flight.obs"), (2, "flight_v2.obs")):
        lines, missed = rinex_file(version, photos, outage_photo)
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))
        unmatched["obs" if version == 3 else "obs_v2"] = [missed]

    with open(os.path.join(out, "expected.txt"), "w", newline="\n") as f:
        f.write("\n".join(expected) + "\n")
    # The real-time check over the fixed photos, as the log's degrees give
    # the camera (written to nine decimals), at the photos' moments and 1 s
    # after them: the shift in milliseconds, the photos, the median distance.
    with open(os.path.join(out, "realtime.txt"), "w", newline="\n") as f:
        for shift in (0, 1000000):
            distances = []
            for us, offset, real_time in fixed:
                antenna = interpolate(epochs, degrees_values, us + shift)
                if antenna is not None:
                    camera = [float("%.9f" % v) for v in camera_geodetic(*antenna, *offset)]
                    distances.append(horizontal_distance(camera, real_time))
            f.write("%d %d %r\n" % (shift // 1000, len(distances), statistics.median(distances)))
    for kind, lines in unmatched.items():
        with open(os.path.join(out, "unmatched_%s.txt" % kind), "w", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
