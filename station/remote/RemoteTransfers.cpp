/*
 * Uploads a local file by FTP through the uploader control and fetches remote files over HTTP into
 * a local directory. Each step also reports a short text through the status callback. An upload
 * configures the control from the settings and station config at call time, starts it, and turns
 * the control's result code into a status text and a true or false. A fetch tries up to
 * FetchAttempts times and writes the reply atomically. When a fetch fails, its reason is kept for
 * lastFetchError.
 */
#include "station/remote/RemoteTransfers.h"

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "station/core/UploadDriver.h"
#include "station/core/UploadTransport.h"
#include "station/remote/Inet.h"
#include "station/settings/UploadSettings.h"

#include <QFileInfo>

namespace {

// The uploader's result codes and what the service shows for them.
QString resultText(int result)
{
    // Codes 0 to -5 have a text. Any other code gives an empty string, and UpLoad_ShowResult then
    // leaves the status text as it was.
    switch (result) {
    case 0:
        return QStringLiteral("File UpLoad OK");
    case -1:
        return QStringLiteral("URL Error");
    case -2:
        return QStringLiteral("File UpLoad Cancel");
    case -3:
        return QStringLiteral("Connect Error");
    case -4:
        return QStringLiteral("File Send Error");
    case -5:
        return QStringLiteral("Server Error");
    default:
        return {};
    }
}

} // namespace

RemoteTransfers::RemoteTransfers(const UploadSettings& settings, const StationConfig& config,
                                 UploadTransport& uploader, Inet& inet, StatusSink status)
    : m_settings(settings), m_config(config), m_uploader(uploader), m_inet(inet),
      m_status(std::move(status))
{}

bool RemoteTransfers::File_UpLoad(const QString& localPath)
{
    m_status(QStringLiteral("Now File UpLoad.."));
    // A control that is still sending would ignore Start and keep the
    // result of its last transfer; that is no proof of this one.
    if (m_uploader.isBusy()) {
        // A busy control shows the same text as code -4 (send error) and nothing is started.
        m_status(resultText(-4));
        EventLog::warning(QStringLiteral("remote upload of %1: the uploader is still busy")
                              .arg(QFileInfo(localPath).fileName()));
        return false;
    }
    m_uploader.Clear();
    m_uploader.setVisible(false);
    m_uploader.setFtpOptions(m_config);
    m_uploader.setURL(UploadDriver::targetAddress(m_settings, true));
    m_uploader.setFilePath(localPath);
    m_uploader.Start();
    const int code = UpLoad_ShowResult();
    // The failure reason is read before the control is cleared again below.
    const QString reason = code == 0 ? QString() : m_uploader.failureReason();
    m_uploader.Clear();
    m_uploader.setVisible(false);
    if (code != 0)
        EventLog::warning(QStringLiteral("remote upload of %1 failed (%2): %3")
                              .arg(QFileInfo(localPath).fileName())
                              .arg(code)
                              .arg(reason));
    return code == 0;
}

int RemoteTransfers::UpLoad_ShowResult()
{
    const int result = m_uploader.Result();
    if (const QString text = resultText(result); !text.isEmpty())
        m_status(text);
    return result;
}

QString RemoteTransfers::DownLoad_Url(const QString& fileName) const
{
    QString base = m_settings.OpenURLPass;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + m_settings.remoteDirectory() + QLatin1Char('/') + fileName;
}

bool RemoteTransfers::File_DownLoad(const QString& localDirectory, const QString& fileName)
{
    m_status(QStringLiteral("Now File DownLoad.."));
    const QString url = DownLoad_Url(fileName);
    QByteArray text;
    // The loop stops at the first non-empty reply. An empty file on the server looks the same as a
    // failed fetch and uses up all three attempts.
    for (int attempt = 0; attempt < FetchAttempts && text.isEmpty(); ++attempt)
        text = m_inet.OpenURL(url);
    QString error;
    if (text.isEmpty()) {
        // When Inet gave no error text, the reason reads "empty".
        error = m_inet.lastError().isEmpty() ? QStringLiteral("empty") : m_inet.lastError();
    } else if (AtomicFile::write(localDirectory + QLatin1Char('/') + fileName, text + "\r\n", 0644,
                                 &error, AtomicFile::Durability::Replaced)) {
        m_status(QStringLiteral("File DownLoad OK"));
        return true;
    }
    m_status(QStringLiteral("File DownLoad Error"));
    m_lastFetchError = QStringLiteral("fetch of %1 failed: %2").arg(fileName, error);
    return false;
}
