/*
 * Carries each setting change through the shared CameraState and out to the camera. set() writes
 * the step through field(), derives the matching hex position from the model tables and signals
 * the change. apply() then sends the packet that commandFor() builds from the state, and on a
 * refusal it sets back the value held in m_applied. Every command goes through send(), which wraps
 * one CamLink transaction in commandStarted and commandFinished. readCamera() maps each inquiry
 * reply to the nearest table row before taking it as applied.
 */
#include "camera/CameraOperator.h"

#include "camera/CamLink.h"
#include "camera/CameraState.h"
#include "camera/Mod_EVI.h"

namespace {

// Where both axes and the zoom stand after home and at the wide end, in
// every model.
const QString ZeroPosition = Mod_EVI::Nibble_Spread(QStringLiteral("0000"));

} // namespace

CameraOperator::CameraOperator(CameraState& camera, CamLink& link, QObject* parent)
    : QObject(parent), m_camera(camera), m_link(link)
{}

// Returns a reference so that callers both read and write the state through it; Power, and any
// value outside the listed cases, reaches the final return of POWER.
int& CameraOperator::field(Setting setting)
{
    switch (setting) {
    case Setting::Pan:
        return m_camera.Right_count;
    case Setting::Tilt:
        return m_camera.Up_count;
    case Setting::Zoom:
        return m_camera.Wide_count;
    case Setting::AutoExposure:
        return m_camera.AE_EN;
    case Setting::Power:
        break;
    }
    return m_camera.POWER;
}

int& CameraOperator::applied(Setting setting)
{
    // m_applied is indexed by the enum's order, Pan 0 through Power 4, so its five slots must keep
    // matching the enum.
    return m_applied[int(setting)];
}

int CameraOperator::value(Setting setting) const
{
    // field() is non-const only because it hands out a writable reference; here it is only read
    // and copied out.
    return const_cast<CameraOperator*>(this)->field(setting);
}

void CameraOperator::derivePosition(Setting setting)
{
    // Pan and tilt look their step up in the step tables and leave the position unchanged when no
    // row matches; zoom uses the step as a row index (step 3 takes row 3), and a step outside the
    // table leaves ZOOM_pos as it was; AE and power have no position.
    if (setting == Setting::Pan) {
        if (const auto row = Mod_EVI::Find_StepRow(Mod_EVI::Pan_Table(), m_camera.Right_count))
            m_camera.Hor_pos = Mod_EVI::Nibble_Spread(Mod_EVI::Pan_Table()[*row].position);
    } else if (setting == Setting::Tilt) {
        if (const auto row = Mod_EVI::Find_StepRow(Mod_EVI::Tilt_Table(), m_camera.Up_count))
            m_camera.Var_pos = Mod_EVI::Nibble_Spread(Mod_EVI::Tilt_Table()[*row].position);
    } else if (setting == Setting::Zoom) {
        const QStringList& zoom = Mod_EVI::Zoom_Table();
        if (m_camera.Wide_count >= 0 && m_camera.Wide_count < zoom.size())
            m_camera.ZOOM_pos = Mod_EVI::Nibble_Spread(zoom[m_camera.Wide_count]);
    }
}

void CameraOperator::set(Setting setting, int value)
{
    // Value, then position, then signal, so listeners see a state that is already consistent.
    field(setting) = value;
    derivePosition(setting);
    emit settingChanged(setting);
}

QString CameraOperator::commandFor(Setting setting) const
{
    switch (setting) {
    case Setting::Pan:
    case Setting::Tilt:
        // One packet carries both axes: the other one is sent where it stands.
        return ViscaCommands::panTiltAbsolute(m_camera.Pan_spd, m_camera.Tilt_spd, m_camera.Hor_pos,
                                              m_camera.Var_pos);
    case Setting::Zoom:
        return ViscaCommands::zoomDirect(m_camera.ZOOM_pos);
    case Setting::AutoExposure:
        // Any nonzero AE_EN means automatic, while power counts as on only at exactly 1.
        return ViscaCommands::autoExposure(m_camera.AE_EN != 0);
    case Setting::Power:
        break;
    }
    return ViscaCommands::power(m_camera.POWER == 1);
}

// Runs set() with the field's own value first, so a value written straight into the field (as
// applyValue does) gets its position derived and signalled before commandFor() reads it.
bool CameraOperator::apply(Setting setting)
{
    set(setting, field(setting));
    const bool ok = send(commandFor(setting));
    // Whether or not the camera refused, takeApplied then records what the state holds, so
    // m_applied always ends equal to the state.
    if (!ok)
        set(setting, applied(setting));
    takeApplied(setting);
    return ok;
}

bool CameraOperator::applyValue(Setting setting, int value)
{
    field(setting) = value;
    return apply(setting);
}

bool CameraOperator::moveTo(int pan, int tilt, int zoom)
{
    set(Setting::Pan, pan);
    set(Setting::Tilt, tilt);
    // Pan's packet carries both axes, so this one send covers both set() calls above, and a
    // refusal puts both back.
    const bool panTilt = send(commandFor(Setting::Pan));
    for (Setting axis : {Setting::Pan, Setting::Tilt}) {
        if (!panTilt)
            set(axis, applied(axis));
        takeApplied(axis);
    }
    // The && skips the zoom entirely when the pan-tilt was refused.
    return panTilt && applyValue(Setting::Zoom, zoom);
}

void CameraOperator::takeApplied()
{
    for (Setting setting :
         {Setting::Pan, Setting::Tilt, Setting::Zoom, Setting::AutoExposure, Setting::Power})
        takeApplied(setting);
}

void CameraOperator::takeApplied(Setting setting)
{
    applied(setting) = field(setting);
}

bool CameraOperator::send(const QString& body)
{
    emit commandStarted();
    // commandText puts in the camera address the link reads at this moment.
    m_link.setTxtSendDat(m_link.commandText(body));
    const bool ok = m_link.Link_Transact(QStringLiteral("CMD"));
    emit commandFinished(ok);
    return ok;
}

bool CameraOperator::home()
{
    if (!send(ViscaCommands::home()))
        return false;
    // The state only changes once the camera accepted, so nothing needs undoing on failure.
    m_camera.Right_count = m_camera.Up_count = 0;
    m_camera.Hor_pos = m_camera.Var_pos = ZeroPosition;
    takeApplied(Setting::Pan);
    takeApplied(Setting::Tilt);
    emit settingChanged(Setting::Pan);
    emit settingChanged(Setting::Tilt);
    return true;
}

bool CameraOperator::panTiltReset()
{
    return send(ViscaCommands::panTiltReset());
}

bool CameraOperator::zoomWide()
{
    if (!send(ViscaCommands::zoomDirect(ZeroPosition)))
        return false;
    m_camera.Wide_count = 0;
    m_camera.ZOOM_pos = ZeroPosition;
    takeApplied(Setting::Zoom);
    emit settingChanged(Setting::Zoom);
    return true;
}

bool CameraOperator::brightness(ViscaCommands::Brightness step)
{
    return send(ViscaCommands::brightness(step));
}

bool CameraOperator::readCamera()
{
    QString pan, tilt, zoom, ae, power;
    if (!m_link.Link_GetPanTilt(pan, tilt))
        return false;
    // A reading between rows takes the nearest row; when no row is found the step stays as it was
    // but is still taken as applied.
    if (const auto row = Mod_EVI::Find_NearestRow(Mod_EVI::Pan_Table(), pan))
        set(Setting::Pan, Mod_EVI::Pan_Table()[*row].step.toInt());
    if (const auto row = Mod_EVI::Find_NearestRow(Mod_EVI::Tilt_Table(), tilt))
        set(Setting::Tilt, Mod_EVI::Tilt_Table()[*row].step.toInt());
    takeApplied(Setting::Pan);
    takeApplied(Setting::Tilt);
    // Pan and tilt are already recorded, so a failure here leaves them applied while zoom, AE and
    // power keep their old applied values.
    if (!m_link.Link_GetZoom(zoom))
        return false;
    if (const auto index = Mod_EVI::Find_NearestRow(Mod_EVI::Zoom_Table(), zoom))
        set(Setting::Zoom, *index);
    takeApplied(Setting::Zoom);
    // The link accepts only these two readings of each.
    if (!m_link.Link_GetAE(ae))
        return false;
    set(Setting::AutoExposure, ae == QLatin1String("FA") ? 1 : 0);
    takeApplied(Setting::AutoExposure);
    if (!m_link.Link_GetPower(power))
        return false;
    set(Setting::Power, power == QLatin1String("ON") ? 1 : 0);
    takeApplied(Setting::Power);
    return true;
}

void CameraOperator::setSpeedEntry(int entry)
{
    // QStringList::value gives an empty string for an entry outside the list, and both speeds then
    // become empty.
    const QString speed = Mod_EVI::Speed_Table().value(entry);
    m_camera.Tilt_spd = speed;
    m_camera.Pan_spd = speed;
}
