#pragma once

#include "camera/CameraState.h"
#include "station/health/FaultBook.h"
#include "station/schedule/CombinedSchedule.h"
#include "station/settings/PointInfo.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"
#include "station/settings/UploadSettings.h"

#include <QtGlobal>

// The station's run-time state: the flags of the live cycle and the upload
// run, the settings records, the schedule and the camera. LiveStation
// owns it for the whole run and hands the parts to the windows that share
// them; nobody reaches into another window's controls for it.
struct StationState
{
    // 1 while the live cycle is switched on.
    qint16 LIVE_Running = 0;
    // 1 while the LAN (intranet) channel is selected: no uploads.
    qint16 IT_select = 0;
    // An upload run is in progress; a close was asked for during it.
    bool FTPFlag = false;
    bool ENDFlag = false;
    // False while the settings files are loaded at start-up.
    bool SettingsLoaded = false;

    CombinedSchedule schedule;
    UploadSettings uploadSettings;
    TimerSettings timerSettings;
    PointInfo pointInfo;
    CameraState camera;
    // halvex3.conf.
    StationConfig config;
    // What is wrong now: the live cycle's faults and the remote service's.
    FaultBook faults;
};
