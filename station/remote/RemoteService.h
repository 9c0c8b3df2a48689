#pragma once

#include "base/WindowTimer.h"
#include "camera/CamLink.h"
#include "camera/CameraOperator.h"
#include "station/remote/RemoteCommand.h"
#include "station/remote/RemoteDisplay.h"
#include "station/remote/RemoteTransfers.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Inet;
class UploadTransport;
struct CameraState;
struct StationState;

// The remote camera service: every period it fetches the command file that
// the web site writes, carries out a visitor's command on the camera and
// answers with caminfo.txt. One visitor at a time holds control, until the
// conflict time-out after their last executed command; a waiting visitor's
// command then takes control in the cycle that finds it. When nobody has
// steered for a while, the camera goes back to its idle view. On the LAN
// channel the files stay in the data directory; on the internet they travel
// by HTTP (command.txt) and FTP (everything the station writes).
//
// Everything runs on the UI thread. Transfers and camera transactions let
// the event loop run while they wait; the busy flag keeps a tick that comes
// meanwhile from starting a second cycle, and a stop asked for during a
// cycle waits for its end, so that "Live Stop" is the last file published.
class RemoteService : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a clock that never jumps; the conflict time-out is
    // measured on it, so neither midnight nor a clock change holds control.
    using MonotonicClock = std::function<qint64()>;

    RemoteService(const QString& dataDirectory, StationState& state, UploadTransport& uploader,
                  Inet& inet, QObject* parent = nullptr);
    ~RemoteService() override;

    // The window's first showing: the first model, speed and address.
    void Form_Load();
    // Starts the service: the period of the channel, the command file reset
    // to "No Command" (three attempts), Timer1 on.
    void Init_Form();
    // Stops the service and publishes "Live Stop" (three attempts); during a
    // cycle, after that cycle. stopped() follows either way.
    void Close_Form();
    // One service cycle.
    void Timer1_Timer();

    bool Command_Read();
    bool Command_Reset();
    bool Command_LiveStop();
    bool CamInfo_Write(int parRcvStat);

    // Executors: true when the camera acknowledged.
    bool CAM_Home();
    bool CAM_Reset();
    bool CAM_Power();
    bool CAM_Pan();
    bool CAM_Tilt();
    bool CAM_Zoom();
    bool CAM_AESet();
    bool CAM_Bright(const QString& direction);
    bool CAM_ResetAll();
    // Pan, tilt and zoom steps at once: one pan-tilt and one zoom transaction.
    bool CAM_View(int pan, int tilt, int zoom);

    void SetForm_CAM_LeftRight();
    void SetForm_CAM_UpDown();
    void SetForm_CAM_ZoomCtrl();
    void SetForm_CAM_AE();
    // The power switch as CAM_Power shows it.
    void SetForm_CAM_Power();

    WindowTimer& Timer1() { return m_Timer1; }
    CamLink& link() { return m_link; }
    RemoteTransfers& transfers() { return m_transfers; }
    const RemoteDisplay& display() const { return m_display; }
    bool NoControlUser() const { return m_NoControlUser; }
    const QString& ControlUser() const { return m_ControlUser; }

    // Between Init_Form and the end of the stop.
    bool isRunning() const { return m_running; }
    // A stop waits for the running cycle or is publishing "Live Stop".
    bool isStopping() const { return m_stopPending || m_stopping; }
    bool isBusy() const { return m_busy; }

    void setMonotonicClock(MonotonicClock clock) { m_clock = std::move(clock); }

    static const QString CommandFileName;
    static const QString CamInfoFileName;
    // The user ID of caminfo.txt when the station moved the camera itself.
    static const QString StationUserId;

signals:
    // Some field of display() changed.
    void displayChanged();
    // Close_Form has ended: "Live Stop" is published, or the attempts failed.
    void stopped();

private:
    // A command carried out whose status file has not reached the server
    // yet; the next cycle only retries the status file.
    struct Executed
    {
        QString userId;
        QString commandTime;
        int receiveState = 0;
    };

    void serveCommand();
    // Steps 4..6 of the cycle; true when the visitor's camera differs.
    bool selectCamera();
    void showCommandTimes(const QDateTime& commandTime);
    int executeCommand(bool changed);
    bool runOperation();
    void loadModel(const QString& model);
    void carryOut(bool changed);
    void reportExecuted(const Executed& executed);
    bool holderTimedOut() const;
    void releaseControl();
    void checkConflictTimeOut();
    void checkIdleView();
    void moveToIdleView();
    bool publishCamInfo(const QString& userId, const CameraState& camera, int receiveState);
    void finishPendingStop();
    void publishLiveStop();
    bool publishCommandFile(const QString& value, const QString& remark);
    bool repeatUpTo3(bool (RemoteService::*step)());

    void showSetting(CameraOperator::Setting setting);
    void commandFinished(bool acknowledged);
    void setStatus(const QString& text);
    void centreBrightBar();
    // Logs a problem of the command file once, not every period.
    void noteProblem(const QString& text);
    QString path(const QString& fileName) const;
    bool onLan() const;

    QString m_dataDirectory;
    StationState& m_state;
    CameraState& m_camera;
    CamLink m_link;
    CameraOperator m_operator;
    RemoteTransfers m_transfers;
    WindowTimer m_Timer1;
    RemoteDisplay m_display;
    MonotonicClock m_clock;

    bool m_NoControlUser = true;
    QString m_ControlUser;
    RemoteCommand m_command;
    std::optional<qint64> m_LastExecTick;
    std::optional<Executed> m_executed;
    // What this cycle's command file held: the holder's own command, carried
    // out and reported; or nothing to carry out at all.
    bool m_holderCommandDone = false;
    bool m_nothingPending = false;
    // Since when nobody has steered (the start or the last command carried
    // out), and whether the camera went to its idle view since.
    qint64 m_idleSince = 0;
    bool m_idleViewShown = false;
    QString m_lastProblem;

    bool m_busy = false;
    bool m_running = false;
    bool m_stopPending = false;
    bool m_stopping = false;
};
