#pragma once

#include <QString>
#include <QtGlobal>

// Paces the restarts of a capture source that stopped delivering (an error,
// an end of stream, no frames): the first try after FirstDelayMs, each
// further one twice as late up to LastDelayMs, and from the start again once
// frames flow. It also keeps the log short: one line for the fault, one for
// each of the next few tries and one when the pause reaches its longest,
// then silence until the source delivers again.
class SourceWatch
{
public:
    static constexpr qint64 FirstDelayMs = 1000;
    static constexpr qint64 LastDelayMs = 60000;
    // How many failures in a row are logged each.
    static constexpr int LoggedFailures = 3;

    struct Retry
    {
        qint64 delayMs = 0;
        // Whether this failure is worth a log line.
        bool log = false;
    };

    explicit SourceWatch(qint64 firstDelayMs = FirstDelayMs, qint64 lastDelayMs = LastDelayMs);

    // The source failed again (or for the first time) for this cause.
    Retry failed(const QString& cause);
    // Frames flow: returns whether that ends a fault.
    bool delivered();
    // The source is stopped on purpose: no fault, and the pace starts over.
    void clear();

    bool inFault() const { return m_failures > 0; }
    int failures() const { return m_failures; }
    const QString& cause() const { return m_cause; }
    // The pause before the try now pending; 0 without a fault.
    qint64 currentDelayMs() const { return m_delayMs; }
    qint64 lastDelayMs() const { return m_lastDelayMs; }

private:
    qint64 m_firstDelayMs;
    qint64 m_lastDelayMs;
    qint64 m_delayMs = 0;
    int m_failures = 0;
    QString m_cause;
};
