#!/usr/bin/env python3
"""Reference sun times for the solar tests, worked out with the NOAA solar worksheet.

Each worksheet row takes a local date, a time past local midnight and the zone offset, and derives
column by column the Julian century, the sun's geometric mean longitude and anomaly, the orbit's
eccentricity, the equation of centre, the apparent longitude, the obliquity, the declination, the
equation of time and the hour angle of the horizon crossing. A single row is exact only at the time it
was evaluated for, so, as one does with the worksheet by hand, the row is re-evaluated at the time it
gave until the time stops moving: the solar noon from a row at noon, the sunrise and sunset from rows
at their own times.

Standard library only. Run it and paste the table into tests/lib/solar/sun_times_test.cpp:

    python3 tests/lib/solar/reference/noaa_worksheet.py
"""

import datetime
import math

SUN_CENTRE_ALTITUDE_DEG = -50.0 / 60.0  # refraction 34' plus the solar radius 16'
DIP_ARCMIN_PER_SQRT_M = 2.076


def rad(x):
    return math.radians(x)


def deg(x):
    return math.degrees(x)


def horizon_altitude(elevation_m):
    """Altitude of the sun's centre at rise and set for an observer at elevation_m metres."""
    dip = DIP_ARCMIN_PER_SQRT_M * math.sqrt(abs(elevation_m)) / 60.0
    return SUN_CENTRE_ALTITUDE_DEG - dip if elevation_m >= 0 else SUN_CENTRE_ALTITUDE_DEG + dip


def worksheet_row(day, time_past_midnight, tz_hours, lat, lon, altitude):
    """One row of the worksheet; times are fractions of the local day."""
    # Julian day: the worksheet adds 2415018.5 to the spreadsheet's day serial (1899-12-30 = 0).
    serial = day.toordinal() - datetime.date(1899, 12, 30).toordinal()
    jd = serial + 2415018.5 + time_past_midnight - tz_hours / 24.0
    jc = (jd - 2451545.0) / 36525.0
    geom_mean_long = (280.46646 + jc * (36000.76983 + jc * 0.0003032)) % 360.0
    geom_mean_anom = 357.52911 + jc * (35999.05029 - 0.0001537 * jc)
    eccent = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc)
    eq_of_ctr = (math.sin(rad(geom_mean_anom)) * (1.914602 - jc * (0.004817 + 0.000014 * jc))
                 + math.sin(rad(2 * geom_mean_anom)) * (0.019993 - 0.000101 * jc)
                 + math.sin(rad(3 * geom_mean_anom)) * 0.000289)
    true_long = geom_mean_long + eq_of_ctr
    app_long = true_long - 0.00569 - 0.00478 * math.sin(rad(125.04 - 1934.136 * jc))
    mean_obliq = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60
    obliq_corr = mean_obliq + 0.00256 * math.cos(rad(125.04 - 1934.136 * jc))
    declination = deg(math.asin(math.sin(rad(obliq_corr)) * math.sin(rad(app_long))))
    var_y = math.tan(rad(obliq_corr / 2)) ** 2
    eq_of_time = 4 * deg(var_y * math.sin(2 * rad(geom_mean_long))
                         - 2 * eccent * math.sin(rad(geom_mean_anom))
                         + 4 * eccent * var_y * math.sin(rad(geom_mean_anom)) * math.cos(2 * rad(geom_mean_long))
                         - 0.5 * var_y * var_y * math.sin(4 * rad(geom_mean_long))
                         - 1.25 * eccent * eccent * math.sin(2 * rad(geom_mean_anom)))
    zenith = 90.0 - altitude
    cos_ha = (math.cos(rad(zenith)) / (math.cos(rad(lat)) * math.cos(rad(declination)))
              - math.tan(rad(lat)) * math.tan(rad(declination)))
    ha_sunrise = deg(math.acos(cos_ha)) if -1.0 <= cos_ha <= 1.0 else None
    solar_noon = (720 - 4 * lon - eq_of_time + tz_hours * 60) / 1440
    return {
        "jc": jc,
        "declination": declination,
        "eq_of_time": eq_of_time,
        "solar_noon": solar_noon,
        "sunrise": None if ha_sunrise is None else solar_noon - ha_sunrise * 4 / 1440,
        "sunset": None if ha_sunrise is None else solar_noon + ha_sunrise * 4 / 1440,
    }


def settle(day, tz_hours, lat, lon, altitude, column, start):
    """Re-evaluates the row at the time it gives until the time is still to a tenth of a millisecond."""
    t = start
    for _ in range(50):
        value = worksheet_row(day, t, tz_hours, lat, lon, altitude)[column]
        if value is None:
            return None
        # The worksheet's solar noon is 720 minutes less the longitude's and the equation of time's,
        # plus the zone's: a whole day out for a zone more than twelve hours from its longitude's
        # time (UTC+14 at 157 W). The sun's times are the same from day to day to within minutes, so
        # the whole days are dropped to keep the time nearest the one the row was evaluated at.
        value -= round(value - t)
        if abs(value - t) < 1e-9:
            return value
        t = value
    raise RuntimeError(f"{column} did not settle for {day} at {lat}, {lon}")


def unix_seconds(day, fraction, tz_hours):
    days = day.toordinal() - datetime.date(1970, 1, 1).toordinal()
    return (days + fraction) * 86400.0 - tz_hours * 3600.0


# name, latitude, longitude, elevation m, date, zone offset h
CASES = [
    ("New York", 40.7128, -74.006, 10, datetime.date(2026, 6, 21), -4),
    ("New York", 40.7128, -74.006, 10, datetime.date(2026, 12, 21), -5),
    ("Jerusalem", 31.7683, 35.2137, 0, datetime.date(2026, 6, 21), 3),
    ("Jerusalem", 31.7683, 35.2137, 0, datetime.date(2026, 12, 21), 2),
    ("Jerusalem", 31.7683, 35.2137, 0, datetime.date(2026, 3, 20), 2),
    ("Sydney", -33.8688, 151.2093, 0, datetime.date(2026, 6, 21), 10),
    ("Sydney", -33.8688, 151.2093, 0, datetime.date(2026, 12, 21), 11),
    ("Reykjavik", 64.1466, -21.9426, 0, datetime.date(2026, 6, 21), 0),
    ("Reykjavik", 64.1466, -21.9426, 0, datetime.date(2026, 12, 21), 0),
    ("Tromso", 69.6492, 18.9553, 0, datetime.date(2026, 6, 21), 2),
    ("Tromso", 69.6492, 18.9553, 0, datetime.date(2026, 12, 21), 1),
    ("Tromso", 69.6492, 18.9553, 0, datetime.date(2026, 3, 20), 1),
    ("Board at 1000 m", 31.7683, 35.2137, 1000, datetime.date(2026, 6, 21), 3),
    ("Board at 1000 m", 31.7683, 35.2137, 1000, datetime.date(2026, 12, 21), 2),
    ("Dead Sea shore", 31.5590, 35.4732, -430, datetime.date(2026, 9, 15), 3),
    # Fourteen hours ahead of UTC: the local date's noon is 22:00 UTC of the day before.
    ("Kiritimati", 1.8721, -157.4278, 0, datetime.date(2026, 1, 1), 14),
]

# Crossings of other altitudes (apparent altitude of the sun's centre, no dip): name, latitude,
# longitude, date, zone offset h, altitude, "sunrise" for the morning or "sunset" for the evening.
CROSSINGS = [
    ("Jerusalem", 31.7683, 35.2137, datetime.date(2026, 3, 20), 2, -16.1, "sunrise"),
    ("Jerusalem", 31.7683, 35.2137, datetime.date(2026, 3, 20), 2, -8.5, "sunset"),
    ("Jerusalem", 31.7683, 35.2137, datetime.date(2026, 6, 21), 3, 80.0, "sunrise"),
    ("Jerusalem", 31.7683, 35.2137, datetime.date(2026, 6, 21), 3, 85.0, "sunrise"),
    ("London", 51.5074, -0.1278, datetime.date(2026, 6, 21), 1, -18.0, "sunrise"),
    ("Reykjavik", 64.1466, -21.9426, datetime.date(2026, 6, 21), 0, -6.0, "sunset"),
]


# Published almanac times (sea level, local clock rounded to the minute) as a check of the worksheet
# itself: name, latitude, longitude, date, zone offset h, sunrise, sunset.
ALMANAC = [
    ("New York", 40.7128, -74.006, datetime.date(2026, 6, 21), -4, "05:25", "20:31"),
    ("New York", 40.7128, -74.006, datetime.date(2026, 12, 21), -5, "07:16", "16:32"),
    ("Sydney", -33.8688, 151.2093, datetime.date(2026, 6, 21), 10, "07:00", "16:54"),
    ("Sydney", -33.8688, 151.2093, datetime.date(2026, 12, 21), 11, "05:41", "20:05"),
    ("Reykjavik", 64.1466, -21.9426, datetime.date(2026, 6, 21), 0, "02:55", "00:03"),
    ("Reykjavik", 64.1466, -21.9426, datetime.date(2026, 12, 21), 0, "11:22", "15:29"),
]
ALMANAC_TOLERANCE_S = 90  # half a minute of rounding plus a minute between the two methods


def local_clock(seconds, tz_hours):
    t = datetime.datetime.fromtimestamp(seconds, datetime.timezone(datetime.timedelta(hours=tz_hours)))
    return t.strftime("%H:%M:%S")


def main():
    print("// name, latitude, longitude, elevation, date, offset hours, sunrise, transit, sunset (Unix s)")
    for name, lat, lon, elevation, day, tz in CASES:
        altitude = horizon_altitude(elevation)
        noon = settle(day, tz, lat, lon, altitude, "solar_noon", 0.5)
        rise = settle(day, tz, lat, lon, altitude, "sunrise", noon)
        sett = settle(day, tz, lat, lon, altitude, "sunset", noon)

        def cell(f):
            return "std::nullopt" if f is None else f"{unix_seconds(day, f, tz):.3f}"

        print(f'    {{"{name}", {lat}, {lon}, {elevation}, {{{day.year}, {day.month}, {day.day}}}, {tz}, '
              f'{cell(rise)}, {cell(noon)}, {cell(sett)}}},')

    print("// name, latitude, longitude, date, offset hours, altitude, direction, instant (Unix s)")
    for name, lat, lon, day, tz, altitude, column in CROSSINGS:
        noon = settle(day, tz, lat, lon, altitude, "solar_noon", 0.5)
        crossing = settle(day, tz, lat, lon, altitude, column, noon)
        value = "std::nullopt" if crossing is None else f"{unix_seconds(day, crossing, tz):.3f}"
        direction = "rising" if column == "sunrise" else "setting"
        print(f'    {{"{name}", {lat}, {lon}, {{{day.year}, {day.month}, {day.day}}}, {tz}, {altitude}, '
              f'Direction::{direction}, {value}}},')

    for name, lat, lon, day, tz, rise_text, set_text in ALMANAC:
        altitude = horizon_altitude(0)
        noon = settle(day, tz, lat, lon, altitude, "solar_noon", 0.5)
        for column, text in (("sunrise", rise_text), ("sunset", set_text)):
            got = unix_seconds(day, settle(day, tz, lat, lon, altitude, column, noon), tz)
            hours, minutes = map(int, text.split(":"))
            # An almanac sunset past midnight belongs to the next calendar day.
            shown = day + datetime.timedelta(days=1) if column == "sunset" and hours < 12 else day
            expected = unix_seconds(shown, (hours * 60 + minutes) / 1440, tz)
            diff = got - expected
            print(f"// almanac {name} {day} {column} {text}: worksheet {local_clock(got, tz)} ({diff:+.0f} s)")
            assert abs(diff) <= ALMANAC_TOLERANCE_S, (name, day, column, diff)

    # A spot check of the columns: three hours before the June 2010 solstice the declination is the
    # obliquity, about 23.438 degrees, and the equation of time close to -1.7 minutes.
    row = worksheet_row(datetime.date(2010, 6, 21), 0.25, 0, 40.0, -105.0, -0.833)
    print(f"// 2010-06-21 06:00 UTC: jc {row['jc']:.10f} declination {row['declination']:.6f} "
          f"eq_of_time {row['eq_of_time']:.6f}")


if __name__ == "__main__":
    main()
