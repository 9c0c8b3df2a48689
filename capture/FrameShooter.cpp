#include "capture/FrameShooter.h"

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "capture/CaptureBackend.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

FrameShooter::FrameShooter(CaptureBackend& backend) : m_backend(backend) {}

CapturedFrame FrameShooter::waitForFrame()
{
    CapturedFrame frame = m_backend.latestCapturedFrame();
    // A driver that was just connected or opened needs a moment for its first
    // frame; wait in the event loop, with a bound. A notification may still
    // come from the pipeline before, so look again after each one.
    const QDeadlineTimer deadline(FirstFrameWaitMs);
    while (frame.isNull() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_backend, &CaptureBackend::frameArrived, &loop, &QEventLoop::quit);
        limit.start(int(qMax<qint64>(1, deadline.remainingTime())));
        loop.exec();
        frame = m_backend.latestCapturedFrame();
    }
    return frame;
}

bool FrameShooter::save(const QString& path, AtomicFile::Durability durability, QString* error,
                        SavedFrame* saved, const std::function<void()>& afterFrame)
{
    if (m_backend.connectedDriver() < 0)
        return fail(error, QStringLiteral("No capture driver is connected."));
    QString reason;
    if (!m_backend.isDeviceOpen() && !m_backend.openDevice(&reason))
        return fail(error, reason);
    CapturedFrame frame = waitForFrame();
    if (afterFrame)
        afterFrame();
    if (frame.isNull())
        return fail(error, QStringLiteral("The capture driver delivered no frame."));
    QByteArray bitmap = m_bmpWriter.encode(frame);
    if (bitmap.isEmpty())
        return fail(error, QStringLiteral("The frame could not be turned into a bitmap."));
    if (!AtomicFile::write(path, bitmap, 0644, &reason, durability))
        return fail(error, reason);
    if (saved) {
        saved->bitmap = std::move(bitmap);
        saved->frame = std::move(frame);
    }
    return true;
}

bool FrameShooter::keepDeviceOpen(CaptureBackend& backend, bool wanted, QString* error)
{
    if (!wanted) {
        if (backend.isDeviceOpen())
            backend.releaseDevice();
        return true;
    }
    QString reason;
    if (backend.isDeviceOpen() || backend.openDevice(&reason))
        return true;
    EventLog::warning(QStringLiteral("capture: cannot open %1: %2")
                          .arg(backend.driverName(backend.connectedDriver()), reason));
    return fail(error, reason);
}
