#include "station/core/LiveStation.h"

#include "base/EventLog.h"
#include "base/LeadingBlanks.h"
#include "base/StationMessageBox.h"
#include "base/WindowTimer.h"
#include "capture/ShotSource.h"
#include "station/archive/StationArchive.h"
#include "station/core/LiveShot.h"

#include <QFileInfo>
#include <QStorageInfo>

LiveStation::LiveStation(const QString& dataDirectory, ShotSource& camera,
                         UploadTransport& transport, LiveStationView& view, QObject* parent)
    : QObject(parent), Timer1(new WindowTimer(this, 1000, true)),
      Timer2(new WindowTimer(this, 1000, false)), m_dataDirectory(dataDirectory), m_camera(camera),
      m_view(view), m_store(dataDirectory),
      m_liveShot(std::make_unique<LiveShot>(dataDirectory, m_store)),
      m_archive(std::make_unique<StationArchive>(dataDirectory, &transport))
{
    UploadDriverHost& host = *this;
    m_uploadDriver = std::make_unique<UploadDriver>(m_dataDirectory, transport, host);
    m_monotonic.start();
    connect(Timer1, &WindowTimer::Timer, this, &LiveStation::Timer1_Timer);
    connect(Timer2, &WindowTimer::Timer, this, &LiveStation::Timer2_Timer);

    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &LiveStation::retryUpload);
    m_state.faults.setListener([this](const FaultBook::Event& event) { m_alerts.alert(event); });
    connect(&m_pictureAge, &PictureAgeCheck::aged, this, &LiveStation::judgePictureAge);
    m_status.started = m_clock();
    m_sinceStatus.start();
}

LiveStation::~LiveStation() = default;

void LiveStation::loadTimerSettings()
{
    m_store.readTimer(m_state.timerSettings);
    m_state.schedule.reset();
}

void LiveStation::loadPointInfo()
{
    m_store.readPoint(m_state.pointInfo);
}

void LiveStation::loadUploadSettings()
{
    m_store.readUpload(m_state.uploadSettings);
    QString problems;
    m_state.config = StationConfig::read(m_dataDirectory, &problems);
    if (!problems.isEmpty())
        EventLog::warning(problems);
    m_alerts.setCommand(m_state.config.alertCommand);
    m_archive->setConfig(m_state.config);
    Timer2->setInterval(UploadSettings::periodMilliseconds(m_state.uploadSettings.Cycle_Time1));
    Timer2->setEnabled(false);
    m_view.showPeriod(m_state.uploadSettings.Cycle_Time1);
}

void LiveStation::StartLive()
{
    if (refuseLiveWithoutPeriod())
        return;
    const bool wasLive = m_state.LIVE_Running == 1;
    m_state.LIVE_Running = 1;
    m_view.showLive(true);
    if (!wasLive || !Timer2->Enabled())
        startGrid();
    updateFramesWanted();
    if (!wasLive)
        EventLog::write(QStringLiteral("live on, period %1 ms").arg(Timer2->Interval()));
}

void LiveStation::StopLive()
{
    const bool wasLive = m_state.LIVE_Running == 1;
    m_state.LIVE_Running = 0;
    m_view.showLive(false);
    Timer2->setEnabled(false);
    updateFramesWanted();
    if (wasLive) {
        EventLog::write(QStringLiteral("live off"));
        m_statusPublishDue = true;
        QTimer::singleShot(0, this, &LiveStation::publishStatusWhenFree);
    }
}

// A period of 0 ms would leave live on without a single shot, which looks
// like a station at work and publishes nothing.
bool LiveStation::refuseLiveWithoutPeriod()
{
    if (Timer2->Interval() > 0)
        return false;
    const bool lan = m_state.IT_select == 1;
    EventLog::error(QStringLiteral("live refused: the period of the %1 channel is 0 ms; set %2 "
                                   "in the upload settings or with halvex-settings")
                        .arg(lan ? QStringLiteral("LAN") : QStringLiteral("internet"),
                             lan ? QStringLiteral("Cycle_Time1") : QStringLiteral("Cycle_Time2")));
    m_view.liveRefused(
        QStringLiteral("%1の周期が 0 ms "
                       "のため、ライブを開始できません。アップロ－ド設定で周期を設定してください。")
            .arg(lan ? QStringLiteral("LAN") : QStringLiteral("インターネット")));
    return true;
}

// The first shot comes at the next whole multiple of the period on the wall
// clock (a 60 s period shoots on the minute); from there the grid runs on
// the monotonic clock, which neither midnight nor a clock change moves.
void LiveStation::startGrid()
{
    const qint64 period = Timer2->Interval();
    const qint64 delay =
        PeriodGrid::delayToWallMultiple(m_clock().time().msecsSinceStartOfDay(), period);
    m_grid.start(m_monotonic.elapsed(), period, delay);
    m_shotPoint = -1;
    m_overrunSaid = false;
    Timer2->enableAfter(static_cast<int>(delay));
}

void LiveStation::armNextShot()
{
    // The period was changed while the shot ran: a grid of its own.
    if (m_grid.period() != Timer2->Interval()) {
        startGrid();
        return;
    }
    const qint64 now = m_monotonic.elapsed();
    const PeriodGrid::Next next = m_grid.after(m_shotPoint, now);
    if (next.skipped > 0 && !m_overrunSaid) {
        m_overrunSaid = true;
        EventLog::warning(QStringLiteral("shots take longer than the period of %1 ms; each waits "
                                         "for the next point of the period (%2 skipped)")
                              .arg(m_grid.period())
                              .arg(next.skipped));
    } else if (next.skipped == 0) {
        m_overrunSaid = false;
    }
    Timer2->enableAfter(static_cast<int>(next.delayMs));
}

void LiveStation::toggleLive()
{
    applyChannelPeriod();
    if (m_state.LIVE_Running != 0) {
        StopLive();
        return;
    }
    m_view.showShooting(false);
    StartLive();
}

void LiveStation::selectChannel(int index)
{
    m_state.IT_select = index == 1 ? 1 : 0;
    applyChannelPeriod();
}

// The period of the selected channel: Cycle_Time1 on the LAN, Cycle_Time2 on
// the internet.
void LiveStation::applyChannelPeriod()
{
    const QString& period = m_state.uploadSettings.channelPeriod(m_state.IT_select);
    Timer2->setInterval(UploadSettings::periodMilliseconds(period));
    m_view.showPeriod(period);
    if (m_state.LIVE_Running == 1 && Timer2->Enabled() && m_grid.period() != Timer2->Interval())
        startGrid();
}

void LiveStation::setExternalControl(bool on)
{
    m_externalControl = on;
    updateFramesWanted();
}

// The capture device is kept open while a shot may be asked for: live on, or
// the remote service steering the camera. Otherwise it is released unless
// someone watches the preview (a camera's light goes off).
void LiveStation::updateFramesWanted()
{
    m_camera.setFramesWanted(m_state.LIVE_Running == 1 || m_externalControl);
}

// The schedule: refreshes the clock and the displays of the settings that
// other windows edit, then switches the live cycle by the timers.
void LiveStation::Timer1_Timer()
{
    watchHealth();
    const QDateTime now = m_clock();
    // The timer of timer.txt, or the rules of halvex3.conf.
    const QList<Schedule::Switch> switches =
        m_state.schedule.tick(m_state.timerSettings, m_state.config, now);
    m_view.showScheduleTick(now);
    for (Schedule::Switch change : switches) {
        if (change == Schedule::Switch::StartLive) {
            m_view.liveStartedBySchedule();
            StartLive();
        } else if (change == Schedule::Switch::StopLive) {
            StopLive();
            m_archive->finishDay(now.date());
        }
    }
}

// One shot of the live cycle. Timer2 stays off while the shot runs and is
// armed again only at its end, so ticks never pile up; the busy flag keeps a
// tick that arrives during an upload from starting a second shot.
void LiveStation::Timer2_Timer()
{
    if (m_shotRunning)
        return;
    m_shotRunning = true;
    m_retryTimer.stop();
    m_shotPoint = m_grid.pointAt(m_monotonic.elapsed());
    Timer2->setEnabled(false);
    m_view.showShooting(true);

    const QString bitmapPath = m_state.uploadSettings.CAM1_bmpAddr;
    SavedFrame saved;
    const bool framed = takeFrame(bitmapPath, &saved);
    if (framed) {
        m_view.showShotFrame(saved.bitmap, bitmapPath);
        m_liveShot->run(bitmapPath, m_state.uploadSettings.CAM1_jpgAddr, m_view.selectedReduction(),
                        withoutLeadingBlanks(m_view.location()), m_state.pointInfo, saved.bitmap,
                        saved.frame.planes);
        m_status.lastShot = m_clock();
        ++m_status.counters.shots;
        m_archive->afterShot({m_status.lastShot, m_state.LIVE_Running == 1, m_grid.period(),
                              m_state.uploadSettings.CAM1_jpgAddr, m_state.pointInfo.CAM1_point,
                              m_state.IT_select == 0});
    }
    // The driver's buffer goes back before the upload, which may take long.
    saved = {};
    m_view.showShooting(false);

    if (framed && m_state.IT_select == 0) {
        publishShot();
        if (m_state.ENDFlag && !m_state.FTPFlag) {
            m_shotRunning = false;
            return;
        }
        checkPublishedPicture();
    }

    // The upload driver re-arms Timer2 after every transfer; a stop that came
    // during the shot (the button, the schedule, stop-on-error) must win.
    if (m_state.LIVE_Running == 1)
        armNextShot();
    else
        Timer2->setEnabled(false);
    m_shotRunning = false;
    checkDisk();
    writeStatus();
    publishStatusWhenFree();
    emit chainProgressed();
}

// A camera that delivers nothing fresh publishes nothing: the picture and
// point.txt of the last good shot stay, with their own time, rather than an
// old frame under a new time. The fault is said once, not every period. A
// bitmap that could not be written on a full disk is the disk's fault.
bool LiveStation::takeFrame(const QString& bitmapPath, SavedFrame* saved)
{
    QString error;
    if (m_camera.SaveFrameAsBitmap(bitmapPath, &error, saved, AtomicFile::Durability::Replaced)) {
        m_state.faults.clear(FaultBook::Fault::CameraLost);
        return true;
    }
    ++m_status.counters.shotsRefused;
    checkDisk();
    const QString cameraFault = m_camera.cameraFault();
    if (cameraFault.isEmpty() && m_state.faults.isActive(FaultBook::Fault::DiskLow))
        return false;
    const bool known = m_state.faults.isActive(FaultBook::Fault::CameraLost);
    m_state.faults.fail(FaultBook::Fault::CameraLost, error);
    if (!known) {
        EventLog::warning(
            QStringLiteral("frame not saved: %1; the shot publishes nothing").arg(error));
        StationMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                       StationMessageBox::applicationTitle(), error);
    }
    return false;
}

void LiveStation::publishShot()
{
    m_retryDelayMs = m_firstRetryDelayMs;
    runUploadAndJudge();
}

// A run that failed for a cause that may pass is tried again, after a pause
// that doubles each time, while the next shot is not due: the files on disk
// are still the newest shot's. Stop-on-error stops live once no retry is left.
void LiveStation::runUploadAndJudge()
{
    m_deferStopOnError = true;
    FTPUP();
    m_deferStopOnError = false;
    const UploadDriver::Run& run = m_uploadDriver->lastRun();
    if (!run.failed) {
        ++m_status.counters.uploads;
        m_status.lastGoodUpload = m_clock();
        m_state.faults.clear(FaultBook::Fault::UploadsFailing);
        m_archive->sendNext(m_state.uploadSettings, true);
        return;
    }
    ++m_status.counters.uploadsFailed;
    m_state.faults.fail(FaultBook::Fault::UploadsFailing, run.reason);
    if (m_state.ENDFlag || m_state.LIVE_Running != 1)
        return;
    if (run.mayPass && retryFitsBeforeNextShot(m_retryDelayMs)) {
        m_retryTimer.start(m_retryDelayMs);
        m_retryDelayMs *= 2;
        return;
    }
    if (m_view.stopOnErrorChecked())
        StopLive();
}

bool LiveStation::retryFitsBeforeNextShot(int delayMs) const
{
    return Timer2->Enabled() && Timer2->remainingTime() > delayMs;
}

// A retry that ran into the next point of the grid (the upload driver keeps
// Timer2 off while it sends) is followed by that shot at once.
void LiveStation::retryUpload()
{
    if (m_shotRunning || m_state.LIVE_Running != 1 || m_state.IT_select != 0 || m_state.ENDFlag)
        return;
    m_shotRunning = true;
    ++m_status.counters.retries;
    runUploadAndJudge();
    m_shotRunning = false;
    writeStatus();
    publishStatusWhenFree();
    emit chainProgressed();
    const bool shotDue = m_grid.after(m_shotPoint, m_monotonic.elapsed()).skipped > 0;
    if (shotDue && m_state.LIVE_Running == 1 && !m_state.ENDFlag)
        Timer2_Timer();
}

// Every schedule tick: the faults' summaries, and while no shot runs, the
// word that the station waits on purpose.
void LiveStation::watchHealth()
{
    m_state.faults.tick();
    if (m_shotRunning)
        return;
    if (m_state.LIVE_Running != 1 && m_sinceStatus.elapsed() >= IdleStatusEveryMs) {
        checkDisk();
        writeStatus();
    }
    emit chainProgressed();
}

void LiveStation::checkDisk()
{
    QStorageInfo disk(m_dataDirectory);
    if (!disk.isValid() || disk.bytesTotal() <= 0)
        return;
    const qint64 free = disk.bytesAvailable();
    const qint64 total = disk.bytesTotal();
    const int percent = int(free * 100 / total);
    if (free < DiskLowBytes || percent < DiskLowPercent) {
        m_state.faults.fail(FaultBook::Fault::DiskLow,
                            QStringLiteral("%1 MB free of %2 MB (%3 %) on %4")
                                .arg(free / (1024 * 1024))
                                .arg(total / (1024 * 1024))
                                .arg(percent)
                                .arg(disk.rootPath()));
    } else {
        m_state.faults.clear(FaultBook::Fault::DiskLow);
    }
}

// What visitors see: a web server that keeps serving an old file (a cache, a
// wrong folder, uploads that land elsewhere) is found by the picture's age
// as the web server itself tells it.
void LiveStation::checkPublishedPicture()
{
    if (++m_shotsSincePictureCheck < PictureCheckEveryShots)
        return;
    m_shotsSincePictureCheck = 0;
    m_statusPublishDue = true;
    const QString base = m_state.uploadSettings.OpenURLPass.trimmed();
    if (base.isEmpty())
        return;
    QString url = base;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    url += m_state.uploadSettings.remoteDirectory() + QLatin1Char('/') +
           QFileInfo(m_state.uploadSettings.CAM1_jpgAddr).fileName();
    m_pictureAge.check(url);
}

// A failed look says nothing of the picture: the uploads' own fault tells
// of a server out of reach.
void LiveStation::judgePictureAge(const QString& url, qint64 seconds)
{
    const qint64 limit = PictureStalePeriods * qint64(Timer2->Interval()) / 1000 + 60;
    if (seconds > limit) {
        m_state.faults.fail(
            FaultBook::Fault::PictureStale,
            QStringLiteral("%1 is %2 s old by the web server's clock").arg(url).arg(seconds));
    } else {
        m_state.faults.clear(FaultBook::Fault::PictureStale);
    }
}

void LiveStation::publishStatusWhenFree()
{
    if (!m_statusPublishDue || m_shotRunning || m_ended || m_state.ENDFlag ||
        m_state.IT_select != 0 || !m_state.uploadSettings.DialUpName.isEmpty())
        return;
    m_statusPublishDue = false;
    writeStatus();
    m_state.FTPFlag = true;
    m_uploadDriver->sendFile(m_state.uploadSettings, m_state.config,
                             m_dataDirectory + QLatin1Char('/') + StationStatus::FileName);
    m_state.FTPFlag = false;
    if (m_state.ENDFlag)
        endWhenIdle();
}

void LiveStation::writeStatus()
{
    m_sinceStatus.restart();
    const QDateTime now = m_clock();
    m_status.updated = now;
    m_status.live = m_state.LIVE_Running == 1;
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (minute != m_nextSwitchMinute || m_status.live != m_nextSwitchLive) {
        m_nextSwitchMinute = minute;
        m_nextSwitchLive = m_status.live;
        const auto next = m_state.schedule.nextSwitch(m_state.timerSettings, now, m_status.live);
        m_status.nextSwitch = next ? next->when : QDateTime();
        m_status.nextSwitchOn = next && next->on;
    }
    m_status.internet = m_state.IT_select == 0;
    m_status.periodMs = Timer2->Interval();
    m_status.takeFaults(m_state.faults);
    // A data directory that refuses the file (read-only, full) is said once,
    // not every period; a full disk is already the disk's fault.
    QString error;
    const bool written = m_status.write(m_dataDirectory, &error);
    if (!written && !m_statusWriteFailed && !m_state.faults.isActive(FaultBook::Fault::DiskLow))
        EventLog::warning(QStringLiteral("status: %1").arg(error));
    m_statusWriteFailed = !written;
}

void LiveStation::FTPUP()
{
    m_state.FTPFlag = true;
    m_uploadDriver->FTPUP(m_state.uploadSettings, m_state.config);
    m_state.FTPFlag = false;
    if (m_state.ENDFlag)
        endWhenIdle();
}

QString LiveStation::pendingWork() const
{
    if (m_state.FTPFlag)
        return QStringLiteral("an upload run");
    return m_pendingWork ? m_pendingWork() : QString();
}

bool LiveStation::close()
{
    const QString running = pendingWork();
    if (running.isEmpty()) {
        endWhenIdle();
        return true;
    }
    if (!m_state.ENDFlag) {
        m_state.ENDFlag = true;
        EventLog::write(QStringLiteral("close requested during %1; ending after it").arg(running));
    }
    return false;
}

void LiveStation::endWhenIdle()
{
    if (m_ended || !pendingWork().isEmpty())
        return;
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    m_retryTimer.stop();
    m_ended = true;
    emit ended();
}

void LiveStation::showBanner(const QString& caption)
{
    m_view.showBanner(caption);
}

void LiveStation::showBanner()
{
    m_view.showBanner();
}

void LiveStation::hideBanner()
{
    m_view.hideBanner();
}

// The driver re-arms the cycle after each transfer while the transfer itself
// lets clicks and the schedule run: only a live station may be re-armed.
void LiveStation::setTimer2Enabled(bool enabled)
{
    if (enabled && m_state.LIVE_Running == 1)
        armNextShot();
    else
        Timer2->setEnabled(false);
}

bool LiveStation::stopOnErrorChecked() const
{
    return !m_deferStopOnError && m_view.stopOnErrorChecked();
}

bool LiveStation::failuresAreKnown() const
{
    return m_state.faults.isActive(FaultBook::Fault::UploadsFailing);
}

void LiveStation::clearStatusCode()
{
    m_view.clearStatusCode();
}
