#pragma once

#include <QDateTime>
#include <QString>

// The camera as the station knows it: what the manual panel and the remote
// service set and both read. The main window owns one and hands it to the
// camera windows by reference, so the last window to move the camera defines
// the state for the other. Until a camera window loads, the texts are empty
// and the numbers 0.
struct CameraState
{
    // "Sony EVI-D30" or "Sony EVI-G20", and the VISCA address 1..7.
    QString Camera_type;
    int Camera_Addr = 0;
    // Speed bytes as two hex digits, from the speed table.
    QString Pan_spd;
    QString Tilt_spd;
    // Steps: pan and tilt -10..+10, zoom 0..10.
    int Right_count = 0;
    int Up_count = 0;
    int Wide_count = 0;
    // Positions as eight hex digits, one nibble a byte.
    QString Hor_pos;
    QString Var_pos;
    QString ZOOM_pos;
    // Flags of the remote command file: AE 1 automatic exposure, POWER 1 on.
    int AE_EN = 0;
    int POWER = 0;
    // The remote service's command: its time as the web page wrote it, its
    // operation code, and the times it compares for the conflict time-out.
    QString Command_Time;
    int Cam_Command = 0;
    QDateTime New_Time;
    QDateTime Old_Time;
};
