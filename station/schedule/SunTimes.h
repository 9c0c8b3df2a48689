#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// Sunrise, sunset and civil dawn and dusk of a place, by the NOAA solar
// position equations (the ones of NOAA's solar calculator), without any
// network. Between the polar circles the times are within a minute of an
// ephemeris; nearer the poles a day may have no event at all.
class SunTimes
{
public:
    // One crossing of an altitude on one day.
    struct Event
    {
        enum class Kind
        {
            // The sun crosses the altitude at `at`.
            At,
            // The sun stays above (midnight sun) or below (polar night) the
            // altitude all day: there is no crossing.
            AlwaysAbove,
            AlwaysBelow
        };
        Kind kind = Kind::AlwaysBelow;
        // In the zone the day was asked for; valid only for Kind::At.
        QDateTime at;
    };

    // Sunrise and sunset: the upper limb on the horizon, with the usual
    // 34' of refraction. Dawn and dusk: the centre 6 degrees below it.
    struct Day
    {
        Event sunrise;
        Event sunset;
        Event dawn;
        Event dusk;
    };

    // Degrees, north and east positive.
    SunTimes(double latitude, double longitude);

    // The events around the solar noon of `date` on the clock of `zone`. The
    // morning events lie before that noon and the evening ones after it, so
    // a sunset far west in a zone may fall after midnight, on the next date.
    Day day(const QDate& date, const QTimeZone& zone) const;

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }

private:
    Event crossing(const QDate& utcDate, double noonMinutes, double zenith, bool morning,
                   const QTimeZone& zone) const;

    double m_latitude;
    double m_longitude;
};
