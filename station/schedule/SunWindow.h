#pragma once

#include "station/schedule/SunTimes.h"
#include "station/schedule/WallClock.h"

#include <QString>

// schedule/sun: a window of the day from a morning event to an evening one,
// each moved by whole minutes: "sunrise-30 sunset+30", "dawn dusk". The
// events are sunrise and sunset, and civil dawn and dusk.
class SunWindow
{
public:
    // Empty text: no window. Returns false with `error` in the owner's words.
    static bool parse(const QString& text, SunWindow* window, QString* error);

    bool isEmpty() const { return !m_set; }
    // The window of `day` (the events of `date`), in wall minutes; empty when
    // the sun does not come up that far. Where the sun stays above an
    // event's altitude all day (midnight sun), the window runs from the
    // start of the day or to its end: polar day is a window of the whole day
    // and polar night none.
    WallClock::Interval on(const QDate& date, const SunTimes::Day& day) const;

private:
    enum class Event
    {
        Sunrise,
        Sunset,
        Dawn,
        Dusk
    };
    static const SunTimes::Event& event(const SunTimes::Day& day, Event which);

    bool m_set = false;
    Event m_start = Event::Sunrise;
    int m_startOffset = 0;
    Event m_end = Event::Sunset;
    int m_endOffset = 0;
};
