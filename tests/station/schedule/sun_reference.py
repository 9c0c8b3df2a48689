#!/usr/bin/python3
# Prints the reference rows of SunTimesTest.cpp: sunrise and sunset (upper
# limb, 34' of refraction, as NOAA's calculator) and civil dawn and dusk
# (centre 6 degrees down) around each day's solar noon, from PyEphem's
# ephemeris (Debian: python3-ephem), which shares no code with the station's
# NOAA equations. Times are local, rounded to the second; "+1" marks the next
# date, "above"/"below" a day on which the sun never crosses.
import datetime
from zoneinfo import ZoneInfo

import ephem

PLACES = [
    ("Tokyo", 35.6895, 139.6917, "Asia/Tokyo"),
    ("Sapporo", 43.0621, 141.3544, "Asia/Tokyo"),
    ("Naha", 26.2124, 127.6809, "Asia/Tokyo"),
    ("London", 51.5074, -0.1278, "Europe/London"),
    ("Reykjavik", 64.1466, -21.9426, "Atlantic/Reykjavik"),
    ("Tromso", 69.6492, 18.9553, "Europe/Oslo"),
    ("Sydney", -33.8688, 151.2093, "Australia/Sydney"),
]
DATES = [(2026, 3, 20), (2026, 6, 21), (2026, 9, 23), (2026, 12, 21)]


def crossing(observer, method, transit, centre, zone, day):
    observer.date = transit
    try:
        moment = getattr(observer, method)(ephem.Sun(), use_center=centre)
    except ephem.AlwaysUpError:
        return "above"
    except ephem.NeverUpError:
        return "below"
    local = ephem.Date(moment).datetime().replace(tzinfo=datetime.timezone.utc).astimezone(zone)
    local += datetime.timedelta(microseconds=500000)
    text = local.strftime("%H:%M:%S")
    if local.date() != day:
        text += "+1" if local.date() > day else "-1"
    return text


for name, latitude, longitude, zone_name in PLACES:
    zone = ZoneInfo(zone_name)
    for year, month, day_of_month in DATES:
        day = datetime.date(year, month, day_of_month)
        midnight = datetime.datetime(year, month, day_of_month, tzinfo=zone)
        row = []
        for horizon, centre in (("-0:34", False), ("-6", True)):
            observer = ephem.Observer()
            observer.lat, observer.lon = str(latitude), str(longitude)
            observer.pressure = 0
            observer.horizon = horizon
            observer.date = ephem.Date(midnight.astimezone(datetime.timezone.utc))
            transit = observer.next_transit(ephem.Sun())
            for method in ("previous_rising", "next_setting"):
                row.append(crossing(observer, method, transit, centre, zone, day))
        print(name, day.isoformat(), *row)
