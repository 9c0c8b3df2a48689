#pragma once

#include "station/core/UploadTransport.h"

class Tovrasend;

// Hands the upload driver's transfers to the uploader control placed,
// hidden, on the main window.
class TovrasendTransport : public UploadTransport
{
public:
    explicit TovrasendTransport(Tovrasend& control) : m_control(control) {}

    void Clear() override;
    void setVisible(bool visible) override;
    void setURL(const QString& url) override;
    void setFilePath(const QString& path) override;
    void setSecurity(const StationConfig& config) override;
    void Start() override;
    int Result() const override;
    bool isBusy() const override;

private:
    Tovrasend& m_control;
};
