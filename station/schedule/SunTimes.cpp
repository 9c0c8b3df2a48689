#include "station/schedule/SunTimes.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kSunriseZenith = 90.833;
constexpr double kCivilZenith = 96.0;
constexpr double kJ2000 = 2451545.0;
// Each pass recomputes the sun's place at the time the last one found; two
// passes move the result by well under a second.
constexpr int kPasses = 3;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The sun's declination (degrees) and the equation of time (minutes) at a
// Julian day, as NOAA's calculator has them.
struct SunPlace
{
    double declination;
    double equationOfTime;
};

SunPlace sunPlace(double julianDay)
{
    const double t = (julianDay - kJ2000) / 36525.0;
    const double meanLongitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = radians(meanAnomaly);
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double omega = radians(125.04 - 1934.136 * t);
    const double apparentLongitude = meanLongitude + centre - 0.00569 - 0.00478 * std::sin(omega);
    const double meanObliquity =
        23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = radians(meanObliquity + 0.00256 * std::cos(omega));

    const double declination =
        degrees(std::asin(std::sin(obliquity) * std::sin(radians(apparentLongitude))));
    const double y = std::pow(std::tan(obliquity / 2), 2);
    const double l0 = radians(meanLongitude);
    const double equationOfTime =
        4.0 * degrees(y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) +
                      4 * eccentricity * y * std::sin(m) * std::cos(2 * l0) -
                      0.5 * y * y * std::sin(4 * l0) -
                      1.25 * eccentricity * eccentricity * std::sin(2 * m));
    return {declination, equationOfTime};
}

double julianDayAt(const QDate& utcDate, double minutes)
{
    return double(utcDate.toJulianDay()) - 0.5 + minutes / 1440.0;
}

QDateTime utcMoment(const QDate& utcDate, double minutes)
{
    return QDateTime(utcDate, QTime(0, 0), Qt::UTC)
        .addMSecs(qint64(std::llround(minutes * 60'000.0)));
}

} // namespace

SunTimes::SunTimes(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude)
{}

SunTimes::Day SunTimes::day(const QDate& date, const QTimeZone& zone) const
{
    // The solar noon nearest to the clock's noon of that date, in minutes
    // from the start of that noon's UTC day.
    const QDateTime clockNoon = QDateTime(date, QTime(12, 0), zone).toUTC();
    const QDate utcDate = clockNoon.date();
    const double clockNoonMinutes = clockNoon.time().msecsSinceStartOfDay() / 60'000.0;
    double noon = clockNoonMinutes;
    for (int pass = 0; pass < kPasses; ++pass) {
        noon = 720.0 - 4.0 * m_longitude - sunPlace(julianDayAt(utcDate, noon)).equationOfTime;
        if (noon - clockNoonMinutes > 720.0)
            noon -= 1440.0;
        else if (clockNoonMinutes - noon > 720.0)
            noon += 1440.0;
    }

    Day day;
    day.sunrise = crossing(utcDate, noon, kSunriseZenith, true, zone);
    day.sunset = crossing(utcDate, noon, kSunriseZenith, false, zone);
    day.dawn = crossing(utcDate, noon, kCivilZenith, true, zone);
    day.dusk = crossing(utcDate, noon, kCivilZenith, false, zone);
    return day;
}

SunTimes::Event SunTimes::crossing(const QDate& utcDate, double noonMinutes, double zenith,
                                   bool morning, const QTimeZone& zone) const
{
    const double latitude = radians(m_latitude);
    double minutes = noonMinutes;
    for (int pass = 0; pass < kPasses; ++pass) {
        const SunPlace place = sunPlace(julianDayAt(utcDate, minutes));
        const double declination = radians(place.declination);
        const double cosHourAngle =
            std::cos(radians(zenith)) / (std::cos(latitude) * std::cos(declination)) -
            std::tan(latitude) * std::tan(declination);
        // Judged at the crossing itself, so that a day on the edge of the
        // midnight sun is decided by the sun's place at the end of that day.
        if (cosHourAngle > 1.0)
            return {Event::Kind::AlwaysBelow, {}};
        if (cosHourAngle < -1.0)
            return {Event::Kind::AlwaysAbove, {}};
        const double hourAngle = degrees(std::acos(cosHourAngle));
        const double localNoon = 720.0 - 4.0 * m_longitude - place.equationOfTime;
        // The noon moves a little from day to day; keep the one of this day.
        const double noon = localNoon + std::round((noonMinutes - localNoon) / 1440.0) * 1440.0;
        minutes = morning ? noon - 4.0 * hourAngle : noon + 4.0 * hourAngle;
    }
    return {Event::Kind::At, utcMoment(utcDate, minutes).toTimeZone(zone)};
}
