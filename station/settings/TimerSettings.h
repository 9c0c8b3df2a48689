#pragma once

#include <QString>

// timer.txt in memory: the on/off and repeat schedule. The texts are those of
// the timer dialog's entry fields, underscores included when a field is empty
// ("__/__/__", "__:__", "__").
struct TimerSettings
{
    QString OnDay;
    QString OnTime;
    QString OffDay;
    QString OffTime;
    qint16 OnTimerActive = 0;
    qint16 EveryDayTimerActive = 0;
    qint16 LoopTimeActive = 0;
    QString LoopTime;
    QString LoopIntervalTime;

    bool operator==(const TimerSettings&) const = default;
};
