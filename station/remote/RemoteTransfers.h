#pragma once

#include <QString>
#include <functional>

class Inet;
class UploadTransport;
struct StationConfig;
struct UploadSettings;

// The remote service's file transfers: uploads by FTP through a hidden
// uploader control, fetches over HTTP from the remote directory that the
// station's web address serves. Every step is shown in the service's
// status text; nothing here asks for a click.
class RemoteTransfers
{
public:
    using StatusSink = std::function<void(const QString& text)>;

    // The settings are read at every transfer, so edits take effect at once.
    RemoteTransfers(const UploadSettings& settings, const StationConfig& config,
                    UploadTransport& uploader, Inet& inet, StatusSink status);

    // Uploads one local file into the remote directory; true on success. A
    // control still busy with an earlier transfer counts as a failure.
    bool File_UpLoad(const QString& localPath);
    // Shows the uploader's result as a status text and returns it.
    int UpLoad_ShowResult();
    // The HTTP address of a file in the remote directory.
    QString DownLoad_Url(const QString& fileName) const;
    // Fetches a file of the remote directory into a local directory, the
    // text followed by CR LF; true when a non-empty text came.
    bool File_DownLoad(const QString& localDirectory, const QString& fileName);
    // Why the last File_DownLoad failed ("fetch of command.txt failed: HTTP
    // 404"); the caller decides whether that is worth a line of its own.
    const QString& lastFetchError() const { return m_lastFetchError; }

    static constexpr int FetchAttempts = 3;

private:
    const UploadSettings& m_settings;
    const StationConfig& m_config;
    UploadTransport& m_uploader;
    Inet& m_inet;
    StatusSink m_status;
    QString m_lastFetchError;
};
