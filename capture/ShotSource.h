#pragma once

#include "base/AtomicFile.h"
#include "capture/SavedFrame.h"

#include <QString>

// What a shot needs of a capture: the newest frame saved as a bitmap, and the
// device kept open while shots may come at any time. The capture control on
// the main window is one; the capture of the station without windows another.
class ShotSource
{
public:
    virtual ~ShotSource() = default;

    // The bitmap reaches the disk before the call returns, as what a user
    // saves should; the live cycle, which replaces its bitmap every period,
    // asks for Durability::Replaced.
    virtual bool
    SaveFrameAsBitmap(const QString& path, QString* error = nullptr, SavedFrame* saved = nullptr,
                      AtomicFile::Durability durability = AtomicFile::Durability::Flushed) = 0;
    // Wanted: live, or the remote service steering the camera. Unwanted and
    // unwatched, the device is released (a camera's light goes off).
    virtual void setFramesWanted(bool wanted) = 0;
    // Why the camera delivers no fresh frames, in a few English words; empty
    // while it does or while no frames are wanted.
    virtual QString cameraFault() const { return {}; }
};
