#pragma once

#include "capture/CaptureBackend.h"

#include <QSet>

// A capture back end in memory: drivers by name, some of which fail to
// connect, and frames that the test hands in.
class FakeCaptureBackend : public CaptureBackend
{
    Q_OBJECT

public:
    explicit FakeCaptureBackend(QStringList names = {}, QSet<int> failing = {})
        : m_names(std::move(names)), m_failing(std::move(failing))
    {}

    DriverDialogs dialogs;
    RecordingRequest lastRequest;
    int prepareCalls = 0;
    int startCalls = 0;
    int cancelCalls = 0;
    bool everyFrame = false;
    int releaseCalls = 0;
    int openCalls = 0;

    // Why the camera delivers nothing, as cameraFault() reports it.
    QString fault;
    // The rate the frames claim; 0 for unknown.
    qint64 frameIntervalNs = 0;

    // A frame that arrives now, or ageNs before now.
    void deliverFrame(const QImage& frame, qint64 ageNs = 0)
    {
        m_frame = frame;
        m_arrivedNs = CapturedFrame::monotonicNs() - ageNs;
        emit frameArrived();
    }

    int driverCount() const override { return int(m_names.size()); }
    QString driverName(int index) const override { return m_names.value(index); }
    DriverDialogs driverDialogs(int index) const override
    {
        return index >= 0 && index < driverCount() ? dialogs : DriverDialogs{};
    }
    bool connectDriver(int index, QString* error) override
    {
        if (index < 0 || index >= driverCount() || m_failing.contains(index)) {
            *error = QStringLiteral("driver %1 is unplugged").arg(index);
            return false;
        }
        m_connected = index;
        m_frame = QImage();
        m_open = true;
        return true;
    }
    int connectedDriver() const override { return m_connected; }
    QString driverStatus() const override { return QStringLiteral("fake %1").arg(m_connected); }
    QImage latestFrame() const override { return m_frame; }
    CapturedFrame latestCapturedFrame() const override
    {
        CapturedFrame frame;
        frame.picture = m_frame;
        frame.arrivedNs = m_arrivedNs;
        frame.intervalNs = frameIntervalNs;
        return frame;
    }
    QString cameraFault() const override { return m_open ? fault : QString(); }
    void setEveryFrame(bool on) override { everyFrame = on; }
    // Like a real device, a released one has no frame until it delivers again.
    void releaseDevice() override
    {
        ++releaseCalls;
        m_open = false;
        m_frame = QImage();
    }
    bool openDevice(QString*) override
    {
        ++openCalls;
        m_open = m_connected >= 0;
        return m_open;
    }
    bool isDeviceOpen() const override { return m_open; }
    QList<VideoFormat> formatChoices() const override { return {}; }
    VideoFormat videoFormat() const override { return {}; }
    bool setVideoFormat(const VideoFormat&, QString*) override { return false; }
    QList<SourceControl> sourceControls() const override { return {}; }
    bool setSourceControl(quint32, int, QString*) override { return false; }
    bool prepareRecording(const RecordingRequest& request, QString*) override
    {
        ++prepareCalls;
        lastRequest = request;
        m_recording = true;
        m_started = false;
        return true;
    }
    bool startRecording(QString*) override
    {
        ++startCalls;
        m_started = true;
        return true;
    }
    // Like the real back end: stopping a capture that never started cancels it.
    void stopRecording() override
    {
        if (!m_started) {
            cancelRecording();
            return;
        }
        m_recording = m_started = false;
        emit recordingFinished(true, {});
    }
    void cancelRecording() override
    {
        ++cancelCalls;
        m_recording = m_started = false;
        emit recordingFinished(false, QStringLiteral("cancelled"));
    }
    bool isRecording() const override { return m_recording; }

private:
    QStringList m_names;
    QSet<int> m_failing;
    int m_connected = -1;
    QImage m_frame;
    qint64 m_arrivedNs = 0;
    bool m_open = false;
    bool m_recording = false;
    bool m_started = false;
};
