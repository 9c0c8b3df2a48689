#pragma once

#include "capture/CaptureBackend.h"
#include "capture/FrameConverter.h"
#include "capture/GstPtr.h"

#include <QSize>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QSocketNotifier;
typedef struct _GstAppSink GstAppSink;

// The capture back end on GStreamer. Drivers are every video source the
// device monitor finds, then a built-in test pattern, so the station runs on
// a machine without a camera. One pipeline runs at a time:
//   source -> tee -> appsink (newest frame, in the driver's own format)
// and, while an AVI capture runs, also
//   tee -> videoconvert -> jpegenc -> avimux -> filesink, audio source -> avimux.
// The streaming threads only keep the newest frame under a mutex; a frame is
// converted to a picture when someone asks for it, or on arrival while every frame
// is wanted (a watched preview). The bus wakes the owner's thread only when
// a message is posted. A released device has no pipeline at all.
class GstCaptureBackend : public CaptureBackend
{
    Q_OBJECT

public:
    enum StatusCode
    {
        StatusStopped = 0,
        StatusPreviewing = 1,
        StatusWarning = 2,
        StatusCapturePrepared = 299,
        StatusCaptureStarted = 300,
        StatusCaptureEnded = 301,
    };

    explicit GstCaptureBackend(QObject* parent = nullptr);
    ~GstCaptureBackend() override;

    static QString testPatternName();
    // How long a stopped capture may take to write its index before it is abandoned.
    static constexpr int FinishTimeoutMs = 5000;
    // After a streaming error the preview is rebuilt after this pause, so an
    // unattended station recovers from a driver hiccup on its own.
    static constexpr int RestartDelayMs = 3000;

    // The running pipeline, for diagnostics and tests; null while none runs.
    GstElement* pipeline() const { return m_pipeline.get(); }

    int driverCount() const override { return int(m_drivers.size()); }
    QString driverName(int index) const override;
    DriverDialogs driverDialogs(int index) const override;
    bool connectDriver(int index, QString* error) override;
    int connectedDriver() const override { return m_connected; }
    QString driverStatus() const override;
    QImage latestFrame() const override;
    CapturedFrame latestCapturedFrame() const override;
    void setEveryFrame(bool on) override;
    void releaseDevice() override;
    bool openDevice(QString* error) override;
    bool isDeviceOpen() const override { return m_connected >= 0 && !m_released; }
    // How many frames were converted to pictures since the back end was made.
    int conversions() const;

    QList<VideoFormat> formatChoices() const override;
    VideoFormat videoFormat() const override;
    bool setVideoFormat(const VideoFormat& format, QString* error) override;
    QList<SourceControl> sourceControls() const override;
    bool setSourceControl(quint32 id, int value, QString* error) override;

    bool prepareRecording(const RecordingRequest& request, QString* error) override;
    bool startRecording(QString* error) override;
    void stopRecording() override;
    void cancelRecording() override;
    bool isRecording() const override { return m_mode != Mode::Preview; }

private:
    struct Driver
    {
        QString name;
        GstDevicePtr device; // empty for the test pattern
        QString devicePath;  // V4L2 node, when known
        QList<VideoFormat> choices;
        VideoFormat format;
        int pattern = 0;
    };
    enum class Mode
    {
        Preview,
        Prepared,
        Recording,
        Finishing
    };

    void discoverDevices();
    GstElementPtr makeSource(const Driver& driver, QString* error) const;
    bool buildPipeline(int index, const RecordingRequest* recording, QString* error);
    bool addRecordingBranch(GstElement* tee, const RecordingRequest& request, QString* error);
    bool addAudioBranch(GstElement* mux, const RecordingRequest& request, QString* error);
    bool startPipeline(GstState state, QString* error);
    void teardown();
    bool resumePreview();
    void previewFailed();
    void endRecording(bool ok, const QString& error);
    void pollBus();
    QString takeBusError();
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
    void storeFrame(GstSamplePtr sample);
    void dropFrame();
    QSize frameSize() const;

    std::vector<Driver> m_drivers;
    int m_connected = -1;
    GstElementPtr m_pipeline;
    GstBusPtr m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    QTimer m_finishTimer;
    QTimer m_restartTimer;
    Mode m_mode = Mode::Preview;
    bool m_released = false;
    QString m_recordingPath;
    QString m_recordingTemp;

    // The newest frame as delivered, and its picture once converted.
    mutable std::mutex m_frameMutex;
    GstSamplePtr m_sample;
    mutable QImage m_frame;
    mutable FrameConverter m_converter;
    mutable int m_conversions = 0;
    std::atomic<bool> m_everyFrame{false};
    std::atomic<bool> m_notifyPending{false};
};
