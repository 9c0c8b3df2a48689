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
        result.progressText = QStringLiteral("%1  100%").arg(bytesSent);
        return result;
    }
    const qint64 seconds = std::max<qint64>(elapsedMs / 1000, 1);
    const qint64 percent = std::min<qint64>(bytesSent / (m_total / 100), 100);
    const qint64 speed = std::max<qint64>(bytesSent / 102 / seconds, 1);
    result.progressText =
        QStringLiteral("%1KB  %2%  %3KB/sec").arg(bytesSent / 1024).arg(percent).arg(tenths(speed));
    result.remainingText = remainingLine((m_total - bytesSent) / 102 / speed);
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
