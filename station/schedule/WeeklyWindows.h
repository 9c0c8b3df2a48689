#pragma once

#include "station/schedule/WallClock.h"

#include <QList>
#include <QString>

// schedule/weekly: windows of the clock per weekday, such as
// "Mon-Fri 08:00-18:00; Sat 10:00-12:00, 13:00-16:00". A window whose end
// is not after its start runs past midnight into the next day (also from
// Sunday into Monday); "24:00" is the end of the day.
class WeeklyWindows
{
public:
    // Empty text: no windows. Returns false with `error` in the owner's
    // words on the first thing that is wrong; `windows` is then untouched.
    static bool parse(const QString& text, WeeklyWindows* windows, QString* error);

    bool isEmpty() const { return m_windows.isEmpty(); }
    // The windows that start on `date`, in wall minutes.
    QList<WallClock::Interval> startingOn(const QDate& date) const;

private:
    struct Window
    {
        // 1 Monday .. 7 Sunday, as QDate::dayOfWeek().
        int dayOfWeek;
        int fromMinute;
        int toMinute;
    };
    QList<Window> m_windows;
};
