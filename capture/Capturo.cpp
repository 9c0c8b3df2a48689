/*
 * Hosts a capture back end in a widget that previews its frames, records to a capture file and
 * saves single frames. Back-end signals reach it through the constructor's connections, and each
 * frame arrival drives auto-size, repainting and the frame and yield events. updateDemand runs
 * after every change in who needs frames (preview visibility, the frame callback, a capture, a new
 * driver or format) and decides whether the back end delivers every frame and whether the device
 * stays open. A recording goes StartCapture, an optional pre-roll pause, then
 * StartPreRolledCapture, with a single-shot timer calling StopCapture at the time limit.
 */
#include "capture/Capturo.h"

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "capture/CaptureAudioFormatDialog.h"
#include "capture/CaptureCompressionDialog.h"
#include "capture/CaptureDisplayDialog.h"
#include "capture/CaptureFormatDialog.h"
#include "capture/CaptureSourceDialog.h"
#include "capture/GstCaptureBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace {

// Function-local statics are built on first use, so a runner or check set before any Capturo
// exists still takes effect; an empty runner means exec().
Capturo::DialogRunner& dialogRunner()
{
    static Capturo::DialogRunner runner;
    return runner;
}

Capturo::DisplayCheck& displayCheck()
{
    static Capturo::DisplayCheck check;
    return check;
}

// The offscreen and minimal platforms have no screen, so a preview there never counts as seen.
bool platformHasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// Returns the runner it replaces so that a test can put it back afterwards.
Capturo::DialogRunner Capturo::setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = dialogRunner();
    dialogRunner() = std::move(runner);
    return previous;
}

Capturo::DisplayCheck Capturo::setDisplayCheck(DisplayCheck check)
{
    DisplayCheck previous = displayCheck();
    displayCheck() = std::move(check);
    return previous;
}

// A replacement runner can accept or reject without showing the dialog; otherwise exec() blocks
// until the user closes it.
int Capturo::runDialog(QDialog& dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog.exec();
}

Capturo::Capturo(QWidget* parent) : Capturo(std::make_unique<GstCaptureBackend>(), parent)
{
    // The first driver that works; the test pattern comes last.
    for (int i = 0; i < DeviceCount(); ++i) {
        QString error;
        // A driver that fails to connect is logged and the next index is tried; when every index
        // fails, the loop ends with none connected.
        if (setDeviceIndex(i, &error))
            break;
        EventLog::warning(
            QStringLiteral("capture: cannot connect %1: %2").arg(DeviceName(i), error));
    }
}

Capturo::Capturo(std::unique_ptr<CaptureBackend> backend, QWidget* parent)
    : QWidget(parent), m_backend(std::move(backend)), m_shooter(*m_backend)
{
    resize(sizeHint());
    // paintEvent fills the whole rectangle black before drawing, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_captureLimit.setSingleShot(true);
    connect(&m_captureLimit, &QTimer::timeout, this, &Capturo::StopCapture);
    connect(m_backend.get(), &CaptureBackend::frameArrived, this, &Capturo::onFrameArrived);
    connect(m_backend.get(), &CaptureBackend::statusReported, this, &Capturo::StatusEvent);
    connect(m_backend.get(), &CaptureBackend::errorReported, this, &Capturo::ErrorEvent);
    connect(m_backend.get(), &CaptureBackend::recordingFinished, this,
            [this](bool ok, const QString& error) {
                // The finished capture no longer counts in updateDemand, so demand is recomputed
                // once the limit timer is stopped.
                m_captureLimit.stop();
                updateDemand();
                EventLog::write(ok ? QStringLiteral("capture: AVI written to %1").arg(CaptureFile())
                                   : QStringLiteral("capture: AVI capture failed: %1").arg(error));
                emit CaptureFinished(ok, error);
            });
}

Capturo::~Capturo()
{
    // The back end's pipeline stops before the widget it reports to is gone.
    m_backend.reset();
}

int Capturo::DeviceCount() const
{
    return m_backend->driverCount();
}

QString Capturo::DeviceName(int index) const
{
    return m_backend->driverName(index);
}

QString Capturo::DeviceStatus() const
{
    return m_backend->driverStatus();
}

int Capturo::DeviceIndex() const
{
    return m_backend->connectedDriver();
}

bool Capturo::setDeviceIndex(int index, QString* error)
{
    // Switching drivers is refused during a capture; after a successful switch demand is
    // recomputed for the new driver and the preview repainted.
    if (CaptureRunning()) {
        setError(error, QStringLiteral("A capture is in progress."));
        return false;
    }
    QString reason;
    if (!m_backend->connectDriver(index, &reason)) {
        setError(error, reason);
        return false;
    }
    updateDemand();
    update();
    return true;
}

DriverDialogs Capturo::dialogs() const
{
    return m_backend->driverDialogs(DeviceIndex());
}

void Capturo::setStretchPreview(bool on)
{
    m_stretchPreview = on;
    update();
}

void Capturo::setPreview(bool on)
{
    m_preview = on;
    updateDemand();
    update();
}

void Capturo::setFrameCallback(bool on)
{
    m_frameCallback = on;
    updateDemand();
}

void Capturo::setFramesWanted(bool wanted)
{
    m_framesWanted = wanted;
    updateDemand();
}

bool Capturo::previewSeen() const
{
    // The preview counts as seen only when it is on, the widget is visible, its top-level window
    // is not minimised, and the display check (or, without one, the platform) reports a screen.
    if (!m_preview || !isVisible() || window()->isMinimized())
        return false;
    return displayCheck() ? displayCheck()() : platformHasDisplay();
}

void Capturo::updateDemand()
{
    const bool seen = previewSeen();
    // Every frame is asked for while the preview is seen, the frame callback is on or a capture
    // runs.
    m_backend->setEveryFrame(seen || m_frameCallback || CaptureRunning());
    // Without a driver there is no device to keep open, and during a capture the device's open
    // state is left as it is; only the every-frame setting changes.
    if (DeviceIndex() < 0 || CaptureRunning())
        return;
    QString reason;
    // The device stays open while frames are seen, wanted for shots or sent to the callback; a
    // failure is reported as error code 1.
    if (!FrameShooter::keepDeviceOpen(*m_backend, seen || m_framesWanted || m_frameCallback,
                                      &reason))
        emit ErrorEvent(1, reason);
}

void Capturo::showEvent(QShowEvent*)
{
    // Minimising is a state of the top-level window, not of this control.
    if (window() != this)
        window()->installEventFilter(this);
    updateDemand();
}

void Capturo::hideEvent(QHideEvent*)
{
    updateDemand();
}

bool Capturo::eventFilter(QObject* watched, QEvent* event)
{
    // Minimising or restoring the top-level window changes previewSeen, so demand is recomputed.
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        updateDemand();
    return QWidget::eventFilter(watched, event);
}

void Capturo::setAutoCenter(bool on)
{
    m_autoCenter = on;
    update();
}

void Capturo::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

int Capturo::keptExtent(int requested)
{
    // Clamps to the allowed range, then clears the lowest bit to keep the extent even: a request
    // of 321 inside the range becomes 320.
    return qBound(MinimumExtent, requested, MaximumExtent) & ~1;
}

int Capturo::setWidth(int requested)
{
    // While auto-size is on the frame decides the size, so the request is ignored; either way the
    // caller gets the width actually kept.
    if (!m_autoSize)
        resize(keptExtent(requested), height());
    return width();
}

int Capturo::setHeight(int requested)
{
    if (!m_autoSize)
        resize(width(), keptExtent(requested));
    return height();
}

void Capturo::applyAutoSize()
{
    if (!m_autoSize)
        return;
    const QImage frame = m_backend->latestFrame();
    // The widget takes the newest frame's size, each side clamped and made even; with no frame yet
    // the size stays as it is.
    if (!frame.isNull())
        resize(keptExtent(frame.width()), keptExtent(frame.height()));
}

void Capturo::onFrameArrived()
{
    applyAutoSize();
    // Repaints only for a preview someone sees; during a capture each frame also fires the yield
    // event.
    if (previewSeen())
        update();
    if (m_frameCallback)
        emit FrameEvent();
    if (CaptureRunning())
        emit YieldEvent();
}

void Capturo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Nobody sees an offscreen preview: drawing it would only convert frames.
    const QImage frame = previewSeen() ? m_backend->latestFrame() : QImage();
    if (frame.isNull())
        return;
    if (m_stretchPreview) {
        painter.drawImage(rect(), frame);
        return;
    }
    QPoint origin(0, 0);
    if (m_autoCenter)
        origin = QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2);
    painter.drawImage(origin, frame);
}

bool Capturo::SaveFrameAsBitmap(const QString& path, QString* error, SavedFrame* saved,
                                AtomicFile::Durability durability)
{
    // The shooter is handed updateDemand as a callback, so demand can be recomputed around the
    // shot.
    return m_shooter.save(path, durability, error, saved, [this] { updateDemand(); });
}

QString Capturo::CaptureFile() const
{
    if (!m_captureFile.isEmpty())
        return m_captureFile;
    // Without a chosen file, capture.avi in the current directory, made absolute.
    return QDir::current().absoluteFilePath(QStringLiteral("capture.avi"));
}

bool Capturo::SaveCaptureAs(const QString& path, QString* error)
{
    if (CaptureRunning()) {
        setError(error, QStringLiteral("A capture is in progress."));
        return false;
    }
    const QString source = CaptureFile();
    if (!QFileInfo::exists(source)) {
        setError(error, QStringLiteral("No capture has been recorded yet."));
        return false;
    }
    // Saving onto the capture file itself succeeds without copying; a target that does not exist
    // yet has an empty canonical path and so never matches the existing source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        return true;
    QString reason;
    if (!AtomicFile::copy(source, path, &reason)) {
        setError(error, reason);
        return false;
    }
    return true;
}

bool Capturo::StartCapture(QString* error)
{
    // Cleared first, so a false return after the user cancels the confirmation leaves no error
    // text.
    setError(error, QString());
    if (DeviceIndex() < 0) {
        setError(error, QStringLiteral("No capture driver is connected."));
        return false;
    }
    if (CaptureRunning()) {
        setError(error, QStringLiteral("A capture is in progress."));
        return false;
    }
    if (m_userConfirm) {
        const auto answer = StationMessageBox::hook().show(
            MessageBoxHook::Icon::Question, StationMessageBox::applicationTitle(),
            QStringLiteral("Click OK to start capturing to %1.").arg(CaptureFile()),
            MessageBoxHook::Buttons::OkCancel);
        if (answer != MessageBoxHook::Answer::Ok)
            return false;
    }
    RecordingRequest request;
    request.path = CaptureFile();
    request.jpegQuality = m_jpegQuality;
    request.audio = m_captureAudio;
    request.audioRate = m_audioRate;
    request.audioChannels = m_audioChannels;
    QString reason;
    const bool prepared = m_backend->prepareRecording(request, &reason);
    // Recomputed whether or not preparation succeeded, since a prepared recording already counts
    // as a running capture.
    updateDemand();
    if (!prepared) {
        setError(error, reason);
        return false;
    }
    if (m_preRoll) {
        // A prepared capture that nobody starts is given up after the time
        // limit, so the preview does not stay frozen.
        m_captureLimit.start(m_captureTimeLimit * 1000);
        emit PreRollEvent();
        return true;
    }
    return StartPreRolledCapture(error);
}

bool Capturo::StartPreRolledCapture(QString* error)
{
    QString reason;
    if (!m_backend->startRecording(&reason)) {
        setError(error, reason);
        return false;
    }
    // The timer restarts when recording really starts, so the full limit counts from here; a limit
    // of 30 seconds gives a 30000 ms timer.
    m_captureLimit.start(m_captureTimeLimit * 1000);
    return true;
}

bool Capturo::CancelPreRolledCapture(QString* error)
{
    // A prepared capture shows up as CaptureRunning, so that is what this checks before telling
    // the back end to drop it.
    if (!CaptureRunning()) {
        setError(error, QStringLiteral("No capture has been prepared."));
        return false;
    }
    m_backend->cancelRecording();
    return true;
}

void Capturo::StopCapture()
{
    // The limit timer stops first, so it cannot fire StopCapture again after a manual stop.
    m_captureLimit.stop();
    m_backend->stopRecording();
}

bool Capturo::ShowSourceDialog()
{
    if (!HasSourceDialog())
        return false;
    CaptureSourceDialog dialog(m_backend->sourceControls(), this);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    const auto values = dialog.changedValues();
    // Only changed controls are applied; each failure is reported as error code 1, the remaining
    // controls are still tried, and the dialog still counts as accepted.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString reason;
        if (!m_backend->setSourceControl(it.key(), it.value(), &reason))
            emit ErrorEvent(1, reason);
    }
    return true;
}

bool Capturo::ShowFormatDialog()
{
    if (!HasFormatDialog())
        return false;
    CaptureFormatDialog dialog(m_backend->formatChoices(), m_backend->videoFormat(), this);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    const VideoFormat chosen = dialog.format();
    // An unchanged format is accepted without reconnecting the driver.
    if (chosen == m_backend->videoFormat())
        return true;
    QString reason;
    const bool changed = m_backend->setVideoFormat(chosen, &reason);
    // A new format reconnects the driver, which opens its device.
    updateDemand();
    if (!changed) {
        emit ErrorEvent(1, reason);
        return false;
    }
    // After a format change, auto-size fits the widget to the new frame size.
    applyAutoSize();
    return true;
}

bool Capturo::ShowDisplayDialog()
{
    if (!HasDisplayDialog())
        return false;
    CaptureDisplayDialog dialog(m_preview, m_stretchPreview, m_autoCenter, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    // Accepting applies all three display flags, each setter repainting the preview.
    setPreview(dialog.preview());
    setStretchPreview(dialog.stretch());
    setAutoCenter(dialog.center());
    return true;
}

bool Capturo::ShowCompressionDialog()
{
    if (!HasCompressionDialog())
        return false;
    CaptureCompressionDialog dialog(m_jpegQuality, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    setJpegQuality(dialog.quality());
    return true;
}

bool Capturo::ShowAudioFormatDialog()
{
    if (!HasAudioFormatDialog())
        return false;
    CaptureAudioFormatDialog dialog(m_audioRate, m_audioChannels, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;
    setAudioRate(dialog.rate());
    setAudioChannels(dialog.channels());
    return true;
}
