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
    // come from the pipeline before, so look again after each one. A camera
    // known to be failing is not waited for: the shot fails at once.
    const QDeadlineTimer deadline(FirstFrameWaitMs);
    while ((frame.isNull() || frame.isStale(CapturedFrame::monotonicNs())) &&
           m_backend.cameraFault().isEmpty() && !deadline.hasExpired()) {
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

QString FrameShooter::refusal(const CapturedFrame& frame, qint64 nowNs)
{
    if (frame.isNull())
        return QStringLiteral("no frame: the capture driver delivered none within %1 s")
            .arg(FirstFrameWaitMs / 1000.0, 0, 'f', 1);
    if (frame.isStale(nowNs))
        return QStringLiteral("no frame: the newest frame is %1 s old")
            .arg(double(frame.ageNs(nowNs)) / 1e9, 0, 'f', 1);
    return {};
}

bool FrameShooter::save(const QString& path, AtomicFile::Durability durability, QString* error,
                        SavedFrame* saved, const std::function<void()>& afterFrame)
{
    if (m_backend.connectedDriver() < 0)
        return fail(error, QStringLiteral("No capture driver is connected."));
    QString reason;
    if (!m_backend.isDeviceOpen() && !m_backend.openDevice(&reason)) {
        // A device that failed to open keeps being tried while it is open;
        // the owner closes it again if nobody wants it.
        if (afterFrame)
            afterFrame();
        return fail(error, reason);
    }
    CapturedFrame frame = waitForFrame();
    if (afterFrame)
        afterFrame();
    // A frozen camera's last picture must not be published again as new.
    reason = refusal(frame, CapturedFrame::monotonicNs());
    if (!reason.isEmpty()) {
        const QString fault = m_backend.cameraFault();
        if (frame.isNull() && !fault.isEmpty())
            reason = QStringLiteral("no frame: %1").arg(fault);
        return fail(error, reason);
    }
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
