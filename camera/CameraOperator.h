#pragma once

#include "camera/ViscaCommands.h"

#include <QObject>
#include <QString>

class CamLink;
struct CameraState;

// Carries changes of the shared CameraState out on the camera: a change is
// set on the state (with the position it stands for in the model tables),
// sent as one VISCA transaction, and taken back to the last value the camera
// accepted when it refuses, so the state never claims what the camera did not
// do. The camera panel, the remote service and viscactl all steer the camera
// through it.
class CameraOperator : public QObject
{
    Q_OBJECT

public:
    // The settings that are kept on the state and undone on a refusal.
    enum class Setting
    {
        Pan,
        Tilt,
        Zoom,
        AutoExposure,
        Power,
    };
    Q_ENUM(Setting)

    CameraOperator(CameraState& camera, CamLink& link, QObject* parent = nullptr);

    CameraState& camera() { return m_camera; }
    const CameraState& camera() const { return m_camera; }
    CamLink& link() { return m_link; }

    // The state's value of a setting: the step (tilt up positive), or the
    // AE and power flags.
    int value(Setting setting) const;
    // Sets a value on the state, the position with it, without a command.
    void set(Setting setting, int value);
    // Sends what the state holds for the setting; a refusal puts back the
    // value last accepted. True when the camera acknowledged.
    bool apply(Setting setting);
    bool applyValue(Setting setting, int value);
    // A whole view: both axes in one absolute pan-tilt transaction, then the
    // zoom in one direct zoom transaction. A refused pan-tilt is undone and
    // the zoom is not sent; a refused zoom is undone and the axes stay where
    // the camera took them. True when the camera accepted both.
    bool moveTo(int pan, int tilt, int zoom);
    // What the state holds now is what the camera has: after a reading, or
    // after values set without a command.
    void takeApplied();
    void takeApplied(Setting setting);

    // One command transaction on the link.
    bool send(const QString& body);
    // Home, then both steps 0 once the camera accepted it.
    bool home();
    bool panTiltReset();
    // Zoom to the wide end, then zoom step 0 once the camera accepted it.
    bool zoomWide();
    bool brightness(ViscaCommands::Brightness step);

    // The four inquiries in order (pan-tilt, zoom, AE, power), each value set
    // on the state and taken as applied as it comes; the first that fails
    // ends the reading and what the ones before it found stays.
    bool readCamera();

    // The speed of the speed list entry (0..13) for both axes.
    void setSpeedEntry(int entry);

signals:
    // A setting's value on the state changed (its position with it).
    void settingChanged(CameraOperator::Setting setting);
    // Around every command transaction; inquiries are not commands.
    void commandStarted();
    void commandFinished(bool acknowledged);

private:
    int& field(Setting setting);
    int& applied(Setting setting);
    void derivePosition(Setting setting);
    QString commandFor(Setting setting) const;

    CameraState& m_camera;
    CamLink& m_link;
    // The last values the camera accepted, by Setting.
    int m_applied[5] = {};
};
