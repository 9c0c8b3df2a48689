#pragma once

#include "station/core/UploadTransport.h"

#include <functional>

class TovrasendCore;

// Hands the upload driver's transfers to an uploader: the core of the
// control placed, hidden, on a window, or a core of its own for the station
// without windows.
class TovrasendTransport : public UploadTransport
{
public:
    // showControl shows or hides the control's widget; without it there is
    // nothing to show.
    using ShowControl = std::function<void(bool visible)>;

    explicit TovrasendTransport(TovrasendCore& core, ShowControl showControl = {})
        : m_core(core), m_showControl(std::move(showControl))
    {}

    void Clear() override;
    void setVisible(bool visible) override;
    void setURL(const QString& url) override;
    void setFilePath(const QString& path) override;
    void setFtpOptions(const StationConfig& config) override;
    void Start() override;
    int Result() const override;
    QString failureReason() const override;
    bool isBusy() const override;

private:
    TovrasendCore& m_core;
    ShowControl m_showControl;
};
