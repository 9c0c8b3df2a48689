#pragma once

#include "capture/CaptureBackend.h"
#include "capture/HeadlessCapture.h"
#include "station/core/LiveStation.h"
#include "station/core/TovrasendTransport.h"
#include "station/headless/RemoteControlModule.h"
#include "uploader/control/TovrasendCore.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The station without windows, as a service runs it: the live cycle on the
// capture device and an uploader core of its own, with the choices the main
// window would show (driver, channel, JPEG size, location) read from the
// settings files at start-up. With external control checked there, the
// remote camera service steers the camera for the web site's visitors.
class HeadlessStation : public QObject, private LiveStationView
{
    Q_OBJECT

public:
    // Opens external control; nothing, with the reason, when it cannot.
    using RemoteControlFactory = std::function<std::unique_ptr<RemoteControlModule>(
        const QString& dataDirectory, StationState& state, std::function<void()> stopped,
        QString* error)>;

    // Without a back end the capture goes through GStreamer.
    explicit HeadlessStation(const QString& dataDirectory,
                             std::unique_ptr<CaptureBackend> captureBackend = nullptr,
                             QObject* parent = nullptr);
    ~HeadlessStation() override;

    LiveStation& live() { return *m_live; }
    HeadlessCapture& capture() { return m_capture; }

    // External control as gamenset.txt has it: when checked, the remote
    // service starts and the camera stays open for the visitors' shots.
    // Nothing when it is clear, or once the station is closing.
    void startExternalControl();
    bool externalControlSet() const { return m_externalControlSet; }
    // The running service, or nullptr.
    RemoteControlModule* remoteControl() { return m_remote.get(); }
    // Where the service comes from: by default the station's module.
    void setRemoteControlFactory(RemoteControlFactory factory)
    {
        m_remoteFactory = std::move(factory);
    }

    // As a click on "ライブ稼動": live on the selected channel's period.
    void startLive();
    // As the window's close: now, or after the running upload run or remote
    // cycle (the service publishes "Live Stop" first).
    void close();

signals:
    // Everything has stopped; the program is to end.
    void ended();

private:
    void load();
    bool applyScreenSettings();
    void remoteStopped();
    QString remoteWork() const;

    int selectedReduction() const override { return m_reduction; }
    QString location() const override;
    bool stopOnErrorChecked() const override;

    QString m_dataDirectory;
    HeadlessCapture m_capture;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    std::unique_ptr<LiveStation> m_live;
    RemoteControlFactory m_remoteFactory;
    std::unique_ptr<RemoteControlModule> m_remote;
    int m_reduction = 0;
    bool m_externalControlSet = false;
    bool m_closeRequested = false;
};
