#pragma once

#include "camera/CamLink.h"
#include "camera/CameraDisplay.h"
#include "camera/CameraOperator.h"
#include "camera/Mod_EVI.h"
#include "camera/ViscaCommands.h"

#include <QObject>
#include <QString>

struct CameraState;

// The manual camera panel without its window: what the panel shows, what
// each of its actions does to the shared CameraState and the camera, and
// when it waits for the camera. Every action that changes the camera is one
// VISCA transaction on the panel's own link, through a CameraOperator, so a
// refused one puts its control back. The camera window only binds controls
// to it.
class CameraPanel : public QObject
{
    Q_OBJECT

public:
    // What the panel shows: the camera, as the remote service's window
    // shows it too, and whether the brightness steps work.
    struct Display : CameraDisplay
    {
        // The brightness steps work in bright mode only.
        bool brightEnabled = true;
    };

    explicit CameraPanel(CameraState& camera, QObject* parent = nullptr);

    const Display& display() const { return m_display; }
    CamLink& link() { return m_link; }
    bool isWaiting() const { return m_waiting; }

    // The first showing: first model, fifth speed, address 1.
    void Form_Load();
    // Every showing: the shared state (the remote service may have changed
    // it meanwhile) taken over quietly, then the camera read.
    void Init_Form();
    // The four inquiries with the panel waiting; true when all answered.
    bool CamInfo_Read();
    // Reads the camera and tells the operator when it does not answer.
    void readCameraAndReport();
    // "ON" or "OFF", any case.
    void Wait_Mode(const QString& mode);

    void selectModel(int entry);
    void selectAddress(int entry);
    void selectSpeed(int entry);

    // A bar let go at a step.
    void changePan(int step);
    void changeTilt(int step);
    void changeZoom(int step);
    // A bar's thumb moved while held: only its label follows.
    void showDraggedPan(int step);
    void showDraggedTilt(int step);
    void showDraggedZoom(int step);
    // One step of an arrow button; at the end of the range nothing happens.
    void stepPan(int delta);
    void stepTilt(int delta);
    void stepZoom(int delta);

    void setAutoExposure(bool automatic);
    bool Send_Bright(ViscaCommands::Brightness step);
    void darker();
    void brighter();
    void setPower(bool on);
    void home();
    // Home, full-auto exposure (only when AE was off), pan-tilt reset, zoom
    // to wide (only when it was not there).
    void reset();

signals:
    void displayChanged();
    // Every status the panel writes over the link's, also when it repeats.
    void statusShown(const QString& text);
    void waitingChanged(bool waiting);

private:
    using Setting = CameraOperator::Setting;

    void showSetting(Setting setting);
    void commandFinished(bool acknowledged);
    void setStatus(const QString& text);
    void reportCamInfo(bool ok);
    void alignWithCameraState();
    void resetControlsQuietly();
    // A change of a setting from its control: sent unless events are off,
    // and then only taken as what the camera has.
    void change(Setting setting, bool& busy, int value);
    void quietly(Setting setting, int value);
    void step(Setting setting, int bar, const Mod_EVI::CamRange& range, int delta);
    void centreBrightBar();

    CameraState& m_camera;
    CamLink m_link;
    CameraOperator m_operator;
    Display m_display;
    bool m_waiting = false;

    bool Event_Enable = false;
    bool Busy_Zoom = false;
    bool Busy_Pan = false;
    bool Busy_Tilt = false;
    bool Busy_AE = false;
    bool Busy_Power = false;
};
