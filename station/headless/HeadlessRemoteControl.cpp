/*
 * Builds the remote service on the uploader transport and fetcher members, starts it and closes
 * it, and logs the camera position when the service's display changes.
 */
#include "station/headless/HeadlessRemoteControl.h"

#include "base/EventLog.h"

// The transport and fetcher are declared before the service and so are built first. The first
// camera line is taken only after the service exists, and it is never logged.
HeadlessRemoteControl::HeadlessRemoteControl(const QString& dataDirectory, StationState& state,
                                             std::function<void()> stopped)
    : m_service(dataDirectory, state, m_transport, m_inet),
      m_loggedCamera(cameraLine(m_service.display()))
{
    connect(&m_service, &RemoteService::displayChanged, this, &HeadlessRemoteControl::logCamera);
    connect(&m_service, &RemoteService::stopped, this, std::move(stopped));
}

HeadlessRemoteControl::~HeadlessRemoteControl() = default;

void HeadlessRemoteControl::start()
{
    m_service.Init_Form();
}

void HeadlessRemoteControl::stop()
{
    // Close_Form is called only once, and not at all on a service that is not running.
    if (m_service.isRunning() && !m_service.isStopping())
        m_service.Close_Form();
}

// The window would redraw on every status of every camera transaction; the
// log keeps one line per place the camera was turned to.
void HeadlessRemoteControl::logCamera()
{
    const QString line = cameraLine(m_service.display());
    if (line == m_loggedCamera)
        return;
    m_loggedCamera = line;
    EventLog::write(line);
}

QString HeadlessRemoteControl::cameraLine(const RemoteDisplay& display)
{
    return QStringLiteral("remote camera: pan %1, tilt %2, zoom %3, AE %4, power %5")
        .arg(display.panLabel, display.tiltLabel, display.zoomLabel,
             display.aeChecked ? QStringLiteral("on") : QStringLiteral("off"),
             display.powerOn ? QStringLiteral("on") : QStringLiteral("off"));
}
