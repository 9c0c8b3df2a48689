/*
 * Wraps a QTimer whose running state follows Enabled and Interval. Every change goes through
 * restart(), which stops the count and starts a full interval only when both allow it.
 */
#include "base/WindowTimer.h"

#include <algorithm>

WindowTimer::WindowTimer(QObject* parent, int interval, bool enabled)
    : QObject(parent), m_interval(interval < 0 ? 0 : interval), m_enabled(enabled)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowTimer::tick);
    restart();
}

void WindowTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void WindowTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds < 0 ? 0 : milliseconds;
    restart();
}

void WindowTimer::enableAfter(int firstTickMs)
{
    m_enabled = true;
    restart();
    if (!m_timer.isActive())
        return;
    // With interval 1000, firstTickMs 300 ticks at 300 and tick() then restarts the timer at 1000;
    // 5000 is clamped to 1000 and needs no restart.
    const int first = std::clamp(firstTickMs, 0, m_interval);
    m_shortFirstTick = first != m_interval;
    m_timer.start(first);
}

void WindowTimer::tick()
{
    if (m_shortFirstTick) {
        m_shortFirstTick = false;
        m_timer.start(m_interval);
    }
    emit Timer();
}

void WindowTimer::restart()
{
    m_shortFirstTick = false;
    m_timer.stop();
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
}
