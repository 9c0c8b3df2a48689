#pragma once

#include "capture/CaptureBackend.h"
#include "capture/HeadlessCapture.h"
#include "station/core/LiveStation.h"
#include "station/core/TovrasendTransport.h"
#include "uploader/control/TovrasendCore.h"

#include <QObject>
#include <QString>
#include <memory>

// The station without windows, as a service runs it: the live cycle on the
// capture device and an uploader core of its own, with the choices the main
// window would show (driver, channel, JPEG size, location) read from the
// settings files at start-up. External control steers the camera through
// the camera windows' serial control, so a station with it on runs with its
// windows instead.
class HeadlessStation : public QObject, private LiveStationView
{
    Q_OBJECT

public:
    // Without a back end the capture goes through GStreamer.
    explicit HeadlessStation(const QString& dataDirectory,
                             std::unique_ptr<CaptureBackend> captureBackend = nullptr,
                             QObject* parent = nullptr);
    ~HeadlessStation() override;

    LiveStation& live() { return *m_live; }
    HeadlessCapture& capture() { return m_capture; }

    // As a click on "ライブ稼動": live on the selected channel's period.
    void startLive();
    // As the window's close: now, or after the running upload run.
    void close() { m_live->close(); }

signals:
    // Everything has stopped; the program is to end.
    void ended();

private:
    void load();
    bool applyScreenSettings();

    int selectedReduction() const override { return m_reduction; }
    QString location() const override;
    bool stopOnErrorChecked() const override;

    QString m_dataDirectory;
    HeadlessCapture m_capture;
    TovrasendCore m_uploader;
    TovrasendTransport m_transport{m_uploader};
    std::unique_ptr<LiveStation> m_live;
    int m_reduction = 0;
};
