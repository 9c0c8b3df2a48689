#pragma once

#include "station/settings/StationConfig.h"

#include <QString>

// What an upload run needs of an uploader control placed, hidden, on a
// window: the upload driver and the remote service use it alike. The
// station's adapter forwards to Tovrasend; tests may record.
class UploadTransport
{
public:
    virtual ~UploadTransport() = default;
    virtual void Clear() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setURL(const QString& url) = 0;
    virtual void setFilePath(const QString& path) = 0;
    // TLS, passive mode, publish by rename and making a missing remote
    // directory, for the next Start.
    virtual void setFtpOptions(const StationConfig& config) = 0;
    virtual void Start() = 0;
    virtual int Result() const = 0;
    // Why the last transfer failed, in the uploader's words: its status and
    // the server's reply or the TLS reason, passwords masked. Read before Clear.
    virtual QString failureReason() const { return {}; }
    // True while a transfer runs; Start then does nothing.
    virtual bool isBusy() const { return false; }
};
