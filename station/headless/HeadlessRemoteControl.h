#pragma once

#include "station/core/TovrasendTransport.h"
#include "station/headless/RemoteControlModule.h"
#include "station/remote/Inet.h"
#include "station/remote/RemoteDisplay.h"
#include "station/remote/RemoteService.h"
#include "uploader/control/TovrasendCore.h"

#include <QObject>
#include <QString>
#include <functional>

struct StationState;

// External control without windows: the remote camera service with the
// transfers it needs (an uploader core of its own, so that its cycle never
// finds the live cycle's uploader busy, and the HTTP fetch), and in place of
// the service's window a display that only logs. It logs where the camera
// was turned to when that changes; the service itself logs its commands.
class HeadlessRemoteControl : public QObject, public RemoteControlModule
{
    Q_OBJECT

public:
    HeadlessRemoteControl(const QString& dataDirectory, StationState& state,
                          std::function<void()> stopped);
    ~HeadlessRemoteControl() override;

    RemoteService& service() { return m_service; }

    void start() override;
    void stop() override;
    bool isStopping() const override { return m_service.isStopping(); }

private:
    void logCamera();
    static QString cameraLine(const RemoteDisplay& display);

    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    Inet m_inet;
    RemoteService m_service;
    QString m_loggedCamera;
};
