#pragma once

#include "station/core/UploadTransport.h"
#include "station/dialup/RasDialer.h"
#include "station/settings/UploadSettings.h"

#include <QString>
#include <functional>
#include <memory>

// The station's side of an upload run (LiveStation, which passes the
// displays on to its window when it has one).
class UploadDriverHost
{
public:
    virtual ~UploadDriverHost() = default;
    virtual void showBanner(const QString& caption) = 0;
    // Shows the banner with the caption it has.
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual void setTimer2Enabled(bool enabled) = 0;
    virtual void StopLive() = 0;
    virtual bool stopOnErrorChecked() const = 0;
    virtual void clearStatusCode() = 0;
    // While the uploads' failing is a known fault, each failed transfer is
    // counted there instead of logged again.
    virtual bool failuresAreKnown() const { return false; }
};

// FTPUP: publishes one shot on the internet channel. Dials when an entry is
// set, sends the JPEG pattern, point.txt and optionally the AVI and WAV files
// one transfer each, shows each result in the banner, stops the live cycle
// after a failure when stop-on-error is set, and hangs up.
class UploadDriver
{
public:
    using DialerFactory = std::function<std::unique_ptr<RasDialer>()>;

    // Without a factory the driver dials through a RasDialer of its own.
    UploadDriver(const QString& dataDirectory, UploadTransport& transport, UploadDriverHost& host,
                 DialerFactory dialerFactory = {});

    // Runs one upload run; returns the last transfer's result (0 on success),
    // or 1 when the dial-up failed and nothing was sent.
    int FTPUP(const UploadSettings& settings, const StationConfig& config = StationConfig());

    // How the last run went as a whole: its first failure, if any.
    struct Run
    {
        bool failed = false;
        int result = 0;
        QString reason;
        // Tried again later, the run may succeed; a dial-up run is never
        // tried again within its shot.
        bool mayPass = false;
    };
    const Run& lastRun() const { return m_run; }

    // One file into the remote directory outside an upload run (the
    // station's status between shots): no banner, no dial-up, no stop on
    // error. False at once while the uploader is busy.
    bool sendFile(const UploadSettings& settings, const StationConfig& config,
                  const QString& filePath);

    // "ftp://" id " :" pwd "@" server directory; the first transfer of a run
    // trims the id, the password and the server address at both ends. A
    // directory written without its leading "/" gets one, as the remote
    // service's fetches do, instead of running into the server's name.
    static QString targetAddress(const UploadSettings& settings, bool trimmed);
    static QString resultCaption(int result);

    bool hasDialer() const { return m_dialer != nullptr; }

private:
    int transfer(const QString& url, const QString& filePath, const StationConfig& config);
    int ShowUploadResult();
    bool DialUpConnect(const UploadSettings& settings);
    void DialUpHangUp();

    QString m_dataDirectory;
    UploadTransport& m_transport;
    UploadDriverHost& m_host;
    DialerFactory m_dialerFactory;
    std::unique_ptr<RasDialer> m_dialer;
    Run m_run;
};
