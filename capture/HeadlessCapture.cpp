/*
 * Drives a capture back end that has no preview. It connects a driver, trying the others when that
 * one fails, and saves frames through a FrameShooter bound to the back end. The device stays open
 * only while m_framesWanted is set. applyDemand is the one place that turns that flag into
 * FrameShooter::keepDeviceOpen. It runs after each connection attempt, after each change of the
 * flag and from within a save.
 */
#include "capture/HeadlessCapture.h"

#include "base/EventLog.h"
#include "capture/GstCaptureBackend.h"

HeadlessCapture::HeadlessCapture(std::unique_ptr<CaptureBackend> backend)
    : m_backend(backend ? std::move(backend) : std::make_unique<GstCaptureBackend>()),
      m_shooter(*m_backend)
{
    m_backend->setEveryFrame(false);
}

HeadlessCapture::~HeadlessCapture() = default;

bool HeadlessCapture::tryDriver(int index)
{
    QString error;
    if (m_backend->connectDriver(index, &error))
        return true;
    EventLog::warning(
        QStringLiteral("capture: cannot connect %1: %2").arg(m_backend->driverName(index), error));
    return false;
}

bool HeadlessCapture::connectDriver(int index)
{
    // An index outside 0..driverCount()-1 leaves chosen false, so the loop tries every driver in
    // order and stops at the first that connects.
    const bool chosen = index >= 0 && index < m_backend->driverCount() && tryDriver(index);
    for (int i = 0; !chosen && i < m_backend->driverCount(); ++i) {
        if (i != index && tryDriver(i))
            break;
    }
    // A driver connects with its device open; nobody may want it yet.
    applyDemand();
    return chosen;
}

bool HeadlessCapture::SaveFrameAsBitmap(const QString& path, QString* error, SavedFrame* saved,
                                        AtomicFile::Durability durability)
{
    // applyDemand is handed to the shooter as a callback, so the open-or-release rule is reapplied
    // whenever the shooter calls it during a save.
    return m_shooter.save(path, durability, error, saved, [this] { applyDemand(); });
}

void HeadlessCapture::setFramesWanted(bool wanted)
{
    m_framesWanted = wanted;
    applyDemand();
}

QString HeadlessCapture::cameraFault() const
{
    return m_backend->cameraFault();
}

void HeadlessCapture::applyDemand()
{
    if (m_backend->connectedDriver() >= 0)
        FrameShooter::keepDeviceOpen(*m_backend, m_framesWanted, nullptr);
}
