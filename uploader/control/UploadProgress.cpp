#include "uploader/control/UploadProgress.h"

#include <algorithm>

void UploadProgress::start(qint64 totalBytes)
{
    m_total = std::max<qint64>(totalBytes, 0);
    m_lastSent = 0;
    m_sinceStep = 0;
    m_steps = 0;
}

UploadProgress::Update UploadProgress::update(qint64 bytesSent, qint64 elapsedMs)
{
    Update result;
    m_sinceStep += bytesSent - m_lastSent;
    m_lastSent = bytesSent;
    const qint64 perStep = m_total / BarSteps;
    while (m_sinceStep > perStep && m_steps < BarSteps) {
        ++m_steps;
        ++result.barSteps;
        m_sinceStep -= perStep;
    }

    if (m_total <= 1024) {
        result.progressText = QStringLiteral("%1B  100%").arg(bytesSent);
        return result;
    }
    // Milliseconds, not whole seconds: most uploads of a station take less
    // than a second, and whole seconds would show a 0.1 s transfer ten times
    // too slow and a 1.9 s one nearly twice too fast. A transfer quicker than
    // the clock's resolution is shown at the rate of one millisecond.
    const qint64 ms = std::max<qint64>(elapsedMs, 1);
    const qint64 percent = std::min<qint64>(bytesSent / (m_total / 100), 100);
    const qint64 bytesPerSecond = bytesSent * 1000 / ms;
    // Tenths of a kilobyte (1024 bytes) per second, at least one.
    const qint64 speed = std::max<qint64>(bytesPerSecond * 10 / 1024, 1);
    result.progressText =
        QStringLiteral("%1KB  %2%  %3KB/sec").arg(bytesSent / 1024).arg(percent).arg(tenths(speed));
    result.remainingText = remainingLine(std::max<qint64>(m_total - bytesSent, 0) /
                                         std::max<qint64>(bytesPerSecond, 1));
    return result;
}

QString UploadProgress::tenths(qint64 value)
{
    QString digits = QString::number(value);
    digits.insert(digits.size() - 1, QLatin1Char('.'));
    return digits;
}

QString UploadProgress::remainingLine(qint64 seconds)
{
    const qint64 minutes = seconds / 60;
    const qint64 rest = std::max<qint64>(seconds % 60, 0);
    return QStringLiteral("推定残り時間： %1分 %2秒").arg(minutes).arg(rest);
}
