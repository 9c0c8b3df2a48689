#pragma once

#include "capture/FrameShooter.h"
#include "capture/ShotSource.h"

#include <memory>

class CaptureBackend;

// The capture of the station without windows: a capture back end with no
// preview, whose device is open only while shots are wanted.
class HeadlessCapture : public ShotSource
{
public:
    // Without a back end the capture goes through GStreamer.
    explicit HeadlessCapture(std::unique_ptr<CaptureBackend> backend = nullptr);
    ~HeadlessCapture() override;

    // Connects the driver at index, or, when it cannot be connected, the
    // first one that can (the test pattern comes last). Returns whether the
    // driver at index is the one connected.
    bool connectDriver(int index);
    CaptureBackend& backend() { return *m_backend; }

    bool
    SaveFrameAsBitmap(const QString& path, QString* error = nullptr, SavedFrame* saved = nullptr,
                      AtomicFile::Durability durability = AtomicFile::Durability::Flushed) override;
    void setFramesWanted(bool wanted) override;
    QString cameraFault() const override;

private:
    bool tryDriver(int index);
    void applyDemand();

    std::unique_ptr<CaptureBackend> m_backend;
    FrameShooter m_shooter;
    bool m_framesWanted = false;
};
