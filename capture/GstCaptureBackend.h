#pragma once

#include "capture/CaptureBackend.h"
#include "capture/DeviceIdentity.h"
#include "capture/FrameConverter.h"
#include "capture/GstPtr.h"
#include "capture/SourceWatch.h"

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
//
// An open device is watched: a source that posts an error, ends its stream
// or delivers no frame for two frame intervals (at least two seconds) is
// torn down and rebuilt, paced by a SourceWatch. A camera whose node went
// away is looked for by its DeviceIdentity every LostPollMs and reopened
// wherever it comes back.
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
    // How often an open device is checked for frames.
    static constexpr int WatchIntervalMs = 500;
    // How often a camera that went away is looked for.
    static constexpr int LostPollMs = 2000;

    // The running pipeline, for diagnostics and tests; null while none runs.
    GstElement* pipeline() const { return m_pipeline.get(); }
    // Where the /dev/v4l/by-id links are looked for when a driver connects;
    // tests use a directory of their own.
    void setByIdRoot(const QString& root) { m_byIdRoot = root; }
    // The identity the connected driver's device is known by; empty for the
    // test pattern.
    DeviceIdentity connectedIdentity() const;
    // The pace of the restarts of a failing source.
    const SourceWatch& watch() const { return m_watch; }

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
    // Open means wanted open: a device that failed to start counts as open
    // and is tried again until it is released.
    bool isDeviceOpen() const override { return m_connected >= 0 && !m_released; }
    QString cameraFault() const override;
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
        DeviceIdentity identity;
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
    bool locateDevice(Driver& driver);
    bool deviceGone(const Driver& driver) const;
    bool startPreview(int index, QString* error);
    bool previewWanted() const;
    void watchFromNow();
    void checkSource();
    void sourceFailed(const QString& cause, bool dropLastFrame, bool reported = false);
    void deviceLost();
    void restartSource();
    void sourceDelivered();
    QString stallText(qint64 nowNs) const;
    qint64 quietSinceNs() const;
    qint64 frameIntervalNs() const;
    GstElementPtr makeSource(const Driver& driver, QString* error) const;
    bool buildPipeline(int index, const RecordingRequest* recording, QString* error);
    bool addRecordingBranch(GstElement* tee, const RecordingRequest& request, QString* error);
    bool addAudioBranch(GstElement* mux, const RecordingRequest& request, QString* error);
    bool startPipeline(GstState state, QString* error);
    void teardown();
    bool resumePreview();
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
    QTimer m_watchTimer;
    SourceWatch m_watch;
    QString m_byIdRoot = QLatin1String(DeviceIdentity::DefaultByIdRoot);
    // The device went away and is being looked for.
    bool m_lost = false;
    // The fault is a stall, reported with its length as it grows.
    bool m_stalled = false;
    // On the steady clock: when the device was opened, and when the
    // pipeline now running was started.
    qint64 m_openedNs = 0;
    qint64 m_startedNs = 0;
    Mode m_mode = Mode::Preview;
    bool m_released = false;
    QString m_recordingPath;
    QString m_recordingTemp;

    // The newest frame as delivered, and its picture once converted.
    mutable std::mutex m_frameMutex;
    GstSamplePtr m_sample;
    qint64 m_sampleArrivedNs = 0;
    qint64 m_sampleIntervalNs = 0;
    mutable QImage m_frame;
    mutable FrameConverter m_converter;
    mutable int m_conversions = 0;
    std::atomic<bool> m_everyFrame{false};
    std::atomic<bool> m_notifyPending{false};
    // Written by the streaming thread: when the newest frame arrived, and
    // whether the pipeline just started awaits its first.
    std::atomic<qint64> m_lastArrivalNs{0};
    std::atomic<bool> m_awaitingFirst{false};
};
