#pragma once

#include "station/core/PeriodGrid.h"
#include "station/core/StationState.h"
#include "station/core/UploadDriver.h"
#include "station/health/AlertRunner.h"
#include "station/health/PictureAgeCheck.h"
#include "station/health/StationStatus.h"
#include "station/settings/SettingsStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class LiveShot;
class StationArchive;
class ShotSource;
struct SavedFrame;
class UploadTransport;
class WindowTimer;

// What the live cycle shows and reads on the main window. The station
// without windows shows nothing and answers from its settings.
class LiveStationView
{
public:
    virtual ~LiveStationView() = default;

    // The lamp, the status text, the switch's caption and the capture button.
    virtual void showLive(bool) {}
    // The period of the selected channel.
    virtual void showPeriod(const QString&) {}
    // The "撮影中" banner while a shot's files are made.
    virtual void showShooting(bool) {}
    virtual void showShotFrame(const QByteArray& /*bitmap*/, const QString& /*bitmapPath*/) {}
    // Every schedule tick: the clock and the settings other windows edit.
    virtual void showScheduleTick(const QDateTime&) {}
    // The schedule switches live on; a minimised station comes back to view.
    virtual void liveStartedBySchedule() {}
    // Live cannot run on a period of 0 ms; the reason, in the user's words.
    virtual void liveRefused(const QString& /*reason*/) {}
    // An upload run's banner and the capture panel's status code.
    virtual void showBanner(const QString&) {}
    virtual void showBanner() {}
    virtual void hideBanner() {}
    virtual void clearStatusCode() {}

    // Index of the selected reduction (0 full size .. 3 one eighth), -1 for none.
    virtual int selectedReduction() const = 0;
    // The location text as entered; leading blanks are the shot's to drop.
    virtual QString location() const = 0;
    virtual bool stopOnErrorChecked() const = 0;
};

// The live cycle of the station, with or without windows: the run-time state
// and the settings records, the schedule timer (Timer1) and the shot timer
// (Timer2), the shot, the upload run, and the end of the program once
// nothing it started is still on its way.
class LiveStation : public QObject, private UploadDriverHost
{
    Q_OBJECT

public:
    LiveStation(const QString& dataDirectory, ShotSource& camera, UploadTransport& transport,
                LiveStationView& view, QObject* parent = nullptr);
    ~LiveStation() override;

    StationState& state() { return m_state; }
    const StationState& state() const { return m_state; }
    SettingsStore& store() { return m_store; }
    const QString& dataDirectory() const { return m_dataDirectory; }

    // The settings files the live cycle runs on, read at start-up and again
    // when a settings window closes.
    void loadTimerSettings();
    void loadPointInfo();
    void loadUploadSettings();

    // Live on: shots on the period's grid from the next whole multiple of the
    // period on the wall clock. Refused, with one line that says why, while
    // the selected channel's period is 0.
    void StartLive();
    void StopLive() override;
    // The live switch: starts the cycle on the selected channel's period, or stops it.
    void toggleLive();
    // 0 the internet channel (uploads), 1 the LAN; the period follows.
    void selectChannel(int index);
    void applyChannelPeriod();
    // While external control is on, the remote service may ask for a shot at
    // any time, so the camera stays open as while live.
    void setExternalControl(bool on);

    void Timer1_Timer();
    void Timer2_Timer();
    // Publishes the shot on the internet channel; the program ends after the
    // run when a close was asked for during it.
    void FTPUP();
    bool isShotRunning() const { return m_shotRunning; }

    // A close: the station ends at once when nothing runs, else after the
    // upload run or the other work pendingWork names, whose end calls
    // endWhenIdle(). Returns whether it ended at once.
    bool close();
    void endWhenIdle();
    // The name of work that must end before the program ("a remote cycle"),
    // empty when there is none.
    using PendingWork = std::function<QString()>;
    void setPendingWork(PendingWork pendingWork) { m_pendingWork = std::move(pendingWork); }

    // The clock the schedule reads on every Timer1 tick; local time.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    WindowTimer* const Timer1;
    WindowTimer* const Timer2;

    // A failed upload run that may pass is tried again after 2, 4, 8 ... s
    // while the next shot is not due.
    static constexpr int FirstRetryDelayMs = 2000;
    // status.json is replaced every period, and this often while live is off.
    static constexpr int IdleStatusEveryMs = 60000;
    // The data disk is nearly full below either bound.
    static constexpr qint64 DiskLowBytes = 100LL * 1024 * 1024;
    static constexpr int DiskLowPercent = 5;
    // The published picture is looked at on the web server every this many
    // shots, and is stale when older than this many periods and a minute.
    static constexpr int PictureCheckEveryShots = 10;
    static constexpr int PictureStalePeriods = 3;

    const StationStatus& status() const { return m_status; }
    AlertRunner& alerts() { return m_alerts; }
    bool retryPending() const { return m_retryTimer.isActive(); }
    int retryRemainingMs() const { return m_retryTimer.remainingTime(); }
    // Tests shorten the first pause; the doubling stays.
    void setFirstRetryDelay(int ms) { m_firstRetryDelayMs = ms; }

signals:
    // Everything has stopped; the program is to end.
    void ended();
    // The live chain moved on: a shot and its upload run ended, or the
    // station waits on purpose (live off, or between shots). Nothing comes
    // while a shot or a transfer is under way, so a watchdog fed by it
    // notices a station stuck past its own bounds.
    void chainProgressed();

private:
    void updateFramesWanted();
    bool refuseLiveWithoutPeriod();
    void startGrid();
    // Arms Timer2 for the grid's next point after the shot that ran.
    void armNextShot();
    QString pendingWork() const;

    // The shot's frame: false, with the camera's fault raised, when the
    // capture had no fresh frame and the shot must publish nothing.
    bool takeFrame(const QString& bitmapPath, SavedFrame* saved);
    // The upload run of a shot and its retries.
    void publishShot();
    void runUploadAndJudge();
    void retryUpload();
    bool retryFitsBeforeNextShot(int delayMs) const;
    // Faults, status.json and the owner's alerts.
    void watchHealth();
    void checkDisk();
    void checkPublishedPicture();
    void judgePictureAge(const QString& url, qint64 seconds);
    void writeStatus();
    // status.json beside the picture on the internet channel, so that the
    // web page can say when an idle station comes back: when live goes off
    // and every tenth shot, never during a shot's own upload run.
    void publishStatusWhenFree();

    // The upload driver's view of the station.
    void showBanner(const QString& caption) override;
    void showBanner() override;
    void hideBanner() override;
    void setTimer2Enabled(bool enabled) override;
    bool stopOnErrorChecked() const override;
    void clearStatusCode() override;
    bool failuresAreKnown() const override;

    QString m_dataDirectory;
    ShotSource& m_camera;
    LiveStationView& m_view;
    StationState m_state;
    SettingsStore m_store;
    std::unique_ptr<LiveShot> m_liveShot;
    // The dated archive: a shot on its grid is kept, and sent after a good live transfer.
    std::unique_ptr<StationArchive> m_archive;
    std::unique_ptr<UploadDriver> m_uploadDriver;
    PendingWork m_pendingWork;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    // The shots' grid on the monotonic clock, and the point of the shot that
    // runs or ran last (-1 before the first on a new grid).
    QElapsedTimer m_monotonic;
    PeriodGrid m_grid;
    qint64 m_shotPoint = -1;
    // An overrun is said once, until the shots fit their period again.
    bool m_overrunSaid = false;
    bool m_externalControl = false;
    bool m_shotRunning = false;
    bool m_ended = false;

    QTimer m_retryTimer;
    int m_firstRetryDelayMs = FirstRetryDelayMs;
    int m_retryDelayMs = FirstRetryDelayMs;
    // The live cycle judges stop-on-error itself, once retries are over.
    bool m_deferStopOnError = false;

    StationStatus m_status;
    AlertRunner m_alerts;
    PictureAgeCheck m_pictureAge;
    QElapsedTimer m_sinceStatus;
    int m_shotsSincePictureCheck = 0;
    bool m_statusWriteFailed = false;
    bool m_statusPublishDue = false;
    // The schedule's next switch, worked out once a minute.
    qint64 m_nextSwitchMinute = -1;
    bool m_nextSwitchLive = false;
};
