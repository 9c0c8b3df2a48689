#pragma once

#include "capture/CaptureBackend.h"
#include "capture/FrameShooter.h"
#include "capture/SavedFrame.h"
#include "capture/ShotSource.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// The station's video capture control: connects one capture driver, shows
// its preview, saves the newest frame as a bitmap and records AVI captures.
// Failures are returned as false plus an error description. The device works
// only for someone: frames are converted for the preview only while it is on
// a screen, and the device is released while nobody watches, no shot is
// expected and no capture runs.
class Capturo : public QWidget, public ShotSource
{
    Q_OBJECT

public:
    // Dispatch ids of the members, kept as the control's identity.
    static constexpr quint32 DispidDeviceCount = 0x6003003A;
    static constexpr quint32 DispidDeviceName = 0x6003003B;
    static constexpr quint32 DispidDeviceStatus = 0x6003003C;
    static constexpr quint32 DispidHasSourceDialog = 0x68030000;
    static constexpr quint32 DispidHasFormatDialog = 0x68030001;
    static constexpr quint32 DispidHasDisplayDialog = 0x68030002;
    static constexpr quint32 DispidHasAudioFormatDialog = 0x68030003;
    static constexpr quint32 DispidPreRoll = 0x68030004;
    static constexpr quint32 DispidFrameCallback = 0x68030007;
    static constexpr quint32 DispidStretchPreview = 0x6803000A;
    static constexpr quint32 DispidCaptureAudio = 0x68030010;
    static constexpr quint32 DispidUserConfirm = 0x68030014;
    static constexpr quint32 DispidPreview = 0x68030019;
    static constexpr quint32 DispidAutoCenter = 0x6803001E;
    static constexpr quint32 DispidAutoSize = 0x6803001F;
    static constexpr quint32 DispidDeviceIndex = 0x68030020;
    static constexpr quint32 DispidShowAudioFormatDialog = 0x60030026;
    static constexpr quint32 DispidShowCompressionDialog = 0x60030027;
    static constexpr quint32 DispidShowDisplayDialog = 0x60030028;
    static constexpr quint32 DispidShowFormatDialog = 0x60030029;
    static constexpr quint32 DispidShowSourceDialog = 0x6003002A;
    static constexpr quint32 DispidSaveCaptureAs = 0x6003002D;
    static constexpr quint32 DispidSaveFrameAsBitmap = 0x60030030;
    static constexpr quint32 DispidStartCapture = 0x60030033;
    static constexpr quint32 DispidStartPreRolledCapture = 0x60030037;
    static constexpr quint32 DispidCancelPreRolledCapture = 0x60030038;

    // The video window's size is kept within these bounds and in even pixels
    // (video formats want even sizes); a requested size outside is clamped.
    static constexpr int MinimumExtent = 80;
    static constexpr int MaximumExtent = 1920;
    // How long SaveFrameAsBitmap waits for the first frame of a new driver.
    static constexpr int FirstFrameWaitMs = FrameShooter::FirstFrameWaitMs;
    // An AVI capture that is not stopped ends on its own after this long.
    static constexpr int DefaultCaptureTimeLimitSeconds = 60;

    // Runs a driver dialog modally; tests replace it so no dialog blocks.
    using DialogRunner = std::function<int(QDialog& dialog)>;
    static DialogRunner setDialogRunner(DialogRunner runner);
    // Whether the windows are on a screen someone can see; by default, any
    // platform but Qt's offscreen and minimal ones. Tests replace it.
    using DisplayCheck = std::function<bool()>;
    static DisplayCheck setDisplayCheck(DisplayCheck check);

    // The GStreamer back end, with the first driver that connects.
    explicit Capturo(QWidget* parent = nullptr);
    explicit Capturo(std::unique_ptr<CaptureBackend> backend, QWidget* parent = nullptr);
    ~Capturo() override;

    CaptureBackend& backend() { return *m_backend; }

    int DeviceCount() const;
    QString DeviceName(int index) const;
    QString DeviceStatus() const;
    int DeviceIndex() const;
    // Connects a driver; on failure the previous driver stays connected.
    bool setDeviceIndex(int index, QString* error = nullptr);

    bool HasSourceDialog() const { return dialogs().source; }
    bool HasFormatDialog() const { return dialogs().format; }
    bool HasDisplayDialog() const { return dialogs().display; }
    bool HasCompressionDialog() const { return dialogs().compression; }
    bool HasAudioFormatDialog() const { return dialogs().audioFormat; }

    bool PreRoll() const { return m_preRoll; }
    void setPreRoll(bool on) { m_preRoll = on; }
    bool FrameCallback() const { return m_frameCallback; }
    void setFrameCallback(bool on);
    bool StretchPreview() const { return m_stretchPreview; }
    void setStretchPreview(bool on);
    bool CaptureAudio() const { return m_captureAudio; }
    void setCaptureAudio(bool on) { m_captureAudio = on; }
    bool UserConfirm() const { return m_userConfirm; }
    void setUserConfirm(bool on) { m_userConfirm = on; }
    bool Preview() const { return m_preview; }
    void setPreview(bool on);
    bool AutoCenter() const { return m_autoCenter; }
    void setAutoCenter(bool on);
    bool AutoSize() const { return m_autoSize; }
    // While on, the window takes the video's size and refuses other sizes.
    void setAutoSize(bool on);

    // The size as placed on the window. The setters return what was kept.
    int Width() const { return width(); }
    int Height() const { return height(); }
    int setWidth(int width);
    int setHeight(int height);

    // AVI capture settings; an empty capture file means "capture.avi" in the
    // current directory.
    QString CaptureFile() const;
    void setCaptureFile(const QString& path) { m_captureFile = path; }
    int CaptureTimeLimit() const { return m_captureTimeLimit; }
    void setCaptureTimeLimit(int seconds) { m_captureTimeLimit = qMax(1, seconds); }
    int JpegQuality() const { return m_jpegQuality; }
    void setJpegQuality(int quality) { m_jpegQuality = qBound(1, quality, 100); }
    int AudioRate() const { return m_audioRate; }
    void setAudioRate(int rate) { m_audioRate = qBound(8000, rate, 96000); }
    int AudioChannels() const { return m_audioChannels; }
    void setAudioChannels(int channels) { m_audioChannels = qBound(1, channels, 2); }

    // Whether the station takes frames from this control (the live cycle is
    // on, or the remote service may ask for one). Without, nobody watching the
    // preview and no capture running, the device is released.
    void setFramesWanted(bool wanted) override;
    bool FramesWanted() const { return m_framesWanted; }
    QString cameraFault() const override { return m_backend->cameraFault(); }
    // Whether the preview is on a screen: Preview on, the control shown, its
    // window not minimised, and a display to show it on.
    bool previewSeen() const;

    // Writes the newest frame as a 24-bit bitmap, complete on return. A
    // released device is opened for it first; the wait for its first frame
    // is bounded by FirstFrameWaitMs.
    bool
    SaveFrameAsBitmap(const QString& path, QString* error = nullptr, SavedFrame* saved = nullptr,
                      AtomicFile::Durability durability = AtomicFile::Durability::Flushed) override;
    // Copies the last capture file to another name.
    bool SaveCaptureAs(const QString& path, QString* error = nullptr);
    // Starts an AVI capture. With PreRoll the capture is prepared and
    // PreRollEvent asks for StartPreRolledCapture or CancelPreRolledCapture.
    // Returns false with an empty error when the user declined to start.
    bool StartCapture(QString* error = nullptr);
    bool StartPreRolledCapture(QString* error = nullptr);
    bool CancelPreRolledCapture(QString* error = nullptr);
    // Ends a running capture; CaptureFinished reports the result.
    void StopCapture();
    bool CaptureRunning() const { return m_backend->isRecording(); }

    // The driver's dialogs, modal; false when the driver offers none or it was cancelled.
    bool ShowSourceDialog();
    bool ShowFormatDialog();
    bool ShowDisplayDialog();
    bool ShowCompressionDialog();
    bool ShowAudioFormatDialog();

    QSize sizeHint() const override { return {320, 240}; }

signals:
    void StatusEvent(int code, const QString& text);
    void ErrorEvent(int code, const QString& text);
    void YieldEvent();
    void FrameEvent();
    void PreRollEvent();
    void CaptureFinished(bool ok, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DriverDialogs dialogs() const;
    // Tells the back end who needs frames now: converted ones for a preview
    // on screen or a frame callback, the device itself for shots and captures.
    void updateDemand();
    void onFrameArrived();
    void applyAutoSize();
    static int keptExtent(int requested);
    static int runDialog(QDialog& dialog);

    std::unique_ptr<CaptureBackend> m_backend;
    FrameShooter m_shooter;
    QTimer m_captureLimit;
    QString m_captureFile;
    int m_captureTimeLimit = DefaultCaptureTimeLimitSeconds;
    int m_jpegQuality = 85;
    int m_audioRate = 44100;
    int m_audioChannels = 1;
    bool m_framesWanted = false;
    bool m_preRoll = false;
    bool m_frameCallback = false;
    bool m_stretchPreview = false;
    bool m_captureAudio = false;
    bool m_userConfirm = false;
    bool m_preview = true;
    bool m_autoCenter = false;
    bool m_autoSize = false;
};
