#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// The faults an unattended station keeps as states instead of a log line
// each period: one warning when a fault starts, with its cause, a summary
// every ten minutes while it lasts, and one line when it clears, with its
// length. Each start and end is also an event for the owner's alert.
class FaultBook
{
public:
    enum class Fault
    {
        CameraLost,
        UploadsFailing,
        RemoteFailing,
        DiskLow,
        PictureStale,
    };
    static constexpr int FaultCount = 5;
    static constexpr qint64 SummaryEveryMs = 10 * 60 * 1000;

    struct State
    {
        bool active = false;
        QDateTime since;
        qint64 sinceMs = 0;
        QString cause;
        // Failed tries since the fault started (uploads, fetches, shots).
        int tries = 0;
        qint64 lastSummaryMs = 0;
    };

    // A fault started (started) or cleared (!started); detail is the cause,
    // or the fault's length when it cleared.
    struct Event
    {
        Fault fault;
        bool started = false;
        QDateTime since;
        QString detail;
    };
    using Listener = std::function<void(const Event&)>;

    // The clocks: the wall clock for the times people read, the monotonic
    // one (milliseconds) for lengths, which a clock change does not move.
    using WallClock = std::function<QDateTime()>;
    using MonotonicClock = std::function<qint64()>;

    FaultBook();

    void setClocks(WallClock wall, MonotonicClock monotonic);
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // One more failed try; the first starts the fault. The cause is the
    // newest try's.
    void fail(Fault fault, const QString& cause);
    void clear(Fault fault);
    // Writes the summary lines that are due.
    void tick();

    bool isActive(Fault fault) const { return state(fault).active; }
    const State& state(Fault fault) const { return m_states[index(fault)]; }

    // "uploads_failing", as status.json names it.
    static QString key(Fault fault);
    // "uploads failing", as the log says it.
    static QString words(Fault fault);
    // The alert's HALVEX_EVENT for a start or an end ("upload_failing",
    // "upload_recovered").
    static QString eventName(Fault fault, bool started);
    // "31 min", "45 s", "2 h 5 min".
    static QString length(qint64 ms);

private:
    static int index(Fault fault) { return static_cast<int>(fault); }
    State& stateOf(Fault fault) { return m_states[index(fault)]; }
    void summarise(Fault fault, qint64 now);

    std::array<State, FaultCount> m_states;
    WallClock m_wall;
    MonotonicClock m_monotonic;
    Listener m_listener;
};
