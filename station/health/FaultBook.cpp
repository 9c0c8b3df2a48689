/*
 * Keeps one State per fault in an array indexed by the Fault value and turns fail and clear calls
 * into a start or end line in the event log plus a listener event. Periodic tick calls log a
 * summary for every fault still active. Wall time stamps what people read, while the monotonic
 * clock measures lengths and summary spacing. The name table gives each fault its status key, log
 * words and the two alert event names.
 */
#include "station/health/FaultBook.h"

#include "base/EventLog.h"

#include <QElapsedTimer>

namespace {

struct FaultNames
{
    const char* key;
    const char* words;
    const char* started;
    const char* ended;
};

// Rows follow the order of the Fault enum, since names indexes this table by the enum value; a new
// fault needs its row at the same position.
constexpr FaultNames kNames[FaultBook::FaultCount] = {
    {"camera_lost", "camera lost", "camera_lost", "camera_back"},
    {"uploads_failing", "uploads failing", "upload_failing", "upload_recovered"},
    {"remote_failing", "remote command fetch failing", "remote_failing", "remote_recovered"},
    {"disk_low", "data disk nearly full", "disk_low", "disk_ok"},
    {"picture_stale", "picture stale on the server", "picture_stale", "picture_fresh"},
};

const FaultNames& names(FaultBook::Fault fault)
{
    return kNames[static_cast<int>(fault)];
}

} // namespace

FaultBook::FaultBook()
{
    // The timer is shared, so every copy of the clock function reads the same start; elapsed
    // counts milliseconds from construction.
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_wall = [] { return QDateTime::currentDateTime(); };
    m_monotonic = [monotonic] { return monotonic->elapsed(); };
}

void FaultBook::setClocks(WallClock wall, MonotonicClock monotonic)
{
    m_wall = std::move(wall);
    m_monotonic = std::move(monotonic);
}

void FaultBook::fail(Fault fault, const QString& cause)
{
    State& s = stateOf(fault);
    // Cause and try count are updated on every failure, but only the first of a run logs and tells
    // the listener.
    s.cause = cause;
    ++s.tries;
    if (s.active)
        return;
    s.active = true;
    s.since = m_wall();
    s.sinceMs = m_monotonic();
    // Summaries count from the start, so the first one comes ten minutes after it.
    s.lastSummaryMs = s.sinceMs;
    EventLog::warning(QStringLiteral("fault: %1 since %2: %3")
                          .arg(words(fault), s.since.toString(Qt::ISODate), cause));
    if (m_listener)
        m_listener({fault, true, s.since, cause});
}

void FaultBook::clear(Fault fault)
{
    State& s = stateOf(fault);
    // Clearing a fault that is not active does nothing, so callers may clear on every success.
    if (!s.active)
        return;
    const QString lasted = length(m_monotonic() - s.sinceMs);
    EventLog::write(QStringLiteral("fault cleared: %1 after %2, %3 tries")
                        .arg(words(fault), lasted)
                        .arg(s.tries));
    const QDateTime since = s.since;
    // The start time is saved before this reset, which also brings the try count back to zero for
    // the next run.
    s = State();
    if (m_listener)
        m_listener({fault, false, since, QStringLiteral("lasted %1").arg(lasted)});
}

void FaultBook::tick()
{
    const qint64 now = m_monotonic();
    for (int i = 0; i < FaultCount; ++i) {
        const auto fault = static_cast<Fault>(i);
        // A fault started at 0 ms gets no summary from a tick at 599999 ms and one at 600000; the
        // next is due ten minutes after that tick, not after the start, so late ticks shift the
        // schedule.
        if (m_states[i].active && now - m_states[i].lastSummaryMs >= SummaryEveryMs)
            summarise(fault, now);
    }
}

void FaultBook::summarise(Fault fault, qint64 now)
{
    State& s = stateOf(fault);
    s.lastSummaryMs = now;
    EventLog::warning(QStringLiteral("%1 for %2, %3 tries, last: %4")
                          .arg(words(fault), length(now - s.sinceMs))
                          .arg(s.tries)
                          .arg(s.cause));
}

QString FaultBook::key(Fault fault)
{
    return QString::fromLatin1(names(fault).key);
}

QString FaultBook::words(Fault fault)
{
    return QString::fromLatin1(names(fault).words);
}

QString FaultBook::eventName(Fault fault, bool started)
{
    return QString::fromLatin1(started ? names(fault).started : names(fault).ended);
}

QString FaultBook::length(qint64 ms)
{
    // Whole units only, truncated: 45999 ms gives "45 s", 1860000 ms "31 min", 7200000 ms "2 h"
    // and 7500000 ms "2 h 5 min".
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}
