/*
 * Turns one live-cycle frame into the working JPEG jpgconv.jpg in the data folder and may write a
 * reduced copy to the published path. It then stamps and saves the point record. Each step's
 * success is reported in Outcome, and each failure is logged.
 */
#include "station/core/LiveShot.h"

#include "base/EventLog.h"

#include <QDateTime>

LiveShot::LiveShot(const QString& dataDirectory, SettingsStore& store)
    : m_dataDirectory(dataDirectory), m_store(store)
{}

QString LiveShot::workingJpegPath() const
{
    return m_dataDirectory + QStringLiteral("/jpgconv.jpg");
}

LiveShot::Outcome LiveShot::run(const QString& bitmapPath, const QString& jpegPath, int reduction,
                                const QString& location, PointInfo& point, const QByteArray& bitmap,
                                const FramePlanes& planes)
{
    Outcome outcome;
    QString error;
    // Planes are used only when bitmap bytes are given as well; bytes with null planes are encoded
    // as they are; with no bytes, the file at bitmapPath is read whatever planes holds.
    if (!bitmap.isEmpty() && !planes.isNull())
        outcome.encoded = m_video.encodePlanes(planes, workingJpegPath(), &error);
    else if (!bitmap.isEmpty())
        outcome.encoded = m_video.encodeBitmapData(bitmap, workingJpegPath(), &error);
    else
        outcome.encoded = m_video.encodeBitmap(bitmapPath, workingJpegPath(), &error);
    if (!outcome.encoded)
        EventLog::warning(QStringLiteral("shot: jpgconv.jpg not written: %1").arg(error));

    // A negative reduction skips publishing, and so does a failed encode.
    if (outcome.encoded && reduction >= 0) {
        outcome.published = m_video.reduceEncoded(jpegPath, reduction, &error);
        if (!outcome.published)
            EventLog::warning(QStringLiteral("shot: %1 not written: %2").arg(jpegPath, error));
    }

    // The point record is written even when encoding failed, with the current time as the shot
    // time.
    point.Shot_Time = SettingsStore::shotTime(QDateTime::currentDateTime());
    point.CAM1_point = location;
    outcome.pointWritten = m_store.writePoint(point, PointKey::LiveCycle, &error);
    if (!outcome.pointWritten)
        EventLog::warning(QStringLiteral("shot: point.txt not written: %1").arg(error));

    if (outcome.published)
        EventLog::write(QStringLiteral("shot: %1 published").arg(jpegPath));
    return outcome;
}
