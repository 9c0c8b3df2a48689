#pragma once

#include "camera/CameraDisplay.h"

#include <QString>

// What the remote service's window shows, as the service sets it: the
// camera, the status text and the command times. The window only draws it.
struct RemoteDisplay : CameraDisplay
{
    QString status;
    QString commandTime;
    QString oldTime;
    QString difference;
};
