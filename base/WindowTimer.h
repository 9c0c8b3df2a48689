#pragma once

#include <QObject>
#include <QTimer>

// A window timer with the classic semantics: Enabled and Interval are
// independent, an interval of 0 never ticks even when enabled, and setting
// the interval restarts the count. Ticks arrive on the UI thread.
class WindowTimer : public QObject
{
    Q_OBJECT

public:
    explicit WindowTimer(QObject* parent = nullptr, int interval = 0, bool enabled = false);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);

    // Enabled, with the first tick after firstTickMs (at most one interval)
    // instead of a whole interval; later ticks come every interval. A cycle
    // that keeps to a grid of its own arms the timer this way.
    void enableAfter(int firstTickMs);

    // True while the underlying timer is counting (enabled with a nonzero interval).
    bool isTicking() const { return m_timer.isActive(); }
    // Milliseconds to the next tick, -1 when none comes.
    int remainingTime() const { return m_timer.remainingTime(); }

signals:
    void Timer();

private:
    void restart();
    void tick();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
    // The count runs to a first tick shorter than the interval.
    bool m_shortFirstTick = false;
};
