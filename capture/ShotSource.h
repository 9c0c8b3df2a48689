#pragma once

#include "capture/SavedFrame.h"

#include <QString>

// What a shot needs of a capture: the newest frame saved as a bitmap, and the
// device kept open while shots may come at any time. The capture control on
// the main window is one; the capture of the station without windows another.
class ShotSource
{
public:
    virtual ~ShotSource() = default;

    virtual bool SaveFrameAsBitmap(const QString& path, QString* error = nullptr,
                                   SavedFrame* saved = nullptr) = 0;
    // Wanted: live, or the remote service steering the camera. Unwanted and
    // unwatched, the device is released (a camera's light goes off).
    virtual void setFramesWanted(bool wanted) = 0;
};
