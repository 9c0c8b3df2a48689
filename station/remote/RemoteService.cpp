#include "station/remote/RemoteService.h"

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "camera/CameraState.h"
#include "camera/Mod_EVI.h"
#include "serial/Varro6Core.h"
#include "station/core/StationState.h"
#include "station/remote/CamInfoFile.h"
#include "station/settings/SettingsRecordFile.h"

#include <QDir>
#include <QFile>
#include <chrono>

namespace {

const QString kReceiveOk = QStringLiteral("Receive data OK.");
const QString kReceiveError = QStringLiteral("Receive data error.");
const QString kNoControlUser = QStringLiteral("No Control User");
const QString kTimeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void showWarning(const QString& text)
{
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning,
                                   StationMessageBox::applicationTitle(), text);
}

} // namespace

const QString RemoteService::CommandFileName = QStringLiteral("command.txt");
const QString RemoteService::CamInfoFileName = QStringLiteral("caminfo.txt");
const QString RemoteService::StationUserId = QStringLiteral("station");

RemoteService::RemoteService(const QString& dataDirectory, StationState& state,
                             UploadTransport& uploader, Inet& inet, QObject* parent)
    : QObject(parent), m_dataDirectory(dataDirectory), m_state(state), m_camera(state.camera),
      m_operator(m_camera, m_link), m_transfers(state.uploadSettings, state.config, uploader, inet,
                                                [this](const QString& text) { setStatus(text); }),
      m_clock(steadyMilliseconds)
{
    m_link.setCameraAddrSource([this] { return m_camera.Camera_Addr; });
    // The service runs unattended: a missing port is reported in the status
    // and the log at every cycle, never as a box that waits for a click.
    m_link.Varro61().setErrorBoxesShown(false);
    connect(&m_link, &CamLink::LblStatusChanged, this, &RemoteService::setStatus);
    connect(&m_operator, &CameraOperator::settingChanged, this, &RemoteService::showSetting);
    connect(&m_operator, &CameraOperator::commandFinished, this, &RemoteService::commandFinished);
    connect(&m_Timer1, &WindowTimer::Timer, this, &RemoteService::Timer1_Timer);
    centreBrightBar();
}

RemoteService::~RemoteService() = default;

void RemoteService::centreBrightBar()
{
    m_display.brightBar = (m_display.brightRange.maximum - m_display.brightRange.minimum) / 2;
}

QString RemoteService::path(const QString& fileName) const
{
    return m_dataDirectory + QLatin1Char('/') + fileName;
}

bool RemoteService::onLan() const
{
    return m_state.IT_select == 1;
}

void RemoteService::setStatus(const QString& text)
{
    m_display.status = text;
    emit displayChanged();
}

void RemoteService::noteProblem(const QString& text)
{
    if (text == m_lastProblem)
        return;
    m_lastProblem = text;
    if (!text.isEmpty())
        EventLog::warning(QStringLiteral("remote control: %1").arg(text));
}

void RemoteService::Form_Load()
{
    centreBrightBar();
    m_display.modelEntry = 0;
    m_display.speedEntry = 0;
    m_display.addressEntry = 0;
    m_camera.Camera_type = Mod_EVI::modelNames().constFirst();
    loadModel(m_camera.Camera_type);
    emit displayChanged();
}

void RemoteService::loadModel(const QString& model)
{
    Mod_EVI::Load_CamTables(model);
    Mod_EVI::Set_CamRanges(model, m_display.tiltRange, m_display.panRange, m_display.zoomRange);
}

// ---- Start and stop ----

bool RemoteService::repeatUpTo3(bool (RemoteService::*step)())
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if ((this->*step)())
            return true;
    }
    return false;
}

void RemoteService::Init_Form()
{
    const QString& period = m_state.uploadSettings.channelPeriod(m_state.IT_select);
    m_Timer1.setInterval(UploadSettings::periodMilliseconds(period));
    m_NoControlUser = true;
    m_LastExecTick.reset();
    m_executed.reset();
    m_lastProblem.clear();
    m_idleSince = m_clock();
    m_idleViewShown = false;
    m_running = true;
    // Ticks that come while the resets wait for the server return at once.
    m_busy = true;
    const bool reset = repeatUpTo3(&RemoteService::Command_Reset);
    m_busy = false;
    if (!reset)
        showWarning(QStringLiteral("コマンドファイルの初期化に失敗しました"));
    // The station may be closed while the resets wait.
    if (m_stopPending) {
        finishPendingStop();
        return;
    }
    m_Timer1.setEnabled(true);
    setStatus(kNoControlUser);
    EventLog::write(QStringLiteral("remote control on, every %1 ms").arg(m_Timer1.Interval()));
}

void RemoteService::Close_Form()
{
    m_Timer1.setEnabled(false);
    if (m_stopping)
        return;
    if (m_busy) {
        m_stopPending = true;
        return;
    }
    publishLiveStop();
}

void RemoteService::finishPendingStop()
{
    if (!m_stopPending)
        return;
    m_stopPending = false;
    publishLiveStop();
}

void RemoteService::publishLiveStop()
{
    m_stopping = true;
    m_busy = true;
    const bool published = repeatUpTo3(&RemoteService::Command_LiveStop);
    m_busy = false;
    m_stopping = false;
    m_running = false;
    if (!published)
        showWarning(QStringLiteral("コマンドファイルの終了処理に失敗しました"));
    EventLog::write(published ? QStringLiteral("remote control off: command.txt reads Live Stop")
                              : QStringLiteral("remote control off: Live Stop not published"),
                    published ? EventLog::Level::Info : EventLog::Level::Warning);
    emit stopped();
}

bool RemoteService::Command_Reset()
{
    return publishCommandFile(RemoteCommand::NoCommand, RemoteCommand::NoCommandRemark);
}

bool RemoteService::Command_LiveStop()
{
    return publishCommandFile(RemoteCommand::LiveStop, RemoteCommand::LiveStopRemark);
}

// Writes the one-record file, and on the internet sends it and fetches it
// back: only a server that now serves it counts as a success.
bool RemoteService::publishCommandFile(const QString& value, const QString& remark)
{
    const QString temporary = path(QStringLiteral("temp/") + CommandFileName);
    QString error;
    // A data directory copied by hand may lack its temp folder.
    QDir().mkpath(path(QStringLiteral("temp")));
    if (!SettingsRecordFile::write(temporary, {SettingsRecord{value, remark, true}}, 0644,
                                   &error) ||
        !AtomicFile::copy(temporary, path(CommandFileName), &error)) {
        noteProblem(QStringLiteral("command.txt not written: %1").arg(error));
        return false;
    }
    if (onLan())
        return true;
    if (!m_transfers.File_UpLoad(temporary))
        return false;
    QFile::remove(temporary);
    if (!m_transfers.File_DownLoad(path(QStringLiteral("temp")), CommandFileName)) {
        EventLog::warning(m_transfers.lastFetchError());
        return false;
    }
    const auto records = SettingsRecordFile::read(temporary);
    return records && !records->isEmpty() && records->first().key == value &&
           records->first().value == remark;
}

// ---- The cycle ----

void RemoteService::Timer1_Timer()
{
    if (m_busy)
        return;
    m_busy = true;
    m_holderCommandDone = false;
    m_nothingPending = false;
    if (Command_Read())
        serveCommand();
    checkConflictTimeOut();
    checkIdleView();
    m_busy = false;
    finishPendingStop();
}

bool RemoteService::Command_Read()
{
    const QString commandPath = path(CommandFileName);
    // A web host that cannot be reached fails every period: one fault for
    // it, with a line when it starts and when it ends.
    if (!onLan()) {
        QFile::remove(commandPath);
        if (!m_transfers.File_DownLoad(m_dataDirectory, CommandFileName)) {
            m_state.faults.fail(FaultBook::Fault::RemoteFailing, m_transfers.lastFetchError());
            return false;
        }
        m_state.faults.clear(FaultBook::Fault::RemoteFailing);
    }
    QString error;
    QList<SettingsProblem> problems;
    const auto records = SettingsRecordFile::read(commandPath, &problems, &error);
    if (!records || records->isEmpty()) {
        noteProblem(records ? QStringLiteral("command.txt is empty") : error);
        return false;
    }
    const QString user = records->first().key;
    if (user == RemoteCommand::NoCommand) {
        m_NoControlUser = true;
        m_nothingPending = true;
        setStatus(kNoControlUser);
        noteProblem({});
        return false;
    }
    // Another visitor's command waits while the holder's time runs.
    const bool otherVisitor = !m_NoControlUser && user != m_ControlUser;
    if (otherVisitor && !holderTimedOut())
        return false;
    if (!RemoteCommand::isAcceptableUserId(user)) {
        noteProblem(QStringLiteral("command.txt record 1 (user ID) refused"));
        return false;
    }
    // Values may stand without quotes, and the fetched text ends in an empty
    // line; anything else that is not two plain fields in the records read
    // may have been cut anywhere.
    problems.removeIf([](const SettingsProblem& problem) {
        return problem.line > RemoteCommand::RecordCount ||
               SettingsRecordFile::isUnquotedKey(problem);
    });
    if (!problems.isEmpty()) {
        noteProblem(QStringLiteral("command.txt line %1: %2")
                        .arg(problems.first().line)
                        .arg(problems.first().text));
        return false;
    }
    const auto command = RemoteCommand::fromRecords(*records, &error);
    if (!command) {
        noteProblem(QStringLiteral("command.txt: %1").arg(error));
        return false;
    }
    // Once the holder's time is up, the waiting visitor's command takes
    // control in this cycle: no "No Command" comes in between, so the page
    // that wrote it never sees it undone.
    if (otherVisitor)
        releaseControl();
    if (m_NoControlUser)
        m_ControlUser = user;
    m_command = *command;
    m_camera.Command_Time = m_command.commandTime;
    m_camera.Cam_Command = m_command.operation;
    return true;
}

void RemoteService::serveCommand()
{
    // A value out of its range would index a table or reach the camera.
    if (const QString error = m_command.rangeError(); !error.isEmpty()) {
        noteProblem(QStringLiteral("command.txt %1 is out of range").arg(error));
        return;
    }
    noteProblem({});
    bool changed = m_NoControlUser;
    changed = selectCamera() || changed;
    const QDateTime commandTime = *RemoteCommand::parseTime(m_command.commandTime);
    showCommandTimes(commandTime);
    if (m_NoControlUser || m_camera.Old_Time.secsTo(m_camera.New_Time) != 0)
        carryOut(changed);
    m_holderCommandDone = !m_NoControlUser && m_camera.Old_Time.secsTo(m_camera.New_Time) == 0;
    m_nothingPending = m_holderCommandDone;
}

// Steps 9 to 12, once per command: a command whose status file did not
// reach the server is not carried out again, only its status is retried.
void RemoteService::carryOut(bool changed)
{
    if (m_executed && m_executed->userId == m_ControlUser &&
        m_executed->commandTime == m_command.commandTime) {
        reportExecuted(*m_executed);
        return;
    }
    const int receiveState = executeCommand(changed);
    m_LastExecTick = m_clock();
    m_idleSince = *m_LastExecTick;
    m_idleViewShown = false;
    m_executed = Executed{m_ControlUser, m_command.commandTime, receiveState};
    EventLog::write(
        QStringLiteral("remote command %1 of %2 (%3): %4")
            .arg(m_command.operation)
            .arg(m_ControlUser, m_command.commandTime,
                 receiveState == 0 ? QStringLiteral("done") : QStringLiteral("camera error")),
        receiveState == 0 ? EventLog::Level::Info : EventLog::Level::Warning);
    reportExecuted(*m_executed);
}

bool RemoteService::selectCamera()
{
    bool changed = false;
    const QStringList models = Mod_EVI::modelNames();
    if (const qsizetype entry = models.indexOf(m_command.model); entry >= 0) {
        if (m_command.model != m_camera.Camera_type) {
            changed = true;
            loadModel(m_command.model);
        }
        m_display.modelEntry = int(entry);
        m_camera.Camera_type = m_command.model;
    }
    m_display.speedEntry = m_command.panSpeed - 1;
    m_camera.Pan_spd = Mod_EVI::Speed_Table().value(m_command.panSpeed - 1);
    m_camera.Tilt_spd = Mod_EVI::Speed_Table().value(m_command.tiltSpeed - 1);
    if (m_command.address != m_camera.Camera_Addr) {
        changed = true;
        m_display.addressEntry = m_command.address - 1;
        m_camera.Camera_Addr = m_command.address;
    }
    emit displayChanged();
    return changed;
}

void RemoteService::showCommandTimes(const QDateTime& commandTime)
{
    m_display.commandTime = commandTime.toString(kTimeFormat);
    m_camera.New_Time = commandTime;
    if (!m_NoControlUser) {
        m_display.oldTime = m_camera.Old_Time.toString(kTimeFormat);
        m_display.difference = QString::number(m_camera.Old_Time.secsTo(m_camera.New_Time));
    }
    emit displayChanged();
}

// Steps 9 and 10: a new visitor or another camera starts from what the
// camera reports; returns the receive state for caminfo.txt.
int RemoteService::executeCommand(bool changed)
{
    bool ok = true;
    if (m_command.operation == RemoteCommand::ResetAll || changed) {
        ok = CAM_ResetAll();
        if (!ok)
            setStatus(kReceiveError);
    }
    if (ok)
        ok = runOperation();
    return ok ? 0 : 1;
}

bool RemoteService::runOperation()
{
    switch (m_command.operation) {
    case RemoteCommand::Power:
        m_camera.POWER = m_command.power;
        return CAM_Power();
    case RemoteCommand::NoOperation:
        return true;
    case RemoteCommand::Home:
        return CAM_Home();
    case RemoteCommand::Zoom:
        m_camera.Wide_count = m_command.zoom;
        return CAM_Zoom();
    case RemoteCommand::Pan:
        m_camera.Right_count = m_command.pan;
        return CAM_Pan();
    case RemoteCommand::Tilt:
        m_camera.Up_count = m_command.tilt;
        return CAM_Tilt();
    case RemoteCommand::AutoExposure:
        m_camera.AE_EN = m_command.ae;
        return CAM_AESet();
    case RemoteCommand::BrightnessUp:
        return CAM_Bright(QStringLiteral("UP"));
    case RemoteCommand::BrightnessDown:
        return CAM_Bright(QStringLiteral("DOWN"));
    case RemoteCommand::Reset:
        return CAM_Reset();
    case RemoteCommand::View:
        return CAM_View(m_command.pan, m_command.tilt, m_command.zoom);
    default:
        // ResetAll ran before the operation.
        return true;
    }
}

void RemoteService::reportExecuted(const Executed& executed)
{
    if (!CamInfo_Write(executed.receiveState))
        return;
    m_camera.Old_Time = m_camera.New_Time;
    m_executed.reset();
    if (m_NoControlUser)
        EventLog::write(QStringLiteral("remote control taken by %1").arg(m_ControlUser));
    m_NoControlUser = false;
}

bool RemoteService::holderTimedOut() const
{
    if (m_NoControlUser || !m_LastExecTick)
        return false;
    const qint64 timeOut = qint64(m_state.uploadSettings.ExcTimeOut) * 1000;
    return *m_LastExecTick + timeOut < m_clock();
}

void RemoteService::releaseControl()
{
    EventLog::write(QStringLiteral("remote control of %1 timed out").arg(m_ControlUser));
    m_NoControlUser = true;
}

// The holder's last command is older than the conflict time-out: the file
// reads "No Command" again. Only the holder's own command, carried out, is
// replaced; anything else in the file (another visitor's command, one that
// was refused) has not been judged by this cycle and stays for the next.
void RemoteService::checkConflictTimeOut()
{
    if (m_holderCommandDone && holderTimedOut() && Command_Reset())
        releaseControl();
}

// Nobody has steered for the idle time: the camera goes back to its idle
// view, once until a visitor commands again. Only in a cycle whose file held
// nothing to carry out, so that no visitor's command waits for the move.
void RemoteService::checkIdleView()
{
    const int minutes = m_state.config.idleViewMinutes;
    if (minutes <= 0 || m_idleViewShown || !m_nothingPending || !m_running || m_stopPending ||
        m_clock() - m_idleSince < qint64(minutes) * 60 * 1000)
        return;
    m_idleViewShown = true;
    moveToIdleView();
}

void RemoteService::moveToIdleView()
{
    StationConfig::View view;
    QString error;
    if (!StationConfig::parseView(m_state.config.idleView, &view, &error)) {
        noteProblem(QStringLiteral("remote/idle_view: %1").arg(error));
        return;
    }
    // Before any visitor's command, and when no window loaded a model (the
    // station runs unseen), the camera is the one the window's lists select.
    if (!Mod_EVI::modelNames().contains(m_camera.Camera_type)) {
        m_camera.Camera_type = Mod_EVI::modelNames().value(m_display.modelEntry);
        loadModel(m_camera.Camera_type);
    }
    if (m_camera.Camera_Addr < 1 || m_camera.Camera_Addr > 7)
        m_camera.Camera_Addr = m_display.addressEntry + 1;
    if (m_camera.Pan_spd.isEmpty() || m_camera.Tilt_spd.isEmpty())
        m_operator.setSpeedEntry(m_display.speedEntry);
    const int receiveState = CAM_View(view.pan, view.tilt, view.zoom) ? 0 : 1;
    EventLog::write(
        QStringLiteral("remote camera back to its idle view %1 after %2 minutes "
                       "without a command: %3")
            .arg(m_state.config.idleView)
            .arg(m_state.config.idleViewMinutes)
            .arg(receiveState == 0 ? QStringLiteral("done") : QStringLiteral("camera error")),
        receiveState == 0 ? EventLog::Level::Info : EventLog::Level::Warning);
    CameraState reported = m_camera;
    reported.Command_Time = QDateTime::currentDateTime().toString(kTimeFormat);
    publishCamInfo(StationUserId, reported, receiveState);
}

bool RemoteService::CamInfo_Write(int parRcvStat)
{
    return publishCamInfo(m_ControlUser, m_camera, parRcvStat);
}

bool RemoteService::publishCamInfo(const QString& userId, const CameraState& camera,
                                   int receiveState)
{
    const QString infoPath = path(CamInfoFileName);
    QString error;
    if (!CamInfoFile::write(infoPath, userId, camera, receiveState, &error)) {
        noteProblem(QStringLiteral("caminfo.txt not written: %1").arg(error));
        return false;
    }
    if (onLan())
        return true;
    return m_transfers.File_UpLoad(infoPath);
}

// ---- The camera ----

void RemoteService::commandFinished(bool acknowledged)
{
    if (!acknowledged)
        noteProblem(QStringLiteral("camera on %1: %2")
                        .arg(m_link.Varro61().devicePath(), m_link.failureText()));
    setStatus(acknowledged ? kReceiveOk : kReceiveError);
}

bool RemoteService::CAM_Power()
{
    return m_operator.apply(CameraOperator::Setting::Power);
}

bool RemoteService::CAM_Pan()
{
    return m_operator.apply(CameraOperator::Setting::Pan);
}

bool RemoteService::CAM_Tilt()
{
    return m_operator.apply(CameraOperator::Setting::Tilt);
}

bool RemoteService::CAM_Zoom()
{
    return m_operator.apply(CameraOperator::Setting::Zoom);
}

bool RemoteService::CAM_AESet()
{
    return m_operator.apply(CameraOperator::Setting::AutoExposure);
}

// Brightness works in bright mode only: automatic exposure goes off first.
bool RemoteService::CAM_Bright(const QString& direction)
{
    if (m_camera.AE_EN == 1)
        m_operator.applyValue(CameraOperator::Setting::AutoExposure, 0);
    return m_operator.brightness(direction.toUpper() == QLatin1String("UP")
                                     ? ViscaCommands::Brightness::Up
                                     : ViscaCommands::Brightness::Down);
}

bool RemoteService::CAM_Home()
{
    return m_operator.home();
}

bool RemoteService::CAM_Reset()
{
    if (!m_operator.home() || !m_operator.panTiltReset() || !m_operator.zoomWide())
        return false;
    return m_operator.applyValue(CameraOperator::Setting::AutoExposure, 1);
}

bool RemoteService::CAM_View(int pan, int tilt, int zoom)
{
    return m_operator.moveTo(pan, tilt, zoom);
}

// Starts a visitor from what the camera reports. The first inquiry without
// a valid reply ends the reading; what the ones before it found stays.
bool RemoteService::CAM_ResetAll()
{
    using Setting = CameraOperator::Setting;
    for (const auto& [setting, value] :
         {std::pair{Setting::Pan, 0}, std::pair{Setting::Tilt, 0}, std::pair{Setting::Zoom, 0},
          std::pair{Setting::AutoExposure, 1}, std::pair{Setting::Power, 0}})
        m_operator.set(setting, value);
    const bool ok = m_operator.readCamera();
    m_operator.takeApplied();
    return ok;
}

// ---- What the window shows ----

void RemoteService::showSetting(CameraOperator::Setting setting)
{
    switch (setting) {
    case CameraOperator::Setting::Pan:
        SetForm_CAM_LeftRight();
        break;
    case CameraOperator::Setting::Tilt:
        SetForm_CAM_UpDown();
        break;
    case CameraOperator::Setting::Zoom:
        SetForm_CAM_ZoomCtrl();
        break;
    case CameraOperator::Setting::AutoExposure:
        SetForm_CAM_AE();
        break;
    case CameraOperator::Setting::Power:
        SetForm_CAM_Power();
        break;
    }
}

void RemoteService::SetForm_CAM_LeftRight()
{
    m_display.panLabel = Mod_EVI::stepText(m_camera.Right_count);
    m_display.panBar = m_camera.Right_count;
    emit displayChanged();
}

void RemoteService::SetForm_CAM_UpDown()
{
    m_display.tiltLabel = Mod_EVI::stepText(m_camera.Up_count);
    m_display.tiltBar = m_camera.Up_count;
    emit displayChanged();
}

void RemoteService::SetForm_CAM_ZoomCtrl()
{
    m_display.zoomLabel = QString::number(m_camera.Wide_count);
    m_display.zoomBar = m_camera.Wide_count;
    emit displayChanged();
}

void RemoteService::SetForm_CAM_AE()
{
    m_display.aeChecked = m_camera.AE_EN != 0;
    if (m_display.aeChecked)
        centreBrightBar();
    emit displayChanged();
}

void RemoteService::SetForm_CAM_Power()
{
    m_display.powerOn = m_camera.POWER == 1;
    emit displayChanged();
}
