#include "capture/SourceWatch.h"

SourceWatch::SourceWatch(qint64 firstDelayMs, qint64 lastDelayMs)
    : m_firstDelayMs(qMax<qint64>(1, firstDelayMs)),
      m_lastDelayMs(qMax(m_firstDelayMs, lastDelayMs))
{}

SourceWatch::Retry SourceWatch::failed(const QString& cause)
{
    const qint64 previous = m_delayMs;
    m_delayMs = m_failures == 0 ? m_firstDelayMs : qMin(2 * m_delayMs, m_lastDelayMs);
    ++m_failures;
    m_cause = cause;
    // The first few tries show how it goes; after them only reaching the
    // longest pause is worth a line, as from then on the pace stays.
    const bool reachedLongest = m_delayMs == m_lastDelayMs && previous < m_lastDelayMs;
    return {m_delayMs, m_failures <= LoggedFailures || reachedLongest};
}

bool SourceWatch::delivered()
{
    const bool ended = inFault();
    clear();
    return ended;
}

void SourceWatch::clear()
{
    m_failures = 0;
    m_delayMs = 0;
    m_cause.clear();
}
