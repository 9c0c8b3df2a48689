#pragma once

#include "capture/CapturedFrame.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Which of the driver's own dialogs a capture driver offers.
struct DriverDialogs
{
    bool source = false;
    bool format = false;
    bool display = false;
    bool compression = false;
    bool audioFormat = false;
};

// One size and rate a driver can deliver; zero fields mean "as the driver likes".
struct VideoFormat
{
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;

    friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// One adjustable setting of a driver's video source (brightness, a test
// pattern...). A control with menu entries takes the index of an entry.
struct SourceControl
{
    quint32 id = 0;
    QString name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QStringList menu;
};

// What an AVI capture records and where.
struct RecordingRequest
{
    QString path;
    int jpegQuality = 85;
    bool audio = false;
    int audioRate = 44100;
    int audioChannels = 1;
};

// The capture machinery behind the Capturo control. The GStreamer back end is
// the real one; tests supply back ends with no driver or drivers that fail.
// Every signal is delivered on the thread that owns the back end.
class CaptureBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CaptureBackend() override;

    virtual int driverCount() const = 0;
    virtual QString driverName(int index) const = 0;
    virtual DriverDialogs driverDialogs(int index) const = 0;

    // Connects a driver; on failure the previous driver stays connected.
    virtual bool connectDriver(int index, QString* error) = 0;
    // -1 while no driver is connected.
    virtual int connectedDriver() const = 0;
    virtual QString driverStatus() const = 0;

    // The newest frame (24 bits a pixel), null before the first one and while the
    // device is released.
    virtual QImage latestFrame() const = 0;
    // The newest frame for a shot: as latestFrame(), or, where the driver
    // delivers JPEG-ready planes, those planes without a conversion; with
    // the time it arrived, so that a stale one is never taken for live.
    virtual CapturedFrame latestCapturedFrame() const = 0;
    // Why the open device delivers no fresh frames ("no frames for 12 s",
    // "device /dev/v4l/by-id/usb-X gone", "GStreamer error: ..."); empty
    // while it does, and while no device is open.
    virtual QString cameraFault() const { return {}; }

    // Whether every frame is wanted as a picture: someone watches the preview
    // or asked to hear of each frame. Without, the newest frame is kept as
    // the driver delivers it and converted only when latestFrame() asks, and
    // frameArrived comes only for the first frame after the driver starts.
    virtual void setEveryFrame(bool on) = 0;
    // Releasing stops the connected driver's device (a camera's light goes
    // off) and keeps the driver connected; openDevice starts it again.
    // Connecting a driver leaves its device open.
    virtual void releaseDevice() = 0;
    virtual bool openDevice(QString* error) = 0;
    virtual bool isDeviceOpen() const = 0;

    virtual QList<VideoFormat> formatChoices() const = 0;
    virtual VideoFormat videoFormat() const = 0;
    virtual bool setVideoFormat(const VideoFormat& format, QString* error) = 0;
    virtual QList<SourceControl> sourceControls() const = 0;
    virtual bool setSourceControl(quint32 id, int value, QString* error) = 0;

    // An AVI capture: prepared (pipeline built, not yet recording), then
    // started, then stopped (the file is finalised and recordingFinished is
    // emitted) or cancelled (nothing recorded, preview resumes).
    virtual bool prepareRecording(const RecordingRequest& request, QString* error) = 0;
    virtual bool startRecording(QString* error) = 0;
    virtual void stopRecording() = 0;
    virtual void cancelRecording() = 0;
    virtual bool isRecording() const = 0;

signals:
    void frameArrived();
    void statusReported(int code, const QString& text);
    void errorReported(int code, const QString& text);
    void recordingFinished(bool ok, const QString& error);
};
