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

    // True while the underlying timer is counting (enabled with a nonzero interval).
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void Timer();

private:
    void restart();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
};
