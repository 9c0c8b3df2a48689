/*
 * Runs uploads through an UploadTransport and reports them to an UploadDriverHost. FTPUP dials
 * when a dial-up entry is set, then sends its files one transfer at a time. Each transfer sets up
 * the transport, starts it, shows its result and records the run's first failure in m_run.
 * sendFile sends a single file without banner, timer or dial-up. The dialer lives only from
 * DialUpConnect to DialUpHangUp.
 */
#include "station/core/UploadDriver.h"

#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "station/core/UploadFailure.h"

namespace {
const QString kUploading = QStringLiteral("ファイルアップロ－ド");
// Returned and stored in m_run when dialling fails; it lies outside the uploader's 0 to -5
// results.
constexpr int kDialFailed = 1;
} // namespace

UploadDriver::UploadDriver(const QString& dataDirectory, UploadTransport& transport,
                           UploadDriverHost& host, DialerFactory dialerFactory)
    : m_dataDirectory(dataDirectory), m_transport(transport), m_host(host),
      m_dialerFactory(std::move(dialerFactory))
{}

QString UploadDriver::targetAddress(const UploadSettings& settings, bool trimmed)
{
    return settings.targetAddress(trimmed);
}

QString UploadDriver::resultCaption(int result)
{
    // Only results 0 to -5 have captions; any other code gives an empty string, and
    // ShowUploadResult then leaves the banner's caption as it was.
    switch (result) {
    case 0:
        return QStringLiteral("アップロ－ド正常終了");
    case -1:
        return QStringLiteral("URLエラー");
    case -2:
        return QStringLiteral("キャンセル");
    case -3:
        return QStringLiteral("接続エラー");
    case -4:
        return QStringLiteral("送信エラー");
    case -5:
        return QStringLiteral("サーバエラー");
    default:
        return QString();
    }
}

int UploadDriver::FTPUP(const UploadSettings& settings, const StationConfig& config)
{
    // Timer2 stays off during the run; ShowUploadResult turns it back on after each transfer
    // unless a failure stopped the live cycle.
    m_host.setTimer2Enabled(false);
    m_host.showBanner(kUploading);
    m_run = Run();

    const bool dialling = !settings.DialUpName.isEmpty();
    if (dialling && !DialUpConnect(settings)) {
        // Nothing is sent after a failed dial, but the dialer is still hung up and released, so
        // hasDialer reads false afterwards.
        m_run = {true, kDialFailed, QStringLiteral("dial-up %1 failed").arg(settings.DialUpName),
                 false};
        EventLog::warning(QStringLiteral("upload: %1").arg(m_run.reason));
        StationMessageBox::hook().show(MessageBoxHook::Icon::None, QStringLiteral("ダウンロード"),
                                       QStringLiteral("ダイアルアップ接続に失敗しました"));
        DialUpHangUp();
        return kDialFailed;
    }
    m_host.clearStatusCode();

    m_transport.Clear();
    m_transport.setVisible(false);
    // This is the only transfer with the trimmed address. Its result is overwritten by the later
    // transfers, so a failure of the JPEG pattern survives only in m_run.
    int result = transfer(targetAddress(settings, true),
                          m_dataDirectory + QStringLiteral("/l*.jpg"), config);

    const QString url = targetAddress(settings, false);
    m_host.showBanner(kUploading);
    result = transfer(url, m_dataDirectory + QStringLiteral("/point.txt"), config);
    if (settings.AVI_up == 1) {
        m_host.showBanner(kUploading);
        result = transfer(url, settings.CAM1_AVIAddr, config);
    }
    if (settings.WAV_up == 1) {
        m_host.showBanner(kUploading);
        result = transfer(url, settings.WAV1_Addr, config);
    }

    if (dialling) {
        DialUpHangUp();
        // A dial-up run is never retried within its shot, whatever its failure was.
        m_run.mayPass = false;
    }
    // The banner is hidden only when the last transfer succeeded; otherwise it keeps that
    // transfer's caption.
    if (result == 0)
        m_host.hideBanner();
    return result;
}

int UploadDriver::transfer(const QString& url, const QString& filePath, const StationConfig& config)
{
    m_transport.setFtpOptions(config);
    m_transport.setURL(url);
    m_transport.setFilePath(filePath);
    m_transport.Start();
    const int result = ShowUploadResult();
    const QString reason = result == 0 ? QString() : m_transport.failureReason();
    m_transport.Clear();
    m_transport.setVisible(false);
    QString line = QStringLiteral("upload: %1: result %2 %3")
                       .arg(filePath, QString::number(result), resultCaption(result));
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    // Only the run's first failure is kept, so later ones replace neither its result nor its
    // reason. When the uploader gives no reason, the caption is used instead.
    if (result != 0 && !m_run.failed)
        m_run = {true, result, reason.isEmpty() ? resultCaption(result) : reason,
                 UploadFailure::mayPass(result, reason)};
    // Successes are always logged; failures only while the host does not already count them as a
    // known fault.
    if (result == 0 || !m_host.failuresAreKnown())
        EventLog::write(line, result == 0 ? EventLog::Level::Info : EventLog::Level::Warning);
    return result;
}

bool UploadDriver::sendFile(const UploadSettings& settings, const StationConfig& config,
                            const QString& filePath)
{
    // A busy uploader would ignore Start, so the file is refused before any transport setting is
    // touched.
    if (m_transport.isBusy())
        return false;
    m_transport.Clear();
    m_transport.setVisible(false);
    m_transport.setFtpOptions(config);
    m_transport.setURL(targetAddress(settings, false));
    m_transport.setFilePath(filePath);
    m_transport.Start();
    // The result is read straight after Start, with no banner, timer or stop-on-error step.
    const int result = m_transport.Result();
    const QString reason = result == 0 ? QString() : m_transport.failureReason();
    m_transport.Clear();
    if (result != 0 && !m_host.failuresAreKnown())
        EventLog::warning(
            QStringLiteral("upload: %1: result %2 %3: %4")
                .arg(filePath, QString::number(result), resultCaption(result), reason));
    return result == 0;
}

int UploadDriver::ShowUploadResult()
{
    const int result = m_transport.Result();
    const QString caption = resultCaption(result);
    if (result == 0) {
        m_host.showBanner(caption);
        m_host.setTimer2Enabled(true);
        return result;
    }
    if (caption.isEmpty())
        m_host.showBanner();
    else
        m_host.showBanner(caption);
    if (m_host.stopOnErrorChecked())
        m_host.StopLive();
    else
        m_host.setTimer2Enabled(true);
    return result;
}

bool UploadDriver::DialUpConnect(const UploadSettings& settings)
{
    // The factory's dialer is used when one is given, otherwise a new RasDialer. Dialup returning
    // 0 counts as connected.
    m_dialer = m_dialerFactory ? m_dialerFactory() : std::make_unique<RasDialer>();
    m_dialer->setEntry(settings.DialUpName);
    m_dialer->setUserID(settings.DialUpUser);
    m_dialer->setPassword(settings.DialUpPass);
    m_dialer->setDomain(QString());
    return m_dialer->Dialup() == 0;
}

void UploadDriver::DialUpHangUp()
{
    // Only a live connection is hung up, but the dialer is always released.
    if (m_dialer && m_dialer->Connection() != 0)
        m_dialer->HangUp();
    m_dialer.reset();
}
