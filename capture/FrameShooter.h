#pragma once

#include "base/AtomicFile.h"
#include "capture/BmpWriter.h"
#include "capture/CapturedFrame.h"
#include "capture/SavedFrame.h"

#include <QString>
#include <functional>

class CaptureBackend;

// Saves the newest frame of a capture back end as a bitmap file, for the
// capture control and for the station without windows alike. A device that
// was released because nobody needed it is opened for the one frame; the
// first frame after an open is waited for in the event loop, with a bound.
// A frame older than two frame intervals (at least two seconds) is refused:
// the camera has stopped, and its last picture is not a live one.
class FrameShooter
{
public:
    static constexpr int FirstFrameWaitMs = 2000;

    explicit FrameShooter(CaptureBackend& backend);

    // afterFrame runs once the frame is taken, before the file is written, so
    // that a device opened for this frame alone is released at once.
    bool save(const QString& path, AtomicFile::Durability durability, QString* error,
              SavedFrame* saved, const std::function<void()>& afterFrame);

    // Opens the connected driver's device when it is wanted and releases it
    // when not (a camera's light goes off). A failed open is logged.
    static bool keepDeviceOpen(CaptureBackend& backend, bool wanted, QString* error);
    // Why a shot cannot take this frame at nowNs, beginning "no frame"; empty
    // when it can.
    static QString refusal(const CapturedFrame& frame, qint64 nowNs);

private:
    CapturedFrame waitForFrame();

    CaptureBackend& m_backend;
    BmpWriter m_bmpWriter;
};
