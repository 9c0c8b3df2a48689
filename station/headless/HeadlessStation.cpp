/*
 * Drives the live station without windows. The constructor registers this object as the live view
 * and loads the settings in the order of the window's load step. startLive and
 * startExternalControl then begin work, and close sets a flag that blocks both of them before
 * stopping the remote module and the live station. The remote module's stopped callback and the
 * pending-work query let the live station wait for a remote cycle before it ends.
 */
#include "station/headless/HeadlessStation.h"

#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "station/headless/RemoteControlLoader.h"
#include "station/settings/ScreenSettings.h"

HeadlessStation::HeadlessStation(const QString& dataDirectory,
                                 std::unique_ptr<CaptureBackend> captureBackend, QObject* parent)
    : QObject(parent), m_dataDirectory(dataDirectory), m_capture(std::move(captureBackend)),
      m_remoteFactory(RemoteControlLoader::open)
{
    LiveStationView& view = *this;
    m_live = std::make_unique<LiveStation>(m_dataDirectory, m_capture, m_transport, view, this);
    // The text is non-empty only while the remote module is stopping, and it names the work the
    // live station waits for.
    m_live->setPendingWork([this] { return remoteWork(); });
    connect(m_live.get(), &LiveStation::ended, this, [this] {
        EventLog::write(QStringLiteral("station ends"));
        emit ended();
    });
    load();
}

HeadlessStation::~HeadlessStation() = default;

// The main window's load step, without its controls.
void HeadlessStation::load()
{
    StationState& state = m_live->state();
    // SettingsLoaded is set back to true even when the screen settings fail; only a warning is
    // shown.
    state.SettingsLoaded = false;
    state.ENDFlag = false;
    // Channel 1 is chosen first, so it stays selected when gamenset.txt is unreadable or names no
    // valid channel.
    m_live->selectChannel(1);
    m_live->loadTimerSettings();
    m_live->loadPointInfo();
    m_live->loadUploadSettings();
    if (!applyScreenSettings())
        StationMessageBox::hook().show(MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                                       QStringLiteral("画面情報を取得できませんでした。"));
    state.SettingsLoaded = true;
    EventLog::write(
        QStringLiteral("station ready without windows, data directory %1").arg(m_dataDirectory));
}

// gamenset.txt: the capture driver, the channel and the JPEG size. A value
// out of range keeps its default (the first working driver, the LAN, full
// size) and is reported as the window reports it.
bool HeadlessStation::applyScreenSettings()
{
    ScreenSettings screen;
    if (!m_live->store().readScreen(screen)) {
        // On a failed read, driver 0 is still connected, and the reduction and external-control
        // values stay as they were.
        m_capture.connectDriver(0);
        return false;
    }
    bool ok = m_capture.connectDriver(screen.DriverIndex);
    // ok collects every check. For example, a driver that connects together with JpegReduction 5
    // leaves m_reduction unchanged and returns false.
    if (screen.NetworkChoice == 0 || screen.NetworkChoice == 1)
        m_live->selectChannel(screen.NetworkChoice);
    else
        ok = false;
    if (screen.JpegReduction >= 0 && screen.JpegReduction < 4)
        m_reduction = screen.JpegReduction;
    else
        ok = false;
    // Any nonzero value enables external control, and it is applied even when other values were
    // out of range.
    m_externalControlSet = screen.ExternalControl != 0;
    return ok;
}

void HeadlessStation::startExternalControl()
{
    // Repeated calls do nothing once a module exists, so at most one remote module is created.
    if (!m_externalControlSet || m_remote || m_closeRequested)
        return;
    QString error;
    m_remote = m_remoteFactory(
        m_dataDirectory, m_live->state(), [this] { remoteStopped(); }, &error);
    // On failure the live station is not switched to external control.
    if (!m_remote) {
        EventLog::error(QStringLiteral("external control cannot start: %1").arg(error));
        return;
    }
    m_remote->start();
    m_live->setExternalControl(true);
}

void HeadlessStation::startLive()
{
    if (m_closeRequested)
        return;
    // The toggle runs only when live is not already running, so a second call cannot stop it.
    if (m_live->state().LIVE_Running == 0)
        m_live->toggleLive();
}

void HeadlessStation::close()
{
    m_closeRequested = true;
    // The remote module is asked to stop before the live station closes.
    if (m_remote)
        m_remote->stop();
    m_live->close();
}

// A close asked for during a remote cycle ends the station once the service
// has published "Live Stop".
void HeadlessStation::remoteStopped()
{
    // Without ENDFlag set, a stopped service leaves the live station running.
    if (m_live->state().ENDFlag)
        m_live->endWhenIdle();
}

QString HeadlessStation::remoteWork() const
{
    return m_remote && m_remote->isStopping() ? QStringLiteral("a remote cycle") : QString();
}

QString HeadlessStation::location() const
{
    return m_live->state().pointInfo.CAM1_point;
}

bool HeadlessStation::stopOnErrorChecked() const
{
    return m_live->state().uploadSettings.Tx_status != 0;
}
