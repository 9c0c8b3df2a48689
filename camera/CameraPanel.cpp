/*
 * Drives the manual camera panel: each control change goes through change() into the panel's own
 * CameraOperator, and the operator's settingChanged signal comes back through showSetting() to
 * update the Display and emit displayChanged. Event_Enable decides whether a change is sent to the
 * camera or only taken quietly as applied; it is switched off around loading, aligning and
 * resetting, so that the list selections made there neither send commands nor read the camera. The
 * Busy_ flags drop a change to a setting whose own change is still running, because a
 * transaction's wait runs the event loop.
 */
#include "camera/CameraPanel.h"

#include "base/StationMessageBox.h"
#include "camera/CameraState.h"

namespace {

const QString kReceiveOk = QStringLiteral("Receive data OK.");
const QString kReceiveError = QStringLiteral("Receive data error.");

constexpr int kSpeedEntryAtLoad = 4;

} // namespace

// m_link is declared before m_operator, so it is already constructed when the operator takes a
// reference to it.
CameraPanel::CameraPanel(CameraState& camera, QObject* parent)
    : QObject(parent), m_camera(camera), m_operator(camera, m_link)
{
    // The link reads the address from the shared state for every packet, so selectAddress needs
    // nothing further on the link.
    m_link.setCameraAddrSource([this] { return m_camera.Camera_Addr; });
    connect(&m_operator, &CameraOperator::settingChanged, this, &CameraPanel::showSetting);
    connect(&m_operator, &CameraOperator::commandStarted, this,
            [this] { Wait_Mode(QStringLiteral("ON")); });
    connect(&m_operator, &CameraOperator::commandFinished, this, &CameraPanel::commandFinished);
}

void CameraPanel::showSetting(Setting setting)
{
    switch (setting) {
    case Setting::Pan:
        m_display.panBar = m_camera.Right_count;
        m_display.panLabel = Mod_EVI::stepText(m_camera.Right_count);
        break;
    case Setting::Tilt:
        m_display.tiltBar = m_camera.Up_count;
        m_display.tiltLabel = Mod_EVI::stepText(m_camera.Up_count);
        break;
    case Setting::Zoom:
        m_display.zoomBar = m_camera.Wide_count;
        m_display.zoomLabel = QString::number(m_camera.Wide_count);
        break;
    // Turning AE on disables the brightness steps and centres the bar; turning it off leaves the
    // bar where it stands.
    case Setting::AutoExposure:
        m_display.aeChecked = m_camera.AE_EN != 0;
        m_display.brightEnabled = !m_display.aeChecked;
        if (m_display.aeChecked)
            centreBrightBar();
        break;
    case Setting::Power:
        m_display.powerOn = m_camera.POWER != 0;
        break;
    }
    emit displayChanged();
}

void CameraPanel::centreBrightBar()
{
    // Half the range's width: with brightRange 0..14 the bar stands at 7.
    m_display.brightBar = (m_display.brightRange.maximum - m_display.brightRange.minimum) / 2;
}

void CameraPanel::commandFinished(bool acknowledged)
{
    setStatus(acknowledged ? kReceiveOk : kReceiveError);
    Wait_Mode(QStringLiteral("OFF"));
}

void CameraPanel::setStatus(const QString& text)
{
    emit statusShown(text);
}

void CameraPanel::reportCamInfo(bool ok)
{
    if (ok) {
        setStatus(kReceiveOk);
        return;
    }
    setStatus(kReceiveError);
    // A failed read also raises a warning box; a successful one only sets the status.
    StationMessageBox::hook().show(MessageBoxHook::Icon::Warning,
                                   StationMessageBox::applicationTitle(),
                                   QStringLiteral("カメラの情報を取得できませんでした"));
}

void CameraPanel::Wait_Mode(const QString& mode)
{
    // Any text other than ON or OFF is ignored and emits nothing.
    const QString upper = mode.toUpper();
    if (upper == QLatin1String("ON"))
        m_waiting = true;
    else if (upper == QLatin1String("OFF"))
        m_waiting = false;
    else
        return;
    emit waitingChanged(m_waiting);
}

void CameraPanel::Form_Load()
{
    // With events off, selectModel and selectAddress below neither reset the controls nor read the
    // camera.
    Event_Enable = false;
    selectModel(0);
    selectSpeed(kSpeedEntryAtLoad);
    selectAddress(0);
    Event_Enable = true;
    // The bars are taken as applied at their display values (0 on the first load), so m_applied
    // matches the state without any command.
    centreBrightBar();
    quietly(Setting::Pan, m_display.panBar);
    quietly(Setting::Tilt, m_display.tiltBar);
}

void CameraPanel::Init_Form()
{
    alignWithCameraState();
    Event_Enable = true;
    // All busy flags are cleared so that no control stays locked across showings.
    Busy_Zoom = Busy_Pan = Busy_Tilt = Busy_AE = Busy_Power = false;
    readCameraAndReport();
}

// The remote service shares the camera state and the model tables: while the
// panel was hidden it may have chosen the other model, address or speed, or
// loaded the other model's tables. The panel takes them over, quietly,
// before it reads the camera, so it never sends with stale tables. Exposure
// and power stay as the panel showed them until the camera is read.
void CameraPanel::alignWithCameraState()
{
    Event_Enable = false;
    const qsizetype model = Mod_EVI::modelNames().indexOf(m_camera.Camera_type);
    // A model name that is not in the list keeps the entry already shown.
    selectModel(model >= 0 ? int(model) : m_display.modelEntry);
    // An address outside 1..7 (0 before any window loaded) keeps the shown entry; selectAddress
    // then writes entry + 1 back to the state.
    if (m_camera.Camera_Addr >= 1 && m_camera.Camera_Addr <= 7)
        m_display.addressEntry = m_camera.Camera_Addr - 1;
    selectAddress(m_display.addressEntry);
    // The speed entry is matched by the pan speed only; an unknown speed leaves the selection as
    // it is.
    const qsizetype speed = Mod_EVI::Speed_Table().indexOf(m_camera.Pan_spd);
    if (speed >= 0)
        selectSpeed(int(speed));
    quietly(Setting::Pan, m_camera.Right_count);
    quietly(Setting::Tilt, m_camera.Up_count);
    quietly(Setting::Zoom, m_camera.Wide_count);
    // AE and power come from the display, not from the state.
    quietly(Setting::AutoExposure, m_display.aeChecked ? 1 : 0);
    quietly(Setting::Power, m_display.powerOn ? 1 : 0);
    Event_Enable = true;
}

bool CameraPanel::CamInfo_Read()
{
    Wait_Mode(QStringLiteral("ON"));
    // Inquiries fire no commandStarted, so the wait is switched here, once around the whole
    // reading.
    const bool ok = m_operator.readCamera();
    Wait_Mode(QStringLiteral("OFF"));
    return ok;
}

void CameraPanel::readCameraAndReport()
{
    reportCamInfo(CamInfo_Read());
}

void CameraPanel::selectModel(int entry)
{
    m_display.modelEntry = entry;
    // An entry outside the list gives an empty name, and the tables are loaded for that name as it
    // is.
    m_camera.Camera_type = Mod_EVI::modelNames().value(entry);
    Mod_EVI::Load_CamTables(m_camera.Camera_type);
    Mod_EVI::Set_CamRanges(m_camera.Camera_type, m_display.tiltRange, m_display.panRange,
                           m_display.zoomRange);
    emit displayChanged();
    // The tables and ranges are loaded before the reset and the reading, so the reading maps onto
    // the new model's tables.
    if (Event_Enable) {
        resetControlsQuietly();
        readCameraAndReport();
    }
}

// After a change of camera nothing shown may stand for the old one: bars at
// 0, AE on, power off, without a command.
void CameraPanel::resetControlsQuietly()
{
    Event_Enable = false;
    quietly(Setting::Tilt, 0);
    quietly(Setting::Pan, 0);
    quietly(Setting::Zoom, 0);
    quietly(Setting::AutoExposure, 1);
    quietly(Setting::Power, 0);
    Event_Enable = true;
}

void CameraPanel::selectAddress(int entry)
{
    // The reset comes before the address changes and the reading after it, so the inquiries go to
    // the new address; entry 2 gives address 3.
    if (Event_Enable)
        resetControlsQuietly();
    m_display.addressEntry = entry;
    m_camera.Camera_Addr = entry + 1;
    emit displayChanged();
    if (Event_Enable)
        readCameraAndReport();
}

void CameraPanel::selectSpeed(int entry)
{
    m_display.speedEntry = entry;
    m_operator.setSpeedEntry(entry);
    emit displayChanged();
}

void CameraPanel::quietly(Setting setting, int value)
{
    // set() still emits settingChanged, so the display follows; takeApplied marks the value as the
    // camera's, so a later refusal returns to it.
    m_operator.set(setting, value);
    m_operator.takeApplied(setting);
}

void CameraPanel::change(Setting setting, bool& busy, int value)
{
    // A change arriving while the same setting's transaction waits is dropped, not queued; changes
    // to other settings still go through.
    if (busy)
        return;
    busy = true;
    if (Event_Enable)
        m_operator.applyValue(setting, value);
    else
        quietly(setting, value);
    busy = false;
}

void CameraPanel::changePan(int step)
{
    change(Setting::Pan, Busy_Pan, step);
}

void CameraPanel::changeTilt(int step)
{
    change(Setting::Tilt, Busy_Tilt, step);
}

void CameraPanel::changeZoom(int step)
{
    change(Setting::Zoom, Busy_Zoom, step);
}

void CameraPanel::showDraggedPan(int step)
{
    m_display.panLabel = Mod_EVI::stepText(step);
    emit displayChanged();
}

void CameraPanel::showDraggedTilt(int step)
{
    m_display.tiltLabel = Mod_EVI::stepText(step);
    emit displayChanged();
}

void CameraPanel::showDraggedZoom(int step)
{
    m_display.zoomLabel = QString::number(step);
    emit displayChanged();
}

void CameraPanel::step(Setting setting, int bar, const Mod_EVI::CamRange& range, int delta)
{
    // Counted from the bar, not the state: a pan bar at 10 with delta +1 gives 11, outside
    // -10..10, so nothing is sent.
    const int target = bar + delta;
    if (target < range.minimum || target > range.maximum)
        return;
    // Any setting other than pan and tilt is taken as zoom.
    if (setting == Setting::Pan)
        changePan(target);
    else if (setting == Setting::Tilt)
        changeTilt(target);
    else
        changeZoom(target);
}

void CameraPanel::stepPan(int delta)
{
    step(Setting::Pan, m_display.panBar, m_display.panRange, delta);
}

void CameraPanel::stepTilt(int delta)
{
    step(Setting::Tilt, m_display.tiltBar, m_display.tiltRange, delta);
}

void CameraPanel::stepZoom(int delta)
{
    step(Setting::Zoom, m_display.zoomBar, m_display.zoomRange, delta);
}

void CameraPanel::setAutoExposure(bool automatic)
{
    change(Setting::AutoExposure, Busy_AE, automatic ? 1 : 0);
}

void CameraPanel::setPower(bool on)
{
    change(Setting::Power, Busy_Power, on ? 1 : 0);
}

bool CameraPanel::Send_Bright(ViscaCommands::Brightness step)
{
    return m_operator.brightness(step);
}

// The bar only shows where the operator has taken the brightness; the
// command goes out even at its end, and a refused one leaves the bar alone.
void CameraPanel::darker()
{
    if (Send_Bright(ViscaCommands::Brightness::Down) &&
        m_display.brightBar > m_display.brightRange.minimum) {
        --m_display.brightBar;
        emit displayChanged();
    }
}

void CameraPanel::brighter()
{
    if (Send_Bright(ViscaCommands::Brightness::Up) &&
        m_display.brightBar < m_display.brightRange.maximum) {
        ++m_display.brightBar;
        emit displayChanged();
    }
}

// The bars show home while the camera goes there, and go back if it refuses.
void CameraPanel::home()
{
    // The steps are saved before they are zeroed so that a refusal can restore them; the bars are
    // zeroed and taken as applied first, so the operator's own home(), which changes the state
    // only after acceptance, is not used.
    const int tilt = m_camera.Up_count;
    const int pan = m_camera.Right_count;
    quietly(Setting::Tilt, 0);
    quietly(Setting::Pan, 0);
    if (!m_operator.send(ViscaCommands::home())) {
        quietly(Setting::Tilt, tilt);
        quietly(Setting::Pan, pan);
    }
}

void CameraPanel::reset()
{
    // Each step is its own transaction, and a refused one does not stop the ones after it.
    home();
    if (!m_display.aeChecked)
        setAutoExposure(true);
    m_operator.panTiltReset();
    // The check reads the display's bar, which follows the state through showSetting.
    if (m_display.zoomBar != 0)
        changeZoom(0);
}
