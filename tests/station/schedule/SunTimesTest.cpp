/*
 * Checks SunTimes against a fixed table of sunrise, sunset, dawn and dusk for seven places on four
 * dates each, then walks a whole year at three places. For each table row, the test builds a QDate
 * and a QTimeZone, builds SunTimes from the place's latitude and longitude, and asks day() for
 * that date and zone. expectNear then compares each of the four events with the table text, either
 * by kind or by time within a minute. The year test needs only the events' own order and their
 * day-to-day change, not the table.
 */
#include "station/schedule/SunTimes.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A reference location. zone is an IANA time zone id handed to QTimeZone, so the expected local
// times follow that zone's own offset and daylight-saving rules.
struct Place
{
    const char* name;
    double latitude;
    double longitude;
    const char* zone;
};

// Tokyo, Sapporo and Naha share one zone, so their differing times come only from position.
// Tromso's rows have no sunrise or sunset in June or December, and Sydney is the only southern
// place.
const Place kTokyo{"Tokyo", 35.6895, 139.6917, "Asia/Tokyo"};
const Place kSapporo{"Sapporo", 43.0621, 141.3544, "Asia/Tokyo"};
const Place kNaha{"Naha", 26.2124, 127.6809, "Asia/Tokyo"};
const Place kLondon{"London", 51.5074, -0.1278, "Europe/London"};
const Place kReykjavik{"Reykjavik", 64.1466, -21.9426, "Atlantic/Reykjavik"};
const Place kTromso{"Tromso", 69.6492, 18.9553, "Europe/Oslo"};
const Place kSydney{"Sydney", -33.8688, 151.2093, "Australia/Sydney"};

struct Row
{
    // Refers to one of the namespace-scope constants above, which outlive every use of the table.
    const Place& place;
    // ISO form, parsed with Qt::ISODate in the test.
    const char* date;
    // Local "HH:MM:SS", "+1" for the next date; "above" or "below" when the
    // sun does not cross that day.
    const char* sunrise;
    const char* sunset;
    // Same text forms as sunrise and sunset.
    const char* dawn;
    const char* dusk;
};

// The reference: PyEphem 4.1.4's ephemeris, printed by sun_reference.py
// beside this file (its header says how each time is taken).
const Row kReference[] = {
    {kTokyo, "2026-03-20", "05:45:37", "17:52:32", "05:20:11", "18:18:00"},
    {kTokyo, "2026-06-21", "04:25:39", "19:00:17", "03:55:31", "19:30:26"},
    {kTokyo, "2026-09-23", "05:29:35", "17:37:21", "05:04:05", "18:02:48"},
    {kTokyo, "2026-12-21", "06:46:52", "16:31:20", "06:18:24", "16:59:48"},
    {kSapporo, "2026-03-20", "05:38:46", "17:46:15", "05:10:29", "18:14:36"},
    {kSapporo, "2026-06-21", "03:55:13", "19:17:25", "03:19:44", "19:52:54"},
    {kSapporo, "2026-09-23", "05:22:25", "17:31:02", "04:54:03", "17:59:21"},
    {kSapporo, "2026-12-21", "07:02:31", "16:02:23", "06:30:04", "16:34:49"},
    {kNaha, "2026-03-20", "06:33:44", "18:40:17", "06:10:43", "19:03:20"},
    {kNaha, "2026-06-21", "05:37:32", "19:24:30", "05:11:21", "19:50:41"},
    {kNaha, "2026-09-23", "06:18:05", "18:25:05", "05:55:01", "18:48:07"},
    {kNaha, "2026-12-21", "07:12:12", "17:42:08", "06:46:53", "18:07:26"},
    {kLondon, "2026-03-20", "06:03:24", "18:13:30", "05:30:09", "18:46:52"},
    {kLondon, "2026-06-21", "04:43:08", "21:21:31", "03:55:20", "22:09:19"},
    {kLondon, "2026-09-23", "06:48:06", "18:56:40", "06:14:45", "19:29:55"},
    {kLondon, "2026-12-21", "08:03:43", "15:53:26", "07:23:25", "16:33:44"},
    {kReykjavik, "2026-03-20", "07:28:37", "19:43:25", "06:40:57", "20:31:22"},
    // White night: the sun sets after midnight and it never gets darker
    // than civil twilight.
    {kReykjavik, "2026-06-21", "02:55:19", "00:03:51+1", "above", "above"},
    {kReykjavik, "2026-09-23", "07:13:33", "19:25:04", "06:25:39", "20:12:42"},
    {kReykjavik, "2026-12-21", "11:22:17", "15:29:27", "10:03:01", "16:48:42"},
    {kTromso, "2026-03-20", "05:43:55", "18:01:32", "04:43:50", "19:02:05"},
    {kTromso, "2026-06-21", "above", "above", "above", "above"},
    {kTromso, "2026-09-23", "06:27:53", "18:43:07", "05:27:21", "19:43:11"},
    {kTromso, "2026-12-21", "below", "below", "09:31:15", "13:53:10"},
    {kSydney, "2026-03-20", "06:57:57", "19:06:57", "06:33:02", "19:31:50"},
    {kSydney, "2026-06-21", "06:59:59", "16:53:47", "06:32:14", "17:21:33"},
    {kSydney, "2026-09-23", "05:43:58", "17:51:56", "05:19:04", "18:16:52"},
    {kSydney, "2026-12-21", "05:40:38", "20:05:26", "05:11:29", "20:34:34"},
};

// How far `event` is from the reference, in seconds; a polar day's event
// must be of the same kind and counts as 0.
void expectNear(const SunTimes::Event& event, const char* reference, const QDate& date,
                const QTimeZone& zone, const char* what)
{
    // Labels any failure with the event it belongs to, under the caller's place-and-date trace.
    SCOPED_TRACE(what);
    const QString text = QString::fromLatin1(reference);
    using Kind = SunTimes::Event::Kind;
    // A table entry with no crossing checks only the kind. event.at is not looked at, since there
    // is no time to compare.
    if (text == QLatin1String("above") || text == QLatin1String("below")) {
        EXPECT_EQ(event.kind,
                  text == QLatin1String("above") ? Kind::AlwaysAbove : Kind::AlwaysBelow);
        return;
    }
    // On a mismatch, ASSERT_EQ returns from this helper only, so event.at is never read for an
    // event without a time. The caller goes on to the next event.
    ASSERT_EQ(event.kind, Kind::At);
    // A "+1" suffix moves the expected time to the next calendar day, and left(8) drops the
    // suffix. For example, Reykjavik's "00:03:51+1" on 2026-06-21 becomes 2026-06-22 00:03:51 in
    // Atlantic/Reykjavik.
    const QDate day = text.endsWith(QLatin1String("+1")) ? date.addDays(1) : date;
    const QDateTime expected(day, QTime::fromString(text.left(8), QStringLiteral("HH:mm:ss")),
                             zone);
    // A time text that does not parse gives an invalid QTime and so an invalid QDateTime, which
    // would make the comparison below meaningless.
    ASSERT_TRUE(expected.isValid());
    // secsTo measures between instants, so the check does not depend on the zone either side is
    // shown in. 60 seconds is the allowed error against the ephemeris.
    EXPECT_LE(std::abs(event.at.secsTo(expected)), 60)
        << "got " << event.at.toString(Qt::ISODate).toStdString() << ", reference "
        << expected.toString(Qt::ISODate).toStdString();
    // Beyond the instant, the returned QDateTime must be expressed in the requested zone, not
    // merely equal to it in UTC.
    EXPECT_EQ(event.at.timeZone(), zone);
}

TEST(SunTimesTest, WithinAMinuteOfTheEphemerisOnSolsticesAndEquinoxes)
{
    for (const Row& row : kReference) {
        SCOPED_TRACE(std::string(row.place.name) + " " + row.date);
        // An id the system time zone database does not know gives an invalid zone and would make
        // every expected time invalid, so the test stops here.
        const QTimeZone zone(row.place.zone);
        ASSERT_TRUE(zone.isValid());
        const QDate date = QDate::fromString(QString::fromLatin1(row.date), Qt::ISODate);
        const SunTimes::Day day = SunTimes(row.place.latitude, row.place.longitude).day(date, zone);
        expectNear(day.sunrise, row.sunrise, date, zone, "sunrise");
        expectNear(day.sunset, row.sunset, date, zone, "sunset");
        expectNear(day.dawn, row.dawn, date, zone, "dawn");
        expectNear(day.dusk, row.dusk, date, zone, "dusk");
    }
}

// A day of the year at a time for a whole year: the morning events come
// before the evening ones and the day grows and shrinks smoothly, also over
// the daylight-saving changes of London.
TEST(SunTimesTest, EveryDayOfAYearIsOrderedAndSmooth)
{
    // Reykjavik and Tromso are left out because their rows include days without a sunrise, sunset,
    // dawn or dusk.
    for (const Place* place : {&kTokyo, &kLondon, &kSydney}) {
        SCOPED_TRACE(place->name);
        const QTimeZone zone(place->zone);
        const SunTimes sun(place->latitude, place->longitude);
        // -1 marks "no previous day"; a real length is never negative here, since sunset is
        // checked to follow sunrise.
        qint64 lastLength = -1;
        // Steps one day at a time until addDays crosses into 2027, which covers the 365 days of
        // 2026.
        for (QDate date(2026, 1, 1); date.year() == 2026; date = date.addDays(1)) {
            const SunTimes::Day day = sun.day(date, zone);
            // The ASSERT stops the whole test at the first day without a sunrise, instead of
            // logging one failure for each remaining day.
            ASSERT_EQ(day.sunrise.kind, SunTimes::Event::Kind::At) << date.toString().toStdString();
            EXPECT_LT(day.dawn.at, day.sunrise.at);
            EXPECT_LT(day.sunrise.at, day.sunset.at);
            EXPECT_LT(day.sunset.at, day.dusk.at);
            // The sunrise returned for a date must fall on that same local date, not the day
            // before or after.
            EXPECT_EQ(day.sunrise.at.date(), date);
            // Day length comes from two instants, so a clock change does not enter it. A length
            // taken from wall-clock times would jump by 3600 seconds on a London daylight-saving
            // day.
            const qint64 length = day.sunrise.at.secsTo(day.sunset.at);
            if (lastLength >= 0) {
                // 300 seconds is the largest accepted change from one day to the next.
                EXPECT_LE(std::abs(length - lastLength), 5 * 60) << date.toString().toStdString();
            }
            lastLength = length;
        }
    }
}

} // namespace
